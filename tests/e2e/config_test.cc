// What the configuration tells and refuses before a run touches anything,
// and the settings that the stand-ins show at work.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using testing_support::readFile;
using testing_support::writeFile;

const std::string kInvalid = "level=ERROR msg=\"invalid configuration\" err=";

TEST_F(Sync, UnknownMembersAreToldFirstAlsoWhenTheConfigurationIsRefused) {
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  writeFile(f.path("config.json"), replaced(config, "\"formats\"", "\"Format\""));
  RunResult refused = f.run();
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.records,
              ElementsAre("level=WARN msg=\"unknown configuration key\" key=documents.Format hint=formats",
                          kInvalid + "\"documents.formats is empty: name the formats to export\""));
  EXPECT_FALSE(exists("arch"));

  // Loading goes on: the file may come from a newer version.
  std::string extended = replaced(config, "{\n", "{\n \"comment\": {\"documents\": []},\n");
  extended = replaced(extended, "{\"name\": \"en\"", "{\"dirs\": {\"output\": \"x\"}, \"name\": \"en\"");
  extended = replaced(extended, "\"export_host\"", "\"future\": 1, \"export_host\"");
  writeFile(f.path("config.json"), extended);
  f.setExport("doc-en", "md", "# CV\n");
  RunResult loaded = f.run();
  EXPECT_EQ(loaded.status, 0) << loaded.stderrText;
  ASSERT_GE(loaded.records.size(), 4u) << loaded.stderrText;
  EXPECT_THAT(std::vector<std::string>(loaded.records.begin(), loaded.records.begin() + 4),
              ElementsAre("level=WARN msg=\"unknown configuration key\" key=comment",
                          "level=WARN msg=\"unknown configuration key\" key=documents.future",
                          "level=WARN msg=\"unknown configuration key\" key=documents.list[0].dirs",
                          "level=INFO msg=starting"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV\n");
  EXPECT_FALSE(exists("x"));
}

// Both copies of the example: the installed file and the README's.
TEST_F(Sync, TheShippedExampleIsRefusedUntilEdited) {
  const std::string readme = readFile(CVSYNC_SOURCE_DIR "/README.md");
  const std::size_t begin = readme.find("```json\n") + 8;
  const std::string examples[] = {readFile(CVSYNC_SOURCE_DIR "/dist/config.json"),
                                  readme.substr(begin, readme.find("```", begin) - begin)};
  for (const std::string& example : examples) {
    ASSERT_THAT(example, HasSubstr("AKIAEXAMPLE"));
    writeFile(f.path("config.json"), example);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.records,
                ElementsAre(kInvalid + "\"cloudflare.account_id is the example's "
                                       "\\\"0123456789abcdef0123456789abcdef\\\": edit config.json to "
                                       "hold your own settings\""));
    EXPECT_FALSE(exists("archive"));
    EXPECT_FALSE(exists("out"));
  }
}

// A refused configuration touches nothing, whatever the reason.
TEST_F(Sync, ConfigurationsThatCannotWorkAreRefused) {
  using Docs = std::vector<std::pair<std::string, std::string>>;
  const std::string longName(234, 'n');  // fits with md, not with its rendering
  struct Case {
    Docs documents;
    std::vector<std::string> formats;
    std::string err;  // the beginning of the text
  } cases[] = {
      {{}, {"md"}, "documents.list is empty"},
      {{{"en", "doc-en"}}, {}, "documents.formats is empty"},
      {{{"en", "doc-en"}}, {"md", "HTML"}, "format \\\"HTML\\\": an export as a web page cannot be told"},
      {{{"en", "doc-en"}}, {"md", "publishing"}, "format \\\"publishing\\\": its new files would be"},
      {{{"en", "doc-en"}}, {"pdf", "html"}, "format \\\"html\\\": html is the rendering of \\\"md\\\""},
      {{{"en", ""}}, {"md"}, "document \\\"en\\\": the id is empty"},
      {{{"en", "doc en"}}, {"md"}, "document \\\"en\\\": the id \\\"doc en\\\" is neither"},
      {{{"en", "https://drive.google.com/file/d/doc-en/view"}}, {"md"},
       "document \\\"en\\\": the id \\\"https://drive.google.com/file/d/doc-en/view\\\" is neither"},
      {{{longName, "doc-en"}}, {"md"}, "document \\\"" + longName + "\\\": the file name \\\"" + longName +
                                           "-YYMMDD-hhmm-1000.html\\\" would be 256 bytes long"},
  };
  for (const Case& c : cases) {
    f.writeConfig(c.documents, c.formats);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_THAT(run.records, ElementsAre(StartsWith(kInvalid + "\"" + c.err))) << c.err;
    EXPECT_FALSE(exists("arch")) << c.err;
    EXPECT_FALSE(exists("out")) << c.err;
  }

  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  writeFile(f.path("config.json"), replaced(config, "\"export_host\"", "\"key_prefix\": \"cv/../x-\", \"export_host\""));
  RunResult run = f.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.records, ElementsAre(kInvalid + "\"documents.key_prefix \\\"cv/../x-\\\": a key prefix must "
                                                  "not hold a \\\"..\\\" segment\""));
  EXPECT_FALSE(exists("arch"));
}

