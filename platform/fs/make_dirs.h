// Directory creation shared by the units that create their directories.
#pragma once

#include <string>
#include <sys/types.h>

#include "platform/error/error.h"

namespace fs {

// Creates `path` and any missing parents with permission bits `mode`
// (before the process's file-creation mask). An existing directory is
// fine; an empty path or one naming a non-directory fails with
// "mkdir <path>: <reason>".
Status makeDirs(const std::string& path, mode_t mode);

}  // namespace fs
