#include "src/downloader/downloader.h"

#include <fcntl.h>

#include <new>
#include <utility>

#include "platform/fs/file.h"
#include "platform/fs/make_dirs.h"
#include "platform/http/client.h"
#include "platform/log/log.h"
#include "platform/markdown/markdown.h"
#include "platform/paths/paths.h"
#include "src/downloader/export_check.h"

namespace {

using namespace std::chrono_literals;

// A new file is created or truncated, never reached through a symbolic
// link: a link standing there would have the export written elsewhere.
constexpr int kNewFileFlags = O_CREAT | O_TRUNC | O_NOFOLLOW;

// The export client's transport. A transfer slower than 1 KiB/s over a
// minute is abandoned as a broken read, so that a stalled export cannot hold
// a scheduled run for ever.
http::TransportSettings exportTransport() {
  http::TransportSettings settings;
  settings.connectTimeout = 30s;
  settings.tlsHandshakeTimeout = 10s;
  settings.idleConnectionAge = 90s;
  settings.lowSpeedLimit = 1024;
  settings.lowSpeedTime = 60s;
  return settings;
}

// The most an export's body may hold once decoded, and the most memory the
// rendering of a Markdown export may take beside it: with the body held
// once, a run stays within twice this and a small constant.
constexpr std::size_t kMaxBodyMiB = 256;
constexpr std::size_t kMiB = std::size_t(1) << 20;

// No export of a CV comes near these; a body that does is a fault of the
// service or of something between, and is not held in memory or published.
http::GetLimits exportLimits() {
  http::GetLimits limits;
  limits.timeLimit = 10min;
  limits.maxBodySize = kMaxBodyMiB * kMiB;
  return limits;
}

}  // namespace

bool isMarkdownFormat(std::string_view format) {
  return format.size() == 2 && (format[0] == 'm' || format[0] == 'M') &&
         (format[1] == 'd' || format[1] == 'D');
}

Downloader::Downloader(std::string exportHost)
    : exportHost_(exportHost.empty() ? "docs.google.com" : std::move(exportHost)),
      client_(std::make_unique<http::Client>(exportTransport(), exportLimits())) {}

Downloader::~Downloader() = default;

Status Downloader::downloadDocument(const std::string& documentID, const std::string& format,
                                    const std::string& outputDir, const std::string& lang) {
  // Memory can run out under a limit set for the process; that fails this
  // download, not the run.
  try {
    return download(documentID, format, outputDir, lang);
  } catch (const std::bad_alloc&) {
    return Error("out of memory");
  }
}

Status Downloader::download(const std::string& documentID, const std::string& format,
                            const std::string& outputDir, const std::string& lang) {
  std::string url = "https://" + exportHost_ + "/document/d/" + documentID + "/export?format=" + format;
  std::string filename = paths::join(outputDir, lang + "-new." + format);

  // The directory and the file are made once a 200 head of an export has
  // arrived, before the body is read: a body that breaks off leaves the file
  // empty. A web page in place of the export leaves everything untouched.
  fs::File out;
  Status prepared;
  auto wantBody = [&](const http::Response& head) {
    if (head.code != 200) return false;
    prepared = checkExportHead(head.contentType, format);
    if (prepared.ok()) prepared = fs::makeDirs(outputDir, 0755);
    if (prepared.ok()) {
      Result<fs::File> opened = fs::File::open(filename, kNewFileFlags | O_RDWR, 0666);
      if (opened.ok()) {
        out = std::move(opened.value());
      } else {
        prepared = opened.error();
      }
    }
    return prepared.ok();
  };
  Result<http::Response> response = client_->get(url, wantBody);
  if (!response.ok()) return Error::wrap("request failed", response.error());
  if (response->code != 200) return Error("unexpected status: " + response->status);
  if (!prepared.ok()) return prepared;
  if (!response->bodyRead.ok()) return response->bodyRead;
  // Trailers may have named a type the head did not.
  if (Status trailed = checkExportHead(response->contentType, format); !trailed.ok()) return trailed;
  if (Status isExport = checkExportBody(response->body, response->contentType, format); !isExport.ok()) {
    return isExport;
  }
  // Its rendering is tried first, to nowhere: an export whose rendering
  // would take more memory than that is refused before anything is written.
  if (isMarkdownFormat(format)) {
    if (Status fits = markdown::checkRenderable(response->body, kMaxBodyMiB * kMiB); !fits.ok()) {
      return Error::wrap("the " + format + " export cannot be rendered within " + std::to_string(kMaxBodyMiB) + " MiB",
                         fits.error());
    }
  }
  if (Status written = out.writeAll(response->body, filename); !written.ok()) return written;

  if (isMarkdownFormat(format)) {
    logging::debug("converting to HTML...");
    if (Status converted = convertMarkdownToHTML(response->body, outputDir, lang); !converted.ok()) {
      return Error::wrap("HTML conversion failed", converted.error());
    }
  }
  return {};
}

Status convertMarkdownToHTML(std::string_view mdContent, const std::string& outputDir,
                             const std::string& lang) {
  std::string filename = paths::join(outputDir, lang + "-new.html");
  Result<fs::File> out = fs::File::open(filename, kNewFileFlags | O_WRONLY, 0644);
  if (!out.ok()) return out.error();
  // The rendering goes to the file as it is made: it can be several times
  // the size of the export, and is never held whole.
  Status written;
  try {
    markdown::streamHtml(mdContent, [&](std::string_view piece) {
      if (written.ok()) written = out->writeAll(piece, filename);
    });
  } catch (const std::bad_alloc&) {
    return Error("render " + filename + ": out of memory");
  }
  if (!written.ok()) return written;
  return out->close(filename);
}
