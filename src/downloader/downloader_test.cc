/*
 * Runs the Downloader against local HTTPS servers and checks both the returned Status and what is
 * left on disk. The Servers environment sets up certificates, environment variables, the log and
 * the servers once; each DownloaderTest then gets its own output directory and client. The
 * document id in a request selects the answer a server plays, such as a redirect chain or a
 * damaged gzip body. Many tests place an earlier file first, to tell a file left alone from one
 * truncated. The memory test calls convertMarkdownToHTML directly, in a child process.
 */
#include "src/downloader/downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/log/log.h"
#include "platform/markdown/markdown.h"
#include "tests/support/server_process.h"

namespace {

using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::TempDir;
using testing_support::writeFile;

// The build supplies the source directory, so the server scripts are found from whatever directory
// the tests run in.
const std::string kServers = CVSYNC_SOURCE_DIR "/tests/servers/";

// stat follows symbolic links, so a link that points nowhere counts as missing.
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Gives the permission bits without the file type, and 0 when the path is missing, which no
// expected mode here equals.
mode_t permissions(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The servers of the suite and the process settings they need. The trust
// and proxy variables are read once per process, so they are set here,
// before the first download.
class Servers : public testing::Environment {
 public:
  void SetUp() override {
    // The expected modes depend on this mask: a file created 0666 ends as 0644, and a directory
    // made 0755 stays 0755.
    umask(022);
    std::string trusted = dir.file("trusted"), untrusted = dir.file("untrusted");
    // One certificate for all three names lets the redirect test change hosts without a
    // certificate error.
    ASSERT_EQ(testing_support::runCommand(kServers + "make_test_ca.sh " + trusted +
                                          " localhost other.localhost 127.0.0.1"), 0);
    // This certificate names localhost too, so a refusal can come only from its unknown authority,
    // not from the name.
    ASSERT_EQ(testing_support::runCommand(kServers + "make_test_ca.sh " + untrusted + " localhost"), 0);
    // An empty directory, so that the machine's own authorities add nothing to the one test
    // authority.
    mkdir(dir.file("no-authorities").c_str(), 0755);
    setenv("SSL_CERT_FILE", (trusted + "/ca.pem").c_str(), 1);
    setenv("SSL_CERT_DIR", dir.file("no-authorities").c_str(), 1);
    // Proxy settings inherited from the caller's environment would otherwise reroute the
    // downloads.
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);

    logPath = dir.file("log");
    int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(logFd, 0);
    // Debug level is needed: the record that announces the HTML conversion is a debug record.
    logging::install(logFd, logging::Level::Debug);

    exportServer = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", kServers + "export_server.py", trusted + "/server.pem", trusted + "/server.key"});
    // Same script as the export server; only the certificate and key differ.
    untrustedServer = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", kServers + "export_server.py", untrusted + "/server.pem",
        untrusted + "/server.key"});
    http2Server = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", kServers + "nginx_h2.py", trusted + "/server.pem", trusted + "/server.key"});
    // A server that did not come up stops the suite here, before its port is used in an address.
    ASSERT_TRUE(exportServer->started() && untrustedServer->started() && http2Server->started());
    // The export server also listens without TLS and announces that port in a line such as "plain
    // 8080"; dropping the first six characters leaves "8080".
    std::string plain = exportServer->nextLine(10000);
    ASSERT_EQ(plain.rfind("plain ", 0), 0u) << plain;
    exportServerPlainPort = plain.substr(6);
  }
  // Stops the servers once the last test is done instead of leaving them to the destruction of
  // static objects.
  void TearDown() override {
    exportServer.reset();
    untrustedServer.reset();
    http2Server.reset();
  }

  // Shared by all tests through the class name. The certificates and the log live in this
  // directory, so it must outlast the servers and the tests.
  static inline TempDir dir;
  static inline std::string logPath;
  static inline std::string exportServerPlainPort;
  static inline std::unique_ptr<ServerProcess> exportServer, untrustedServer, http2Server;
};
// The initialiser registers the environment before main runs; googletest owns and deletes it.
testing::Environment* const servers = testing::AddGlobalTestEnvironment(new Servers);

