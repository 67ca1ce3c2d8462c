// What the configuration tells and refuses before a run touches anything,
// and the settings that the stand-ins show at work.
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/text/quote.h"
#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing_support::readFile;
using testing_support::writeFile;

// Drives whole runs of the program from a fixture directory and judges them by exit status, log
// records, files made and objects stored. Most tests take the text of a working configuration from
// writeConfig, alter a piece of it with replaced or withMember, write it over config.json and call
// run. The edits match literal text, so they depend on the spacing, member order and line breaks
// that writeConfig produces. Refusals are mostly compared with ElementsAre, where one additional
// record already fails the test. The constant below ends before the opening quote of err, which
// each expectation adds itself.
const std::string kInvalid = "level=ERROR msg=\"invalid configuration\" err=";

// Covers both outcomes of an unknown member: beside a fatal mistake the warning still comes first,
// and alone it does not stop the run. The first half misspells formats as Format, which gives a
// warning with a hint and, as formats is then absent, the error that it is empty.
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
  // Each added member sits at a different depth: the top level, inside documents, and inside a
  // list entry. The records give the path to each, as in documents.list[0].dirs, and name the
  // outermost unknown key alone: the documents member inside comment and the output inside dirs
  // get no record.
  extended = replaced(extended, "{\"name\": \"en\"", "{\"dirs\": {\"output\": \"x\"}, \"name\": \"en\"");
  extended = replaced(extended, "\"export_host\"", "\"future\": 1, \"export_host\"");
  writeFile(f.path("config.json"), extended);
  f.setExport("doc-en", "md", "# CV\n");
  RunResult loaded = f.run();
  EXPECT_EQ(loaded.status, 0) << loaded.stderrText;
  // The next check copies the first four records, so a shorter list has to end the test here.
  ASSERT_GE(loaded.records.size(), 4u) << loaded.stderrText;
  EXPECT_THAT(std::vector<std::string>(loaded.records.begin(), loaded.records.begin() + 4),
              ElementsAre("level=WARN msg=\"unknown configuration key\" key=comment",
                          "level=WARN msg=\"unknown configuration key\" key=documents.future",
                          "level=WARN msg=\"unknown configuration key\" key=documents.list[0].dirs",
                          "level=INFO msg=starting"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV\n");
  // A dirs member is known under documents but not inside a list entry; its output must not be
  // taken for the output directory.
  EXPECT_FALSE(exists("x"));
}

// The string value of `key` in a configuration's text.
std::string memberValue(const std::string& config, const std::string& key) {
  // Matches the key, a colon, one space and an opening quote, so a number, null or other spacing
  // counts as not found. The value ends at the next quote, which means that a value holding an
  // escaped quote would be cut short.
  const std::string opening = "\"" + key + "\": \"";
  const std::size_t begin = config.find(opening);
  EXPECT_NE(begin, std::string::npos) << key;
  // EXPECT_NE records the failure but does not return; without this exit the position would be
  // computed from npos.
  if (begin == std::string::npos) return "";
  const std::size_t value = begin + opening.size();
  return config.substr(value, config.find('"', value) - value);
}

// `config` with the string value of `key` replaced by `value`.
std::string withMember(const std::string& config, const std::string& key, const std::string& value) {
  // Key and old value are replaced together, so that the same value under another key stays as it
  // is. The new value goes in as written, without JSON escaping, so it must not hold quotes or
  // backslashes that JSON would read differently.
  return replaced(config, "\"" + key + "\": \"" + memberValue(config, key) + "\"",
                  "\"" + key + "\": \"" + value + "\"");
}

// A new user's first runs, as the Quick start goes: the example copied and
// made private is refused, every value of the example named at once; filled
// in, it publishes under the example's key prefix.
TEST_F(Sync, TheShippedExampleIsRefusedUntilEditedThenPublishesUnderItsPrefix) {
  const std::string readme = readFile(CVSYNC_SOURCE_DIR "/README.md");
  // The 8 is the length of the opening fence with its line break: three backticks, four letters
  // and the newline. The example then runs up to the next three backticks.
  const std::size_t begin = readme.find("```json\n") + 8;
  const std::string examples[] = {readFile(CVSYNC_SOURCE_DIR "/dist/config.json"),
                                  readme.substr(begin, readme.find("```", begin) - begin)};
  for (const std::string& example : examples) {
    // Makes sure that the text read is still an unedited example, on which the refusal below
    // depends.
    ASSERT_THAT(example, HasSubstr("AKIAEXAMPLE"));
    writeFile(f.path("config.json"), example);
    // A mode with read bits for group or others would add the warning tested in
    // AConfigurationOthersMayReadIsNamed, and the list below allows for the refusal alone.
    ASSERT_EQ(chmod(f.path("config.json").c_str(), 0600), 0);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.records,
                ElementsAre(kInvalid + "\"cloudflare.account_id, cloudflare.r2.public_api, "
                                       "cloudflare.r2.access_key_id, cloudflare.r2.secret_access_key, the id "
                                       "of document \\\"en\\\" and the id of document \\\"de\\\" are the "
                                       "example's: edit config.json to hold your own settings\""));
    EXPECT_FALSE(exists("archive"));
    EXPECT_FALSE(exists("out"));
  }

  // Filled in, with R2's own public address, which the example's bucket
  // makes usable.
  const std::string ours = f.writeConfig({{"en", "doc-en"}}, {"md"});
  std::string filled = withMember(examples[0], "account_id", SyncFixture::kAccount);
  filled = withMember(filled, "endpoint_domain", memberValue(ours, "endpoint_domain"));
  filled = withMember(filled, "public_api", "https://pub-0123456789abcdef.r2.dev");
  filled = withMember(filled, "access_key_id", SyncFixture::kAccessKey);
  filled = withMember(filled, "secret_access_key", SyncFixture::kSecret);
  filled = withMember(filled, "export_host", memberValue(ours, "export_host"));
  // The ids are replaced by their own text, because withMember finds a key's first occurrence and
  // could not reach the second document's id.
  filled = replaced(filled, "1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdEF", "doc-en");
  filled = replaced(filled, "1ZyXwVuTsRqPoNmLkJiHgFeDcBa9876543210zyxwVU", "doc-de");
  writeFile(f.path("config.json"), filled);
  // The loop variable is a std::string so that "doc-" + name joins strings; with the bare literals
  // it would not compile. No html export is set, since html is rendered from md.
  for (const std::string name : {"en", "de"}) {
    f.setExport("doc-" + name, "md", "# CV " + name + "\n");
    f.setExport("doc-" + name, "pdf", pdfFile(name));
    f.setExport("doc-" + name, "docx", docxFile(name));
  }
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0) << run.stderrText;
  // Two documents in four formats give eight keys, each beginning with the example's own prefix
  // cv- instead of the varnholt-cv- seen in the other tests.
  EXPECT_EQ(keys(), (std::set<std::string>{"cv-de.docx", "cv-de.html", "cv-de.md", "cv-de.pdf", "cv-en.docx",
                                           "cv-en.html", "cv-en.md", "cv-en.pdf"}));
  EXPECT_THAT(run.records, Contains("level=INFO msg=published document=en format=pdf "
                                    "url=https://pub-0123456789abcdef.r2.dev/cv-en.pdf"));
  EXPECT_THAT(readFile(f.path("bucket/index.json")), HasSubstr("\"bucket\": \"cv\""));
}

