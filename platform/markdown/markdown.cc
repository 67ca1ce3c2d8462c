#include "platform/markdown/markdown.h"

namespace markdown {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::string toHtml(std::string_view input) {
  std::string normalized;
  normalized.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r') {
      normalized += '\n';
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
    } else {
      normalized += input[i];
    }
  }
  std::string out;
  std::string_view rest = normalized;
  bool open = false;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (isBlank(line)) {
      if (open) out += "</p>\n";
      open = false;
      continue;
    }
    if (open) {
      out += '\n';
    } else {
      if (!out.empty()) out += '\n';
      out += "<p>";
      open = true;
    }
    std::size_t first = line.find_first_not_of(" \t");
    std::size_t last = line.find_last_not_of(" \t");
    appendEscaped(out, line.substr(first, last - first + 1));
  }
  if (open) out += "</p>\n";
  return out;
}

}  // namespace markdown