// `name` has to be one that the server's certificate covers, unless the test wants the TLS
// handshake to fail.
std::string host(const std::unique_ptr<ServerProcess>& server, const std::string& name = "localhost") {
  return name + ":" + std::to_string(server->port());
}

// Must match the address that Downloader::download builds, character by character, because error
// messages quote it.
std::string exportUrl(const std::string& hostPort, const std::string& id, const std::string& format) {
  return "https://" + hostPort + "/document/d/" + id + "/export?format=" + format;
}

// The body of the gzip-encoded answers, decoded.
std::string decodedLines() {
  // Thirteen bytes a line, 13000 in all, and highly repetitive, so the encoded body is much
  // shorter than the decoded one.
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "decoded line\n";
  return lines;
}

// googletest builds a new fixture for each test, after the environment is set up. No connection or
// output file is therefore carried from one test to another.
class DownloaderTest : public testing::Test {
 protected:
  TempDir out;
  // Talks to the trusted HTTPS server; tests that need another host or protocol build their own
  // Downloader.
  Downloader downloader{host(Servers::exportServer)};
};

// However the body is encoded, framed or redirected, the file must hold the decoded bytes and
// nothing else.
TEST_F(DownloaderTest, StoresTheDecodedBodyAsTheNewFile) {
  struct Case {
    std::string id, body;
  } cases[] = {
      {"doc", "# Export\n\nThe document as *txt*, with \"quotes\".\n"},
      {"gzip", decodedLines()},
      {"gzip-length", decodedLines()},
      {"gzip-chunked", decodedLines()},
      {"gzip-close", decodedLines()},
      {"chain-9", "end of chain\n"},  // nine redirects and a 200: ten requests
      {"lengths-20-020", "twenty bytes of text"},  // one length, written twice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A separate name for each case, so that a file left by one case cannot satisfy the next.
    std::string lang = "lang-" + c.id;
    Status status = downloader.downloadDocument(c.id, "txt", out.path(), lang);
    ASSERT_TRUE(status.ok()) << status.error().message();
    EXPECT_TRUE(exists(out.file(lang + "-new.txt")));
    EXPECT_EQ(readFile(out.file(lang + "-new.txt")), c.body);
    // "txt" is not Markdown, so no rendering may appear beside it.
    EXPECT_FALSE(exists(out.file(lang + "-new.html")));
  }
}

// Spells out the refusal of a web page. `shownType` is the type as the message reports it, with
// several fields joined by commas.
std::string webPage(const std::string& shownType, const std::string& format) {
  return "unexpected content type: " + shownType + " (a web page in place of the " + format +
         " export: is the document shared with anyone who has the link?)";
}

