// Whether files can move between two directories by renaming.
#pragma once

#include <string>

#include "platform/error/error.h"

namespace fs {

// Creates the empty file <from>/<name>, renames it to <to>/<name> and back,
// and removes it: a rename between the two directories fails across file
// systems and also across two mounts of one file system (bind mounts,
// container volumes), which the devices of the directories do not show.
// `name` must be one that nothing else in the two directories uses; a file
// of that name that an earlier probe left is replaced, and on failure the
// probe file is removed from where it stands. Errors: "open <path>:
// <reason>", "rename <path> <path>: <reason>" (across mounts "invalid
// cross-device link").
Status probeRename(const std::string& from, const std::string& to, const std::string& name);

}  // namespace fs
