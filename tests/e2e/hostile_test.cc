// Runs under hostile conditions: configurations that would lose data,
// exports without end, links where new files belong, and the secret kept
// out of core files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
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
using testing_support::writeFile;

// Refused before the archive directory exists, with nothing touched.
TEST_F(Sync, ConfigurationsThatWouldLoseDataAreRefused) {
  using Docs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Docs documents;
    std::vector<std::string> formats;
    std::string err;
  } cases[] = {
      {{{"", "doc"}}, {"md"}, "document \\\"\\\": the name is empty"},
      {{{"en", "a"}, {"en", "b"}}, {"md"}, "document \\\"en\\\": the name is used twice"},
      {{{".", "doc"}}, {"md"}, "document \\\".\\\": the name is \\\".\\\" or \\\"..\\\""},
      {{{"..", "doc"}}, {"md"}, "document \\\"..\\\": the name is \\\".\\\" or \\\"..\\\""},
      {{{"../x", "doc"}}, {"md"}, "document \\\"../x\\\": the name holds \\\"/\\\""},
      {{{"a/../../../x", "doc"}}, {"md"}, "document \\\"a/../../../x\\\": the name holds \\\"/\\\""},
      {{{"e\tn", "doc"}}, {"md"}, "document \\\"e\\\\tn\\\": the name holds a control character"},
      {{{"en", "a"}, {"en-new", "b"}}, {"md"},
       "document \\\"en-new\\\": the name is another document's name followed by \\\"-new\\\": its "
       "current copies would be that document's new files"},
      {{{"en", "doc"}}, {"md", ""}, "format \\\"\\\": the format is empty"},
      {{{"en", "doc"}}, {"md", "pdf", "md"}, "format \\\"md\\\": the format is listed twice"},
      {{{"en", "doc"}}, {"md/x"}, "format \\\"md/x\\\": the format holds \\\"/\\\""},
      {{{"en", "doc"}}, {"pdf?x=1"}, "format \\\"pdf?x=1\\\": the format holds \\\"?\\\""},
      {{{"en", "doc"}}, {"pdf#"}, "format \\\"pdf#\\\": the format holds \\\"#\\\""},
      {{{"en", "doc"}}, {"pdf&a"}, "format \\\"pdf&a\\\": the format holds \\\"&\\\""},
      {{{"en", "doc"}}, {"pd f"}, "format \\\"pd f\\\": the format holds white space"},
      {{{"en", "doc"}}, {"pdf\x01"}, "format \\\"pdf\\\\x01\\\": the format holds a control character"},
  };
  for (const Case& c : cases) {
    f.writeConfig(c.documents, c.formats);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_THAT(run.records, ElementsAre("level=ERROR msg=\"invalid configuration\" err=\"" + c.err + "\""));
    EXPECT_FALSE(exists("arch")) << c.err;
    EXPECT_FALSE(exists("out")) << c.err;
  }

  // The object-store settings are checked when the uploader is built.
  const std::string valid = f.writeConfig({{"en", "doc-en"}}, {"md"});
  const std::pair<std::string, std::string> uploaderCases[] = {
      {replaced(valid, "cvbucket", "cvbucket/"), "invalid bucket name \\\"cvbucket/\\\" from Cloudflare.R2.PublicAPI: "},
      {replaced(valid, "\"acct\"", "\"my acct\""), "invalid endpoint host \\\"my acct.localhost:"},
  };
  for (const auto& [config, err] : uploaderCases) {
    writeFile(f.path("config.json"), config);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1) << err;
    ASSERT_EQ(run.records.size(), 2u) << run.stderrText;
    EXPECT_EQ(run.records[0], "level=INFO msg=starting");
    EXPECT_THAT(run.records[1], testing::StartsWith("level=ERROR msg=\"failed to initialize R2 uploader\" err=\"" + err));
  }
  EXPECT_THAT(keys(), IsEmpty());
}

// The signing corrects itself for a clock that is off; archive names and
// record times cannot, so the owner is told, once in a run.
TEST_F(Sync, ALocalClockFarFromTheBucketsIsToldOncePerRun) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "html"});
  const std::string told = "level=WARN msg=\"local clock is off\" offset_s=";
  const std::string hint =
      " hint=\"archive names and record times follow this clock: synchronise it (timedatectl set-ntp true)\"";
  const struct {
    int offset;  // the bucket's clock ahead of this machine's, in seconds
    bool toldOf;
  } cases[] = {{600, true}, {-600, true}, {240, false}, {0, false}};
  int version = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ++version;
    for (const std::string id : {"doc-en", "doc-de"}) f.setExport(id, "md", id + " v" + std::to_string(version) + "\n");
    f.setBucketClockOffset(c.offset);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(f.bucket()["varnholt-cv-de.md"].content, "doc-de v" + std::to_string(version) + "\n");
    std::vector<std::size_t> warnings;
    for (std::size_t i = 0; i < run.records.size(); ++i) {
      if (run.records[i].starts_with(told)) warnings.push_back(i);
    }
    ASSERT_EQ(warnings.size(), c.toldOf ? 1u : 0u) << run.stderrText;
    if (!c.toldOf) continue;
    // At the first answer of the bucket, before the object is reported.
    const std::string& record = run.records[warnings[0]];
    ASSERT_GE(warnings[0], 1u);
    EXPECT_THAT(run.records[warnings[0] + 1], testing::StartsWith("level=INFO msg=published document=en format=md "));
    const std::size_t space = record.find(' ', told.size());
    ASSERT_NE(space, std::string::npos) << record;
    // The Date has whole seconds, and the run takes a moment to read it.
    EXPECT_LE(std::abs(std::stol(record.substr(told.size(), space - told.size())) - c.offset), 1) << record;
    EXPECT_EQ(record.substr(space), hint);
  }
}