// What is not an export of the format asked for is never stored as one:
// the new file is left empty (a body that is read is refused before it is
// written), and a web page is refused before anything is created.
TEST_F(DownloaderTest, AnswersThatAreNotExportsAreRefused) {
  // `fileCreated` tells at which stage the answer is refused. A type named in the head is refused
  // in wantBody, before the directory is made. What shows only in a trailer or in the body is
  // found after the empty file was opened, which is why "type-trailer" has true where "type-two"
  // has false.
  struct Case {
    std::string id, format, error;
    bool fileCreated;
  } cases[] = {
      {"webpage", "pdf",
       "unexpected content type: text/html; charset=utf-8 (a web page in place of the pdf export: "
       "is the document shared with anyone who has the link?)",
       false},
      {"doc", "pdf", "not a pdf file: it begins with \"# Export\\n\\nThe do\"", true},
      {"empty", "docx", "not a docx file: it is empty", true},
      {"empty", "md", "the md export is empty", true},
      // Files broken off where only their format tells.
      {"pdfcut", "pdf", "not a complete pdf file: its end is missing", true},
      {"docxcut", "docx", "not a complete docx file: its end is missing", true},
      // Files with their end intact and a piece missing before it.
      {"pdfmid", "pdf", "not a complete pdf file: startxref names offset ", true},
      {"docxmid", "docx", "not a complete docx file: its central directory (at ", true},
      {"pdfupdate", "pdf", "not a complete pdf file: its end is missing", true},
      // A web page by its Content-Type, however the fields are spelt.
      {"type-two", "md", webPage("text/html; charset=utf-8, text/markdown", "md"), false},
      {"type-list", "md", webPage("text/html, text/plain", "md"), false},
      {"type-folded", "md", webPage("text/markdown; charset=utf-8, text/html", "md"), false},
      {"type-spaced", "md", webPage("text/html", "md"), false},
      {"type-upper", "txt", webPage("Text/HTML", "txt"), false},
      {"type-trailer", "md", webPage("text/markdown; charset=utf-8, text/html", "md"), true},
      // A web page by its body, whatever its type.
      {"page-none", "md", webPage("text/html by its body, sent as none", "md"), true},
      {"page-markdown", "md", webPage("text/html by its body, sent as text/markdown; charset=utf-8", "md"),
       true},
      {"type-none", "md",
       "unexpected content type: none (the export service labels every export with its type)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " as " + c.format);
    TempDir dir;
    // A directory that does not exist yet, so its presence afterwards shows whether the head was
    // accepted.
    std::string output = dir.file("out");
    Status status = downloader.downloadDocument(c.id, c.format, output, "en");
    ASSERT_FALSE(status.ok());
    // An expected text that ends in a space or "(" is a beginning only; offsets that depend on the
    // test file follow it.
    if (c.error.ends_with(' ') || c.error.ends_with('(')) {
      EXPECT_TRUE(status.error().message().starts_with(c.error)) << status.error().message();
    } else {
      EXPECT_EQ(status.error().message(), c.error);
    }
    EXPECT_EQ(exists(output), c.fileCreated);
    // Covers both outcomes: a file that was created must be empty, and one that was not created
    // reads as empty too.
    EXPECT_EQ(readFile(output + "/en-new." + c.format), "");
    EXPECT_FALSE(exists(output + "/en-new.html"));
  }
  // A page of the kind asked for is an export like any other, and whole
  // files pass.
  for (const auto& [id, format] : {std::pair{"webpage", "HTML"}, {"pdf", "pdf"}, {"docx", "docx"}}) {
    SCOPED_TRACE(id);
    Status status = downloader.downloadDocument(id, format, out.path(), "en");
    ASSERT_TRUE(status.ok()) << status.error().message();
    // The format goes into the file name unchanged, so the first file is "en-new.HTML".
    EXPECT_NE(readFile(out.file(std::string("en-new.") + format)), "");
  }
}

// libcurl's own decoder takes a gzip stream that stops early for a whole
// one; a body is only read once its stream ended and its checksum matched.
TEST_F(DownloaderTest, GzipBodiesCutShortOrDamagedAreReadErrors) {
  // One message for every framing: the missing end is noticed in the gzip stream itself, whether
  // length, chunks or close delimit the body.
  const std::string truncated = "response body truncated: the gzip stream ends early";
  struct Case {
    std::string id, error;
    bool http2;
  } cases[] = {
      {"gzcut-length", truncated, false},
      {"gzcut-chunked", truncated, false},
      {"gzcut-close", truncated, false},
      {"gzcut", truncated, true},
      {"gzcrc", "response body corrupt: the gzip checksum does not match", false},
      {"brotli", "response body in an unsupported encoding: br", false},
  };
  // Shared by the HTTP/2 cases, so a broken stream must not spoil this client for the complete
  // download at the end.
  Downloader overHttp2(host(Servers::http2Server));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Written anew for each case, so the empty file found afterwards was truncated by this very
    // download.
    writeFile(out.file("en-new.md"), "from an earlier run");
    Status status = (c.http2 ? overHttp2 : downloader).downloadDocument(c.id, "md", out.path(), "en");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), c.error);
    // The head was accepted and the file opened before the body failed, so the earlier content is
    // gone but no partial body is stored.
    EXPECT_EQ(readFile(out.file("en-new.md")), "");
    EXPECT_FALSE(exists(out.file("en-new.html")));
  }
  // The counterpart to the failures: a complete gzip body from the same HTTP/2 server is decoded
  // and stored.
  Status whole = overHttp2.downloadDocument("gzip", "md", out.path(), "en");
  ASSERT_TRUE(whole.ok()) << whole.error().message();
  EXPECT_EQ(readFile(out.file("en-new.md")), decodedLines());
}