TEST_F(Sync, DocumentAddressesAreTakenAsTheirIDs) {
  f.writeConfig({{"en", "https://docs.google.com/document/d/doc-en/edit?usp=sharing"},
                 {"de", "https://docs.google.com/document/u/0/d/doc-de/edit"},
                 {"fr", "doc-fr"}},
                {"md"});
  for (const std::string id : {"doc-en", "doc-de", "doc-fr"}) f.setExport(id, "md", id + "\n");
  RunResult run = f.run({"-v"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_GE(run.records.size(), 3u);
  EXPECT_EQ(run.records[0], "level=DEBUG msg=\"document id taken from its address\" document=en");
  EXPECT_EQ(run.records[1], "level=DEBUG msg=\"document id taken from its address\" document=de");
  EXPECT_EQ(run.records[2], "level=INFO msg=starting");
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "doc-en\n");
  EXPECT_EQ(f.bucket()["varnholt-cv-de.md"].content, "doc-de\n");
  EXPECT_EQ(f.bucket()["varnholt-cv-fr.md"].content, "doc-fr\n");
}

// R2's own public addresses carry no bucket in their path.
TEST_F(Sync, AConfiguredBucketServesWhereThePublicUrlNamesNone) {
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  const std::string publicAPI = "\"public_api\": \"https://pub.example.com/cvbucket\"";
  writeFile(f.path("config.json"), replaced(config, publicAPI, "\"public_api\": \"https://pub-0123456789abcdef.r2.dev\""));
  f.setExport("doc-en", "md", "v1\n");
  RunResult unnamed = f.run();
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_THAT(unnamed.records, Contains(HasSubstr("invalid bucket name \\\"\\\" from Cloudflare.R2.PublicAPI")));

  const std::string publicAPIs[] = {"https://pub-0123456789abcdef.r2.dev", "", "https://pub.example.com/other"};
  int version = 1;
  for (const std::string& url : publicAPIs) {
    f.setExport("doc-en", "md", "v" + std::to_string(version) + "\n");
    writeFile(f.path("config.json"),
              replaced(config, publicAPI, "\"public_api\": \"" + url + "\", \"bucket\": \"cvbucket\""));
    RunResult run = f.run();
    EXPECT_EQ(run.status, 0) << url << "\n" << run.stderrText;
    EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "v" + std::to_string(version) + "\n") << url;
    // The record shows where the object is public, when that is known.
    EXPECT_THAT(run.records, Contains("level=INFO msg=published document=en format=md" +
                                      (url.empty() ? "" : " url=" + url + "/varnholt-cv-en.md")));
    ++version;
  }
  const std::string index = readFile(f.path("bucket/index.json"));
  EXPECT_THAT(index, HasSubstr("\"bucket\": \"cvbucket\""));
  EXPECT_THAT(index, Not(HasSubstr("other")));
}

// Each case in a fixture of its own, so that each bucket holds its keys only.
TEST(KeyPrefix, BeginsEveryObjectKey) {
  const std::string dirs = "\"dirs\":";
  struct Case {
    std::string member;  // the key_prefix member as written, or "" for none
    std::string md;      // the key of en's md
    std::string url;     // the address in its "published" record
  } cases[] = {
      {"", "varnholt-cv-en.md", "https://pub.example.com/cvbucket/varnholt-cv-en.md"},
      {"\"key_prefix\": null, ", "varnholt-cv-en.md", "https://pub.example.com/cvbucket/varnholt-cv-en.md"},
      {"\"key_prefix\": \"\", ", "en.md", "https://pub.example.com/cvbucket/en.md"},
      {"\"key_prefix\": \"cv 2026/jane-\", ", "cv 2026/jane-en.md",
       "https://pub.example.com/cvbucket/cv%202026/jane-en.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.md);
    SyncFixture g;
    ASSERT_TRUE(g.serversStarted());
    writeFile(g.path("config.json"), replaced(g.writeConfig({{"en", "doc-en"}}, {"md", "html"}), dirs, c.member + dirs));
    g.setExport("doc-en", "md", "# CV\n");
    RunResult run = g.run();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    std::set<std::string> stored;
    for (const auto& [key, object] : g.bucket()) stored.insert(key);
    const std::string html = c.md.substr(0, c.md.size() - 2) + "html";
    EXPECT_EQ(stored, (std::set<std::string>{c.md, html}));
    EXPECT_THAT(run.records, Contains("level=INFO msg=published document=en format=md url=" + c.url));
  }
}

TEST_F(Sync, AnUnstableFirstFormatIsToldOncePerRun) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"docx", "md"});
  for (const std::string id : {"doc-en", "doc-de"}) {
    f.setExport(id, "docx", docxFile(id));
    f.setExport(id, "md", id + "\n");
  }
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::string warning =
      "level=WARN msg=\"first format changes on every export\" format=docx hint=\"put md or txt first\"";
  ASSERT_GE(run.records.size(), 2u);
  EXPECT_EQ(run.records[0], warning);
  EXPECT_EQ(run.records[1], "level=INFO msg=starting");
  EXPECT_EQ(std::count(run.records.begin(), run.records.end(), warning), 1);
  EXPECT_THAT(run.records, Contains("level=INFO msg=\"first version created\" new_file=out/de-new.docx"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "doc-en\n");
}

}  // namespace
}  // namespace e2e
