/*
 * Opens the directory and takes a non-blocking flock on that descriptor, then hands it to the
 * caller, whose File owns the lock; a failed attempt closes it.
 */
#include "platform/fs/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace fs {

Result<File> lockDirectory(const std::string& path) {
  Result<File> dir = File::open(path, O_RDONLY | O_DIRECTORY);
  if (!dir.ok()) return dir.error();
  int rc;
  do {
    rc = flock(dir->fd(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return dir;
  if (errno == EWOULDBLOCK) return Error("lock " + path + ": held by another process", EWOULDBLOCK);
  return Error::fromErrno("lock", path, errno);
}

}  // namespace fs
