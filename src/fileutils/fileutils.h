// Byte comparison of two files.
#pragma once

#include <string>

#include "platform/error/error.h"

// True when the files at path1 and path2 hold the same bytes. Both are read
// side by side in 4096-byte chunks, stopping at the first difference.
// Errors: "failed to open file %s: %w", "error reading file %s: %w".
Result<bool> filesEqual(const std::string& path1, const std::string& path2);
