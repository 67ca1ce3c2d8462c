// What the export service may answer in place of an export is never
// published, and two runs never work in the same directories at once.
#include <signal.h>

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing_support::readFile;

const std::string kSignInRecord =
    "level=ERROR msg=\"download error\" err=\"unexpected content type: text/html; charset=utf-8 "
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
  f.setExport("doc-en", "pdf", "%PDF-1.7 cv");
  ASSERT_EQ(f.run().status, 0);
  const auto published = contents(f, "out");
  const auto stored = bucketContents(f);

  f.setDocumentState("doc-en", "private");
  for (int run = 0; run < 3; ++run) {
    RunResult refused = f.run({"-v"});
    EXPECT_EQ(refused.status, 0);
    EXPECT_THAT(refused.records, Contains(kSignInRecord));
    EXPECT_THAT(refused.stderrText, Not(HasSubstr("unchanged")));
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
  f.setExport("doc-en", "pdf", "%PDF-1.7 v1");
  ASSERT_EQ(f.run().status, 0);

  f.setExport("doc-en", "md", "v2\n");
  f.setExport("doc-en", "pdf", "%PDF-1.7 v2");
  f.setExportType("doc-en", "pdf", "text/html");
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.records, Contains(HasSubstr("unexpected content type: text/html (a web page in place of the pdf export")));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "v2\n");
  EXPECT_EQ(f.bucket()["varnholt-cv-en.pdf"].content, "%PDF-1.7 v1");
  EXPECT_EQ(out("en.pdf"), "%PDF-1.7 v1");

  f.setExportType("doc-en", "pdf", "");
  EXPECT_EQ(f.run().status, 0);
  EXPECT_EQ(f.bucket()["varnholt-cv-en.pdf"].content, "%PDF-1.7 v2");
  EXPECT_EQ(out("en.pdf"), "%PDF-1.7 v2");
}

TEST_F(Sync, AnswersThatAreNotExportsPublishNothing) {
  const std::string page = "<!DOCTYPE html><html><title>Error 502</title></html>";
  const std::string zip("PK\x03\x04 docx", 9);
  f.writeConfig({{"a", "doc-a"}, {"b", "doc-b"}, {"c", "doc-c"}, {"d", "doc-d"}, {"e", "doc-e"},
                 {"g", "doc-g"}},
                {"md", "pdf", "docx"});
  for (const std::string id : {"doc-a", "doc-b", "doc-c", "doc-d", "doc-e", "doc-g"}) {
    f.setExport(id, "md", id + "\n");
    f.setExport(id, "pdf", "%PDF-1.7 " + id);
    f.setExport(id, "docx", zip);
  }
  f.setExport("doc-a", "pdf", page);  // an error page under application/pdf
  f.setExport("doc-b", "docx", "");
  f.setExport("doc-c", "md", "");
  f.setDocumentState("doc-d", "plain-redirect");
  f.setDocumentState("doc-e", "deleted");
  f.setDocumentState("doc-g", "throttled");

  RunResult run = f.run();
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.errors(), ElementsAre(
      "level=ERROR msg=\"download error\" err=\"not a pdf file: it begins with \\\"<!DOCTYPE html><\\\"\"",
      "level=ERROR msg=\"download error\" err=\"not a docx file: it is empty\"",
      "level=ERROR msg=\"download error\" err=\"the md export is empty\"",
      testing::AllOf(HasSubstr("level=ERROR msg=\"download error\" err=\"request failed: Get \\\"http://localhost:"),
                     HasSubstr("/content/doc-d/md\\\": refused a redirect from https to plain http\"")),
      "level=ERROR msg=\"download error\" err=\"unexpected status: 404 Not Found\"",
      "level=ERROR msg=\"download error\" err=\"unexpected status: 429 Too Many Requests\""))
      << run.stderrText;
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-a.docx", "varnholt-cv-a.md", "varnholt-cv-b.md",
                                  "varnholt-cv-b.pdf"));
  for (const std::string name : {"a.pdf", "b.docx", "c.md", "d.md", "e.md", "g.md"}) {
    EXPECT_FALSE(exists("out/" + name)) << name;
  }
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
    f.setExport(id, "pdf", "%PDF-1.4 " + id);
    f.setExport(id, "docx", std::string("PK\x03\x04", 4) + id);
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