TEST_F(DownloaderTest, RefusedAnswersTouchNothing) {
  struct Case {
    std::string id, error;
  } cases[] = {
      {"missing", "unexpected status: 404 Not Found"},
      {"odd-reason", "unexpected status: 404 Nowhere To Be Seen"},
      {"nocontent", "unexpected status: 204 No Content"},
      {"noloc", "unexpected status: 302 Found"},
  };
  // Any status but 200 makes wantBody return false before it opens the file, so this content must
  // survive every case.
  writeFile(out.file("en-new.pdf"), "kept from an earlier run");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Two missing levels; checking the upper one is enough, since the lower cannot exist without
    // it.
    std::string fresh = out.file("not-yet/deeper");
    Status status = downloader.downloadDocument(c.id, "pdf", fresh, "en");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), c.error);
    EXPECT_FALSE(exists(out.file("not-yet")));

    // The second attempt uses a directory that exists, where the file could be truncated.
    status = downloader.downloadDocument(c.id, "pdf", out.path(), "en");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(readFile(out.file("en-new.pdf")), "kept from an earlier run");
  }
}

TEST_F(DownloaderTest, RequestFailuresNameTheOperationAndUrl) {
  std::string here = host(Servers::exportServer);
  // `error` is the expected beginning of the message; in some cases the wording of a library
  // follows it. The address quoted is the one that failed, not always the one first asked for: ten
  // redirects lead from chain-10 to chain-0, and "to-plain" names its http target.
  struct Case {
    std::string exportHost, id, error;
  } cases[] = {
      {here, "chain-10",
       "request failed: Get \"" + exportUrl(here, "chain-0", "pdf") + "\": stopped after 10 redirects"},
      {here, "badloc",
       "request failed: Get \"" + exportUrl(here, "badloc", "pdf") +
           "\": failed to parse Location header \"https://exa mple.test:99999/\": "},
      {"bad host", "doc", "request failed: parse \"" + exportUrl("bad host", "doc", "pdf") + "\": "},
      {here, "to-plain",
       "request failed: Get \"http://localhost:" + Servers::exportServerPlainPort +
           "/document/d/headers/export?format=pdf\": refused a redirect from https to plain http"},
      // Which of two lengths ends the body is in doubt: nothing is believed.
      {here, "lengths-20-9",
       "request failed: Get \"" + exportUrl(here, "lengths-20-9", "pdf") +
           "\": malformed answer: Content-Length fields that differ (20 and 9)"},
      {here, "lengths-9-20",
       "request failed: Get \"" + exportUrl(here, "lengths-9-20", "pdf") +
           "\": malformed answer: Content-Length fields that differ (9 and 20)"},
      {host(Servers::untrustedServer), "doc",
       "request failed: Get \"" + exportUrl(host(Servers::untrustedServer), "doc", "pdf") +
           "\": SSL certificate problem: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The host differs between cases and is fixed when a Downloader is built.
    Downloader fresh(c.exportHost);
    Status status = fresh.downloadDocument(c.id, "pdf", out.path(), "en");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message().substr(0, c.error.size()), c.error) << status.error().message();
    // Asserted rather than expected, because the next line dereferences the cause.
    ASSERT_NE(status.error().cause(), nullptr);
    // Wrapping puts the context before the cause and keeps the cause intact, so a caller can still
    // inspect it.
    EXPECT_EQ("request failed: " + status.error().cause()->message(), status.error().message());
    // None of these answers reached the point where a 200 head of an export is accepted.
    EXPECT_FALSE(exists(out.file("en-new.pdf")));
  }
}

