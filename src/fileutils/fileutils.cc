#include "src/fileutils/fileutils.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/fs/file.h"

namespace {

constexpr std::size_t kChunk = 4096;

Error readError(const std::string& path, int errnum) {
  return Error::wrap("error reading file " + path, Error::fromErrno("read", path, errnum));
}

}  // namespace

Result<bool> filesEqual(const std::string& path1, const std::string& path2) {
  // Declared in this order so that file2 is closed before file1.
  Result<fs::File> file1 = fs::File::open(path1, O_RDONLY);
  if (!file1.ok()) return Error::wrap("failed to open file " + path1, file1.error());
  Result<fs::File> file2 = fs::File::open(path2, O_RDONLY);
  if (!file2.ok()) return Error::wrap("failed to open file " + path2, file2.error());

  std::array<char, kChunk> buf1;
  std::array<char, kChunk> buf2;
  for (;;) {
    // Both reads come before either result is looked at.
    const ssize_t n1 = file1->readSome(buf1.data(), buf1.size());
    const int err1 = n1 < 0 ? errno : 0;
    const ssize_t n2 = file2->readSome(buf2.data(), buf2.size());
    const int err2 = n2 < 0 ? errno : 0;

    if (n1 < 0) return readError(path1, err1);
    if (n2 < 0) return readError(path2, err2);
    if (n1 != n2 || std::memcmp(buf1.data(), buf2.data(), static_cast<std::size_t>(n1)) != 0) return false;
    if (n1 == 0) return true;  // both at end of file in the same pass
  }
}
