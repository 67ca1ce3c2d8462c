#include "src/main/sync_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fs/dir_lock.h"
#include "platform/fs/make_dirs.h"
#include "platform/fs/file.h"
#include "platform/log/log.h"
#include "src/config/config.h"
#include "src/config/config_check.h"
#include "src/downloader/downloader.h"
#include "src/fileutils/fileutils.h"
#include "src/main/pending_files.h"
#include "src/main/publish.h"
#include "src/uploader/uploader.h"

namespace {

class SyncRun {
 public:
  SyncRun(const Config& cfg, Downloader& downloader, r2Uploader& uploader)
      : cfg_(cfg), downloader_(downloader), uploader_(uploader) {}

  // False when the run must end with status 1.
  bool processDocument(const Document& document);

 private:
  enum class Detection { kChanged, kUnchanged, kSkipDocument };
  Detection detectChange(const std::string& newFile, const std::string& oldFile);
  // Publishes `format` and, for md, the rendering beside it, as far as they
  // are pending. False when the run must end with status 1.
  bool publishPending(const Document& document, const std::string& format, PendingFiles& pending);

  const Config& cfg_;
  Downloader& downloader_;
  r2Uploader& uploader_;
};

SyncRun::Detection SyncRun::detectChange(const std::string& newFile, const std::string& oldFile) {
  if (!fs::exists(oldFile)) {
    logging::info("first version created", {{"new_file", newFile}});
    return Detection::kChanged;
  }
  Result<bool> equal = filesEqual(oldFile, newFile);
  if (!equal.ok()) {
    logging::error("error comparing files", {{"err", equal.error()}});
    return Detection::kSkipDocument;
  }
  if (*equal) {
    logging::info("unchanged");
    return Detection::kUnchanged;
  }
  logging::info("new version found");
  return Detection::kChanged;
}

bool SyncRun::publishPending(const Document& document, const std::string& format,
                             PendingFiles& pending) {
  bool withRendering = format == "md" && pending.contains("html");
  if (pending.contains(format)) {
    PublishOutcome outcome = publishFile(document, format, uploader_);
    if (outcome == PublishOutcome::kFatal) return false;
    if (outcome == PublishOutcome::kPublished) pending.done(format);
    // The rendering follows its source, not a source that stayed behind.
    if (outcome == PublishOutcome::kArchiveFailed) withRendering = false;
  } else {
    unlink(document.NewPath(format).c_str());  // fetched for its rendering only
  }
  if (withRendering) {
    PublishOutcome outcome = publishFile(document, "html", uploader_);
    if (outcome == PublishOutcome::kFatal) return false;
    if (outcome == PublishOutcome::kPublished) pending.done("html");
  }
  return true;
}

// The first format decides: a new or changed document is published whole;
// an unchanged one only in the files still pending from earlier runs.
bool SyncRun::processDocument(const Document& document) {
  logging::info("processing", {{"document", document.name}});
  const std::vector<std::string>& formats = cfg_.documents.formats;
  PendingFiles pending(document, formats);
  // With html first there is nothing to compare: every run publishes all.
  bool decided = !formats.empty() && formats[0] == "html";
  if (decided) {
    pending.addAll();
    pending.save();
  }
  for (std::size_t loop = 0; loop < formats.size(); ++loop) {
    const std::string& format = formats[loop];
    if (format == "html") continue;  // published with its Markdown source
    if (decided && !pending.contains(format) && !(format == "md" && pending.contains("html"))) {
      continue;
    }
    const std::string newFile = document.NewPath(format);

    logging::debug("downloading", {{"document", document.name}, {"format", format}});
    Status downloaded =
        downloader_.downloadDocument(document.id, format, document.dirs.output, document.name);
    if (!downloaded.ok()) {
      // Whatever stands at the new file now is not this run's export:
      // publishing it would replace a good copy. The format stays pending.
      logging::error("download error", {{"err", downloaded.error()}});
      if (loop == 0) return true;
      continue;
    }
    if (!decided) {
      decided = true;
      switch (detectChange(newFile, document.CurrentPath(format))) {
        case Detection::kSkipDocument:
          return true;
        case Detection::kChanged:
          pending.addAll();
          break;
        case Detection::kUnchanged:
          // The current copy is this export, published when it was promoted.
          pending.forget(format);
          if (pending.empty()) {
            unlink(newFile.c_str());
            return true;
          }
          break;
      }
      pending.save();
    }
    if (!publishPending(document, format, pending)) return false;
  }
  return true;
}

}  // namespace

int runSync(std::chrono::steady_clock::time_point start) {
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
  Status archiveDir = fs::makeDirs(cfg.documents.dirs.archive, 0755);
  if (!archiveDir.ok()) {
    logging::error("failed to create archive dir", {{"err", archiveDir.error()}});
    return 1;
  }
  // Two runs over the same directories would download into the same new
  // files and publish over each other.
  Result<fs::File> runLock = fs::lockDirectory(cfg.documents.dirs.archive);
  if (!runLock.ok()) {
    bool held = runLock.error().errnum() == EWOULDBLOCK;
    logging::error(held ? "another run is in progress" : "failed to lock archive dir",
                   {{"err", runLock.error()}});
    return 1;
  }
  logging::info("starting");
  Result<std::unique_ptr<r2Uploader>> uploader = newR2Uploader(cfg.cloudflare);
  if (!uploader.ok()) {
    logging::error("failed to initialize R2 uploader", {{"err", uploader.error()}});
    return 1;
  }
  Downloader downloader(cfg.documents.exportHost);
  SyncRun run(cfg, downloader, **uploader);
  for (const Document& document : cfg.documents.list) {
    if (!run.processDocument(document)) return 1;
  }
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t durationMs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
  logging::info("done", {{"duration_ms", durationMs}});
  return 0;
}
