#include "src/config/config_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/quote.h"
#include "platform/text/unicode.h"
#include "platform/url/url.h"
#include "src/config/document_address.h"

namespace {

bool lists(const std::vector<std::string>& formats, std::string_view format) {
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool holdsControl(std::string_view s) {
  for (char c : s) {
    if (isControl(c)) return true;
  }
  return false;
}

// `document "en": the name is used twice`
Error refused(std::string_view what, std::string_view value, std::string_view reason) {
  return Error(std::string(what) + " " + text::quote(value) + ": " + std::string(reason));
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The values of the shipped example config.json: a run with one of them
// left in place cannot work, or publishes where nobody looks. All of them
// are named at once, so that one edit fixes them all.
Status checkPlaceholders(const Config& cfg) {
  const struct {
    const char* key;
    const std::string& value;
    std::string_view placeholder;
  } settings[] = {
      {"cloudflare.account_id", cfg.cloudflare.accountID, "0123456789abcdef0123456789abcdef"},
      {"cloudflare.r2.public_api", cfg.cloudflare.r2.publicAPI, "https://pub.example.com/cv"},
      {"cloudflare.r2.access_key_id", cfg.cloudflare.r2.accessKeyID, "AKIAEXAMPLE"},
      {"cloudflare.r2.secret_access_key", cfg.cloudflare.r2.secretAccessKey, "secret"},
  };
  std::vector<std::string> left;
  for (const auto& setting : settings) {
    if (setting.value == setting.placeholder) left.push_back(setting.key);
  }
  for (const Document& document : cfg.documents.list) {
    for (std::string_view exampleID : {"1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdEF",
                                       "1ZyXwVuTsRqPoNmLkJiHgFeDcBa9876543210zyxwVU"}) {
      if (document.id == exampleID) left.push_back("the id of document " + text::quote(document.name));
    }
  }
  if (left.empty()) return {};
  return Error(listed(left) + (left.size() == 1 ? " is" : " are") +
               " the example's: edit config.json to hold your own settings");
}

// Without a directory the run would write its files into the working
// directory's root or fail to create "", every time.
Status checkDirs(const Documents& documents) {
  if (!documents.dirsGiven) return Error("documents.dirs is missing: name the output and archive directories");
  if (documents.dirs.output.empty()) {
    return Error("documents.dirs.output is empty: name the directory of the current copies");
  }
  if (documents.dirs.archive.empty()) {
    return Error("documents.dirs.archive is empty: name the directory of the replaced copies");
  }
  return {};
}

// The host is put into https://<host>/document/d/...: a scheme or a path
// in it makes an address that fails on every download.
Status checkExportHost(std::string_view host) {
  if (host.empty() || url::isHostName(host)) return {};
  return refused("documents.export_host", host,
                 "an export host must be a host name (and port), without a scheme or path");
}

Status checkNames(const std::vector<Document>& documents) {
  std::set<std::string_view> names;
  for (const Document& document : documents) {
    std::string_view name = document.name;
    if (name.empty()) return refused("document", name, "the name is empty");
    if (name == "." || name == "..") return refused("document", name, "the name is \".\" or \"..\"");
    if (name.find('/') != std::string_view::npos) return refused("document", name, "the name holds \"/\"");
    if (holdsControl(name)) return refused("document", name, "the name holds a control character");
    if (!names.insert(name).second) return refused("document", name, "the name is used twice");
  }
  for (const Document& document : documents) {
    std::string_view name = document.name;
    if (name.ends_with("-new") && names.count(name.substr(0, name.size() - 4))) {
      return refused("document", name,
                     "the name is another document's name followed by \"-new\": its current "
                     "copies would be that document's new files");
    }
  }
  return {};
}

// Checked after the addresses were replaced by their ids, so what is left
// is either an id or no document's.
Status checkIDs(const std::vector<Document>& documents) {
  for (const Document& document : documents) {
    if (document.id.empty()) return refused("document", document.name, "the id is empty");
    if (!IsDocumentID(document.id)) {
      return refused("document", document.name,
                     "the id " + text::quote(document.id) +
                         " is neither a document id (ASCII letters, digits, \"-\" and \"_\") nor "
                         "a Google Docs document address");
    }
  }
  return {};
}

Status checkFormats(const std::vector<std::string>& formats) {
  std::set<std::string_view> seen;
  for (std::string_view format : formats) {
    if (format.empty()) return refused("format", format, "the format is empty");
    if (!seen.insert(format).second) return refused("format", format, "the format is listed twice");
    for (char c : format) {
      if (c == '/' || c == '?' || c == '#' || c == '&') {
        return refused("format", format, std::string("the format holds \"") + c + "\"");
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
        return refused("format", format, "the format holds white space");
      }
      if (isControl(c)) return refused("format", format, "the format holds a control character");
    }
  }
  return {};
}

// Formats that name something else than an export of their own.
Status checkFormatMeanings(const std::vector<std::string>& formats) {
  for (std::string_view format : formats) {
    std::string lower = unicode::toLowerUtf8(format);
    if (format != "html" && (lower == "html" || lower == "htm" || lower == "xhtml")) {
      return refused("format", format,
                     "an export as a web page cannot be told from the export service's sign-in "
                     "page; \"html\" (in lower case) means the rendering of \"md\"");
    }
    if (format == "publishing") {
      return refused("format", format,
                     "its new files would be the publication markers <name>-new.publishing");
    }
  }
  if (formats[0] == "html") {
    return refused("format", "html",
                   "html cannot come first: never downloaded, it compares nothing, so every run "
                   "would publish and archive every format and the archive would grow without "
                   "bound; put md or txt first");
  }
  if (lists(formats, "html") && !lists(formats, "md")) {
    return refused("format", "html", "html is the rendering of \"md\", which is not configured");
  }
  return {};
}

Status checkKeyPrefix(std::string_view prefix) {
  auto reject = [&](std::string_view reason) {
    return refused("documents.key_prefix", prefix, reason);
  };
  if (prefix.starts_with('/')) return reject("a key prefix must not begin with \"/\"");
  for (std::size_t start = 0; start <= prefix.size();) {
    std::size_t end = std::min(prefix.find('/', start), prefix.size());
    // Clients resolve dot segments away: the address of an object stored
    // under one would name another object.
    if (std::string_view segment = prefix.substr(start, end - start); segment == "." || segment == "..") {
      return reject("a key prefix must not hold a \"" + std::string(segment) + "\" segment");
    }
    start = end + 1;
  }
  if (holdsControl(prefix)) return reject("a key prefix must not hold a control character");
  return {};
}

// Every file a document may get must fit in one directory entry, or each
// step that makes it fails, run after run. Of a format's names the archive
// name with the largest suffix is the longest: the new and current names,
// and the marker <name>-new.publishing, are shorter.
Status checkFileNameLengths(const Config& cfg) {
  std::vector<std::string> formats = cfg.documents.formats;
  // Every md download is rendered beside it, html configured or not.
  if (lists(formats, "md") && !lists(formats, "html")) formats.push_back("html");
  for (const Document& document : cfg.documents.list) {
    for (const std::string& format : formats) {
      std::string longest =
          document.name + "-YYMMDD-hhmm-" + std::to_string(kMaxArchiveSuffix) + "." + format;
      if (longest.size() > NAME_MAX) {
        return refused("document", document.name,
                       "the file name " + text::quote(longest) + " would be " +
                           std::to_string(longest.size()) + " bytes long, more than the " +
                           std::to_string(NAME_MAX) + " a file name may have");
      }
    }
  }
  return {};
}

}  // namespace

Status CheckConfig(const Config& cfg) {
  if (Status placeholders = checkPlaceholders(cfg); !placeholders.ok()) return placeholders;
  if (Status host = checkExportHost(cfg.documents.exportHost); !host.ok()) return host;
  if (Status dirs = checkDirs(cfg.documents); !dirs.ok()) return dirs;
  if (cfg.documents.list.empty()) {
    return Error("documents.list is empty: name the documents to publish");
  }
  if (cfg.documents.formats.empty()) {
    return Error("documents.formats is empty: name the formats to export");
  }
  if (Status names = checkNames(cfg.documents.list); !names.ok()) return names;
  if (Status ids = checkIDs(cfg.documents.list); !ids.ok()) return ids;
  if (Status formats = checkFormats(cfg.documents.formats); !formats.ok()) return formats;
  if (Status meanings = checkFormatMeanings(cfg.documents.formats); !meanings.ok()) return meanings;
  if (Status prefix = checkKeyPrefix(cfg.documents.keyPrefix); !prefix.ok()) return prefix;
  return checkFileNameLengths(cfg);
}

bool ReadableByOthers(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool ChangesOnEveryExport(std::string_view format) {
  static const std::set<std::string, std::less<>> kChanging = {
      "pdf", "docx", "doc", "odt", "rtf", "epub", "zip", "xlsx", "pptx", "ods", "odp"};
  return kChanging.count(unicode::toLowerUtf8(format)) > 0;
}
