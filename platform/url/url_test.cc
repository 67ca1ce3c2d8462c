/*
 * Checks parsing, host extraction and host name validation, mostly through tables whose rows go
 * through the same assertions. The error rows compare whole messages, so a change to the wording
 * of a reason or to the quoting breaks them. The remaining tests look at the decoded fields.
 */
#include "platform/url/url.h"

#include <gtest/gtest.h>

namespace {

// message is the complete text, prefix and quoted value included. In the raw strings "\n" is a
// backslash and an 'n', the way the quoted value shows the real line feed in input.
struct ParseErrorCase {
  const char* input;
  const char* message;
};

TEST(UrlParse, ErrorsQuoteTheValueAndGiveTheReason) {
  const ParseErrorCase cases[] = {
      {"https://pub.example.com/%zz",
       R"(parse "https://pub.example.com/%zz": invalid URL escape "%zz")"},
      {"https://pub.example.com/a%4",
       R"(parse "https://pub.example.com/a%4": invalid URL escape "%4")"},
      {"/docs%", R"(parse "/docs%": invalid URL escape "%")"},
      {"https://pub.example.com/a\nb",
       R"(parse "https://pub.example.com/a\nb": net/url: invalid control character in URL)"},
      {"https://pub\x7f.com/",
       R"(parse "https://pub\x7f.com/": net/url: invalid control character in URL)"},
      {"https://pub example.com/docs",
       R"(parse "https://pub example.com/docs": invalid character " " in host name)"},
      {"https://pub{x}.com/docs",
       R"(parse "https://pub{x}.com/docs": invalid character "{" in host name)"},
      {"https://pub.example.com:80a/docs",
       R"(parse "https://pub.example.com:80a/docs": invalid port ":80a" after host)"},
      {"https://[::1]x/docs", R"(parse "https://[::1]x/docs": invalid port "x" after host)"},
      {"https://[::1/docs", R"(parse "https://[::1/docs": missing ']' in host)"},
      {"https://pub%41.com/", R"(parse "https://pub%41.com/": invalid URL escape "%41")"},
      {"my docs:1/x", R"(parse "my docs:1/x": first path segment in URL cannot contain colon)"},
      {"1a:docs", R"(parse "1a:docs": first path segment in URL cannot contain colon)"},
      {":docs", R"(parse ":docs": missing protocol scheme)"},
      {"https://a b@host/", R"(parse "https://a b@host/": net/url: invalid userinfo)"},
      // The fragment is cut off before quoting unless it is the culprit.
      {"https://h/%zz#frag", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
      {"https://h/docs#%zz", R"(parse "https://h/docs#%zz": invalid URL escape "%zz")"},
  };
  for (const auto& c : cases) {
    auto u = url::parse(c.input);
    // ASSERT rather than EXPECT, because the next lines read the error, which a successful result
    // does not have.
    ASSERT_FALSE(u.ok()) << c.input;
    EXPECT_EQ(u.error().message(), c.message);
    // The reason must also survive as an error of its own, not just as text within the message.
    ASSERT_NE(u.error().cause(), nullptr);
  }
}

// One address with nearly every part filled. The upper-case scheme shows the lower-casing, the two
// "%20" show that path and fragment are both decoded, and the port stays in host while hostname
// drops it.
TEST(UrlParse, AbsoluteUrl) {
  auto u = url::parse("HTTPS://user:pw@pub.example.com:8443/my%20docs/x?a=%zz#top%20x");
  ASSERT_TRUE(u.ok()) << u.error().message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "pub.example.com:8443");
  EXPECT_EQ(url::hostname(*u), "pub.example.com");
  EXPECT_TRUE(u->hasUser);
  EXPECT_EQ(u->user, "user:pw");
  EXPECT_EQ(u->path, "/my docs/x");
  EXPECT_EQ(u->rawQuery, "a=%zz");  // the query is kept undecoded and unchecked
  EXPECT_EQ(u->fragment, "top x");
}

// host and path are the decoded values expected, so "%E2%82%AC" in an input stands as three raw
// bytes in path.
struct PathCase {
  const char* input;
  const char* host;
  const char* path;
};

TEST(UrlParse, ReferencesAndTheirPaths) {
  const PathCase cases[] = {
      {"docs", "", "docs"},
      {"/docs/", "", "/docs/"},
      {"//x", "x", ""},
      {"///x", "", "///x"},
      {"https://h//x", "h", "//x"},
      {"https://h", "h", ""},
      {"https://[::1]:9000/b", "[::1]:9000", "/b"},
      {"a/b:c", "", "a/b:c"},  // a colon after the first segment is fine
      {"https://h/%E2%82%AC+", "h", "/\xe2\x82\xac+"},
      {"https://h\xc3\xa9/", "h\xc3\xa9", "/"},  // non-ASCII host bytes pass
      {"https://h%C3%A9/", "h\xc3\xa9", "/"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto u = url::parse(c.input);
    // Stops at the first failing row, since the lines below need a parsed value.
    ASSERT_TRUE(u.ok()) << c.input << ": " << u.error().message();
    EXPECT_EQ(u->host, c.host) << c.input;
    EXPECT_EQ(u->path, c.path) << c.input;
  }
}

// The '@' makes no user here, and the malformed "%zz" proves that the text after the scheme is
// neither decoded nor checked.
TEST(UrlParse, RootlessPathAfterSchemeIsOpaque) {
  auto u = url::parse("mailto:a@b%zz");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "mailto");
  EXPECT_EQ(u->opaque, "a@b%zz");
  EXPECT_EQ(u->path, "");
}

TEST(UrlHostname, StripsPortAndBrackets) {
  // hostname reads nothing but host, so one URL can serve all rows with just that field replaced.
  url::URL u;
  const std::pair<const char*, const char*> cases[] = {
      {"h:80", "h"}, {"[::1]:80", "::1"}, {"[::1]", "::1"}, {"h", "h"}, {"h:x", "h:x"}};
  for (const auto& [host, name] : cases) {
    u.host = host;
    EXPECT_EQ(url::hostname(u), name) << host;
  }
}

TEST(UrlIsHostName, LabelsAndAnOptionalPort) {
  // std::string rather than const char*, as some rows are put together at run time.
  const std::pair<std::string, bool> cases[] = {
      {"0123abcdef.r2.cloudflarestorage.com", true},
      {"acct.localhost:8443", true},
      {"a-b.example:1", true},
      {"a.example:65535", true},
      {"127.0.0.1:9000", true},
      {std::string(63, 'a') + ".example", true},
      {std::string(64, 'a') + ".example", false},
      {"a." + std::string(250, 'b'), false},
      {"", false},
      {"acct x.example", false},
      {"https://acct.example", false},
      {"acct..example", false},
      {"acct.example.", false},
      {"-acct.example", false},
      {"acct-.example", false},
      {"acct_1.example", false},
      {"acct.example:", false},
      {"acct.example:0", false},
      {"acct.example:65536", false},
      {"acct.example:080x", false},
      {"acct.example:1:2", false},
      {"acct.example/path", false},
  };
  for (const auto& [host, valid] : cases) EXPECT_EQ(url::isHostName(host), valid) << host;
}

}  // namespace
