/*
 * Takes URL text apart into its fields and checks host names. parse cuts off the fragment and
 * leaves the rest to parseWithoutFragment, which removes the scheme, then the query, then the
 * authority, so that what remains is the path. These steps pass on views of the caller's text, and
 * unescape makes the decoded copies, with Mode saying which bytes a part may hold. The helpers
 * return a bare reason, and parse puts the offending value in front of it. hostname works on the
 * host that parse has filled in, while isHostName applies stricter rules to plain text.
 */
#include "platform/url/url.h"

#include <optional>

#include "platform/text/quote.h"

namespace url {
namespace {

// In host and zone mode unescape also checks the bytes that are not escaped; in the other modes it
// checks the escapes alone.
enum class Mode { path, host, zone, userPassword, fragment };

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Call it only on bytes that isHex accepts, as any other byte falls through to the last line. For
// example, 'b' gives 1 + 10 = 11.
int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool oneOf(unsigned char c, std::string_view set) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether `c` would have to be escaped in the given part of a URL; used
// here to reject bytes a host name may not hold.
bool shouldEscape(unsigned char c, Mode mode) {
  if (isAlnum(c) || oneOf(c, "-_.~")) return false;
  // Host names also take the sub-delimiters, ":" before a port, brackets
  // around IPv6 addresses, and the few bytes left that escaping cannot
  // express there.
  if ((mode == Mode::host || mode == Mode::zone) && oneOf(c, "!$&'()*+,;=:[]<>\"")) return false;
  if (oneOf(c, "$&+,/:;=?@")) {
    switch (mode) {
      case Mode::path:
        return c == '?';
      case Mode::userPassword:
        return oneOf(c, "@/?:");
      case Mode::fragment:
        return false;
      // Host and zone get here only with '/', '?' or '@': the test further up has let the rest of
      // this set through.
      default:
        return true;
    }
  }
  return !(mode == Mode::fragment && oneOf(c, "!()*"));
}

std::string escapeReason(std::string_view s) { return "invalid URL escape " + text::quote(s); }

// Resolves the percent-escapes of `s`, checking them (and, for host names,
// every byte) as the URL part `mode` requires.
Result<std::string> unescape(std::string_view s, Mode mode) {
  // The first pass only checks, so that the second can read two bytes past any '%' without testing
  // the length again.
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      // For "%4" at the end, i + 2 equals the size and the escape is refused; substr clips, so the
      // message shows just "%4".
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return Error(escapeReason(s.substr(i, 3)));
      }
      // A host may escape only non-ASCII bytes, and "%25" in a zone.
      if (mode == Mode::host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return Error(escapeReason(s.substr(i, 3)));
      }
      if (mode == Mode::zone) {
        auto v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        // A zone may escape a space and whatever a host could hold plainly. "%2F" decodes to 2 *
        // 16 + 15 = 47, a '/', and is refused. "%25" needs its exemption because '%' itself counts
        // as a byte to escape.
        if (s.substr(i, 3) != "%25" && v != ' ' && shouldEscape(v, Mode::host)) {
          return Error(escapeReason(s.substr(i, 3)));
        }
      }
      i += 3;
      continue;
    }
    if ((mode == Mode::host || mode == Mode::zone) && c < 0x80 && shouldEscape(c, mode)) {
      return Error("invalid character " + text::quote(s.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  std::string out;
  // Decoding turns three bytes into one and never adds any, so this is room enough.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      // Together with the loop's own ++i this steps over all three bytes of the escape.
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Takes the text from the colon on. Nothing at all and a lone ":" both pass, and the number has no
// upper limit here, so ":99999" passes too.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Error invalidPort(std::string_view colonPort) {
  return Error("invalid port " + text::quote(colonPort) + " after host");
}

Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    // An IPv6 address has colons of its own, so the port is looked for only behind the last ']'.
    std::string_view colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort)) return invalidPort(colonPort);
    // "[fe80::1%25en0]:80" is decoded as "[fe80::1", "%25en0" and "]:80", since the zone allows
    // escapes that the host around it does not. The result is "[fe80::1%en0]:80".
    std::size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      auto before = unescape(host.substr(0, zone), Mode::host);
      if (!before) return before.error();
      auto inZone = unescape(host.substr(zone, close - zone), Mode::zone);
      if (!inZone) return inZone.error();
      auto after = unescape(host.substr(close), Mode::host);
      if (!after) return after.error();
      return *before + *inZone + *after;
    }
  } else if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colonPort = host.substr(colon);
    if (!validOptionalPort(colonPort)) return invalidPort(colonPort);
  }
  return unescape(host, Mode::host);
}

