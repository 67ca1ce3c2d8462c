#include "src/main/publish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fs/file.h"
#include "platform/log/log.h"
#include "platform/s3/uri_encode.h"
#include "src/fileutils/fileutils.h"

namespace {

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

// Moves `file` (a copy of `format`) into the archive under its time-stamped
// name, or under that name with the first free "-N" suffix when an archive
// of the same minute exists, and returns that name. Writes "archiving" with
// the name it moves to.
Result<std::string> archive(const Document& document, const std::string& format,
                            const std::string& file) {
  for (int suffix = 0;; ++suffix) {
    std::string archiveFile = document.ArchivePath(format, suffix);
    // Skipping names that are visibly taken keeps the record truthful; the
    // no-replace move is what guarantees that nothing is overwritten.
    if (suffix < kMaxArchiveSuffix) {
      Result<bool> taken = fs::exists(archiveFile);
      if (!taken.ok()) return taken.error();
      if (*taken) continue;
    }
    logging::debug("archiving", {{"archive_file", archiveFile}});
    int err = renameNoReplace(file, archiveFile);
    if (err == 0) return archiveFile;
    if (err != EEXIST || suffix >= kMaxArchiveSuffix) {
      return Error::fromErrno("rename " + file, archiveFile, err);
    }
  }
}

void logFailure(std::string_view msg, const Document& document, const std::string& format,
                const Error& err) {
  logging::error(msg, {{"document", document.name}, {"format", format}, {"err", err}});
}

// The address under which the object can be fetched: the public address,
// a "/", and the key with what an address cannot hold percent-encoded.
std::string publicUrl(std::string_view publicAPI, std::string_view key) {
  while (publicAPI.ends_with('/')) publicAPI.remove_suffix(1);
  return std::string(publicAPI) + "/" + s3::uriEncode(key, true);
}

}  // namespace

Publisher::Publisher(r2Uploader& uploader, std::string publicAPI)
    : uploader_(uploader), publicAPI_(std::move(publicAPI)) {}

void Publisher::checkClock() {
  // The uploads correct their signing time by themselves; archive names and
  // record times cannot, so the owner is told.
  constexpr std::chrono::seconds kTolerated{5 * 60};
  std::optional<std::chrono::seconds> offset = uploader_.clockOffset();
  if (clockTold_ || !offset || (*offset <= kTolerated && *offset >= -kTolerated)) return;
  clockTold_ = true;
  logging::warn("local clock is off",
                {{"offset_s", int64_t(offset->count())},
                 {"hint", "archive names and record times follow this clock: synchronise it "
                          "(timedatectl set-ntp true)"}});
}

bool Publisher::upload(const Document& document, const std::string& format,
                       const std::string& file) {
  logging::debug("uploading", {{"document", document.name}, {"format", format}});
  Status uploaded = uploader_.upload(file, document.ObjectKey(format));
  checkClock();
  if (!uploaded.ok()) {
    logging::error("upload error", {{"document", document.name},
                                    {"format", format},
                                    {"file", file},
                                    {"err", uploaded.error()}});
  }
  return uploaded.ok();
}

void Publisher::logStored(std::string_view msg, const Document& document, const std::string& format,
                          std::string_view reason) const {
  std::vector<logging::Attr> attrs = {{"document", document.name}, {"format", format}};
  if (!reason.empty()) attrs.emplace_back("reason", reason);
  std::string url;
  if (!publicAPI_.empty()) {
    url = publicUrl(publicAPI_, document.ObjectKey(format));
    attrs.emplace_back("url", url);
  }
  logging::log(logging::Level::Info, msg, attrs);
}

PublishOutcome Publisher::publish(const Document& document, const std::string& format) {
  const std::string newFile = document.NewPath(format);
  const std::string currentFile = document.CurrentPath(format);
  if (!upload(document, format, newFile)) return PublishOutcome::kFatal;
  logStored("published", document, format);
  // A current copy that cannot be seen may still be there: the new file
  // must not be renamed over it unarchived.
  Result<bool> current = fs::exists(currentFile);
  if (!current.ok()) {
    logFailure("error archiving", document, format, current.error());
    return PublishOutcome::kArchiveFailed;
  }
  if (*current) {
    Result<std::string> archived = archive(document, format, currentFile);
    if (!archived.ok()) {
      logFailure("error archiving", document, format, archived.error());
      return PublishOutcome::kArchiveFailed;
    }
  }
  if (rename(newFile.c_str(), currentFile.c_str()) != 0) {
    logFailure("renaming error", document, format,
               Error::fromErrno("rename " + newFile, currentFile, errno));
    return PublishOutcome::kPromoteFailed;
  }
  return PublishOutcome::kPublished;
}

CheckOutcome Publisher::checkPublished(const Document& document, const std::string& format) {
  const std::string currentFile = document.CurrentPath(format);
  logging::debug("checking", {{"document", document.name}, {"format", format}});
  Result<ObjectState> state = uploader_.check(currentFile, document.ObjectKey(format));
  checkClock();
  if (!state.ok()) {
    logFailure("bucket check failed", document, format, state.error());
    return CheckOutcome::kCheckFailed;
  }
  if (*state == ObjectState::kSame) return CheckOutcome::kInStep;
  if (!upload(document, format, currentFile)) return CheckOutcome::kFatal;
  logStored("republished", document, format,
            *state == ObjectState::kMissing ? "missing" : "different");
  return CheckOutcome::kPutBack;
}

Result<std::string> Publisher::setAsideLeftover(const Document& document, const std::string& format) {
  const std::string newFile = document.NewPath(format);
  Result<std::optional<struct stat>> st = fs::status(newFile, false);
  if (!st.ok()) {
    logFailure("error archiving", document, format, st.error());
    return st.error();
  }
  if (!st->has_value()) return std::string();
  bool kept = S_ISREG((*st)->st_mode) && (*st)->st_size > 0;
  if (kept) {
    Result<bool> same = filesEqual(document.CurrentPath(format), newFile);
    kept = !same.ok() || !*same;
  }
  if (!kept) {
    unlink(newFile.c_str());
    return std::string();
  }
  Result<std::string> archived = archive(document, format, newFile);
  if (!archived.ok()) logFailure("error archiving", document, format, archived.error());
  return archived;
}

void Publisher::restoreLeftover(const Document& document, const std::string& format,
                                const std::string& archived) {
  const std::string newFile = document.NewPath(format);
  Result<bool> same = filesEqual(archived, newFile);
  if (same.ok() && *same) rename(archived.c_str(), newFile.c_str());
}
