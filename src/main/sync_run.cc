#include "src/main/sync_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fs/dir_lock.h"
#include "platform/fs/make_dirs.h"
#include "platform/log/log.h"
#include "src/config/config.h"
#include "src/downloader/downloader.h"
#include "src/fileutils/fileutils.h"
#include "src/main/publish.h"
#include "src/uploader/uploader.h"

namespace {

// A document whose publication started but did not finish has this marker
// in its output directory. Its first format may already be promoted, so
// without the marker the next run would find it unchanged and never publish
// the rest.
std::string pendingMarker(const Document& document) { return document.NewPath("publishing"); }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class SyncRun {
 public:
  SyncRun(const Config& cfg, Downloader& downloader, r2Uploader& uploader)
      : cfg_(cfg), downloader_(downloader), uploader_(uploader) {}

  // False when the run must end with status 1.
  bool processDocument(const Document& document);

 private:
  enum class Detection { kPublish, kSkipDocument };
  Detection detectChange(const Document& document, const std::string& newFile,
                         const std::string& oldFile);

  const Config& cfg_;
  Downloader& downloader_;
  r2Uploader& uploader_;
};

SyncRun::Detection SyncRun::detectChange(const Document& document, const std::string& newFile,
                                         const std::string& oldFile) {
  if (!exists(oldFile)) {
    logging::info("first version created", {{"new_file", newFile}});
    return Detection::kPublish;
  }
  Result<bool> equal = filesEqual(oldFile, newFile);
  if (!equal.ok()) {
    logging::error("error comparing files", {{"err", equal.error()}});
    return Detection::kSkipDocument;
  }
  if (*equal && !exists(pendingMarker(document))) {
    logging::info("unchanged");
    unlink(newFile.c_str());
    return Detection::kSkipDocument;
  }
  logging::info("new version found");
  return Detection::kPublish;
}

bool SyncRun::processDocument(const Document& document) {
  logging::info("processing", {{"document", document.name}});
  const std::vector<std::string>& formats = cfg_.documents.formats;
  const std::string marker = pendingMarker(document);
  bool started = false;
  bool complete = true;
  for (std::size_t loop = 0; loop < formats.size(); ++loop) {
    const std::string& format = formats[loop];
    if (format == "html") continue;  // published with its Markdown source
    const std::string newFile = document.NewPath(format);
    const std::string oldFile = document.CurrentPath(format);

    logging::debug("downloading", {{"document", document.name}, {"format", format}});
    Status downloaded =
        downloader_.downloadDocument(document.id, format, document.dirs.output, document.name);
    if (!downloaded.ok()) {
      logging::error("download error", {{"err", downloaded.error()}});
      if (loop == 0) return true;
      // Whatever stands at the new file now is not this run's export:
      // publishing it would replace a good copy. Retried on the next run.
      complete = false;
      continue;
    }
    if (loop == 0 && detectChange(document, newFile, oldFile) == Detection::kSkipDocument) {
      return true;
    }
    if (!started) {
      started = true;
      int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);  // best effort: without it only crash recovery is lost
    }
    PublishOutcome outcome = publishFormat(document, format, formats, uploader_);
    if (outcome == PublishOutcome::kFatal) return false;
    if (outcome == PublishOutcome::kIncomplete) complete = false;
  }
  if (started && complete) unlink(marker.c_str());
  return true;
}

}  // namespace

int runSync(std::chrono::steady_clock::time_point start) {
  Result<Config> loaded = LoadConfig("config.json");
  if (!loaded.ok()) {
    logging::error("load config failed", {{"err", loaded.error()}});
    return 1;
  }
  const Config& cfg = *loaded;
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
