#include "src/config/config_check.h"

#include <set>
#include <string>
#include <string_view>

#include "platform/text/quote.h"

namespace {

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

}  // namespace

Status CheckConfig(const Config& cfg) {
  if (Status names = checkNames(cfg.documents.list); !names.ok()) return names;
  return checkFormats(cfg.documents.formats);
}
