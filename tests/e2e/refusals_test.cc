// What the export service may answer in place of an export is never
// published, and two runs never work in the same directories at once.
#include <signal.h>

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/text/quote.h"
#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing_support::readFile;

const std::string kSignInRecord =
    "level=ERROR msg=\"download error\" document=en format=md err=\"unexpected content type: text/html; charset=utf-8 "
    "(a web page in place of the md export: is the document shared with anyone who has the "
    "link?)\"";

std::map<std::string, std::string> contents(const SyncFixture& f, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& name : f.listDir(dir)) files[name] = readFile(f.path(dir + "/" + name));
  return files;
}

std::map<std::string, std::string> bucketContents(const SyncFixture& f) {
  std::map<std::string, std::string> objects;
  for (const auto& [key, object] : f.bucket()) objects[key] = object.content;
  return objects;
}

TEST_F(Sync, UnsharedDocumentIsRefusedRunAfterRunUntilSharedAgain) {
  f.writeConfig({{"en", "doc-en"}}, {"md", "pdf", "html"});
  f.setExport("doc-en", "md", "# CV\n");
  f.setExport("doc-en", "pdf", pdfFile("cv"));
  ASSERT_EQ(f.run().status, 0);
  const auto published = contents(f, "out");
  const auto stored = bucketContents(f);

  f.setDocumentState("doc-en", "private");
  for (int run = 0; run < 3; ++run) {
    RunResult refused = f.run({"-v"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_THAT(refused.records, Contains(kSignInRecord));
    EXPECT_THAT(refused.records, Not(Contains("level=INFO msg=unchanged")));
    EXPECT_THAT(refused.stderrText, Not(HasSubstr("version")));
    EXPECT_THAT(refused.stderrText, Not(HasSubstr("uploading")));
    EXPECT_EQ(contents(f, "out"), published);
    EXPECT_EQ(bucketContents(f), stored);
    EXPECT_THAT(f.listDir("arch"), IsEmpty());
  }

  f.setDocumentState("doc-en", "");
  f.setExport("doc-en", "md", "# CV, shared again\n");
  RunResult shared = f.run();
  EXPECT_EQ(shared.status, 0);
  EXPECT_THAT(shared.records, Contains("level=INFO msg=\"new version found\""));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV, shared again\n");
}

TEST_F(Sync, WebPageAtALaterPositionSkipsThatFormatUntilTheNextGoodRun) {
  f.writeConfig({{"en", "doc-en"}}, {"md", "pdf"});
  f.setExport("doc-en", "md", "v1\n");
  f.setExport("doc-en", "pdf", pdfFile("v1"));
  ASSERT_EQ(f.run().status, 0);

  f.setExport("doc-en", "md", "v2\n");
  f.setExport("doc-en", "pdf", pdfFile("v2"));
  f.setExportType("doc-en", "pdf", "text/html");
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.records, Contains(HasSubstr("document=en format=pdf err=\"unexpected content type: text/html (a web page in place of the pdf export")));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "v2\n");
  EXPECT_EQ(f.bucket()["varnholt-cv-en.pdf"].content, pdfFile("v1"));
  EXPECT_EQ(out("en.pdf"), pdfFile("v1"));

  f.setExportType("doc-en", "pdf", "");
  EXPECT_EQ(f.run().status, 0);
  EXPECT_EQ(f.bucket()["varnholt-cv-en.pdf"].content, pdfFile("v2"));
  EXPECT_EQ(out("en.pdf"), pdfFile("v2"));
}

TEST_F(Sync, AnswersThatAreNotExportsPublishNothing) {
  const std::string page = "<!DOCTYPE html><html><title>Error 502</title></html>";
  const std::string docx = docxFile("docx");
  f.writeConfig({{"a", "doc-a"}, {"b", "doc-b"}, {"c", "doc-c"}, {"d", "doc-d"}, {"e", "doc-e"},
                 {"g", "doc-g"}},
                {"md", "pdf", "docx"});
  for (const std::string id : {"doc-a", "doc-b", "doc-c", "doc-d", "doc-e", "doc-g"}) {
    f.setExport(id, "md", id + "\n");
    f.setExport(id, "pdf", pdfFile(id));
    f.setExport(id, "docx", docx);
  }
  f.setExport("doc-a", "pdf", page);  // an error page under application/pdf
  f.setExport("doc-b", "docx", "");
  f.setExport("doc-c", "md", "");
  f.setDocumentState("doc-d", "plain-redirect");
  f.setDocumentState("doc-e", "deleted");
  f.setDocumentState("doc-g", "throttled");

  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre(
      "level=ERROR msg=\"download error\" document=a format=pdf err=\"unexpected content type: text/html by its body, sent as "
      "application/pdf (a web page in place of the pdf export: is the document shared with anyone who has "
      "the link?)\"",
      "level=ERROR msg=\"download error\" document=b format=docx err=\"not a docx file: it is empty\"",
      "level=ERROR msg=\"download error\" document=c format=md err=\"the md export is empty\"",
      testing::AllOf(HasSubstr("level=ERROR msg=\"download error\" document=d format=md err=\"request failed: Get \\\"http://localhost:"),
                     HasSubstr("/content/doc-d/md\\\": refused a redirect from https to plain http\"")),
      "level=ERROR msg=\"download error\" document=e format=md err=\"unexpected status: 404 Not Found\"",
      "level=ERROR msg=\"download error\" document=g format=md err=\"unexpected status: 429 Too Many Requests\""))
      << run.stderrText;
  EXPECT_THAT(run.records.back(), testing::EndsWith(" published=0 unchanged=0 failed=6 republished=0"));
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-a.docx", "varnholt-cv-a.md", "varnholt-cv-b.md",
                                  "varnholt-cv-b.pdf"));
  for (const std::string name : {"a.pdf", "b.docx", "c.md", "d.md", "e.md", "g.md"}) {
    EXPECT_FALSE(exists("out/" + name)) << name;
  }
  // Nothing of a refused export is left behind.
  for (const std::string name : {"a-new.pdf", "b-new.docx", "c-new.md", "c-new.html"}) {
    EXPECT_FALSE(exists("out/" + name)) << name;
  }
}

