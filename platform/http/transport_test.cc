#include "platform/http/transport.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/http/curl_handles.h"
#include "tests/support/server_process.h"

namespace http {
namespace {

using namespace std::chrono_literals;
using testing_support::ServerProcess;

const std::string kStallServer = CVSYNC_SOURCE_DIR "/tests/servers/stall_server.py";

struct Outcome {
  CURLcode code;
  std::string reason;
};

// `resolve` pins host names to addresses ("host:port:address"), so that no
// test asks a name server.
Outcome fetch(const std::string& url, const TransportSettings& settings,
              std::chrono::milliseconds timeLimit = {}, const Environment& env = {},
              const std::string& resolve = "") {
  EasyHandle easy = newEasyHandle();
  Transfer transfer(settings, env);
  EXPECT_TRUE(transfer.prepare(easy.get()).ok());
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  HeaderList pinned(resolve.empty() ? nullptr : curl_slist_append(nullptr, resolve.c_str()));
  curl_easy_setopt(easy.get(), CURLOPT_RESOLVE, pinned.get());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t n, void*) { return n; });
  CURLcode code = transfer.perform(timeLimit.count() > 0 ? transfer.deadlineAfter(timeLimit)
                                                         : Deadline{});
  return {code, code == CURLE_OK ? "" : transfer.failureReason(code)};
}

std::string plainUrl(const ServerProcess& server) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + "/";
}

TEST(TransferTest, ConnectThatNeverCompletesIsCutAtItsLimit) {
  ServerProcess server({"/usr/bin/python3", kStallServer, "full"});
  ASSERT_TRUE(server.started());
  TransportSettings settings;
  settings.connectTimeout = 1s;
  Outcome outcome = fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/", settings);
  EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(outcome.reason, "connect timeout after 1s");
}

TEST(TransferTest, HandshakeThatNeverEndsIsCutAtItsLimit) {
  ServerProcess server({"/usr/bin/python3", kStallServer, "silent"});
  ASSERT_TRUE(server.started());
  TransportSettings settings;
  settings.tlsHandshakeTimeout = 1s;
  Outcome outcome = fetch("https://127.0.0.1:" + std::to_string(server.port()) + "/", settings);
  EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(outcome.reason, "TLS handshake timeout after 1s");
}

// Silence, a byte now and then, and interim answers without end are all no
// progress: each fails once the average stays below the limit for its time.
TEST(TransferTest, SlowTransfersFailAtTheLowSpeedLimit) {
  TransportSettings settings;
  settings.tlsHandshakeTimeout = 1s;  // must not apply to plain http
  settings.lowSpeedLimit = 1024;
  settings.lowSpeedTime = 2s;
  for (const char* mode : {"stall", "silent", "trickle", "interim"}) {
    SCOPED_TRACE(mode);
    ServerProcess server({"/usr/bin/python3", kStallServer, mode});
    ASSERT_TRUE(server.started());
    Outcome outcome = fetch(plainUrl(server), settings);
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.reason, "transfer slower than 1024 bytes/s for 2s");
  }
}

// A transfer fast enough to pass the speed limit still ends at its
// deadline; the test time scale shortens both.
TEST(TransferTest, EndlessTransfersEndAtTheirDeadline) {
  ServerProcess server({"/usr/bin/python3", kStallServer, "steady"});
  ASSERT_TRUE(server.started());
  TransportSettings settings;
  settings.lowSpeedLimit = 1024;
  settings.lowSpeedTime = 2s;
  Outcome outcome = fetch(plainUrl(server), settings, 3s);
  EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(outcome.reason, "transfer took longer than 3s");

  Environment scaled;
  scaled.testTimeScale = 30;
  settings.lowSpeedTime = 60s;
  outcome = fetch(plainUrl(server), settings, 60s, scaled);
  EXPECT_EQ(outcome.reason, "transfer took longer than 2s");
}

TEST(TransferTest, RefusedConnectionReportsLibcurlsReason) {
  int port = 0;
  {  // a port that was in use a moment ago, and is free now
    ServerProcess gone({"/usr/bin/python3", kStallServer, "silent"});
    port = gone.port();
  }
  Outcome outcome = fetch("https://127.0.0.1:" + std::to_string(port) + "/", TransportSettings{});
  EXPECT_EQ(outcome.code, CURLE_COULDNT_CONNECT);
  EXPECT_NE(outcome.reason.find("127.0.0.1"), std::string::npos) << outcome.reason;
}

// libcurl quotes a proxy address it cannot use whole; its password must
// not reach a log. export.test is no loopback name, so the proxy applies.
TEST(TransferTest, ProxyPasswordsNeverShowInReasons) {
  struct Case {
    std::string proxy, shown;
  } cases[] = {
      {"http://user:PASS@[bad", "'http://user:***@[bad'"},
      {"user:PASS@[bad", "'user:***@[bad'"},
      {"http://us%40er:P%3A@SS@[bad", "'http://us%40er:***@[bad'"},
      {"socks5h://user:PASS@[bad", "'socks5h://user:***@[bad'"},
      {"http://user@[bad", "'http://user@[bad'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    Environment env;
    env.httpsProxy = c.proxy;
    Outcome outcome = fetch("https://export.test/", TransportSettings{}, {}, env);
    EXPECT_NE(outcome.code, CURLE_OK);
    EXPECT_NE(outcome.reason.find(c.shown), std::string::npos) << outcome.reason;
    EXPECT_EQ(outcome.reason.find("PASS"), std::string::npos) << outcome.reason;
    EXPECT_EQ(outcome.reason.find("SS@"), std::string::npos) << outcome.reason;
  }
}

// libcurl names the address it failed to reach, which is the proxy's when
// one was used; the reason says so.
TEST(TransferTest, FailuresThroughTheProxyNameIt) {
  int port = 0;
  {  // a port that was in use a moment ago, and is free now
    ServerProcess gone({"/usr/bin/python3", kStallServer, "silent"});
    port = gone.port();
  }
  const std::string down = "127.0.0.1:" + std::to_string(port);
  Environment env;
  env.httpsProxy = "http://user:PASS@" + down;
  env.noProxy = "direct.test";
  Outcome proxied = fetch("https://export.test/", TransportSettings{}, {}, env);
  EXPECT_EQ(proxied.code, CURLE_COULDNT_CONNECT);
  EXPECT_TRUE(proxied.reason.ends_with(" (through the proxy http://user:***@" + down + ")")) << proxied.reason;
  EXPECT_EQ(proxied.reason.find("PASS"), std::string::npos) << proxied.reason;

  // Hosts reached directly fail without the note: NO_PROXY's and loopback.
  const std::string pinned = "direct.test:" + std::to_string(port) + ":127.0.0.1";
  for (const std::string& url : {"https://direct.test:" + std::to_string(port) + "/", "https://" + down + "/"}) {
    Outcome direct = fetch(url, TransportSettings{}, {}, env, pinned);
    EXPECT_NE(direct.code, CURLE_OK) << url;
    EXPECT_EQ(direct.reason.find("proxy"), std::string::npos) << direct.reason;
  }
}

}  // namespace
}  // namespace http