// '%' passes because unescape checks the escapes afterwards, and '@' because the authority is
// split at its last one.
bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (!isAlnum(c) && !oneOf(c, "-._:~!$&'()*+,;=%@")) return false;
  }
  return true;
}

Status parseAuthority(std::string_view authority, URL& u) {
  // With "a@b@h" the host is "h" and the userinfo "a@b".
  std::size_t at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return host.error();
  u.host = std::move(*host);
  if (at == std::string_view::npos) return {};
  std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return Error("net/url: invalid userinfo");
  auto user = unescape(userinfo, Mode::userPassword);
  if (!user) return user.error();
  // Set even when the userinfo is empty, which tells "@h" from "h".
  u.hasUser = true;
  u.user = std::move(*user);
  return {};
}

// Splits a leading "scheme:" off `raw`. No scheme (an empty one) when the
// text does not start like one; an error when it starts with the colon.
Result<std::string_view> splitScheme(std::string_view raw, std::string& scheme) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      // A scheme cannot begin with one of these, so "1a:docs" goes back whole, to be read as a
      // path.
      if (i == 0) return raw;
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error("missing protocol scheme");
      scheme.assign(raw.substr(0, i));
      for (char& s : scheme) {
        if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
      }
      return raw.substr(i + 1);
    }
    // Any other byte ends the search: the '/' in "a/b:c" keeps the later colon from marking a
    // scheme.
    return raw;
  }
  return raw;
}

bool hasControlByte(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

Result<URL> parseWithoutFragment(std::string_view raw) {
  if (hasControlByte(raw)) return Error("net/url: invalid control character in URL");
  URL u;
  if (raw == "*") {
    u.path = "*";
    return u;
  }
  auto restOr = splitScheme(raw, u.scheme);
  if (!restOr) return restOr.error();
  std::string_view rest = *restOr;

  // The query goes first so that a '/' or ':' in it cannot be taken for part of the authority or
  // path: "a?b:c" has the path "a".
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    u.rawQuery.assign(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) {
      // Kept as written: unescape never sees it, so a malformed escape here is no error.
      u.opaque.assign(rest);
      return u;
    }
    // A colon in the first segment of a relative reference would read as
    // a scheme.
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }

  if ((!u.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    std::size_t slash = authority.find('/');
    // Has to come before the next line, which cuts the path off authority.
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (Status st = parseAuthority(authority, u); !st) return st.error();
  }

  auto path = unescape(rest, Mode::path);
  if (!path) return path.error();
  u.path = std::move(*path);
  return u;
}

Error parseError(std::string_view value, const Error& reason) {
  std::string message = "parse " + text::quote(value) + ": " + reason.message();
  return Error::withCause(std::move(message), reason);
}

}  // namespace

Result<URL> parse(std::string_view raw) {
  std::size_t hash = raw.find('#');
  std::string_view beforeFragment = raw.substr(0, hash);
  auto u = parseWithoutFragment(beforeFragment);
  if (!u) return parseError(beforeFragment, u.error());
  if (hash == std::string_view::npos || hash + 1 == raw.size()) return u;
  auto fragment = unescape(raw.substr(hash + 1), Mode::fragment);
  if (!fragment) return parseError(raw, fragment.error());
  u->fragment = std::move(*fragment);
  return u;
}

std::string hostname(const URL& u) {
  std::string_view host = u.host;
  // The port goes first, so that brackets are then outermost. In "[::1]" the last colon is inside
  // the address, but ":1]" is no port and nothing is cut.
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

bool isHostName(std::string_view hostAndPort) {
  std::string_view host = hostAndPort;
  // Splitting at the first colon leaves a second one in the port, where the digit test refuses it.
  if (std::size_t colon = hostAndPort.find(':'); colon != std::string_view::npos) {
    host = hostAndPort.substr(0, colon);
    std::string_view port = hostAndPort.substr(colon + 1);
    // Five digits at most keep number at 99999 or below, so it cannot overflow.
    if (port.empty() || port.size() > 5) return false;
    unsigned number = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + unsigned(c - '0');
    }
    if (number < 1 || number > 65535) return false;
  }
  if (host.empty() || host.size() > 253) return false;
  std::size_t labelStart = 0;
  // The extra turn at i == size closes the last label. After a trailing dot that label is empty,
  // and the name is refused.
  for (std::size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '.') {
      if (!isAlnum(static_cast<unsigned char>(host[i])) && host[i] != '-') return false;
      continue;
    }
    std::string_view label = host.substr(labelStart, i - labelStart);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    labelStart = i + 1;
  }
  return true;
}

}  // namespace url
