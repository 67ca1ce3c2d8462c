// Which hosts a request reaches without the proxy, by the rule libcurl
// applies to CURLOPT_NOPROXY; the messages of a failed request tell from it
// whether the request went through the proxy.
#pragma once

#include <string_view>

namespace http {

// True when `host` (a URL's host, IPv6 brackets removed) is matched by
// `noProxy`, a list of entries separated by commas or white space:
// - "*" as the whole list matches every host;
// - a name matches itself and every name under it, ignoring case and a
//   leading or trailing dot ("example.com" and ".example.com" both match
//   example.com and www.example.com, not nonexample.com);
// - for an IP address host, an address entry matches it exactly, and an
//   address with "/bits" matches the addresses of that network.
bool matchesNoProxy(std::string_view host, std::string_view noProxy);

}  // namespace http
