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

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isWebPage(std::string_view contentType) {
  std::string mediaType = lowerAscii(trimSpace(contentType.substr(0, contentType.find(';'))));
  return mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

// The bytes every file of `format` (lower case) begins with; empty when the
// format has none.
std::string_view signatureOf(std::string_view format) {
  static constexpr std::string_view kZip("PK\x03\x04", 4);
  struct Signature {
    std::string_view format, bytes;
  };
  static constexpr Signature kSignatures[] = {
      {"pdf", "%PDF-"}, {"docx", kZip}, {"xlsx", kZip}, {"pptx", kZip},    {"odt", kZip},
      {"ods", kZip},    {"odp", kZip},  {"epub", kZip}, {"zip", kZip},     {"rtf", "{\\rtf"},
  };
  for (const Signature& s : kSignatures) {
    if (s.format == format) return s.bytes;
  }
  return {};
}

}  // namespace

Status checkExportHead(std::string_view contentType, std::string_view format) {
  std::string lower = lowerAscii(format);
  if (lower == "html" || lower == "htm" || !isWebPage(contentType)) return {};
  std::string message = "unexpected content type: ";
  message.append(contentType).append(" (a web page in place of the ").append(format);
  message.append(" export: is the document shared with anyone who has the link?)");
  return Error(std::move(message));
}

Status checkExportBody(std::string_view body, std::string_view format) {
  std::string_view signature = signatureOf(lowerAscii(format));
  if (signature.empty()) {
    if (body.empty()) return Error("the " + std::string(format) + " export is empty");
    return {};
  }
  if (body.starts_with(signature)) return {};
  std::string message = "not a " + std::string(format) + " file: ";
  if (body.empty()) return Error(message + "it is empty");
  message += "it begins with ";
  text::appendQuoted(message, body.substr(0, std::min(body.size(), kShownBytes)));
  return Error(std::move(message));
}
