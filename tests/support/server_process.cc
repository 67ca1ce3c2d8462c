/*
 * Starts a server in a child process, learns its port from a pipe on its standard output, and
 * supplies the temporary directories, certificates and file helpers that tests need around it. The
 * constructor, readLines and nextLine all read through readLine and share pending_, so bytes
 * received beyond one line wait there for the next call. A failed start does not throw: port_
 * stays 0 and started() reports false. TestAuthority has to be set up before a server that needs
 * its SSL_CERT_FILE, because the child gets a copy of the environment at spawn.
 */
#include "tests/support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

// Reads from `fd` into `buffer` until a newline arrives or `deadline` passes.
bool readLine(int fd, std::string& buffer, std::string& line,
              std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      // With "8080\nready\n" in the buffer, line becomes "8080" and "ready\n" stays for the next
      // call.
      buffer.erase(0, nl + 1);
      return true;
    }
    // A deadline that has passed still takes what is already there.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, std::max(0, int(left.count()))) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    // End of file or an error ends the wait early; an unfinished last line stays in the buffer and
    // is not returned.
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
  }
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env, int timeoutSeconds) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  for (const auto& extra : env) envStrings.push_back(extra);
  std::vector<char*> envp, args;
  // Pointers are taken only once envStrings is complete, since a growing vector may move its
  // strings.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // own group: killed as one
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write end, or a server that exits would not show up as end of file
  // and readLine would wait out its deadline.
  close(pipeFds[1]);
  stdoutFd_ = pipeFds[0];
  if (rc != 0) {
    // After a failed spawn pid_ is unspecified; -1 keeps the destructor from signalling an
    // unrelated group.
    pid_ = -1;
    return;
  }
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  // atoi gives 0 for text that is not a number, which counts as not started.
  if (readLine(stdoutFd_, pending_, line, deadline)) port_ = std::atoi(line.c_str());
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    // The child leads its own group, so the negative pid also reaches processes it forked into
    // that group.
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {  // up to one second
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(10000);
    }
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

std::vector<std::string> ServerProcess::readLines(int waitMillis) {
  std::vector<std::string> lines;
  std::string line;
  // One deadline covers the whole call and is not renewed per line.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
  while (readLine(stdoutFd_, pending_, line, deadline)) lines.push_back(line);
  return lines;
}

std::string ServerProcess::nextLine(int waitMillis) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMillis);
  return readLine(stdoutFd_, pending_, line, deadline) ? line : std::string();
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cvsync-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again, whatever a test did to permissions.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator advances, which is when it opens this directory to
    // descend.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TestAuthority::SetUp() {
  dir_ = std::make_unique<TempDir>();
  std::string command = CVSYNC_SOURCE_DIR "/tests/servers/make_test_ca.sh " + dir_->path();
  // The quotes keep the shell from expanding a name such as *.example.com.
  for (const auto& name : names_) command += " '" + name + "'";
  ASSERT_EQ(runCommand(command), 0) << command;
  setenv("SSL_CERT_FILE", dir_->file("ca.pem").c_str(), 1);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int runCommand(const std::string& commandLine) {
  int status = std::system(commandLine.c_str());
  // An exit code of 3 returns 3; a shell ended by a signal returns -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
