/*
 * Checks directory creation on a real temporary directory, by the modes found on disk and by exact
 * error text and errno.
 */
#include "platform/fs/make_dirs.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat st;
  // A failed stat gives 0, which differs from the modes expected here, so a missing directory
  // fails the comparison.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(MakeDirs, CreatesEveryMissingLevelWithTheModeUnderTheMask) {
  TempDir dir;
  // The mask belongs to the whole process, so it is restored before an assertion can leave the
  // test. 0755 under 022 stays 0755.
  mode_t old = umask(022);
  Status made = fs::makeDirs(dir.file("a/b/c"), 0755);
  umask(old);
  ASSERT_TRUE(made.ok()) << made.error().message();
  EXPECT_EQ(modeOf(dir.file("a")), 0755u);
  EXPECT_EQ(modeOf(dir.file("a/b/c")), 0755u);
  EXPECT_TRUE(fs::makeDirs(dir.file("a/b/c/"), 0755).ok()) << "an existing directory is fine";
}

TEST(MakeDirs, FailsOnEmptyPathAndOnAFile) {
  Status empty = fs::makeDirs("", 0755);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "mkdir : no such file or directory");

  TempDir dir;
  testing_support::writeFile(dir.file("f"), "x");
  Status onFile = fs::makeDirs(dir.file("f"), 0755);
  ASSERT_FALSE(onFile.ok());
  EXPECT_EQ(onFile.error().message(), "mkdir " + dir.file("f") + ": not a directory");
  EXPECT_EQ(onFile.error().errnum(), ENOTDIR);
  // Here the file stands where a parent directory is needed.
  Status under = fs::makeDirs(dir.file("f/sub"), 0755);
  ASSERT_FALSE(under.ok());
  EXPECT_EQ(under.error().errnum(), ENOTDIR);
}

}  // namespace
