#include "platform/fs/make_dirs.h"

#include <sys/stat.h>

#include <cerrno>

namespace fs {
namespace {

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Status makeDirs(const std::string& path, mode_t mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Error::fromErrno("mkdir", path, ENOTDIR);
  }
  // Create the parent first; the loop is bounded by the path's length.
  std::string::size_type end = path.find_last_not_of('/');
  if (end != std::string::npos) {
    std::string::size_type slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0) {
      std::string parent = path.substr(0, path.find_last_not_of('/', slash) + 1);
      if (!parent.empty()) {
        Status made = makeDirs(parent, mode);
        if (!made.ok()) return made;
      }
    }
  }
  if (mkdir(path.c_str(), mode) == 0) return {};
  int err = errno;
  // Lost a race with another creator, or "a/b/.." style paths: fine if it is a directory now.
  if (err == EEXIST && isDirectory(path)) return {};
  return Error::fromErrno("mkdir", path, err);
}

}  // namespace fs
