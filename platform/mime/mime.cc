/*
 * Fills two maps, one keyed by the extension as written and one by its lower-cased form, and
 * answers lookups from them in that order. The constructor puts in the built-in list first, then
 * reads either one globs file or the type files. Entries from those files go through set(), which
 * parses the type, drops it when malformed and adds a utf-8 charset to a text type that names
 * none. The consume helpers take a string_view by reference and shorten it from the front, so a
 * parser advances simply by calling them.
 */
#include "platform/mime/mime.h"

#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "platform/text/unicode.h"

namespace mime {
namespace {

// The keys are lower-case ASCII, which lets the constructor use them unchanged in lower_. These
// entries bypass set(), so a text type has to carry its charset here already.
const std::pair<const char*, const char*> kBuiltin[] = {
    {".ai", "application/postscript"},
    {".apk", "application/vnd.android.package-archive"},
    {".apng", "image/apng"},
    {".avif", "image/avif"},
    {".bin", "application/octet-stream"},
    {".bmp", "image/bmp"},
    {".com", "application/octet-stream"},
    {".css", "text/css; charset=utf-8"},
    {".csv", "text/csv; charset=utf-8"},
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".ehtml", "text/html; charset=utf-8"},
    {".eml", "message/rfc822"},
    {".eps", "application/postscript"},
    {".exe", "application/octet-stream"},
    {".flac", "audio/flac"},
    {".gif", "image/gif"},
    {".gz", "application/gzip"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".ics", "text/calendar; charset=utf-8"},
    {".jfif", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".m4a", "audio/mp4"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".oga", "audio/ogg"},
    {".ogg", "audio/ogg"},
    {".ogv", "video/ogg"},
    {".opus", "audio/ogg"},
    {".pdf", "application/pdf"},
    {".pjp", "image/jpeg"},
    {".pjpeg", "image/jpeg"},
    {".png", "image/png"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".ps", "application/postscript"},
    {".rdf", "application/rdf+xml"},
    {".rtf", "application/rtf"},
    {".shtml", "text/html; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".text", "text/plain; charset=utf-8"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".txt", "text/plain; charset=utf-8"},
    {".vtt", "text/vtt; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".wav", "audio/wav"},
    {".webm", "audio/webm"},
    {".webp", "image/webp"},
    {".xbl", "text/xml; charset=utf-8"},
    {".xbm", "image/x-xbitmap"},
    {".xht", "application/xhtml+xml"},
    {".xhtml", "application/xhtml+xml"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".xml", "text/xml; charset=utf-8"},
    {".xsl", "text/xml; charset=utf-8"},
    {".zip", "application/zip"},
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isTokenChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // Spaces, control characters, DEL and non-ASCII bytes are never part of a token, and neither are
  // the separators listed below.
  if (u <= 0x20 || u >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

// Takes the longest run of token characters off the front of `s`. An empty result means that `s`
// is empty or starts with something else, and `s` is then unchanged.
std::string_view consumeToken(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && isTokenChar(s[n])) ++n;
  std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// A parameter value: a token or a quoted string (backslash escapes).
std::optional<std::string> consumeValue(std::string_view& s) {
  if (s.empty() || s[0] != '"') {
    std::string_view token = consumeToken(s);
    if (token.empty()) return std::nullopt;
    return std::string(token);
  }
  std::string value;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return value;
    }
    // An escaped character is taken literally, so \" does not end the value. A backslash at the
    // very end has nothing to escape; the loop then runs out without a closing quote and the value
    // counts as malformed.
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    value += c;
  }
  return std::nullopt;
}

struct MediaType {
  std::string type;                           // lower-cased "type/subtype"
  std::map<std::string, std::string> params;  // lower-cased keys, sorted
};

// Parses "type/subtype; key=value; ..." as a Content-Type value; nothing
// for a malformed one.
std::optional<MediaType> parseMediaType(std::string_view v) {
  MediaType mt;
  std::size_t semi = v.find(';');
  mt.type = asciiLower(trim(v.substr(0, semi)));
  // `base` views mt.type and is eaten from the front: "text/plain", "/plain", "plain", "".
  // Anything left at the end, as the "/c" of "a/b/c", rejects the type.
  std::string_view base = mt.type;
  if (consumeToken(base).empty() || base.empty() || base[0] != '/') return std::nullopt;
  base.remove_prefix(1);
  if (consumeToken(base).empty() || !base.empty()) return std::nullopt;
  // `rest` keeps its leading ';' because each pass of the loop expects one in front of its
  // parameter.
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : v.substr(semi);
  while (!(rest = trimLeft(rest)).empty()) {
    if (trim(rest) == ";") break;  // a trailing semicolon is harmless
    if (rest[0] != ';') return std::nullopt;
    rest = trimLeft(rest.substr(1));
    std::string key = asciiLower(consumeToken(rest));
    rest = trimLeft(rest);
    if (key.empty() || rest.empty() || rest[0] != '=') return std::nullopt;
    rest = trimLeft(rest.substr(1));
    auto value = consumeValue(rest);
    // A repeated key rejects the whole value instead of letting one of the two win.
    if (!value || mt.params.count(key) != 0) return std::nullopt;
    mt.params.emplace(std::move(key), std::move(*value));
  }
  return mt;
}

// Parameters come out in key order, not in the order they were read, because the map is sorted.
std::string formatMediaType(const MediaType& mt) {
  std::string out = mt.type;
  for (const auto& [key, value] : mt.params) {
    out.append("; ").append(key).append("=");
    // An empty value must be quoted: a token has at least one character, so parseMediaType would
    // refuse a bare "key=".
    bool token = !value.empty();
    for (char c : value) token = token && isTokenChar(c);
    if (token) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

// Lower-cases an extension for the case-insensitive table: ASCII letters
// only, or full Unicode lower-casing when it holds a non-ASCII byte.
std::string lowerExtension(std::string_view ext) {
  for (char c : ext) {
    if (static_cast<unsigned char>(c) >= 0x80) return unicode::toLowerUtf8(ext);
  }
  return asciiLower(ext);
}

// Keeps empty parts: ":a:b" gives "", "a" and "b", so a globs line without a weight still has its
// pattern at index 2. The parts view `s` and must not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = s.find(sep, start);
    // For the last part `end` is npos; the count is then larger than what remains, and substr cuts
    // it off at the end of `s`.
    parts.push_back(s.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Unlike split(), a run of white space is one separator and no part is empty, which loadTypeFile
// relies on when it reads a part's first character.
std::vector<std::string_view> fields(std::string_view s) {
  std::vector<std::string_view> out;
  while (!(s = trimLeft(s)).empty()) {
    std::size_t n = 0;
    while (n < s.size() && !isSpace(s[n])) ++n;
    out.push_back(s.substr(0, n));
    s.remove_prefix(n);
  }
  return out;
}

}  // namespace

DatabaseFiles DatabaseFiles::system() {
  // Order matters in both lists: a globs file under /usr/local hides the one under /usr/share,
  // while among the type files a later one overrides an earlier one.
  return {{"/usr/local/share/mime/globs2", "/usr/share/mime/globs2"},
          {"/etc/mime.types", "/etc/apache2/mime.types", "/etc/apache/mime.types",
           "/etc/httpd/conf/mime.types"}};
}

Table::Table(const DatabaseFiles& files) {
  for (const auto& [ext, type] : kBuiltin) {
    exact_.emplace(ext, type);
    lower_.emplace(ext, type);
  }
  for (const auto& path : files.globs) {
    if (loadGlobs(path)) return;
  }
  for (const auto& path : files.typeFiles) loadTypeFile(path);
}

void Table::set(const std::string& ext, std::string_view type) {
  auto mt = parseMediaType(type);
  // A malformed type leaves both maps untouched, including an earlier entry for `ext`.
  if (!mt) return;
  // The type is stored as written, capitals included, unless a charset has to be added. Then it is
  // rebuilt from the parsed form: "text/plain;format=flowed" becomes "text/plain; charset=utf-8;
  // format=flowed".
  std::string stored(type);
  if (type.substr(0, 5) == "text/" && mt->params.count("charset") == 0) {
    mt->params.emplace("charset", "utf-8");
    stored = formatMediaType(*mt);
  }
  // The last call wins in both maps. loadGlobs gets its opposite, first-wins order by looking in
  // exact_ before it calls.
  exact_[ext] = stored;
  lower_[lowerExtension(ext)] = std::move(stored);
}

// Lines of weight:type:pattern in weight order; the first entry for an
// extension wins, and the built-in entries win over all of them.
bool Table::loadGlobs(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    auto parts = split(line, ':');
    // These size checks come first because the lines below index parts[0][0], pattern[0] and
    // pattern[1]. They also drop "*.", which has no extension after the dot.
    if (parts.size() < 3 || parts[0].empty() || parts[2].size() < 3) continue;
    std::string_view pattern = parts[2];
    if (parts[0][0] == '#' || pattern[0] != '*' || pattern[1] != '.') continue;
    std::string ext(pattern.substr(1));
    // The rest must be a literal extension, since lookup compares whole strings and would never
    // match a wildcard such as ".a?c".
    if (ext.find_first_of("?*[") != std::string::npos) continue;
    if (exact_.count(ext) != 0) continue;
    set(ext, parts[1]);
  }
  // True even when no line was usable: that the file opened is enough to end the constructor's
  // search.
  return true;
}

// Lines of "type ext ext ..."; later entries replace earlier ones.
void Table::loadTypeFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    auto parts = fields(line);
    if (parts.size() < 2 || parts[0][0] == '#') continue;
    // A field that starts with '#' turns the rest of the line into a comment.
    for (std::size_t i = 1; i < parts.size() && parts[i][0] != '#'; ++i) {
      std::string ext(1, '.');
      ext += parts[i];
      set(ext, parts[0]);
    }
  }
}

std::string Table::lookup(std::string_view ext) const {
  if (ext.empty()) return "";
  // An exact match goes first so that entries differing only in case can keep separate types;
  // lower_ holds just the last one set.
  if (auto it = exact_.find(std::string(ext)); it != exact_.end()) return it->second;
  if (auto it = lower_.find(lowerExtension(ext)); it != lower_.end()) return it->second;
  return "";
}

std::string typeByExtension(std::string_view ext) {
  static const Table table(DatabaseFiles::system());  // built once, thread-safe
  return table.lookup(ext);
}

}  // namespace mime
