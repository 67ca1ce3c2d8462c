/*
 * Runs the probe between real directories and judges it by the returned status and by what the
 * directories list afterwards. The cases are directories on one mount, a missing directory on
 * either side, and two file systems.
 */
#include "platform/fs/rename_probe.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

// A directory that cannot be opened gives an empty list, just like one without entries, so an
// emptiness check means something only for a directory that exists.
std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") found.push_back(name);
    }
    closedir(d);
  }
  return found;
}

TEST(RenameProbe, PassesWithinOneMountAndLeavesNothing) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("arch").c_str(), 0755), 0);
  // The leftover sits at the first pass's rename target, so that pass shows it being replaced. In
  // the second pass both directories are `out`, and the file is renamed onto itself.
  writeFile(dir.file("arch/.probe"), "left by a probe that was cut short");
  for (const char* to : {"arch", "out"}) {
    SCOPED_TRACE(to);
    Status probed = fs::probeRename(dir.file("out"), dir.file(to), ".probe");
    EXPECT_TRUE(probed.ok()) << probed.error().message();
    EXPECT_TRUE(names(dir.file("out")).empty());
    EXPECT_TRUE(names(dir.file("arch")).empty());
  }
}

TEST(RenameProbe, FailsWithTheRenameAndLeavesNothing) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  Status probed = fs::probeRename(dir.file("out"), dir.file("missing"), ".probe");
  ASSERT_FALSE(probed.ok());
  EXPECT_EQ(probed.error().message(), "rename " + dir.file("out/.probe") + " " +
                                          dir.file("missing/.probe") + ": no such file or directory");
  // The probe file was created before the rename failed, so the empty listing shows it was removed
  // again.
  EXPECT_TRUE(names(dir.file("out")).empty());

  // With the source directory missing, the open fails before a rename is tried, so the message
  // names one path.
  Status unmade = fs::probeRename(dir.file("missing"), dir.file("out"), ".probe");
  ASSERT_FALSE(unmade.ok());
  EXPECT_EQ(unmade.error().message(), "open " + dir.file("missing/.probe") + ": no such file or directory");
}

// Two file systems: /dev/shm is a memory file system on most machines.
TEST(RenameProbe, FailsAcrossFileSystems) {
  TempDir dir;
  struct stat here, shm;
  // Equal device numbers mean a single file system, where EXDEV cannot be expected.
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char other[] = "/dev/shm/probe-test-XXXXXX";
  ASSERT_NE(mkdtemp(other), nullptr);
  Status probed = fs::probeRename(dir.path(), other, ".probe");
  // The listings come before rmdir, and the ASSERTs after it, so that a wrong status does not
  // leave the directory behind.
  EXPECT_TRUE(names(other).empty());
  EXPECT_TRUE(names(dir.path()).empty());
  rmdir(other);
  ASSERT_FALSE(probed.ok());
  EXPECT_EQ(probed.error().errnum(), EXDEV);
  EXPECT_EQ(probed.error().message(), "rename " + dir.file(".probe") + " " + other +
                                          "/.probe: invalid cross-device link");
}

}  // namespace
