#include "src/main/sync_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dir_lock.h"
#include "platform/fs/make_dirs.h"
#include "platform/fs/file.h"
#include "platform/fs/rename_probe.h"
#include "platform/log/log.h"
#include "src/config/config.h"
#include "src/config/config_check.h"
#include "src/downloader/downloader.h"
#include "src/fileutils/fileutils.h"
#include "src/main/pending_files.h"
#include "src/main/publish.h"
#include "src/uploader/uploader.h"

namespace {

// What became of the documents of a run, for its last record and status.
struct RunSummary {
  int64_t published = 0;  // something uploaded, nothing failed
  int64_t unchanged = 0;  // nothing uploaded, nothing failed
  int64_t failed = 0;     // some download, comparison, rotation, marker or bucket check failed
  int64_t republished = 0;  // an object of an unchanged file put back (counted beside the above)
};

// One document's part of the run. The first format decides: a new or
// changed document is published whole; an unchanged one only in the files
// still pending from earlier runs, and, when `verify` is set, the bucket's
// objects of its other files are compared with their current copies.
class DocumentSync {
 public:
  DocumentSync(const Document& document, const std::vector<std::string>& formats,
               Downloader& downloader, Publisher& publisher, bool verify)
      : document_(document),
        formats_(formats),
        downloader_(downloader),
        publisher_(publisher),
        verify_(verify),
        pending_(document, formats),
        unfinished_(pending_) {}

  // False when the run must end with status 1 (an upload failed).
  bool run();
  bool failed() const { return failed_; }
  bool uploaded() const { return uploaded_; }
  bool republished() const { return republished_; }

 private:
  enum class Detection { kChanged, kUnchanged, kSkipDocument };
  Detection detectChange(const std::string& format);
  // Whether this run downloads `format` once the first format has decided.
  bool wanted(const std::string& format) const {
    return pending_.contains(format) || (format == "md" && pending_.contains("html"));
  }
  // A leftover that setAsideLeftovers archived: the file (format) and its
  // archived copy.
  struct SetAside {
    std::string file;
    std::string archived;
  };
  // Archives what unfinished publications left in the new files that a
  // download of `format` overwrites, adding each archived copy to
  // `setAside`. False when one could not be kept.
  bool setAsideLeftovers(const std::string& format, std::vector<SetAside>& setAside);
  // The new files of `format` (and its rendering) that publish nothing.
  void removeNewFiles(const std::string& format);
  // Publishes `format` and, for md, the rendering beside it, as far as they
  // are pending. False when the run must end with status 1.
  bool publishPending(const std::string& format);
  // Publishes one file; false when the run must end with status 1.
  bool publishOne(const std::string& format, PublishOutcome& outcome);
  void markerFailed(const Error& err);
  // Checks the objects of the files that are not pending, each of which
  // has a current copy, in the configured order, and puts back what is
  // missing or different: kInStep when all of them now are. kCheckFailed
  // and kFatal (both logged) end the checks early.
  CheckOutcome checkBucket();

