/*
 * Feeds the environment parser from a map instead of the real environment, so results do not
 * depend on the machine running the tests. Proxy and time scale rules are checked as tables of
 * inputs and expected values.
 */
#include "platform/http/environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace http {
namespace {

Environment read(const std::map<std::string, std::string>& vars) {
  // The returned pointer refers to a string inside `vars`, which outlives the parse. A missing
  // name gives null, which keeps unset distinct from empty.
  return readEnvironment([&](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

// The two proxy settings fall back separately: in the fourth row the proxy comes from the
// lower-case name while NO_PROXY still wins with "a.test".
TEST(EnvironmentTest, UpperCaseProxyVariablesWinUnlessEmpty) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string proxy, noProxy;
  } cases[] = {
      {{}, "", ""},
      {{{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:2"}}, "http://upper:1", ""},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://lower:2"}}, "http://lower:2", ""},
      {{{"https_proxy", "http://lower:2"}, {"NO_PROXY", "a.test"}, {"no_proxy", "b.test"}},
       "http://lower:2", "a.test"},
      {{{"NO_PROXY", ""}, {"no_proxy", "b.test"}}, "", "b.test"},
      // Plain-http proxies do not apply to https requests.
      {{{"HTTP_PROXY", "http://plain:3"}, {"http_proxy", "http://plain:4"}}, "", ""},
  };
  for (const Case& c : cases) {
    Environment env = read(c.vars);
    EXPECT_EQ(env.httpsProxy, c.proxy);
    EXPECT_EQ(env.noProxy, c.noProxy);
  }
}

TEST(EnvironmentTest, TrustLocationsComeFromTheirOwnVariables) {
  Environment env = read({{"SSL_CERT_FILE", "/ca.pem"}, {"SSL_CERT_DIR", "/a:/b"}});
  EXPECT_EQ(env.caFile, "/ca.pem");
  // The list is kept as one string, its colon included.
  EXPECT_EQ(env.caDir, "/a:/b");
  Environment none = read({});
  EXPECT_EQ(none.caFile, "");
  EXPECT_EQ(none.caDir, "");
}

TEST(EnvironmentTest, TestTimeScaleIsAWholeNumberFromOne) {
  // Rejected values leave the default of 1: "0" and "-5" are below the range, "3x" has a trailing
  // character, and "99999999999" exceeds the limit of 1000000 whatever the width of long.
  const std::pair<const char*, int> cases[] = {
      {"30", 30}, {"1", 1}, {"0", 1}, {"-5", 1}, {"", 1}, {"3x", 1}, {"99999999999", 1}};
  for (const auto& [value, scale] : cases) {
    EXPECT_EQ(read({{"CVSYNC_TEST_TIME_SCALE", value}}).testTimeScale, scale) << value;
  }
  EXPECT_EQ(read({}).testTimeScale, 1);
}

}  // namespace
}  // namespace http
