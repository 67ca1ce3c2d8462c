#include "src/config/document_address.h"

#include <cstddef>

namespace {

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Removes `prefix` (lower case) from the front of `text` when `text` begins
// with it in any case.
bool consumeIgnoringCase(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[i]) != prefix[i]) return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "u/<digits>/": the signed-in account's number in a copied address.
bool consumeAccount(std::string_view& text) {
  std::string_view rest = text;
  if (!consume(rest, "u/")) return false;
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || rest.substr(digits, 1) != "/") return false;
  text = rest.substr(digits + 1);
  return true;
}

}  // namespace

bool IsDocumentID(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    if (!isAsciiLetterOrDigit(c) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string_view DocumentIDFromAddress(std::string_view address) {
  std::string_view rest = address;
  if (!consumeIgnoringCase(rest, "https://") && !consumeIgnoringCase(rest, "http://")) return {};
  if (!consumeIgnoringCase(rest, "docs.google.com") || !consume(rest, "/document/")) return {};
  consumeAccount(rest);
  if (!consume(rest, "d/")) return {};
  std::string_view id = rest.substr(0, rest.find_first_of("/?#"));
  // /d/e/<key>/pub is a document published to the web: the key in it is no
  // id that the export service knows.
  if (id == "e" || !IsDocumentID(id)) return {};
  return id;
}