// Settings that no download or directory could work with are refused at
// load, before anything is made.
TEST_F(Sync, DirectoriesAndTheExportHostAreCheckedBeforeAnythingIsMade) {
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  // Must equal the member as writeConfig writes it, with its comma and line break, so that a case
  // can also take it out whole and leave valid JSON.
  const std::string dirs = "\"dirs\": {\"output\": \"out\", \"archive\": \"arch\"},\n";
  // Begins by closing the escaped quote that the two host cases leave open after the refused
  // value, and ends by closing err.
  const std::string hostRefused =
      "\\\": an export host must be a host name (and port), without a scheme or path\"";
  const struct {
    std::string config;
    std::string err;
  } cases[] = {
      {replaced(config, dirs, "\"dirs\": {\"output\": \"\", \"archive\": \"arch\"},\n"),
       "\"documents.dirs.output is empty: name the directory of the current copies\""},
      {replaced(config, dirs, ""), "\"documents.dirs is missing: name the output and archive directories\""},
      {replaced(config, dirs, "\"dirs\": {\"output\": \"out\"},\n"),
       "\"documents.dirs.archive is empty: name the directory of the replaced copies\""},
      {withMember(config, "export_host", "https://docs.google.com"),
       "\"documents.export_host \\\"https://docs.google.com" + hostRefused},
      {withMember(config, "export_host", "docs.google.com/document"),
       "\"documents.export_host \\\"docs.google.com/document" + hostRefused},
  };
  // Taken after writeConfig, so config.json is already listed. Rewriting it in the loop adds no
  // name, and a difference afterwards means that the refused run made or removed something.
  const std::vector<std::string> before = f.listDir("");
  for (const auto& c : cases) {
    writeFile(f.path("config.json"), c.config);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_THAT(run.records, ElementsAre(kInvalid + c.err));
    EXPECT_EQ(f.listDir(""), before) << c.err;
  }
}

