// The export client's proxy settings, in a process of their own: the proxy
// variables are read once per process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "src/downloader/downloader.h"
#include "tests/support/server_process.h"

namespace {

using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::TempDir;

// CVSYNC_SOURCE_DIR is a string literal from the build, joined here with the literal after it.
const std::string kServers = CVSYNC_SOURCE_DIR "/tests/servers/";

// Starts the export server and a CONNECT proxy once for the process, then points the environment
// at both. This has to happen before the first download.
class ProxiedServers : public testing::Environment {
 public:
  void SetUp() override {
    std::string ca = dir.file("ca");
    // The certificate covers all three host names used below, so no download can fail for a name
    // mismatch.
    ASSERT_EQ(testing_support::runCommand(kServers + "make_test_ca.sh " + ca +
                                          " export.test direct.test 127.0.0.1"), 0);
    exportServer = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", kServers + "export_server.py", ca + "/server.pem", ca + "/server.key"});
    proxy = std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", kServers + "connect_proxy.py"});
    ASSERT_TRUE(exportServer->started() && proxy->started());
    setenv("SSL_CERT_FILE", (ca + "/ca.pem").c_str(), 1);
    setenv("HTTPS_PROXY", "", 1);  // empty: the lower-case one applies
    setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy->port())).c_str(), 1);
    // Excludes one name; export.test and the loopback address are not listed, so their routes
    // follow from other rules.
    setenv("NO_PROXY", "direct.test", 1);
  }
  void TearDown() override {
    exportServer.reset();
    proxy.reset();
  }

  // Static, so that tests reach the servers through the class name without holding the environment
  // object.
  static inline TempDir dir;
  static inline std::unique_ptr<ServerProcess> exportServer, proxy;
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// object.
testing::Environment* const servers = testing::AddGlobalTestEnvironment(new ProxiedServers);

std::string at(const std::string& name) {
  return name + ":" + std::to_string(ProxiedServers::exportServer->port());
}

TEST(DownloaderProxyTest, ProxyCarriesRequestsExceptForExcludedAndLoopbackHosts) {
  TempDir out;
  auto& proxy = *ProxiedServers::proxy;

  // export.test resolves nowhere: only the proxy can reach it.
  Downloader proxied(at("export.test"));
  Status status = proxied.downloadDocument("doc", "txt", out.path(), "en");
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_NE(readFile(out.file("en-new.txt")), "");
  // The proxy is asked for a tunnel to host and port and sees no more of the request, because TLS
  // runs inside it.
  EXPECT_EQ(proxy.readLines(2000), std::vector<std::string>{"CONNECT " + at("export.test")});

  // NO_PROXY sends direct.test past the proxy, to a name resolution that fails.
  Downloader excluded(at("direct.test"));
  status = excluded.downloadDocument("doc", "txt", out.path(), "en");
  ASSERT_FALSE(status.ok());
  // The failed lookup on this side is the evidence: through the proxy, the name would not have
  // been resolved here.
  EXPECT_NE(status.error().message().find("Could not resolve host: direct.test"), std::string::npos)
      << status.error().message();

  // Loopback is always reached directly.
  Downloader loopback(at("127.0.0.1"));
  status = loopback.downloadDocument("doc", "txt", out.path(), "en");
  ASSERT_TRUE(status.ok()) << status.error().message();
  // Nothing was read from the proxy since the first download, so this covers the excluded host as
  // well as loopback.
  EXPECT_EQ(proxy.readLines(500), std::vector<std::string>{});
}

}  // namespace
