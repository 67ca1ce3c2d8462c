/*
 * Decides whether a host is on a no-proxy list. matchesNoProxy() first finds out whether the host
 * is an IPv4 address, an IPv6 address or a name, then splits the list and tests the entries by
 * that one kind, stopping at the first match. Names are compared by their tails and addresses by
 * their leading bits, so a name entry does not match an address host.
 */
#include "platform/http/no_proxy.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace http {
namespace {

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool nameMatches(std::string_view host, std::string_view entry) {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (entry.ends_with('.')) entry.remove_suffix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.size() == host.size()) return equalNoCase(entry, host);
  return entry.size() < host.size() && host[host.size() - entry.size() - 1] == '.' &&
         equalNoCase(entry, host.substr(host.size() - entry.size()));
}

// `host`, an address of `family` in `size` bytes, lies in the network of
// `entry` ("address" or "address/bits"; no bits: the whole address).
bool addressMatches(std::string_view host, std::string_view entry, int family, std::size_t size) {
  unsigned char hostBytes[16], network[16];
  std::string address(entry.substr(0, entry.find('/')));
  std::size_t bits = size * 8;
  if (std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    std::string digits(entry.substr(slash + 1));
    char* end = nullptr;
    long parsed = std::strtol(digits.c_str(), &end, 10);
    // A number too large for long comes back from strtol as LONG_MAX and fails the range test.
    if (digits.empty() || *end != '\0' || parsed < 0 || std::size_t(parsed) > bits) return false;
    if (parsed > 0) bits = std::size_t(parsed);
  }
  if (inet_pton(family, std::string(host).c_str(), hostBytes) != 1 ||
      inet_pton(family, address.c_str(), network) != 1) {
    return false;
  }
  if (std::memcmp(hostBytes, network, bits / 8) != 0) return false;
  // Must return here: with 128 bits, the code below would read byte 16, past the end of both
  // arrays.
  if (bits % 8 == 0) return true;
  // For /15, one byte was compared above and 7 bits remain, which gives the mask 0xFE: second
  // bytes 1 and 0 agree under it, 2 and 0 do not.
  unsigned mask = 0xFFu << (8 - bits % 8) & 0xFFu;
  return (hostBytes[bits / 8] & mask) == (network[bits / 8] & mask);
}

}  // namespace

bool matchesNoProxy(std::string_view host, std::string_view noProxy) {
  if (noProxy == "*") return true;
  unsigned char probe[16];
  const std::string hostText(host);
  int family = inet_pton(AF_INET, hostText.c_str(), probe) == 1    ? AF_INET
               : inet_pton(AF_INET6, hostText.c_str(), probe) == 1 ? AF_INET6
                                                                    : AF_UNSPEC;
  std::size_t at = 0;
  while (at < noProxy.size()) {
    std::size_t end = noProxy.find_first_of(", \t", at);
    if (end == std::string_view::npos) end = noProxy.size();
    std::string_view entry = noProxy.substr(at, end - at);
    at = end + 1;
    // Separators in a row, as in "a,,b", leave empty entries between them.
    if (entry.empty()) continue;
    bool match = family == AF_UNSPEC ? nameMatches(host, entry)
                                     : addressMatches(host, entry, family, family == AF_INET ? 4 : 16);
    if (match) return true;
  }
  return false;
}

}  // namespace http
