// Test helper: a server process on loopback, started from a test and ended
// with it. The server prints its listening port as the first line of its
// standard output.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

class ServerProcess {
 public:
  // Starts argv[0] with the given arguments and extra environment entries
  // ("NAME=value"), and waits (at most `timeoutSeconds`) for its first
  // output line, which must be the port number.
  ServerProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                int timeoutSeconds = 20);
  ~ServerProcess();  // SIGTERM, then SIGKILL after a second; reaps the child

  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Lines the server printed after the port line: those already there, and
  // those that arrive within `waitMillis`.
  std::vector<std::string> readLines(int waitMillis = 0);
  // The next line the server prints, waiting at most `waitMillis` for it;
  // empty when none arrives.
  std::string nextLine(int waitMillis);

 private:
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int port_ = 0;
  std::string pending_;
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents at
// the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a test certificate authority and a server certificate for the
// host `names` (tests/servers/make_test_ca.sh) in a fresh directory, and
// points SSL_CERT_FILE at the authority. Registered as a global GoogleTest
// environment, so that it is set up before any HTTPS client exists (the
// trusted authorities are read once per process).
class TestAuthority : public ::testing::Environment {
 public:
  explicit TestAuthority(std::vector<std::string> names) : names_(std::move(names)) {}
  void SetUp() override;
  void TearDown() override { dir_.reset(); }
  // ca.pem, server.pem or server.key of the authority set up last.
  static std::string file(const std::string& name) { return dir_->file(name); }

 private:
  std::vector<std::string> names_;
  static inline std::unique_ptr<TempDir> dir_;
};

// Whole-file helpers for fixtures.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);  // "" when missing

// Runs a shell command line, returns its exit status (-1 if it did not exit).
int runCommand(const std::string& commandLine);

}  // namespace testing_support