TEST_F(DownloaderTest, RedirectToAnotherHostSendsOnlyTheClientsOwnHeaders) {
  // exportHost goes into the address unchanged, so a user and password before the host become
  // credentials of the first request.
  std::string start = "user:secret@" + host(Servers::exportServer);
  Downloader withCredentials(start);
  Status status = withCredentials.downloadDocument("moved", "txt", out.path(), "en");
  ASSERT_TRUE(status.ok()) << status.error().message();
  // The stored body is the request head as the last server received it, which lets the test look
  // at what was sent.
  std::string head = readFile(out.file("en-new.txt"));
  EXPECT_NE(head.find("Host: " + host(Servers::exportServer, "other.localhost") + "\n"), std::string::npos) << head;
  // The referring address has lost its user and password.
  EXPECT_NE(head.find("Referer: " + exportUrl(host(Servers::exportServer), "moved", "txt") + "\n"),
            std::string::npos) << head;
  EXPECT_NE(head.find("Accept-Encoding: gzip\n"), std::string::npos) << head;
  EXPECT_NE(head.find("User-Agent: libcurl/"), std::string::npos) << head;
  // libcurl sends an Accept field unless told not to. The colon keeps "Accept-Encoding:" from
  // matching.
  EXPECT_EQ(head.find("Accept:"), std::string::npos) << head;
  EXPECT_EQ(head.find("secret"), std::string::npos) << head;
  // Basic authentication would carry the password in Base64, where the search for "secret" cannot
  // see it, so the field name is checked as well.
  EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;

  // A cookie set on the way is not sent back.
  ASSERT_TRUE(downloader.downloadDocument("cookie", "txt", out.path(), "en").ok());
  head = readFile(out.file("en-new.txt"));
  // A Referer shows that a redirect was followed, so there was an earlier answer that could set
  // the cookie.
  EXPECT_NE(head.find("Referer: "), std::string::npos) << head;
  EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
}

// The "peer" answer serves as a mark of the connection: equal text means the same connection,
// different text a new one.
TEST_F(DownloaderTest, ConnectionsAreReusedByLaterDownloads) {
  ASSERT_TRUE(downloader.downloadDocument("peer", "txt", out.path(), "first").ok());
  ASSERT_TRUE(downloader.downloadDocument("peer", "txt", out.path(), "second").ok());
  // Each Downloader owns its client and with it its connections, so this one has to open another
  // while the first still holds its own.
  Downloader another(host(Servers::exportServer));
  ASSERT_TRUE(another.downloadDocument("peer", "txt", out.path(), "third").ok());
  std::string first = readFile(out.file("first-new.txt"));
  // Without this, two empty or missing files would pass as equal.
  EXPECT_NE(first, "");
  EXPECT_EQ(readFile(out.file("second-new.txt")), first);
  EXPECT_NE(readFile(out.file("third-new.txt")), first);
}

TEST_F(DownloaderTest, BodyBreakingOffLeavesTheNewFileEmpty) {
  // Old content, so that truncation can be told from a file that was never touched.
  writeFile(out.file("en-new.pdf"), "from an earlier run");
  Status status = downloader.downloadDocument("drop", "pdf", out.path(), "en");
  ASSERT_FALSE(status.ok());
  // The read error itself, not a request or status failure: libcurl counts
  // the bytes missing from the announced length (in words that change
  // between its releases).
  EXPECT_EQ(status.error().message().find("request failed"), std::string::npos);
  EXPECT_EQ(status.error().message().find("unexpected status"), std::string::npos);
  // The spaces on both sides keep the count from matching inside a longer number.
  EXPECT_NE(status.error().message().find(" 99980 bytes "), std::string::npos) << status.error().message();
  // Checked apart from the content, because a missing file would read as empty too.
  EXPECT_TRUE(exists(out.file("en-new.pdf")));
  EXPECT_EQ(readFile(out.file("en-new.pdf")), "");
}

// Whether libcurl's TLS library reports a connection that closed without
// TLS's close_notify as an error: OpenSSL does from 3.2 on. With an older
// one, the end of a body that only the close delimits cannot be told from a
// broken connection.
bool tlsReportsMissingCloseNotify() {
  int major = 0, minor = 0;
  const char* tls = curl_version_info(CURLVERSION_NOW)->ssl_version;
  // Both numbers must parse. "OpenSSL/3.0.13" gives 3 and 0, so false; "OpenSSL/3.2.1" gives 3 and
  // 2, so true. A library with another name matches nothing and counts as not reporting.
  return tls != nullptr && std::sscanf(tls, "OpenSSL/%d.%d", &major, &minor) == 2 &&
         (major > 3 || (major == 3 && minor >= 2));
}

