#include "src/main/publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/file.h"
#include "platform/log/log.h"

namespace {

// Upper bound on the "-1", "-2", … suffixes tried for one archive name.
constexpr int kMaxArchiveSuffix = 1000;

// Moves `from` to `to` unless `to` exists (then EEXIST). Check and move are
// one step, so an archived copy can never be overwritten.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // File systems without RENAME_NOREPLACE: link claims the name atomically.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) return errno;
  return 0;
}

// Moves the current file into the archive under its time-stamped name, or
// under that name with the first free "-N" suffix when an archive of the
// same minute exists. Writes "archiving" with the name it moves to.
Status archive(const Document& document, const std::string& format,
               const std::string& currentFile) {
  for (int suffix = 0;; ++suffix) {
    std::string archiveFile = document.ArchivePath(format, suffix);
    // Skipping names that are visibly taken keeps the record truthful; the
    // no-replace move is what guarantees that nothing is overwritten.
    if (suffix < kMaxArchiveSuffix && fs::exists(archiveFile)) continue;
    logging::debug("archiving", {{"archive_file", archiveFile}});
    int err = renameNoReplace(currentFile, archiveFile);
    if (err == 0) return {};
    if (err != EEXIST || suffix >= kMaxArchiveSuffix) {
      return Error::fromErrno("rename " + currentFile, archiveFile, err);
    }
  }
}

}  // namespace

PublishOutcome publishFile(const Document& document, const std::string& format,
                           r2Uploader& uploader) {
  const std::string newFile = document.NewPath(format);
  const std::string currentFile = document.CurrentPath(format);
  logging::debug("uploading", {{"document", document.name}, {"format", format}});
  Status uploaded = uploader.upload(newFile, "varnholt-cv-" + document.name + "." + format);
  if (!uploaded.ok()) {
    logging::error("upload error", {{"file", newFile}, {"err", uploaded.error()}});
    return PublishOutcome::kFatal;
  }
  if (fs::exists(currentFile)) {
    Status archived = archive(document, format, currentFile);
    if (!archived.ok()) {
      logging::error("error archiving", {{"err", archived.error()}});
      return PublishOutcome::kArchiveFailed;
    }
  }
  if (rename(newFile.c_str(), currentFile.c_str()) != 0) {
    Error err = Error::fromErrno("rename " + newFile, currentFile, errno);
    logging::error("renaming error", {{"err", err}});
    return PublishOutcome::kPromoteFailed;
  }
  return PublishOutcome::kPublished;
}