// Exports that broke off on the way, and web pages in any disguise, are
// download errors: the current copies and the bucket stay as they were.
TEST_F(Sync, ExportsCutShortOrDisguisedPublishNothing) {
  const std::string signIn =
      "<!DOCTYPE html><html lang=\"en\"><head><title>Sign in - Google Accounts</title></head>"
      "<body><p>Sign in to continue to Docs</p></body></html>\n";
  const std::string truncated = "response body truncated: the gzip stream ends early";
  auto page = [](const std::string& shownType) {
    return "unexpected content type: " + shownType +
           " (a web page in place of the md export: is the document shared with anyone who has "
           "the link?)";
  };
  struct Row {
    std::string name, format, directives, error;
  } rows[] = {
      {"gzip-chunked", "md", "gzip\ndrop 10\n", truncated},
      {"gzip-length", "md", "gzip\ndrop 10\nframing length\n", truncated},
      {"gzip-close", "md", "gzip\ndrop 10\nframing close\n", truncated},
      {"gzip-pdf", "pdf", "gzip\ndrop 10\n", truncated},
      {"pdf-cut", "pdf", "drop 200\nframing close\n", "not a complete pdf file: its end is missing"},
      {"docx-cut", "docx", "drop 30\nframing close\n", "not a complete docx file: its end is missing"},
      // The sign-in page in place of the md export, told by its body ...
      {"untyped", "md", "notype\n", page("text/html by its body, sent as none")},
      {"as-markdown", "md", "field Content-Type: text/markdown\n",
       page("text/html by its body, sent as text/markdown")},
      {"unshared", "md", "", page("text/html by its body, sent as text/plain")},
      // ... or by a Content-Type however it is spelt.
      {"two-types", "md", "field Content-Type: text/html\nfield Content-Type: text/markdown\n",
       page("text/html, text/markdown")},
      {"type-list", "md", "field Content-Type: text/html, text/plain\n", page("text/html, text/plain")},
      {"folded", "md", "field Content-Type: text/markdown;\nfield  charset=utf-8, text/html\n",
       page("text/markdown; charset=utf-8, text/html")},
      {"spaced", "md", "field Content-Type : text/html\n", page("text/html")},
      {"trailer", "md", "field Content-Type: text/markdown\ntrailer Content-Type: text/html\n",
       page("text/markdown, text/html")},
  };
  std::vector<std::pair<std::string, std::string>> documents;
  for (const Row& row : rows) documents.emplace_back(row.name, "doc-" + row.name);
  f.writeConfig(documents, {"md", "pdf", "docx", "html"});
  auto setVersion = [&](const std::string& version) {
    for (const Row& row : rows) {
      f.setExport("doc-" + row.name, "md", "# CV " + row.name + version + "\n");
      f.setExport("doc-" + row.name, "pdf", pdfFile(row.name + version));
      f.setExport("doc-" + row.name, "docx", docxFile(row.name + version));
    }
  };
  setVersion("");
  RunResult first = f.run();
  ASSERT_EQ(first.status, 0);
  ASSERT_THAT(first.errors(), IsEmpty()) << first.stderrText;
  const auto published = contents(f, "out");
  const auto stored = bucketContents(f);

  setVersion(", edited");
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    std::string id = "doc-" + row.name;
    if (row.format == "md" && row.directives.find("gzip") == std::string::npos) f.setExport(id, "md", signIn);
    f.shapeExport(id, row.format, row.directives);
    std::string record =
        "level=ERROR msg=\"download error\" document=" + row.name + " format=" + row.format + " err=";
    text::appendQuoted(record, row.error);
    expected.push_back(record);
  }
  f.setDocumentState("doc-unshared", "private");
  f.shapeSignInPage("field Content-Type: text/plain\n");

  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.errors(), expected) << run.stderrText;
  const auto now = contents(f, "out");
  const auto nowStored = bucketContents(f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> kept = {row.format};
    if (row.format == "md") kept.push_back("html");
    for (const std::string& format : kept) {
      std::string current = row.name + "." + format, key = "varnholt-cv-" + current;
      ASSERT_TRUE(published.count(current) && stored.count(key)) << current;
      EXPECT_EQ(now.at(current), published.at(current)) << current;
      EXPECT_EQ(nowStored.at(key), stored.at(key)) << key;
    }
  }
}

