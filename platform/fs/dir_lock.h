// An advisory lock that keeps two processes from working in one directory at
// the same time.
#pragma once

#include <string>

#include "platform/error/error.h"
#include "platform/fs/file.h"

namespace fs {

// Takes an exclusive lock on the directory `path` itself, without waiting.
// The lock is held while the returned File is open, and the kernel releases
// it when the process ends however it ends, so nothing is left behind that
// could stop a later process. Errors: "lock <path>: held by another process"
// (errnum EWOULDBLOCK), or "open <path>: <reason>" / "lock <path>: <reason>".
Result<File> lockDirectory(const std::string& path);

}  // namespace fs