  const Document& document_;
  const std::vector<std::string>& formats_;
  Downloader& downloader_;
  Publisher& publisher_;
  const bool verify_;
  PendingFiles pending_;
  // What was pending when the run came to the document: only these files
  // can have been uploaded from a new file that is still there.
  const PendingFiles unfinished_;
  bool failed_ = false;
  bool uploaded_ = false;
  bool republished_ = false;
};

DocumentSync::Detection DocumentSync::detectChange(const std::string& format) {
  const std::string newFile = document_.NewPath(format);
  const std::string oldFile = document_.CurrentPath(format);
  Result<bool> current = fs::exists(oldFile);
  if (!current.ok()) {
    // Taken for a first version, the document would be published over a
    // current copy that may well be there.
    logging::error("error comparing files",
                   {{"document", document_.name}, {"format", format}, {"err", current.error()}});
    return Detection::kSkipDocument;
  }
  if (!*current) {
    logging::info("first version created", {{"new_file", newFile}});
    return Detection::kChanged;
  }
  // An earlier publication that did not finish may have put a version into
  // the bucket that no current copy shows: publishing the document whole
  // makes the two agree again, whatever the export holds now.
  if (!unfinished_.contains(format)) {
    Result<bool> equal = filesEqual(oldFile, newFile);
    if (!equal.ok()) {
      logging::error("error comparing files",
                     {{"document", document_.name}, {"format", format}, {"err", equal.error()}});
      return Detection::kSkipDocument;
    }
    if (*equal) {
      logging::info("unchanged");
      return Detection::kUnchanged;
    }
  }
  logging::info("new version found");
  return Detection::kChanged;
}

bool DocumentSync::setAsideLeftovers(const std::string& format, std::vector<SetAside>& setAside) {
  for (const std::string& file : {format, std::string("html")}) {
    bool overwritten = file == format || isMarkdownFormat(format);
    if (!overwritten || !unfinished_.contains(file)) continue;
    Result<std::string> archived = publisher_.setAsideLeftover(document_, file);
    if (!archived.ok()) {
      failed_ = true;
      return false;
    }
    if (!archived->empty()) setAside.push_back({file, *archived});
  }
  return true;
}

void DocumentSync::removeNewFiles(const std::string& format) {
  unlink(document_.NewPath(format).c_str());
  if (isMarkdownFormat(format)) unlink(document_.NewPath("html").c_str());
}

void DocumentSync::markerFailed(const Error& err) {
  logging::error("error writing marker", {{"document", document_.name}, {"err", err}});
  failed_ = true;
}

bool DocumentSync::publishOne(const std::string& format, PublishOutcome& outcome) {
  outcome = publisher_.publish(document_, format);
  if (outcome == PublishOutcome::kFatal) return false;
  uploaded_ = true;
  if (outcome != PublishOutcome::kPublished) {
    failed_ = true;  // the new file stays, and the format pending
  } else if (Status saved = pending_.done(format); !saved.ok()) {
    markerFailed(saved.error());  // still listed: the next run publishes it again
  }
  return true;
}

CheckOutcome DocumentSync::checkBucket() {
  for (const std::string& format : formats_) {
    if (pending_.contains(format)) continue;
    CheckOutcome outcome = publisher_.checkPublished(document_, format);
    if (outcome == CheckOutcome::kPutBack) {
      republished_ = true;
    } else if (outcome != CheckOutcome::kInStep) {
      return outcome;
    }
  }
  return CheckOutcome::kInStep;
}

bool DocumentSync::publishPending(const std::string& format) {
  bool withRendering = format == "md" && pending_.contains("html");
  PublishOutcome outcome = PublishOutcome::kPublished;
  if (pending_.contains(format)) {
    if (!publishOne(format, outcome)) return false;
    // The rendering follows its source, not a source that stayed behind.
    if (outcome == PublishOutcome::kArchiveFailed) withRendering = false;
  } else {
    unlink(document_.NewPath(format).c_str());  // fetched for its rendering only
  }
  if (withRendering) return publishOne("html", outcome);
  if (isMarkdownFormat(format)) unlink(document_.NewPath("html").c_str());
  return true;
}

bool DocumentSync::run() {
  logging::info("processing", {{"document", document_.name}});
  bool decided = false;
  for (std::size_t loop = 0; loop < formats_.size(); ++loop) {
    const std::string& format = formats_[loop];
    if (format == "html") continue;  // published with its Markdown source
    if (decided && !wanted(format)) continue;
    std::vector<SetAside> setAside;
    if (!setAsideLeftovers(format, setAside)) {
      if (loop == 0) return true;
      continue;
    }

    logging::debug("downloading", {{"document", document_.name}, {"format", format}});
    Status downloaded =
        downloader_.downloadDocument(document_.id, format, document_.dirs.output, document_.name);
    if (!downloaded.ok()) {
      // Whatever the download left is not this run's export: publishing it
      // would replace a good copy. The format stays pending.
      logging::error("download error",
                     {{"document", document_.name}, {"format", format}, {"err", downloaded.error()}});
      failed_ = true;
      removeNewFiles(format);
      if (loop == 0) return true;
      continue;
    }
    // A leftover that this export repeats is published again from the new
    // file, and becomes the current copy instead of an archived one.
    for (const SetAside& leftover : setAside) {
      publisher_.restoreLeftover(document_, leftover.file, leftover.archived);
    }
    if (!decided) {
      decided = true;
      switch (detectChange(format)) {
        case Detection::kSkipDocument:
          failed_ = true;
          return true;
        case Detection::kChanged:
          pending_.addAll();
          break;
        case Detection::kUnchanged:
          // The bucket may have lost or changed what the current copies
          // say is public: what a run reports is what stands there.
          if (verify_) {
            CheckOutcome checked = checkBucket();
            if (checked != CheckOutcome::kInStep) {
              removeNewFiles(format);
              if (checked == CheckOutcome::kFatal) return false;
              failed_ = true;
              return true;
            }
          }
          break;
      }
      if (pending_.empty()) {
        removeNewFiles(format);
        return true;
      }
      if (Status saved = pending_.save(); !saved.ok()) {
        markerFailed(saved.error());
        removeNewFiles(format);
        return true;
      }
    }
    if (!publishPending(format)) return false;
  }
  return true;
}

// Locks `dir` (the `kind` directory) for the rest of the run. False, after
// an ERROR record, when it cannot.
bool lockForRun(const std::string& dir, const std::string& kind, std::vector<fs::File>& locks) {
  Result<fs::File> lock = fs::lockDirectory(dir);
  if (!lock.ok()) {
    bool held = lock.error().errnum() == EWOULDBLOCK;
    logging::error(held ? "another run is in progress" : "failed to lock " + kind + " dir",
                   {{"err", lock.error()}});
    return false;
  }
  locks.push_back(std::move(*lock));
  return true;
}

// Creates the archive and the output directory and locks them, in that
// order and the same directory once: two runs that share either would
// download into the same new files and publish over each other. Then makes
// sure that files can move between the two. False, after an ERROR record,
// when the run cannot go on.
bool prepareDirectories(const Dirs& dirs, std::vector<fs::File>& locks) {
  if (Status made = fs::makeDirs(dirs.archive, 0755); !made.ok()) {
    logging::error("failed to create archive dir", {{"err", made.error()}});
    return false;
  }
  if (Status made = fs::makeDirs(dirs.output, 0755); !made.ok()) {
    logging::error("failed to create output dir", {{"err", made.error()}});
    return false;
  }
  if (!lockForRun(dirs.archive, "archive", locks)) return false;
  struct stat archive, output;
  if (fstat(locks.front().fd(), &archive) != 0 || stat(dirs.output.c_str(), &output) != 0) {
    logging::error("failed to lock output dir", {{"err", Error::fromErrno("stat", dirs.output, errno)}});
    return false;
  }
  bool sameDir = output.st_dev == archive.st_dev && output.st_ino == archive.st_ino;
  if (!sameDir && !lockForRun(dirs.output, "output", locks)) return false;
  // A replaced copy moves into the archive by renaming, which works neither
  // across file systems nor across two mounts of one: every rotation would
  // fail after its upload. The probe's name has one dot, at its start, so
  // no file of a document (<name>.<format>, <name>-new.<format>) can have it.
  if (Status probed = fs::probeRename(dirs.output, dirs.archive, ".cvsync-rename-probe"); !probed.ok()) {
    logging::error("cannot move files between output and archive dirs",
                   {{"output", dirs.output}, {"archive", dirs.archive}, {"err", probed.error()}});
    return false;
  }
  return true;
}

}  // namespace