TEST_F(Sync, ExportsWithoutEndFailAsDownloadErrors) {
  f.addEnvironment("CVSYNC_TEST_TIME_SCALE=30");  // the one-minute speed window takes 2 s
  f.writeConfig({{"bomb", "doc-bomb"}, {"trickle", "doc-trickle"}, {"interim", "doc-interim"}},
                {"md"});
  for (const std::string kind : {"bomb", "trickle", "interim"}) {
    f.setExport("doc-" + kind, "md", "# CV\n");
    f.setDocumentState("doc-" + kind, kind);
  }
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre(
      "level=ERROR msg=\"download error\" document=bomb format=md err=\"response body larger than 256 MiB\"",
      "level=ERROR msg=\"download error\" document=trickle format=md err=\"transfer slower than 1024 bytes/s for 2s\"",
      testing::AllOf(HasSubstr("level=ERROR msg=\"download error\" document=interim format=md err=\"request failed: Get "),
                     HasSubstr("/document/d/doc-interim/export?format=md\\\": transfer slower than "
                               "1024 bytes/s for 2s\""))))
      << run.stderrText;
  EXPECT_THAT(keys(), IsEmpty());
}

// A Markdown export whose rendering would take more memory than the body
// cap is refused before anything of it is written: its document stays as
// it was, the other documents go on.
TEST_F(Sync, MarkdownThatCannotBeRenderedWithinTheBoundIsRefused) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "html", "pdf"});
  f.setExport("doc-en", "md", std::string(8 << 20, '['));
  f.setExport("doc-en", "pdf", pdfFile("en"));
  f.setExport("doc-de", "md", "# Lebenslauf\n");
  f.setExport("doc-de", "pdf", pdfFile("de"));
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre("level=ERROR msg=\"download error\" document=en format=md "
                                        "err=\"the md export cannot be rendered within 256 MiB: the block "
                                        "at line 1 (8.0 MiB) holds more open inline syntax than fits\""))
      << run.stderrText;
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-de.html", "varnholt-cv-de.md", "varnholt-cv-de.pdf"));
  EXPECT_THAT(f.listDir("out"), ElementsAre("de.html", "de.md", "de.pdf"));
}

TEST_F(Sync, LinksWhereNewFilesBelongAreNotFollowed) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md"});
  f.setExport("doc-en", "md", "# en\n");
  f.setExport("doc-de", "md", "# de\n");
  writeFile(f.path("victim"), "not to be overwritten");
  mkdir(f.path("out").c_str(), 0755);
  ASSERT_EQ(symlink("../victim", f.path("out/en-new.md").c_str()), 0);
  ASSERT_EQ(symlink("../victim", f.path("out/de-new.html").c_str()), 0);

  // en-new.md is a file of a format still to publish: what stands there is
  // set aside before the download, a link removed, never followed.
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre("level=ERROR msg=\"download error\" document=de format=md "
                                        "err=\"HTML conversion failed: open out/de-new.html: too "
                                        "many levels of symbolic links\""));
  EXPECT_EQ(readFile(f.path("victim")), "not to be overwritten");
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-en.md"));
  EXPECT_THAT(f.listDir("arch"), IsEmpty());
}

// The process holds the secret key; it must never reach a core file.
TEST_F(Sync, NoCoreFileCanBeWritten) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  f.holdExport("doc-en", "md");
  StartedRun held = f.start();
  ASSERT_TRUE(f.waitForHeldRequest(30000));
  std::ifstream limits("/proc/" + std::to_string(held.pid) + "/limits");
  std::string line, coreLimit;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) == 0) coreLimit = line;
  }
  f.releaseExport("doc-en", "md");
  EXPECT_EQ(f.finish(held).status, 0);
  std::istringstream fields(coreLimit.substr(std::string("Max core file size").size()));
  std::string soft, hard;
  fields >> soft >> hard;
  EXPECT_EQ(soft, "0") << coreLimit;
  EXPECT_EQ(hard, "0") << coreLimit;
}

}  // namespace
}  // namespace e2e
