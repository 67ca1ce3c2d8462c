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

Outcome fetch(const std::string& url, const TransportSettings& settings) {
  EasyHandle easy = newEasyHandle();
  Transfer transfer(settings, Environment{});
  EXPECT_TRUE(transfer.prepare(easy.get()).ok());
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t n, void*) { return n; });
  CURLcode code = transfer.perform();
  return {code, code == CURLE_OK ? "" : transfer.failureReason(code)};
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

TEST(TransferTest, StalledResponsesFailAsBrokenReads) {
  ServerProcess stalling({"/usr/bin/python3", kStallServer, "stall"});
  ServerProcess silent({"/usr/bin/python3", kStallServer, "silent"});
  ASSERT_TRUE(stalling.started() && silent.started());
  TransportSettings settings;
  settings.tlsHandshakeTimeout = 1s;  // must not apply to plain http
  settings.stallTimeout = 2s;
  for (const ServerProcess* server : {&stalling, &silent}) {
    Outcome outcome = fetch("http://127.0.0.1:" + std::to_string(server->port()) + "/", settings);
    EXPECT_EQ(outcome.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(outcome.reason, "no data received for 2s");
  }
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

}  // namespace
}  // namespace http