// A body that the connection's close delimits is whole only when TLS ended
// with close_notify (the stand-ins end every other answer with it).
TEST_F(DownloaderTest, CloseDelimitedBodyCutWithoutCloseNotifyIsARefusedRead) {
  // Without that report the cut body would be accepted as whole, and the expectations below could
  // not hold.
  if (!tlsReportsMissingCloseNotify()) {
    GTEST_SKIP() << "this TLS library (" << curl_version_info(CURLVERSION_NOW)->ssl_version
                 << ") takes a close without close_notify for the end of the body";
  }
  writeFile(out.file("en-new.md"), "from an earlier run");
  Status status = downloader.downloadDocument("abrupt", "md", out.path(), "en");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message().find("request failed"), std::string::npos) << status.error().message();
  // The file was opened on the accepted head, so it is empty rather than unchanged, and no
  // rendering was started.
  EXPECT_EQ(readFile(out.file("en-new.md")), "");
  EXPECT_FALSE(exists(out.file("en-new.html")));

  // The same answer ended with close_notify is whole.
  Status whole = downloader.downloadDocument("close", "md", out.path(), "en");
  // Shows that the refusal above comes from the missing close_notify and not from the lack of a
  // length.
  ASSERT_TRUE(whole.ok()) << whole.error().message();
  EXPECT_EQ(readFile(out.file("en-new.md")), "# Export\n\nThe document as *md*, with \"quotes\".\n");
}

TEST_F(DownloaderTest, CreatesMissingDirectoriesAndReplacesEarlierFiles) {
  std::string nested = out.file("a/b/c");
  ASSERT_TRUE(downloader.downloadDocument("big-100", "txt", nested, "en").ok());
  // Every level that had to be made gets the same mode, not just the last.
  for (const char* dir : {"a", "a/b", "a/b/c"}) EXPECT_EQ(permissions(out.file(dir)), 0755u) << dir;
  EXPECT_EQ(permissions(nested + "/en-new.txt"), 0644u);

  ASSERT_TRUE(downloader.downloadDocument("big-10", "txt", nested, "en").ok());
  // Exactly ten bytes: without truncation, the tail of a longer earlier file would remain after
  // them.
  EXPECT_EQ(readFile(nested + "/en-new.txt"), std::string(10, 'x'));
}

TEST_F(DownloaderTest, FileSystemFailuresComeBackUnchanged) {
  // The "doc" answer is no pdf, yet the directory's error is reported: `prepared` is looked at
  // before the body is checked.
  Status status = downloader.downloadDocument("doc", "pdf", "", "en");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "mkdir : no such file or directory");

  // A plain file in the directory's place fails in makeDirs, one step before the export file is
  // opened.
  writeFile(out.file("plain"), "a file where a directory should be");
  status = downloader.downloadDocument("doc", "pdf", out.file("plain"), "en");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "mkdir " + out.file("plain") + ": not a directory");

  // Here the directory is fine and opening the file fails, because its name is taken by a
  // directory.
  mkdir(out.file("en-new.pdf").c_str(), 0755);
  status = downloader.downloadDocument("doc", "pdf", out.path(), "en");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "open " + out.file("en-new.pdf") + ": is a directory");
}