int runSync(std::chrono::steady_clock::time_point start) {
  // The file holds the bucket's secret key.
  if (ReadableByOthers("config.json")) {
    logging::warn("configuration readable by others",
                  {{"file", "config.json"}, {"hint", "chmod 600 config.json"}});
  }
  LoadNotes notes;
  Result<Config> loaded = LoadConfig("config.json", &notes);
  if (!loaded.ok()) {
    logging::error("load config failed", {{"err", loaded.error()}});
    return 1;
  }
  // Told before anything else: a misspelt key may be why the configuration
  // is refused below.
  for (const json::SkippedMember& unknown : notes.unknownKeys) {
    if (unknown.nearKey.empty()) {
      logging::warn("unknown configuration key", {{"key", unknown.path}});
    } else {
      logging::warn("unknown configuration key", {{"key", unknown.path}, {"hint", unknown.nearKey}});
    }
  }
  for (const std::string& name : notes.idsFromAddresses) {
    logging::debug("document id taken from its address", {{"document", name}});
  }
  const Config& cfg = *loaded;
  if (Status valid = CheckConfig(cfg); !valid.ok()) {
    logging::error("invalid configuration", {{"err", valid.error()}});
    return 1;
  }
  const std::string& firstFormat = cfg.documents.formats[0];
  if (ChangesOnEveryExport(firstFormat)) {
    logging::warn("first format changes on every export",
                  {{"format", firstFormat}, {"hint", "put md or txt first"}});
  }
  std::vector<fs::File> locks;
  if (!prepareDirectories(cfg.documents.dirs, locks)) return 1;
  logging::info("starting");
  Result<std::unique_ptr<r2Uploader>> uploader = newR2Uploader(cfg.cloudflare);
  if (!uploader.ok()) {
    logging::error("failed to initialize R2 uploader", {{"err", uploader.error()}});
    return 1;
  }
  Downloader downloader(cfg.documents.exportHost);
  Publisher publisher(**uploader, cfg.cloudflare.r2.publicAPI);
  RunSummary summary;
  for (const Document& document : cfg.documents.list) {
    DocumentSync sync(document, cfg.documents.formats, downloader, publisher,
                      cfg.cloudflare.r2.verify);
    if (!sync.run()) return 1;
    if (sync.republished()) ++summary.republished;
    if (sync.failed()) {
      ++summary.failed;
    } else if (sync.uploaded()) {
      ++summary.published;
    } else {
      ++summary.unchanged;
    }
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t durationMs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
  logging::info("done", {{"duration_ms", durationMs},
                         {"published", summary.published},
                         {"unchanged", summary.unchanged},
                         {"failed", summary.failed},
                         {"republished", summary.republished}});
  return summary.failed > 0 ? 3 : 0;
}
