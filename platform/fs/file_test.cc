/*
 * Runs the file handle and the whole-file reads against real files, links and a pipe, checking
 * contents, exact error texts and who closes a descriptor.
 */
#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;

TEST(File, WritesWholeAndReadsBackWhole) {
  TempDir dir;
  const std::string path = dir.file("data");
  // With "end" this makes 200,003 bytes. The file reports its size, so readAll makes room for
  // 200,004 and meets the end without growing.
  std::string content(200000, 'x');
  content += "end";
  {
    Result<fs::File> file = fs::File::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file->writeAll(content, path).ok());
    ASSERT_TRUE(file->close(path).ok());
  }
  Result<fs::Bytes> read = fs::readWholeFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->view(), content);
}

// A pipe has no size to read by: what it holds is read whole all the same,
// however many times the room must grow.
TEST(File, ReadsAPipeWhole) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fs::File readEnd(ends[0]);
  std::string content;
  // Running numbers make a lost or repeated piece show. Just over 300,000 bytes take the room from
  // 65,536 through 131,072 and 262,144 to 524,288.
  for (int i = 0; content.size() < 300000; ++i) content += std::to_string(i) + ' ';
  // The writer needs its own thread: a pipe normally holds less than this, so writing blocks until
  // the other end reads.
  std::thread writer([&] {
    // Closing this end as the thread finishes is what gives readAll its end of file; left open,
    // the read would wait forever.
    fs::File writeEnd(ends[1]);
    EXPECT_TRUE(writeEnd.writeAll(content, "pipe").ok());
  });
  Result<fs::Bytes> read = fs::readAll(readEnd, "pipe");
  // Joined before an ASSERT can return early, since destroying a joinable std::thread terminates
  // the process.
  writer.join();
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->view(), content);
}

TEST(File, ErrorsNameTheOperationAndThePath) {
  TempDir dir;
  Result<fs::Bytes> missing = fs::readWholeFile(dir.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + dir.file("missing") + ": no such file or directory");
  EXPECT_EQ(missing.error().errnum(), ENOENT);

  // Opening a directory read-only succeeds, so the error comes from the read and names that
  // operation.
  Result<fs::Bytes> directory = fs::readWholeFile(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().message(), "read " + dir.path() + ": is a directory");
}

// Only a missing file is absent; any other failure is an error, which a
// caller must not take for "nothing there".
TEST(File, StatusTellsAbsentFromFailed) {
  TempDir dir;
  testing_support::writeFile(dir.file("file"), "x");
  ASSERT_EQ(symlink("missing", dir.file("dangling").c_str()), 0);
  // This link points to itself, so following it fails with ELOOP, while lstat sees the link.
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  // A path below a missing directory gives ENOENT and counts as absent; one below a regular file
  // gives ENOTDIR and is an error.
  struct Case {
    std::string path;
    bool followLinks;
    const char* want;  // "present", "absent", or the error's reason
  } cases[] = {
      {"file", true, "present"},
      {"missing", true, "absent"},
      {"missing/below", true, "absent"},
      {"dangling", true, "absent"},
      {"dangling", false, "present"},
      {"file/below", true, "not a directory"},
      {"file/below", false, "not a directory"},
      {"loop", true, "too many levels of symbolic links"},
      {"loop", false, "present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.followLinks ? "" : " (not followed)"));
    const std::string path = dir.file(c.path);
    Result<std::optional<struct stat>> st = fs::status(path, c.followLinks);
    Result<bool> there = fs::exists(path);
    if (std::string(c.want) == "present" || std::string(c.want) == "absent") {
      ASSERT_TRUE(st.ok()) << st.error().message();
      EXPECT_EQ(st->has_value(), std::string(c.want) == "present");
      // exists() follows links in every case, so its answer is comparable only when status() did
      // too.
      if (c.followLinks) {
        ASSERT_TRUE(there.ok()) << there.error().message();
        EXPECT_EQ(*there, st->has_value());
      }
    } else {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().message(), (c.followLinks ? "stat " : "lstat ") + path + ": " + c.want);
      if (c.followLinks) {
        EXPECT_FALSE(there.ok());
      }
    }
  }
}

TEST(File, MovedHandleClosesOnce) {
  TempDir dir;
  Result<fs::File> opened = fs::File::open(dir.file("f"), O_WRONLY | O_CREAT, 0600);
  ASSERT_TRUE(opened.ok());
  // Kept as a bare number so that the descriptor can be probed after its owner is gone.
  int fd = opened->fd();
  {
    fs::File moved = std::move(*opened);
    EXPECT_EQ(moved.fd(), fd);
    // The move leaves -1 behind, which the destructor of the source skips, so the number is not
    // closed twice.
    EXPECT_EQ(opened->fd(), -1);
  }
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), -1) << "closed when the owner went";
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
