#include "src/fileutils/fileutils.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kChunk = 4096;

// A file opened read-only, closed when the object goes; a failed close is
// ignored because nothing was written.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // One read of up to `buf.size()` bytes: the count (0 at end of file), or
  // -1 with errno set.
  ssize_t read(std::array<char, kChunk>& buf) {
    ssize_t n;
    do {
      n = ::read(fd_, buf.data(), buf.size());
    } while (n < 0 && errno == EINTR);
    return n;
  }

 private:
  int fd_;
};

Error openError(const std::string& path, int errnum) {
  return Error::wrap("failed to open file " + path, Error::fromErrno("open", path, errnum));
}

Error readError(const std::string& path, int errnum) {
  return Error::wrap("error reading file " + path, Error::fromErrno("read", path, errnum));
}

}  // namespace

Result<bool> filesEqual(const std::string& path1, const std::string& path2) {
  // Declared in this order so that file2 is closed before file1.
  ReadOnlyFile file1(path1);
  if (!file1.isOpen()) return openError(path1, errno);
  ReadOnlyFile file2(path2);
  if (!file2.isOpen()) return openError(path2, errno);

  std::array<char, kChunk> buf1;
  std::array<char, kChunk> buf2;
  for (;;) {
    // Both reads come before either result is looked at.
    const ssize_t n1 = file1.read(buf1);
    const int err1 = n1 < 0 ? errno : 0;
    const ssize_t n2 = file2.read(buf2);
    const int err2 = n2 < 0 ? errno : 0;

    if (n1 < 0) return readError(path1, err1);
    if (n2 < 0) return readError(path2, err2);
    if (n1 != n2 || std::memcmp(buf1.data(), buf2.data(), static_cast<std::size_t>(n1)) != 0) return false;
    if (n1 == 0) return true;  // both at end of file in the same pass
  }
}