// What the JSON decoder says, and where: the line and column of the first
// character that cannot stand there, as an editor counts them.
TEST_F(Sync, SyntaxErrorsNameTheirPlace) {
  // The expected places follow from the layout of this text: another line before the document list
  // would shift both line numbers.
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  const std::string failed = "level=ERROR msg=\"load config failed\" err=\"parsing config \\\"config.json\\\": ";
  const struct {
    std::string config;
    std::string record;
  } cases[] = {
      // A trailing comma: the brace on the next line cannot begin a key.
      {replaced(config, "\"formats\": [\"md\"]}", "\"formats\": [\"md\"],\n }"),
       failed + "invalid character '}' looking for beginning of object key string (line 8, column 2)\""},
      // A word processor's quotes, shown whole.
      {replaced(config, "\"name\": \"en\"", "\"name\": \xE2\x80\x9C" "en\xE2\x80\x9D"),
       failed + "invalid character '\xE2\x80\x9C' looking for beginning of value (line 6, column 21): JSON needs "
                "straight quotes (\\\")\""},
  };
  for (const auto& c : cases) {
    writeFile(f.path("config.json"), c.config);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.records, ElementsAre(c.record));
    EXPECT_FALSE(exists("arch"));
  }
}

// The file holds the bucket's secret; a mode that lets others read it is
// named on every run, which goes on.
TEST_F(Sync, AConfigurationOthersMayReadIsNamed) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  const std::string warning =
      "level=WARN msg=\"configuration readable by others\" file=config.json hint=\"chmod 600 config.json\"";
  // The first three modes let group, others or both read the file. The last three do not: 0622
  // lets others write, which brings no warning here.
  for (mode_t mode : {0644, 0640, 0604, 0600, 0700, 0622}) {
    ASSERT_EQ(chmod(f.path("config.json").c_str(), mode), 0);
    RunResult run = f.run();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    ASSERT_FALSE(run.records.empty());
    // 044 joins the read bits of group (040) and others (004). For 0640 the result is 040, so the
    // warning is due; for 0622 it is 0.
    const bool readable = (mode & 044) != 0;
    // Compares two truth values, so one line demands the warning as first record for a readable
    // file and its absence there otherwise. The count below adds that it comes once and nowhere
    // else.
    EXPECT_EQ(run.records[0] == warning, readable) << std::oct << mode;
    EXPECT_EQ(std::count(run.records.begin(), run.records.end(), warning), readable ? 1 : 0) << std::oct << mode;
  }
}

// A path to the configuration given as an argument is ignored, as every
// argument left over, but named, before the run looks for config.json.
TEST_F(Sync, AnIgnoredArgumentIsNamed) {
  // The configuration is valid and the argument names it correctly, so the failure below can come
  // only from the run looking in its own working directory.
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  ASSERT_EQ(mkdir(f.path("elsewhere").c_str(), 0755), 0);
  std::string arg;
  // The path is known only at run time, and whether the record quotes it depends on its
  // characters, so the expected text is built by the quoting function.
  text::appendMaybeQuoted(arg, f.path("config.json"));
  RunResult run = f.runIn("elsewhere", {f.path("config.json")});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.records,
              ElementsAre("level=WARN msg=\"argument ignored\" arg=" + arg +
                              " hint=\"cvsync reads config.json in the working directory\"",
                          "level=ERROR msg=\"load config failed\" err=\"reading config \\\"config.json\\\": open "
                          "config.json: no such file or directory\""));
  EXPECT_THAT(f.listDir("elsewhere"), IsEmpty());
}

// A refused configuration touches nothing, whatever the reason.
TEST_F(Sync, ConfigurationsThatCannotWorkAreRefused) {
  using Docs = std::vector<std::pair<std::string, std::string>>;
  // The longest file name adds "-YYMMDD-hhmm-1000.html", 22 bytes, which makes 234 + 22 = 256, one
  // more than the 255 that common Linux file systems allow. Ending in .md it would have 254.
  const std::string longName(234, 'n');  // fits with md, not with its rendering
  // The case with pdf and html is refused because md, from which html is rendered, is not among
  // its formats; other tests list md and html together and run. HTML in capitals gets a message of
  // its own.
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
    // Compares the beginning of the one record, so the rest of a message may be reworded without
    // touching the table.
    EXPECT_THAT(run.records, ElementsAre(StartsWith(kInvalid + "\"" + c.err))) << c.err;
    EXPECT_FALSE(exists("arch")) << c.err;
    EXPECT_FALSE(exists("out")) << c.err;
  }

  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  // The prefix goes in before export_host because that places it inside documents. Its segments
  // are cv, .. and x-, and the middle one is refused.
  writeFile(f.path("config.json"), replaced(config, "\"export_host\"", "\"key_prefix\": \"cv/../x-\", \"export_host\""));
  RunResult run = f.run();
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.records, ElementsAre(kInvalid + "\"documents.key_prefix \\\"cv/../x-\\\": a key prefix must "
                                                  "not hold a \\\"..\\\" segment\""));
  EXPECT_FALSE(exists("arch"));
}

