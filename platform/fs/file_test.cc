#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;

TEST(File, WritesWholeAndReadsBackWhole) {
  TempDir dir;
  const std::string path = dir.file("data");
  std::string content(200000, 'x');
  content += "end";
  {
    Result<fs::File> file = fs::File::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file->writeAll(content, path).ok());
    ASSERT_TRUE(file->close(path).ok());
  }
  Result<std::string> read = fs::readWholeFile(path);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, content);
}

TEST(File, ErrorsNameTheOperationAndThePath) {
  TempDir dir;
  Result<std::string> missing = fs::readWholeFile(dir.file("missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "open " + dir.file("missing") + ": no such file or directory");
  EXPECT_EQ(missing.error().errnum(), ENOENT);

  Result<std::string> directory = fs::readWholeFile(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().message(), "read " + dir.path() + ": is a directory");
}

TEST(File, MovedHandleClosesOnce) {
  TempDir dir;
  Result<fs::File> opened = fs::File::open(dir.file("f"), O_WRONLY | O_CREAT, 0600);
  ASSERT_TRUE(opened.ok());
  int fd = opened->fd();
  {
    fs::File moved = std::move(*opened);
    EXPECT_EQ(moved.fd(), fd);
    EXPECT_EQ(opened->fd(), -1);
  }
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), -1) << "closed when the owner went";
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
