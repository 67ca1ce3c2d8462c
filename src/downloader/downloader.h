// Fetching one export of one document, and rendering a Markdown export to
// an HTML fragment beside it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace http {
class Client;
}

// Downloads through one HTTPS client that lives as long as the Downloader,
// so connections are reused across the documents of a run (an idle one for
// up to 90 s). Limits, so that a stalled or endless export cannot hold a
// scheduled run for ever or fill its memory: 30 s to connect, 10 s for the
// TLS handshake; a transfer slower than 1 KiB/s over 60 s (interim 1xx
// answers are no progress) or longer than 10 minutes fails, and so does a
// body larger than 256 MiB once decoded ("response body larger than
// 256 MiB"), as a broken read. Running out of memory fails the download
// ("out of memory"), never the process.
class Downloader {
 public:
  // `exportHost`: host of the export service, optionally with ":port";
  // empty means docs.google.com.
  explicit Downloader(std::string exportHost);
  ~Downloader();

  // Fetches https://<host>/document/d/<documentID>/export?format=<format>
  // (ID and format inserted unchanged) into <outputDir>/<lang>-new.<format>;
  // a Markdown export (format "md" in any case) is also rendered to
  // <outputDir>/<lang>-new.html, after the DEBUG record
  // "converting to HTML...".
  //
  // Errors: "request failed: <cause>" when no response arrives (the cause
  // reads `Get "<url>": <reason>`, or `parse "<url>": <reason>`), also for
  // a redirect from https to plain http and for a head whose Content-Length
  // fields differ; "unexpected status: <code> <reason
  // phrase>" for any status but 200, and checkExportHead's error for a
  // head that names a web page, the body left unread and nothing on disk
  // touched; checkExportHead's error for a web page named in a trailer, and
  // checkExportBody's for a body that is empty, a web page, unlabelled, not
  // of its format or not whole, the new file left empty; the file
  // system's error unchanged when <outputDir> (made 0755 with its parents)
  // or the new file (created 0666 or truncated; a symbolic link standing
  // there is not followed but fails) cannot be made, or the write fails;
  // the read error unchanged when the body breaks off or its gzip stream
  // is cut short or damaged, the new file left empty; "the <format> export
  // cannot be rendered within 256 MiB: <cause>" for a Markdown export
  // whose rendering would take more memory than that beside the body
  // (markdown::checkRenderable), nothing written; "HTML conversion failed:
  // <cause>".
  Status downloadDocument(const std::string& documentID, const std::string& format,
                          const std::string& outputDir, const std::string& lang);

 private:
  Status download(const std::string& documentID, const std::string& format,
                  const std::string& outputDir, const std::string& lang);

  std::string exportHost_;
  std::unique_ptr<http::Client> client_;
};

// Whether an export of `format` is Markdown, rendered to HTML beside it: md
// in any letter case.
bool isMarkdownFormat(std::string_view format);

// Renders `mdContent` to HTML into <outputDir>/<lang>-new.html (created
// 0644 before umask, or truncated; never through a symbolic link), writing
// the rendering as it is made, so that it is never held whole. The file
// system's error is returned unchanged, the file then holding what was
// written; "render <file>: out of memory" when the rendering runs out of
// memory.
Status convertMarkdownToHTML(std::string_view mdContent, const std::string& outputDir,
                             const std::string& lang);