// Exports are set under the bare ids alone, so the right content in the bucket proves that the id
// was cut out of the address, with the /u/0/ part, the /edit ending and the query left behind.
TEST_F(Sync, DocumentAddressesAreTakenAsTheirIDs) {
  f.writeConfig({{"en", "https://docs.google.com/document/d/doc-en/edit?usp=sharing"},
                 {"de", "https://docs.google.com/document/u/0/d/doc-de/edit"},
                 {"fr", "doc-fr"}},
                {"md"});
  for (const std::string id : {"doc-en", "doc-de", "doc-fr"}) f.setExport(id, "md", id + "\n");
  // The records about the ids have level DEBUG, for which the run is given -v.
  RunResult run = f.run({"-v"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_GE(run.records.size(), 3u);
  EXPECT_EQ(run.records[0], "level=DEBUG msg=\"document id taken from its address\" document=en");
  EXPECT_EQ(run.records[1], "level=DEBUG msg=\"document id taken from its address\" document=de");
  // The third document is configured by its bare id and gets no such record, so the start follows
  // directly after two.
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
  // This configuration passes the checks at load, so the start is recorded, and the run fails when
  // the uploader is set up. That still comes before any download: out stays empty although an
  // export is ready.
  RunResult unnamed = f.run();
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_THAT(unnamed.records,
              ElementsAre("level=INFO msg=starting",
                          "level=ERROR msg=\"failed to initialize R2 uploader\" err=\"invalid bucket name \\\"\\\" "
                          "from Cloudflare.R2.PublicAPI: an r2.dev address names no bucket; set "
                          "cloudflare.r2.bucket to the bucket's name\""));
  EXPECT_THAT(f.listDir("out"), IsEmpty());
  EXPECT_THAT(keys(), IsEmpty());

  // With the bucket configured, the address may name none, be empty, or end in another name: the
  // last case still stores in cvbucket, while the published address keeps /other.
  const std::string publicAPIs[] = {"https://pub-0123456789abcdef.r2.dev", "", "https://pub.example.com/other"};
  // Each round exports new content, v1 to v3, so the object found was stored by that round's run.
  // Starting at v1 again is sound because the refused run above stored nothing.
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
  // Read after all three rounds, so it would also show a bucket name taken from the path of the
  // last address.
  const std::string index = readFile(f.path("bucket/index.json"));
  EXPECT_THAT(index, HasSubstr("\"bucket\": \"cvbucket\""));
  EXPECT_THAT(index, Not(HasSubstr("other")));
}

// Each case in a fixture of its own, so that each bucket holds its keys only.
TEST(KeyPrefix, BeginsEveryObjectKey) {
  // Each case's member is inserted before this text, which is why the members in the table end in
  // a comma and a space.
  const std::string dirs = "\"dirs\":";
  // Absent and null both give the default prefix varnholt-cv-, whereas an empty string means no
  // prefix at all. In the last case the key keeps its space, while the address shows it as %20 and
  // leaves the slash alone.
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
    // The fixture is built by hand here, so the test itself has to check that its servers are up
    // before using them.
    ASSERT_TRUE(g.serversStarted());
    writeFile(g.path("config.json"), replaced(g.writeConfig({{"en", "doc-en"}}, {"md", "html"}), dirs, c.member + dirs));
    g.setExport("doc-en", "md", "# CV\n");
    RunResult run = g.run();
    EXPECT_EQ(run.status, 0) << run.stderrText;
    std::set<std::string> stored;
    for (const auto& [key, object] : g.bucket()) stored.insert(key);
    // Drops the two letters of md and keeps the dot: en.md becomes en. and then en.html.
    const std::string html = c.md.substr(0, c.md.size() - 2) + "html";
    // Compares the whole set, so an object stored without the prefix, or beside the two expected,
    // fails the case.
    EXPECT_EQ(stored, (std::set<std::string>{c.md, html}));
    EXPECT_THAT(run.records, Contains("level=INFO msg=published document=en format=md url=" + c.url));
  }
}

// Two documents are needed: with one, a warning per run and a warning per document would look the
// same. The run goes on after the warning and publishes the md as usual.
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
  // The new file named is the docx, the first format listed, although md is exported as well.
  EXPECT_THAT(run.records, Contains("level=INFO msg=\"first version created\" new_file=out/de-new.docx"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "doc-en\n");
}

}  // namespace
}  // namespace e2e
