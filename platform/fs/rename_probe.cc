/*
 * Tests renaming by doing it: a probe file is created, moved over and moved back, and both
 * possible names are unlinked whatever the moves gave.
 */
#include "platform/fs/rename_probe.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/file.h"
#include "platform/paths/paths.h"

namespace fs {
namespace {

Status move(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Error::fromErrno("rename " + from, to, errno);
  return {};
}

}  // namespace

Status probeRename(const std::string& from, const std::string& to, const std::string& name) {
  const std::string there = paths::join(to, name);
  const std::string here = paths::join(from, name);
  // With O_NOFOLLOW, a symbolic link of this name fails the open instead of having its target
  // truncated.
  Result<File> created = File::open(here, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (!created.ok()) return created.error();
  Status moved = move(here, there);
  // A failed first move skips the way back, so its error is the one returned.
  if (moved.ok()) moved = move(there, here);
  // Wherever the probe stands now, nothing else has its name.
  unlink(there.c_str());
  unlink(here.c_str());
  return moved;
}

}  // namespace fs
