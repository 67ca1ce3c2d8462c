#include "src/downloader/export_check.h"

#include <algorithm>
#include <string>

#include "platform/text/quote.h"

namespace {

constexpr std::size_t kShownBytes = 16;

std::string lowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

bool isHtmlFormat(std::string_view format) {
  std::string lower = lowerAscii(format);
  return lower == "html" || lower == "htm";
}

bool namesWebPage(std::string_view contentType) {
  std::string lower = lowerAscii(contentType);
  return lower.find("text/html") != std::string::npos ||
         lower.find("application/xhtml+xml") != std::string::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether `text` begins with the tag opening `opening` (lower case), the
// tag's name ending there.
bool opensWith(std::string_view text, std::string_view opening) {
  if (text.size() < opening.size() || lowerAscii(text.substr(0, opening.size())) != opening) {
    return false;
  }
  return text.size() == opening.size() || isSpace(text[opening.size()]) ||
         text[opening.size()] == '>' || text[opening.size()] == '/';
}

// A whole HTML document, as a sign-in or error page is; an export that
// merely begins with some raw HTML (a <div>, a comment) is no page.
bool isWebPage(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  while (!body.empty() && isSpace(body.front())) body.remove_prefix(1);
  return opensWith(body, "<!doctype html") || opensWith(body, "<html");
}

Error webPageError(std::string_view shownType, std::string_view format) {
  std::string message = "unexpected content type: ";
  message.append(shownType).append(" (a web page in place of the ").append(format);
  message.append(" export: is the document shared with anyone who has the link?)");
  return Error(std::move(message));
}

// A PDF ends with "%%EOF", followed at most by line ends, white space or
// padding; readers look for it within the last kilobyte.
bool pdfEnds(std::string_view body) {
  constexpr std::size_t kTail = 1024;
  return body.substr(body.size() - std::min(body.size(), kTail)).find("%%EOF") != std::string_view::npos;
}

// A zip archive ends with its end-of-central-directory record: 22 bytes
// and a comment of up to 65,535 bytes whose length the record holds.
bool zipEnds(std::string_view body) {
  constexpr std::string_view kRecord("PK\x05\x06", 4);
  constexpr std::size_t kRecordSize = 22, kMaxComment = 65535;
  if (body.size() < kRecordSize) return false;
  std::size_t earliest = body.size() - std::min(body.size(), kRecordSize + kMaxComment);
  for (std::size_t at = body.size() - kRecordSize + 1; at-- > earliest;) {
    if (body.compare(at, kRecord.size(), kRecord) != 0) continue;
    std::size_t comment = std::size_t(static_cast<unsigned char>(body[at + 20])) |
                          std::size_t(static_cast<unsigned char>(body[at + 21])) << 8;
    if (at + kRecordSize + comment == body.size()) return true;
  }
  return false;
}

struct FileKind {
  std::string_view format;     // lower case
  std::string_view signature;  // the bytes every file of the format begins with
  bool (*ends)(std::string_view body);  // whether the file's end is there; null: no fixed end
};

// The kind of `format` (lower case); null when it has no signature.
const FileKind* kindOf(std::string_view format) {
  static constexpr std::string_view kZip("PK\x03\x04", 4);
  static constexpr FileKind kKinds[] = {
      {"pdf", "%PDF-", pdfEnds},   {"docx", kZip, zipEnds}, {"xlsx", kZip, zipEnds},
      {"pptx", kZip, zipEnds},     {"odt", kZip, zipEnds},  {"ods", kZip, zipEnds},
      {"odp", kZip, zipEnds},      {"epub", kZip, zipEnds}, {"zip", kZip, zipEnds},
      {"rtf", "{\\rtf", nullptr},
  };
  for (const FileKind& kind : kKinds) {
    if (kind.format == format) return &kind;
  }
  return nullptr;
}

}  // namespace

Status checkExportHead(std::string_view contentType, std::string_view format) {
  if (isHtmlFormat(format) || !namesWebPage(contentType)) return {};
  return webPageError(contentType, format);
}

Status checkExportBody(std::string_view body, std::string_view contentType,
                       std::string_view format) {
  const FileKind* kind = kindOf(lowerAscii(format));
  std::string notA = "not a " + std::string(format) + " file: ";
  if (body.empty()) {
    if (kind == nullptr) return Error("the " + std::string(format) + " export is empty");
    return Error(notA + "it is empty");
  }
  if (!isHtmlFormat(format) && isWebPage(body)) {
    std::string shown = "text/html by its body, sent as ";
    shown += contentType.empty() ? "none" : contentType;
    return webPageError(shown, format);
  }
  if (contentType.empty()) {
    return Error("unexpected content type: none (the export service labels every export with its type)");
  }
  if (kind == nullptr) return {};
  if (!body.starts_with(kind->signature)) {
    std::string message = notA + "it begins with ";
    text::appendQuoted(message, body.substr(0, std::min(body.size(), kShownBytes)));
    return Error(std::move(message));
  }
  if (kind->ends != nullptr && !kind->ends(body)) {
    return Error("not a complete " + std::string(format) + " file: its end is missing");
  }
  return {};
}
