// Byte comparison of two files.
#pragma once

#include <string>

#include "platform/error/error.h"

// True when the files at path1 and path2 hold the same bytes. Both are read
// side by side in 4096-byte chunks, stopping at the first difference; made
// for regular files. path1 is opened first (path2 is not touched when that
// fails), and both are closed on every way out. In each pass a read error of
// path1, then one of path2, comes before the content test.
// Errors: "failed to open file <path>: <open error>" and
// "error reading file <path>: <read error>", the file system's error
// ("open <path>: <reason>", "read <path>: <reason>") attached as the cause.
Result<bool> filesEqual(const std::string& path1, const std::string& path2);
