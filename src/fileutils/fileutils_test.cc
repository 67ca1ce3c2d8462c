/*
 * Writes pairs of files into a temporary directory and checks what filesEqual answers for them,
 * then which error it gives when a path is missing or is a directory. The sizes are chosen around
 * its 4096-byte chunks. The two table tests also count the process's open descriptors before and
 * after their loops, so a file left open on some way out shows up as a difference.
 */
#include "src/fileutils/fileutils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

// The count includes "." and ".." and the descriptor opendir itself holds. These are the same at
// each call, so only the difference between two counts means anything.
int openDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

// The pattern repeats every 23 bytes, which does not divide 4096: the second chunk starts with 'c'
// where the first starts with 'a', so chunks are not copies of one another.
std::string bytes(std::size_t n, char fill = 'a') {
  std::string s;
  s.reserve(n);
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(fill + static_cast<char>(i % 23)));
  return s;
}

// Takes its own copy to change; pos must be below the length. The tests put in '#', which the
// pattern from 'a' to 'w' does not contain, so the result surely differs.
std::string withByte(std::string s, std::size_t pos, char c) {
  s[pos] = c;
  return s;
}

TEST(FilesEqual, Contents) {
  struct Case {
    std::string name, content1, content2;
    bool equal;
  };
  // Files of exactly 4096 bytes need a second pass that reads nothing before they count as equal,
  // and 4097 leaves one byte for that pass. Position 9999 lies in the third chunk, which is a
  // short one.
  const std::vector<Case> cases = {
      {"two empty files", "", "", true},
      {"4096 bytes each", bytes(4096), bytes(4096), true},
      {"4097 bytes each", bytes(4097), bytes(4097), true},
      {"several chunks", bytes(3 * 4096 + 5), bytes(3 * 4096 + 5), true},
      {"4096 against 4097", bytes(4096), bytes(4097), false},
      {"4097 against 4096", bytes(4097), bytes(4096), false},
      {"empty against one byte", "", "x", false},
      {"one byte against empty", "x", "", false},
      {"last byte differs", bytes(10000), withByte(bytes(10000), 9999, '#'), false},
      {"first byte differs", bytes(10000), withByte(bytes(10000), 0, '#'), false},
      {"first byte of second chunk differs", bytes(8192), withByte(bytes(8192), 4096, '#'), false},
  };
  TempDir dir;
  const int fdsBefore = openDescriptors();
  for (const Case& c : cases) {
    writeFile(dir.file("current"), c.content1);
    writeFile(dir.file("new"), c.content2);
    const Result<bool> got = filesEqual(dir.file("current"), dir.file("new"));
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.equal) << c.name;
  }
  EXPECT_EQ(openDescriptors(), fdsBefore);
}

// The file is opened twice, and each opening has its own read position, so the two reads do not
// take bytes from each other.
TEST(FilesEqual, FileComparedWithItself) {
  TempDir dir;
  writeFile(dir.file("a"), bytes(5000));
  const Result<bool> got = filesEqual(dir.file("a"), dir.file("a"));
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(*got);
}

TEST(FilesEqual, Errors) {
  TempDir dir;
  const std::string file = dir.file("file");
  const std::string missing = dir.file("missing");
  const std::string otherMissing = dir.file("other missing");
  const std::string subdir = dir.file("sub");
  writeFile(file, bytes(100));
  // On Linux a directory can be opened for reading, and only the read fails, with EISDIR. That
  // makes it a simple way to reach the read errors.
  ASSERT_EQ(::mkdir(subdir.c_str(), 0755), 0);

  struct Case {
    std::string name, path1, path2, message, cause;
    int errnum;
  };
  const std::vector<Case> cases = {
      {"path1 missing", missing, file, "failed to open file " + missing,
       "open " + missing + ": no such file or directory", ENOENT},
      // path2 is never opened when path1 cannot be.
      {"both missing", missing, otherMissing, "failed to open file " + missing,
       "open " + missing + ": no such file or directory", ENOENT},
      {"path2 missing", file, missing, "failed to open file " + missing,
       "open " + missing + ": no such file or directory", ENOENT},
      // Both are opened before anything is read.
      {"path1 a directory, path2 missing", subdir, missing, "failed to open file " + missing,
       "open " + missing + ": no such file or directory", ENOENT},
      {"path1 a directory", subdir, file, "error reading file " + subdir,
       "read " + subdir + ": is a directory", EISDIR},
      // A read error wins over the differing counts of the same pass.
      {"path2 a directory", file, subdir, "error reading file " + subdir,
       "read " + subdir + ": is a directory", EISDIR},
      {"both directories", subdir, subdir, "error reading file " + subdir,
       "read " + subdir + ": is a directory", EISDIR},
  };
  const int fdsBefore = openDescriptors();
  // The full message is the outer text, a colon and the cause, while the cause alone carries the
  // file system's part. The error number must be readable from the outer error.
  for (const Case& c : cases) {
    const Result<bool> got = filesEqual(c.path1, c.path2);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().message(), c.message + ": " + c.cause) << c.name;
    ASSERT_NE(got.error().cause(), nullptr) << c.name;
    EXPECT_EQ(got.error().cause()->message(), c.cause) << c.name;
    EXPECT_EQ(got.error().errnum(), c.errnum) << c.name;
  }
  // Covers the early returns too, such as a missing path2 when path1 is already open.
  EXPECT_EQ(openDescriptors(), fdsBefore);
}

}  // namespace
