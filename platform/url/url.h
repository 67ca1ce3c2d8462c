// URL references parsed the way Go's net/url parses them: absolute or
// relative, the path percent-decoded, and errors of the form
// `parse "VALUE": reason`.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace url {

struct URL {
  std::string scheme;    // lower-cased; empty for a relative reference
  std::string opaque;    // the rest of "scheme:rest" when rest is rootless
  bool hasUser = false;  // an "@" stood in the authority
  std::string user;      // decoded userinfo, password included
  std::string host;      // decoded host, with ":port" when given
  std::string path;      // decoded path
  std::string rawQuery;  // the query without "?", undecoded
  std::string fragment;  // decoded fragment
};

// Parses `raw` as an absolute URL or a relative reference. The error's
// message is "parse " followed by the value in double quotes (fragment cut
// off unless the fragment itself is at fault), ": " and the reason, such as
// `invalid URL escape "%zz"` or `invalid character " " in host name`.
Result<URL> parse(std::string_view raw);

// The host of `u` without its port and without IPv6 brackets.
std::string hostname(const URL& u);

// True for a host name fit for a request: labels of 1 to 63 letters, digits
// and hyphens, neither beginning nor ending with a hyphen, joined by dots,
// 253 bytes at most; optionally followed by ":" and a port from 1 to 65535.
bool isHostName(std::string_view hostAndPort);

}  // namespace url
