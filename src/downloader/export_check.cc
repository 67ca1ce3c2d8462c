#include "src/downloader/export_check.h"

#include <algorithm>
#include <cstdint>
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

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

int lowerChar(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The beginning of a body read as ASCII characters, whatever the page's
// encoding: byte by byte, or by code unit after a UTF-16 byte-order mark. A
// character outside ASCII reads as 0x80, which no test below matches.
class Characters {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  explicit Characters(std::string_view body) : text_(body) {
    if (body.starts_with("\xEF\xBB\xBF")) {
      text_.remove_prefix(3);
    } else if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) {
      unit_ = 2;
      bigEndian_ = body[0] == '\xFE';
      text_.remove_prefix(2);
    }
  }

  // The character at `i`; -1 past the end.
  int at(std::size_t i) const {
    if (i >= text_.size() / unit_) return -1;
    if (unit_ == 1) return static_cast<unsigned char>(text_[i]);
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text_[2 * i + k]); };
    unsigned code = bigEndian_ ? byte(0) << 8 | byte(1) : byte(1) << 8 | byte(0);
    return code < 0x80 ? int(code) : 0x80;
  }

  // Whether `lower` (lower case) stands at `i`, in any case.
  bool hasAt(std::size_t i, std::string_view lower) const {
    for (std::size_t k = 0; k < lower.size(); ++k) {
      if (lowerChar(at(i + k)) != static_cast<unsigned char>(lower[k])) return false;
    }
    return true;
  }

  // Where `word` first stands at or after `from`; npos when nowhere.
  std::size_t find(std::size_t from, std::string_view word) const {
    for (std::size_t i = from; at(i + word.size() - 1) >= 0; ++i) {
      if (hasAt(i, word)) return i;
    }
    return npos;
  }

  // Whether the tag opening `opening` (lower case) stands at `i`, the tag's
  // name ending there.
  bool opensTag(std::size_t i, std::string_view opening) const {
    if (!hasAt(i, opening)) return false;
    int next = at(i + opening.size());
    return next == -1 || isSpace(next) || next == '>' || next == '/';
  }

 private:
  std::string_view text_;
  std::size_t unit_ = 1;
  bool bigEndian_ = false;
};

// A whole HTML document, as a sign-in or error page is, in any encoding a
// browser reads unasked: past white space, control bytes, comments and one
// XML declaration, a doctype of html or the page's first tag. An export that
// merely begins with some raw HTML (a <div>, a comment before its text) is
// no page.
bool isWebPage(std::string_view body) {
  Characters text(body);
  std::size_t i = 0;
  bool declared = false;
  for (;;) {
    while (text.at(i) >= 0 && (text.at(i) <= ' ' || text.at(i) == 0x7f)) ++i;
    if (text.hasAt(i, "<!--")) {
      std::size_t end = text.find(i + 4, "-->");
      if (end == Characters::npos) return false;
      i = end + 3;
    } else if (!declared && text.hasAt(i, "<?xml") && isSpace(text.at(i + 5))) {
      std::size_t end = text.find(i + 5, "?>");
      if (end == Characters::npos) return false;
      i = end + 2;
      declared = true;
    } else {
      break;
    }
  }
  if (text.hasAt(i, "<!doctype") && isSpace(text.at(i + 9))) {
    for (i += 9; isSpace(text.at(i));) ++i;
    return text.opensTag(i, "html");
  }
  return text.opensTag(i, "<html") || text.opensTag(i, "<head") || text.opensTag(i, "<body");
}

Error webPageError(std::string_view shownType, std::string_view format) {
  std::string message = "unexpected content type: ";
  message.append(shownType).append(" (a web page in place of the ").append(format);
  message.append(" export: is the document shared with anyone who has the link?)");
  return Error(std::move(message));
}

// The little-endian number of `bytes` bytes at `at`, which the caller has
// found inside `body`.
std::uint64_t littleEndian(std::string_view body, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int k = bytes; k-- > 0;) value = value << 8 | static_cast<unsigned char>(body[at + k]);
  return value;
}

bool hasAt(std::string_view body, std::uint64_t at, std::string_view bytes) {
  return at <= body.size() && body.substr(at).starts_with(bytes);
}