// libcurl quotes a proxy address it cannot use whole in its message (its
// wording around the address changes between releases); the record shows
// the address with the password masked.
TEST_F(Sync, ProxyPasswordNeverReachesTheRecords) {
  std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  // A host outside loopback, so that the proxy applies.
  std::string hostKey = "\"export_host\": \"";
  size_t host = config.find(hostKey) + hostKey.size();
  config.replace(host, config.find('"', host) - host, "export.test");
  testing_support::writeFile(f.path("config.json"), config);
  f.addEnvironment("HTTPS_PROXY=http://user:PASS@[bad");

  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre(AllOf(
      StartsWith("level=ERROR msg=\"download error\" document=en format=md err=\"request failed: Get "
                 "\\\"https://export.test/document/d/doc-en/export?format=md\\\": "),
      HasSubstr(" 'http://user:***@[bad'"))))
      << run.stderrText;
  EXPECT_THAT(run.stderrText, Not(HasSubstr("PASS")));
  EXPECT_THAT(keys(), IsEmpty());
}

// A proxy that is down fails every request through it; the record names
// it, which libcurl's reason does not, with its password masked. Loopback
// is always reached directly, past the proxy.
TEST_F(Sync, AFailureThroughTheProxyNamesIt) {
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  f.addEnvironment("HTTPS_PROXY=http://user:PASS@127.0.0.1:1");
  RunResult direct = f.run();
  EXPECT_EQ(direct.status, 0) << direct.stderrText;
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-en.md"));

  std::string hostKey = "\"export_host\": \"";
  size_t host = config.find(hostKey) + hostKey.size();
  std::string proxied = config;
  proxied.replace(host, config.find('"', host) - host, "export.test");
  testing_support::writeFile(f.path("config.json"), proxied);
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  ASSERT_EQ(run.errors().size(), 1u) << run.stderrText;
  EXPECT_THAT(run.errors()[0], testing::StartsWith("level=ERROR msg=\"download error\" document=en format=md "
                                                   "err=\"request failed: Get \\\"https://export.test/document/d/"
                                                   "doc-en/export?format=md\\\": "));
  EXPECT_THAT(run.errors()[0], testing::EndsWith(" (through the proxy http://user:***@127.0.0.1:1)\""));
  EXPECT_THAT(run.stderrText, Not(HasSubstr("PASS")));
}

TEST_F(Sync, ExportsOfEveryKindAreAccepted) {
  const std::vector<std::string> formats = {"md", "txt", "pdf", "docx"};
  const std::map<std::string, std::string> markdownTypes = {
      {"doc-1", "text/markdown; charset=utf-8"}, {"doc-2", "text/x-markdown"}, {"doc-3", "text/plain"}};
  f.writeConfig({{"one", "doc-1"}, {"two", "doc-2"}, {"three", "doc-3"}}, formats);
  for (const auto& [id, type] : markdownTypes) {
    f.setExport(id, "md", "# " + id + "\n");
    f.setExportType(id, "md", type);
    f.setExport(id, "txt", id + "\n");
    f.setExport(id, "pdf", pdfFile(id));
    f.setExport(id, "docx", docxFile(id));
  }
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.stderrText, Not(HasSubstr("level=ERROR"))) << run.stderrText;
  EXPECT_EQ(keys().size(), 12u);
}

TEST_F(Sync, OneRunAtATime) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  f.holdExport("doc-en", "md");
  StartedRun first = f.start();
  ASSERT_TRUE(f.waitForHeldRequest(30000));
  const auto outBefore = f.listDir("out");

  RunResult second = f.run();
  EXPECT_EQ(second.status, 1);
  EXPECT_THAT(second.records, ElementsAre("level=ERROR msg=\"another run is in progress\" "
                                          "err=\"lock arch: held by another process\""));
  EXPECT_EQ(f.listDir("out"), outBefore);

  f.releaseExport("doc-en", "md");
  RunResult finished = f.finish(first);
  EXPECT_EQ(finished.status, 0) << finished.stderrText;
  EXPECT_THAT(finished.records, Contains("level=INFO msg=\"first version created\" new_file=out/en-new.md"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV\n");
}

TEST_F(Sync, KilledRunLeavesNothingThatStopsTheNext) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  f.holdExport("doc-en", "md");
  StartedRun killed = f.start();
  ASSERT_TRUE(f.waitForHeldRequest(30000));
  kill(killed.pid, SIGKILL);
  f.finish(killed);
  f.releaseExport("doc-en", "md");

  RunResult next = f.run();
  EXPECT_EQ(next.status, 0) << next.stderrText;
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV\n");
}

}  // namespace
}  // namespace e2e
