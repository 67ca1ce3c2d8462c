// Test helper: a server process on loopback, started from a test and ended
// with it. The server prints its listening port as the first line of its
// standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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

// Whole-file helpers for fixtures.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);  // "" when missing

// Runs a shell command line, returns its exit status (-1 if it did not exit).
int runCommand(const std::string& commandLine);

}  // namespace testing_support