// What is missing from a PDF, empty when nothing is. A PDF ends with
// "%%EOF", followed at most by line ends, white space or padding, within the
// last kilobyte where readers look for it; an update appended later that
// broke off leaves other bytes after it. Before it, "startxref" names the
// offset of the cross-reference table a reader starts from: the keyword
// "xref", or the cross-reference stream "<number> <generation> obj". A file
// that lost a piece in its middle has the table elsewhere, or none.
std::string pdfFlaw(std::string_view body) {
  constexpr std::size_t kTail = 1024;
  std::size_t tailStart = body.size() - std::min(body.size(), kTail);
  std::size_t eof = body.substr(tailStart).rfind("%%EOF");
  if (eof == std::string_view::npos) return "its end is missing";
  eof += tailStart;
  for (char c : body.substr(eof + 5)) {
    if (!isSpace(c) && c != '\0') return "its end is missing";
  }
  std::size_t searchFrom = eof - std::min(eof, kTail);
  std::size_t keyword = body.substr(searchFrom, eof - searchFrom).rfind("startxref");
  if (keyword == std::string_view::npos) return "no startxref before its %%EOF";
  keyword += searchFrom;
  std::size_t at = keyword + 9;
  while (at < eof && isSpace(body[at])) ++at;
  std::uint64_t offset = 0;
  std::size_t digits = 0;
  for (; at < eof && body[at] >= '0' && body[at] <= '9' && digits < 19; ++at, ++digits) {
    offset = offset * 10 + std::uint64_t(body[at] - '0');
  }
  if (digits == 0) return "no offset after its startxref";
  std::string names = "startxref names offset " + std::to_string(offset);
  if (offset >= body.size()) return names + ", past its end at " + std::to_string(body.size());
  // Some writers count the line end before the table.
  std::size_t table = offset;
  while (table < body.size() && isSpace(body[table]) && table - offset < 2) ++table;
  if (body.substr(table).starts_with("xref")) return {};
  // "<number> <generation> obj"
  auto number = [&](std::size_t& i) {
    std::size_t begin = i;
    while (i < body.size() && i - begin < 10 && body[i] >= '0' && body[i] <= '9') ++i;
    return i > begin;
  };
  auto space = [&](std::size_t& i) {
    std::size_t begin = i;
    while (i < body.size() && i - begin < 8 && isSpace(body[i])) ++i;
    return i > begin;
  };
  std::size_t i = table;
  if (number(i) && space(i) && number(i) && space(i) && body.substr(i).starts_with("obj")) return {};
  return names + ", where no cross-reference table begins";
}

// Where a zip archive's end-of-central-directory record begins: 22 bytes
// and a comment of up to 65,535 bytes whose length the record holds, closing
// the file. npos when there is none.
std::size_t zipEndRecord(std::string_view body) {
  constexpr std::string_view kRecord("PK\x05\x06", 4);
  constexpr std::size_t kRecordSize = 22, kMaxComment = 65535;
  if (body.size() < kRecordSize) return std::string_view::npos;
  std::size_t earliest = body.size() - std::min(body.size(), kRecordSize + kMaxComment);
  for (std::size_t at = body.size() - kRecordSize + 1; at-- > earliest;) {
    if (body.compare(at, kRecord.size(), kRecord) != 0) continue;
    if (at + kRecordSize + littleEndian(body, at + 20, 2) == body.size()) return at;
  }
  return std::string_view::npos;
}

// The sizes and offset of one central directory entry, with those too large
// for 32 bits read from its zip64 extra field.
struct ZipEntry {
  std::uint64_t compressedSize, localHeader;
};

ZipEntry zipEntry(std::string_view body, std::size_t at) {
  constexpr std::uint64_t kInZip64 = 0xFFFFFFFF;
  std::uint64_t uncompressed = littleEndian(body, at + 24, 4);
  ZipEntry entry{littleEndian(body, at + 20, 4), littleEndian(body, at + 42, 4)};
  if (uncompressed != kInZip64 && entry.compressedSize != kInZip64 && entry.localHeader != kInZip64) {
    return entry;
  }
  std::size_t extra = at + 46 + littleEndian(body, at + 28, 2);
  std::size_t extraEnd = extra + littleEndian(body, at + 30, 2);
  for (std::size_t field = extra; field + 4 <= extraEnd;) {
    std::size_t size = littleEndian(body, field + 2, 2);
    if (littleEndian(body, field, 2) == 0x0001) {
      // Present in this order, each only when its 32-bit field says so.
      std::size_t next = field + 4, end = std::min(field + 4 + size, extraEnd);
      auto take = [&](std::uint64_t& value) {
        if (value != kInZip64 || next + 8 > end) return;
        value = littleEndian(body, next, 8);
        next += 8;
      };
      take(uncompressed);
      take(entry.compressedSize);
      take(entry.localHeader);
      break;
    }
    field += 4 + size;
  }
  return entry;
}

