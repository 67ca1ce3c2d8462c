#include "platform/fs/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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

namespace {

// Makes the whole pages of fresh memory at `p` at once: a read into pages
// not made yet makes each as the copy reaches it, which takes the kernel
// far longer for a large read. Where the kernel cannot, they are made as
// they are reached.
void populate(char* p, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)size;
#endif
}

}  // namespace

Result<Bytes> readAll(const File& file, const std::string& path) {
  // Room for the size the file has now and a byte more, so that its end
  // shows without growing; a file of no size given (a pipe) or one that
  // grows meanwhile doubles the room.
  struct stat st;
  std::size_t room = fstat(file.fd(), &st) == 0 && st.st_size > 0 ? size_t(st.st_size) + 1 : 64 * 1024;
  Bytes bytes;
  bytes.data_ = std::make_unique_for_overwrite<char[]>(room);
  populate(bytes.data_.get(), room);
  for (;;) {
    if (bytes.size_ == room) {
      room *= 2;
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(room);
      populate(larger.get(), room);
      std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
      bytes.data_ = std::move(larger);
    }
    ssize_t n = file.readSome(bytes.data_.get() + bytes.size_, room - bytes.size_);
    if (n < 0) return Error::fromErrno("read", path, errno);
    if (n == 0) return bytes;
    bytes.size_ += size_t(n);
  }
}

Result<Bytes> readWholeFile(const std::string& path) {
  Result<File> file = File::open(path, O_RDONLY);
  if (!file.ok()) return file.error();
  return readAll(*file, path);
}

}  // namespace fs
