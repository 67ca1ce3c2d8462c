/*
 * Checks that a held directory lock shuts out another process and a second open in this one, and
 * that it ends with its File.
 */
#include "platform/fs/dir_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/server_process.h"

namespace {

// Whether another process can take the lock on `path` now.
bool lockableByAnotherProcess(const std::string& path) {
  // The child inherits the held descriptor, but lockDirectory opens the directory afresh, and
  // flock treats that open as a separate owner.
  pid_t pid = fork();
  // _exit skips the exit handlers and stdio buffers copied from the parent; the kernel then drops
  // any lock the child took.
  if (pid == 0) _exit(fs::lockDirectory(path).ok() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DirLock, OneHolderAtATimeUntilClosed) {
  testing_support::TempDir dir;
  {
    Result<fs::File> held = fs::lockDirectory(dir.path());
    ASSERT_TRUE(held.ok()) << held.error().message();
    EXPECT_FALSE(lockableByAnotherProcess(dir.path()));
    // Each open of the directory is its own lock, also within one process.
    Result<fs::File> again = fs::lockDirectory(dir.path());
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().message(), "lock " + dir.path() + ": held by another process");
    EXPECT_EQ(again.error().errnum(), EWOULDBLOCK);
  }
  // Leaving the block destroyed the File, which closed the descriptor and released the lock.
  EXPECT_TRUE(lockableByAnotherProcess(dir.path()));
}

TEST(DirLock, MissingDirectory) {
  testing_support::TempDir dir;
  Result<fs::File> held = fs::lockDirectory(dir.file("missing"));
  ASSERT_FALSE(held.ok());
  EXPECT_EQ(held.error().message(), "open " + dir.file("missing") + ": no such file or directory");
}

}  // namespace
