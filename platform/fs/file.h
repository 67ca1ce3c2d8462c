// Owning handles for open files, and whole-file reads and writes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace fs {

// Owns an open file descriptor and closes it when it goes; a failure of
// that close is ignored. Call close() to learn of one.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens `path` with the open(2) `flags` (close-on-exec added) and, for a
  // created file, `mode`. Errors: "open <path>: <reason>".
  static Result<File> open(const std::string& path, int flags, mode_t mode = 0);

  int fd() const { return fd_; }

  // One read of up to `size` bytes, repeated when interrupted: the count,
  // 0 at the end of the file, or -1 with errno set.
  ssize_t readSome(char* buffer, size_t size) const;

  // Writes all of `data`, going on after short writes.
  // Errors: "write <path>: <reason>".
  Status writeAll(std::string_view data, const std::string& path) const;

  // Waits until what was written is on the storage device.
  // Errors: "fsync <path>: <reason>".
  Status sync(const std::string& path) const;

  // Closes now. Errors: "close <path>: <reason>".
  Status close(const std::string& path);

 private:
  int fd_ = -1;
};

// The status of `path`, following symbolic links unless `followLinks` is
// false; empty when nothing is there. Only ENOENT says that: any other
// failure (EIO, EACCES, ESTALE, ENOMEM, ...) says nothing about the file
// and is an error, "stat <path>: <reason>" ("lstat ..." without following).
Result<std::optional<struct stat>> status(const std::string& path, bool followLinks = true);

// Whether something is at `path`, following symbolic links, with the
// errors of status().
Result<bool> exists(const std::string& path);

// Bytes read from a file, in memory of their own: a large input read
// straight into it costs no copy through a buffer.
class Bytes {
 public:
  std::string_view view() const { return std::string_view(data_.get(), size_); }

 private:
  friend Result<Bytes> readAll(const File& file, const std::string& path);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Reads from `file` to its end. Errors: "read <path>: <reason>".
Result<Bytes> readAll(const File& file, const std::string& path);

// Opens `path` read-only and reads it whole. Errors: "open <path>: <reason>",
// "read <path>: <reason>".
Result<Bytes> readWholeFile(const std::string& path);

}  // namespace fs
