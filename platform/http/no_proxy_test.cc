/*
 * Runs matchesNoProxy() over a table that sets matches beside near misses: whole names and
 * suffixes, mixed separators, exact addresses, networks whose prefix ends inside a byte, and
 * malformed entries.
 */
#include "platform/http/no_proxy.h"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

TEST(NoProxyTest, NamesAddressesAndNetworks) {
  // The same loopback entries that directHosts() in transport.cc appends to the configured list,
  // so the rows using it check what Transfer relies on.
  const std::string direct = "localhost,127.0.0.0/8,::1";
  struct Case {
    std::string host, noProxy;
    // The expected answer. In the rows below, `direct` still names the list above, since the
    // field's name is not in scope there.
    bool direct;
  } cases[] = {
      {"export.test", "", false},
      {"export.test", "*", true},
      {"export.test", "other.test, *", false},  // "*" counts only as the whole list
      {"export.test", "export.test", true},
      {"EXPORT.test.", "export.TEST", true},
      {"www.export.test", ".export.test.", true},
      {"export.test", ".export.test", true},
      {"nonexport.test", "export.test", false},
      {"test", "export.test", false},
      {"docs.google.com", "a.test  google.com,,b.test", true},
      {"localhost", direct, true},
      {"127.0.0.1", direct, true},
      {"127.255.0.9", direct, true},
      {"128.0.0.1", direct, false},
      {"::1", direct, true},
      {"::2", direct, false},
      {"10.1.2.3", "10.1.2.3", true},
      {"10.1.2.3", "10.1.2.4", false},
      {"10.1.2.3", "10.0.0.0/15", true},
      {"10.2.2.3", "10.0.0.0/15", false},
      {"10.1.2.3", "10.0.0.0/x", false},
      {"10.1.2.3", "1.2.3", false},  // an address is no name: its tail does not match
      {"fd00::5", "fd00::/16", true},
      {"fe80::5", "fd00::/16", false},
      {"127.0.0.1", "localhost", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesNoProxy(c.host, c.noProxy), c.direct) << c.host << " / " << c.noProxy;
  }
}

}  // namespace
}  // namespace http
