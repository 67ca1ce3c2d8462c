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
// so connections are reused across the documents of a run.
class Downloader {
 public:
  // `exportHost`: host of the export service, optionally with ":port";
  // empty means docs.google.com.
  explicit Downloader(std::string exportHost);
  ~Downloader();

  // Fetches https://<host>/document/d/<documentID>/export?format=<format>
  // into <outputDir>/<lang>-new.<format>; a Markdown export (format "md" in
  // any case) is also rendered to <outputDir>/<lang>-new.html.
  Status downloadDocument(const std::string& documentID, const std::string& format,
                          const std::string& outputDir, const std::string& lang);

 private:
  std::string exportHost_;
  std::unique_ptr<http::Client> client_;
};

// Renders `mdContent` to HTML and writes it to <outputDir>/<lang>-new.html
// (created 0644 before umask, or truncated). The file system's error is
// returned unchanged.
Status convertMarkdownToHTML(std::string_view mdContent, const std::string& outputDir,
                             const std::string& lang);