// What is missing from a zip archive, empty when nothing is. Its end record
// (with a zip64 one before it, for archives past 32-bit sizes) gives the
// offset and size of the central directory, which ends where that record
// begins; each entry of the directory names where its local header and data
// lie, before the directory. A file that lost a piece anywhere fails one of
// these, and a cut end leaves no end record.
std::string zipFlaw(std::string_view body) {
  std::size_t end = zipEndRecord(body);
  if (end == std::string_view::npos) return "its end is missing";
  std::uint64_t entries = littleEndian(body, end + 10, 2);
  std::uint64_t directorySize = littleEndian(body, end + 12, 4);
  std::uint64_t directory = littleEndian(body, end + 16, 4);
  std::uint64_t directoryEnd = end;
  constexpr std::size_t kLocatorSize = 20, kZip64RecordSize = 56;
  if (end >= kLocatorSize && hasAt(body, end - kLocatorSize, std::string_view("PK\x06\x07", 4))) {
    std::uint64_t record = littleEndian(body, end - kLocatorSize + 8, 8);
    if (end - kLocatorSize < kZip64RecordSize || record > end - kLocatorSize - kZip64RecordSize ||
        !hasAt(body, record, std::string_view("PK\x06\x06", 4))) {
      return "its zip64 end record is not where its locator says";
    }
    entries = littleEndian(body, record + 32, 8);
    directorySize = littleEndian(body, record + 40, 8);
    directory = littleEndian(body, record + 48, 8);
    directoryEnd = record;
  }
  if (directory > directoryEnd || directoryEnd - directory != directorySize) {
    return "its central directory (at " + std::to_string(directory) + ", " + std::to_string(directorySize) +
           " bytes) does not end where its end record begins (at " + std::to_string(directoryEnd) + ")";
  }
  constexpr std::size_t kDirectoryEntrySize = 46, kLocalHeaderSize = 30;
  std::uint64_t at = directory;
  for (std::uint64_t n = 1; n <= entries; ++n) {
    auto entryN = [&] { return "entry " + std::to_string(n) + " of " + std::to_string(entries); };
    if (directoryEnd - at < kDirectoryEntrySize || !hasAt(body, at, std::string_view("PK\x01\x02", 4))) {
      return "its central directory ends before " + entryN();
    }
    std::uint64_t next = at + kDirectoryEntrySize + littleEndian(body, at + 28, 2) +
                         littleEndian(body, at + 30, 2) + littleEndian(body, at + 32, 2);
    if (next > directoryEnd) return "its central directory ends inside " + entryN();
    ZipEntry entry = zipEntry(body, at);
    if (entry.localHeader > directory || directory - entry.localHeader < kLocalHeaderSize ||
        !hasAt(body, entry.localHeader, std::string_view("PK\x03\x04", 4))) {
      return entryN() + " has no local header at " + std::to_string(entry.localHeader);
    }
    std::uint64_t data = entry.localHeader + kLocalHeaderSize +
                         littleEndian(body, entry.localHeader + 26, 2) +
                         littleEndian(body, entry.localHeader + 28, 2);
    if (data > directory || directory - data < entry.compressedSize) {
      return entryN() + " runs into the central directory";
    }
    at = next;
  }
  if (at != directoryEnd) {
    return "its central directory holds more than its " + std::to_string(entries) + " entries";
  }
  return {};
}

struct FileKind {
  std::string_view format;     // lower case
  std::string_view signature;  // the bytes every file of the format begins with
  // What is missing from a file that claims to be of the format, empty when
  // nothing is; null for the formats without a fixed structure to check.
  std::string (*flaw)(std::string_view body);
};

// The kind of `format` (lower case); null when it has no signature.
const FileKind* kindOf(std::string_view format) {
  static constexpr std::string_view kZip("PK\x03\x04", 4);
  static constexpr FileKind kKinds[] = {
      {"pdf", "%PDF-", pdfFlaw},   {"docx", kZip, zipFlaw}, {"xlsx", kZip, zipFlaw},
      {"pptx", kZip, zipFlaw},     {"odt", kZip, zipFlaw},  {"ods", kZip, zipFlaw},
      {"odp", kZip, zipFlaw},      {"epub", kZip, zipFlaw}, {"zip", kZip, zipFlaw},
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
  if (kind->flaw == nullptr) return {};
  if (std::string flaw = kind->flaw(body); !flaw.empty()) {
    return Error("not a complete " + std::string(format) + " file: " + flaw);
  }
  return {};
}