TEST_F(DownloaderTest, MarkdownExportsAreRenderedWithARecord) {
  // Each letter case of "md" is rendered, while "mdx" shows that a longer format beginning with it
  // is not.
  struct Case {
    std::string format;
    bool rendered;
  } cases[] = {{"md", true}, {"MD", true}, {"Md", true}, {"txt", false}, {"mdx", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TempDir dir;
    // The log is shared by the whole process and only grows, so cutting at its earlier size leaves
    // the records of this download.
    size_t logBefore = readFile(Servers::logPath).size();
    ASSERT_TRUE(downloader.downloadDocument("doc", c.format, dir.path(), "en").ok());
    // The Markdown file keeps the format's letter case, as in "en-new.MD", while the rendering is
    // named "en-new.html" throughout.
    std::string markdown = readFile(dir.file("en-new." + c.format));
    EXPECT_NE(markdown, "");
    std::string records = readFile(Servers::logPath).substr(logBefore);
    if (c.rendered) {
      // The file is written piece by piece; the pieces together must equal the rendering made in
      // one go.
      EXPECT_EQ(readFile(dir.file("en-new.html")), markdown::toHtml(markdown));
      EXPECT_EQ(permissions(dir.file("en-new.html")), 0644u);
      EXPECT_NE(records.find(" level=DEBUG msg=\"converting to HTML...\"\n"), std::string::npos) << records;
    } else {
      EXPECT_FALSE(exists(dir.file("en-new.html")));
      // A download without rendering writes no record at all, not merely no conversion record.
      EXPECT_EQ(records, "");
    }
  }
}

TEST_F(DownloaderTest, RenderingFailureIsWrappedAfterTheMarkdownIsSaved) {
  // A directory under the rendering's name makes that open fail, after the Markdown file has been
  // written.
  mkdir(out.file("en-new.html").c_str(), 0755);
  Status status = downloader.downloadDocument("doc", "md", out.path(), "en");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            "HTML conversion failed: open " + out.file("en-new.html") + ": is a directory");
  // The system's error number must survive the wrapping, so that callers can test it without
  // reading the text.
  EXPECT_EQ(status.error().errnum(), EISDIR);
  // A failed rendering does not take back the saved export.
  EXPECT_NE(readFile(out.file("en-new.md")), "");
}

// Under a memory limit, a rendering that runs out of memory fails the
// download instead of aborting the process.
TEST(ConvertMarkdownToHTML, RunningOutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // One paragraph of brackets and emphasis marks that never close, whose
  // pieces are held until its end (where they close, they go out as they
  // do).
  std::string markdown;
  // Comes to 3,688,890 bytes: 13 fixed characters a round and one to six digits.
  for (int i = 0; i < 200000; ++i) markdown += "[item *" + std::to_string(i) + " with ";
  TempDir dir;
  // The limit covers a whole process and would starve the later tests, so it is set in a child.
  pid_t child = fork();
  if (child == 0) {
    // The first number in statm is the size of the address space in pages, which is the quantity
    // that RLIMIT_AS limits.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // Room for a little more than the input, far less than its rendering.
    rlimit limit{};
    // Today's size in bytes plus one more copy of the input, about 3.7 MB. Being relative, the
    // limit fits however large the test process already is.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + markdown.size();
    // The child reports through its exit code, since a failed expectation there would not reach
    // the parent: 2 means no limit could be set, 1 a wrong result, 0 the expected error.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    Status status = convertMarkdownToHTML(markdown, dir.path(), "en");
    bool expected = !status.ok() && status.error().message() == "render " + dir.file("en-new.html") + ": out of memory";
    // _exit skips destructors and exit handlers, so the child does not tear down its copies of
    // objects that the parent still uses.
    _exit(expected ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  // An abort on failed allocation ends the child by a signal, which this tells apart from a wrong
  // result.
  ASSERT_TRUE(WIFEXITED(wstatus)) << "the child did not exit: signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
#endif
}

TEST_F(DownloaderTest, Http2IsUsedWhenOfferedWithStandardReasonPhrases) {
  Downloader overHttp2(host(Servers::http2Server));
  ASSERT_TRUE(overHttp2.downloadDocument("protocol", "txt", out.path(), "en").ok());
  // The answer names the protocol that the server saw, so this proves that HTTP/2 was agreed on.
  EXPECT_EQ(readFile(out.file("en-new.txt")), "HTTP/2.0\n");
  Status status = overHttp2.downloadDocument("missing", "txt", out.path(), "en");
  ASSERT_FALSE(status.ok());
  // HTTP/2 carries a status code without a reason phrase, so the client has to supply "Not Found"
  // for the message to read as it does over HTTP/1.1.
  EXPECT_EQ(status.error().message(), "unexpected status: 404 Not Found");
}

}  // namespace
