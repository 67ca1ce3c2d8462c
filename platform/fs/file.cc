#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace fs {

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> File::open(const std::string& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return Error::fromErrno("open", path, errno);
  return File(fd);
}

ssize_t File::readSome(char* buffer, size_t size) const {
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

Status File::writeAll(std::string_view data, const std::string& path) const {
  while (!data.empty()) {
    ssize_t written = ::write(fd_, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error::fromErrno("write", path, errno);
    }
    data.remove_prefix(size_t(written));
  }
  return {};
}

Status File::sync(const std::string& path) const {
  if (::fsync(fd_) != 0) return Error::fromErrno("fsync", path, errno);
  return {};
}

Status File::close(const std::string& path) {
  if (::close(std::exchange(fd_, -1)) != 0) return Error::fromErrno("close", path, errno);
  return {};
}

Result<std::optional<struct stat>> status(const std::string& path, bool followLinks) {
  struct stat st;
  int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc == 0) return std::optional<struct stat>(st);
  if (errno == ENOENT) return std::optional<struct stat>();
  return Error::fromErrno(followLinks ? "stat" : "lstat", path, errno);
}

Result<bool> exists(const std::string& path) {
  Result<std::optional<struct stat>> st = status(path);
  if (!st.ok()) return st.error();
  return st->has_value();
}

Result<std::string> readAll(const File& file, const std::string& path) {
  std::string data;
  struct stat st;
  if (fstat(file.fd(), &st) == 0 && st.st_size > 0) data.reserve(size_t(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = file.readSome(buffer, sizeof buffer);
    if (n < 0) return Error::fromErrno("read", path, errno);
    if (n == 0) return data;
    data.append(buffer, size_t(n));
  }
}

Result<std::string> readWholeFile(const std::string& path) {
  Result<File> file = File::open(path, O_RDONLY);
  if (!file.ok()) return file.error();
  return readAll(*file, path);
}

}  // namespace fs
