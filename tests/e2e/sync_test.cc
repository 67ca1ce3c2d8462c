// The whole job: the real binary against the loopback stand-ins.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing_support::readFile;
using testing_support::writeFile;

// These are DEBUG records, so they appear in runs with -v. They follow "unchanged" for a format
// that is already published; a format still pending gets a download record in place of a check.
const std::string kCheckingMd = "level=DEBUG msg=checking document=en format=md";
const std::string kCheckingHtml = "level=DEBUG msg=checking document=en format=html";

// The records of a verbose run over document en whose md is unchanged,
// `then` following "unchanged", and `summary` ending "done".
std::vector<std::string> unchangedEnRecords(const std::vector<std::string>& then,
                                            const std::string& summary) {
  // The fixed part fits a configuration with the single document en and md as its first format.
  // The duration is already written as N, so a run's records must go through normalized() before
  // they are compared with this list.
  std::vector<std::string> records = {
      "level=INFO msg=starting", "level=INFO msg=processing document=en",
      "level=DEBUG msg=downloading document=en format=md",
      "level=DEBUG msg=\"converting to HTML...\"", "level=INFO msg=unchanged"};
  // The callers compare the whole vector with EXPECT_EQ, so the order within `then` matters as
  // much as its content.
  records.insert(records.end(), then.begin(), then.end());
  records.push_back("level=INFO msg=done duration_ms=N " + summary);
  return records;
}

// "<name>-YYMMDD-hhmm.<ext>" with one of `extensions`.
bool isArchiveName(const std::string& file, const std::string& name,
                   const std::vector<std::string>& extensions) {
  // A file name shorter than `name` is safe here: compare() then works on what there is and
  // reports a difference, so the function returns false.
  if (file.compare(0, name.size(), name) != 0) return false;
  // The plain stamp "-YYMMDD-hhmm" has 1 + 6 + 1 + 4 = 12 characters. No stamp gives 0, and a
  // stamp with a "-N" suffix is longer, so both are refused: for "en", "en-250102-0304.md" passes
  // and "en-250102-0304-2.md" does not.
  std::size_t length = stampAt(file, name.size());
  if (length != 12) return false;
  // What follows the stamp must equal a dot and one extension exactly, so a name with anything
  // after the extension is refused too.
  std::string rest = file.substr(name.size() + length);
  return std::any_of(extensions.begin(), extensions.end(),
                     [&](const std::string& ext) { return rest == "." + ext; });
}

// A configuration with pdf first logs this warning ahead of "starting", with or without -v.
const std::string kUnstableFirstFormat =
    "level=WARN msg=\"first format changes on every export\" format=pdf hint=\"put md or txt first\"";

// Compares the complete record lists of two runs, so an extra, missing or misplaced record fails
// the test. The lists also fix the order of work: a format is uploaded, published and archived
// before the next one is downloaded, except that html is made from the md right after the md's
// download.
TEST_F(Sync, RecordOrderWithAndWithoutDebugRecords) {
  f.writeConfig({{"en", "doc-en"}}, {"pdf", "md", "html"});
  // Current copies must exist before the first run: they make it log "new version found" instead
  // of "first version created", and they give it something to archive.
  writeCurrent("en.pdf", "old pdf");
  writeCurrent("en.md", "old md\n");
  writeCurrent("en.html", "<p>old md</p>\n");
  // No export is set for html, because the run renders it from the md. A request for html would be
  // answered with 404 and the exit status would not be 0.
  f.setExport("doc-en", "pdf", pdfFile("new"));
  f.setExport("doc-en", "md", "# New\n");

  RunResult verbose = f.run({"-v"});
  EXPECT_EQ(verbose.status, 0) << verbose.stderrText;
  EXPECT_THAT(normalized(verbose.records),
              ElementsAre(kUnstableFirstFormat, "level=INFO msg=starting", "level=INFO msg=processing document=en",
                          "level=DEBUG msg=downloading document=en format=pdf",
                          "level=INFO msg=\"new version found\"",
                          "level=DEBUG msg=uploading document=en format=pdf",
                          "level=INFO msg=published document=en format=pdf "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.pdf",
                          "level=DEBUG msg=archiving archive_file=arch/en-STAMP.pdf",
                          "level=DEBUG msg=downloading document=en format=md",
                          "level=DEBUG msg=\"converting to HTML...\"",
                          "level=DEBUG msg=uploading document=en format=md",
                          "level=INFO msg=published document=en format=md "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.md",
                          "level=DEBUG msg=archiving archive_file=arch/en-STAMP.md",
                          "level=DEBUG msg=uploading document=en format=html",
                          "level=INFO msg=published document=en format=html "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.html",
                          "level=DEBUG msg=archiving archive_file=arch/en-STAMP.html",
                          "level=INFO msg=done duration_ms=N published=1 unchanged=0 failed=0 republished=0"));

  // Only the pdf changes, yet md and html are published again as well: the first format decides
  // for the whole document. The summary still says published=1 because it counts documents, not
  // formats.
  f.setExport("doc-en", "pdf", pdfFile("newer"));
  RunResult quiet = f.run();
  EXPECT_EQ(quiet.status, 0) << quiet.stderrText;
  EXPECT_THAT(normalized(quiet.records),
              ElementsAre(kUnstableFirstFormat, "level=INFO msg=starting", "level=INFO msg=processing document=en",
                          "level=INFO msg=\"new version found\"",
                          "level=INFO msg=published document=en format=pdf "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.pdf",
                          "level=INFO msg=published document=en format=md "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.md",
                          "level=INFO msg=published document=en format=html "
                          "url=https://pub.example.com/cvbucket/varnholt-cv-en.html",
                          "level=INFO msg=done duration_ms=N published=1 unchanged=0 failed=0 republished=0"));
}

// Three runs build on each other's state: the first fills out/ and the bucket, the second must
// leave both alone, and the third changes one document of two. Their order can't be altered.
TEST_F(Sync, FirstRunPublishesUnchangedRunNothingChangedRunRotates) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "pdf", "html"});
  for (const std::string id : {"doc-en", "doc-de"}) {
    // The apostrophe and the quotes show the difference between the two copies: the md must stay
    // byte for byte as exported, while the html gets typographic entities for them.
    f.setExport(id, "md", "# CV " + id + "\n\nIt's \"fine\".\n");
    f.setExport(id, "pdf", pdfFile(id));
  }

  // The -v is needed for the check on "archiving" below: that record has level DEBUG, so its
  // absence from a quiet run would prove nothing.
  RunResult first = f.run({"-v"});
  ASSERT_EQ(first.status, 0) << first.stderrText;
  EXPECT_THAT(first.records, Contains("level=INFO msg=\"first version created\" new_file=out/en-new.md"));
  EXPECT_THAT(first.records, Contains("level=INFO msg=\"first version created\" new_file=out/de-new.md"));
  EXPECT_THAT(first.stderrText, Not(testing::HasSubstr("archiving")));
  auto bucket = f.bucket();
  // keys() returns a std::set, so the expected keys stand in sorted order: de before en, then
  // html, md, pdf.
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-de.html", "varnholt-cv-de.md", "varnholt-cv-de.pdf",
                                  "varnholt-cv-en.html", "varnholt-cv-en.md", "varnholt-cv-en.pdf"));
  // This comparison relies on pdfFile() giving the same bytes each time for the same text.
  EXPECT_EQ(bucket["varnholt-cv-en.pdf"].content, pdfFile("doc-en"));
  EXPECT_EQ(bucket["varnholt-cv-en.pdf"].contentType, "application/pdf");
  EXPECT_EQ(bucket["varnholt-cv-en.html"].contentType, "text/html; charset=utf-8");
  EXPECT_EQ(bucket["varnholt-cv-en.html"].content,
            "<h1 id=\"cv-doc-en\">CV doc-en</h1>\n\n<p>It&rsquo;s &ldquo;fine&rdquo;.</p>\n");
  EXPECT_EQ(out("en.md"), "# CV doc-en\n\nIt's \"fine\".\n");
  EXPECT_THAT(f.listDir("out"), ElementsAre("de.html", "de.md", "de.pdf", "en.html", "en.md", "en.pdf"));
  EXPECT_THAT(f.listDir("arch"), IsEmpty());

  RunResult unchanged = f.run({"-v"});
  ASSERT_EQ(unchanged.status, 0) << unchanged.stderrText;
  // The count is 2 because "unchanged" is logged once for each document, not for each of its three
  // formats.
  EXPECT_EQ(std::count(unchanged.records.begin(), unchanged.records.end(), "level=INFO msg=unchanged"), 2);
  EXPECT_THAT(unchanged.stderrText, Not(testing::HasSubstr("uploading")));
  // Nothing of the unchanged downloads is left beside the current copies.
  EXPECT_THAT(f.listDir("out"), ElementsAre("de.html", "de.md", "de.pdf", "en.html", "en.md", "en.pdf"));

  // Only the exports of en change. The run must then take both paths, replacing en and leaving de
  // as it was.
  f.setExport("doc-en", "md", "# CV doc-en\n\nUpdated.\n");
  f.setExport("doc-en", "pdf", pdfFile("doc-en v2"));
  RunResult changed = f.run({"-v"});
  ASSERT_EQ(changed.status, 0) << changed.stderrText;
  EXPECT_THAT(changed.records, Contains("level=INFO msg=\"new version found\""));
  EXPECT_THAT(changed.records, Contains("level=INFO msg=unchanged"));  // de
  std::vector<std::string> archived = f.listDir("arch");
  // One archived copy for each format of en, the rendered html included, and none for de.
  ASSERT_EQ(archived.size(), 3u);
  for (const auto& name : archived) {
    EXPECT_TRUE(isArchiveName(name, "en", {"md", "pdf", "html"})) << name;
    // The extension selects the expected content below. at() throws for an extension that is not
    // in the map, so an unexpected file fails the test instead of being compared with an empty
    // string.
    std::string ext = name.substr(name.rfind('.') + 1);
    std::string content = readFile(f.path("arch/" + name));
    const std::map<std::string, std::string> replaced = {
        {"md", "# CV doc-en\n\nIt's \"fine\".\n"},
        {"pdf", pdfFile("doc-en")},
        {"html", "<h1 id=\"cv-doc-en\">CV doc-en</h1>\n\n<p>It&rsquo;s &ldquo;fine&rdquo;.</p>\n"}};
    EXPECT_EQ(content, replaced.at(ext)) << name;
  }
  EXPECT_EQ(out("en.pdf"), pdfFile("doc-en v2"));
  EXPECT_EQ(out("en.html"), "<h1 id=\"cv-doc-en\">CV doc-en</h1>\n\n<p>Updated.</p>\n");
  // The bucket is read anew here, since the local `bucket` still holds the objects as they were
  // after the first run.
  EXPECT_EQ(f.bucket()["varnholt-cv-en.md"].content, "# CV doc-en\n\nUpdated.\n");
  EXPECT_EQ(f.bucket()["varnholt-cv-de.md"].content, "# CV doc-de\n\nIt's \"fine\".\n");
}

// Neither case lists html, so no html object may appear. The second case shows that a format's
// spelling is kept as configured: "MD" gives the key varnholt-cv-en.MD.
TEST_F(Sync, HtmlFollowsOnlyExactMdWhenHtmlIsConfigured) {
  struct Case {
    std::vector<std::string> formats;
    std::set<std::string> keys;
  };
  const Case cases[] = {
      {{"md"}, {"varnholt-cv-en.md"}},
      {{"MD"}, {"varnholt-cv-en.MD"}},
  };
  for (const Case& c : cases) {
    // Each case gets its own scratch directory and servers. With a shared fixture, the objects of
    // the first case would still be in the bucket and the comparison of the stored keys would fail
    // for the second.
    SyncFixture fresh;
    ASSERT_TRUE(fresh.serversStarted());
    fresh.writeConfig({{"en", "doc-en"}}, c.formats);
    for (const auto& format : c.formats) fresh.setExport("doc-en", format, "# " + format + "\n");
    RunResult run = fresh.run();
    ASSERT_EQ(run.status, 0) << run.stderrText;
    std::set<std::string> stored;
    for (const auto& [key, object] : fresh.bucket()) stored.insert(key);
    EXPECT_EQ(stored, c.keys) << c.formats[0];
    // A rendering that is not published is not left behind.
    EXPECT_THAT(fresh.listDir("out"), Not(Contains("en-new.html"))) << c.formats[0];
  }
}

// Nothing would be compared, and every run would publish and archive all.
TEST_F(Sync, HtmlFirstIsRefused) {
  f.writeConfig({{"en", "doc-en"}}, {"html", "md"});
  // The md export is there, so the refusal can come only from the order of the formats and not
  // from a failed download.
  f.setExport("doc-en", "md", "same\n");
  RunResult result = f.run({"-v"});
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.records, ElementsAre(testing::StartsWith(
                                  "level=ERROR msg=\"invalid configuration\" err=\"format \\\"html\\\": html cannot come first")));
  // The refusal comes before the run creates its directories or contacts the bucket, so it leaves
  // nothing behind.
  EXPECT_FALSE(exists("arch"));
  EXPECT_THAT(keys(), IsEmpty());
}

TEST_F(Sync, FailedFirstDownloadSkipsTheDocumentOnly) {
  // Nothing is ever exported under the id missing-en, so its first download gets a 404. The
  // expected list has no second error for en: after a failed first format its md is not tried.
  f.writeConfig({{"en", "missing-en"}, {"de", "doc-de"}}, {"pdf", "md"});
  f.setExport("doc-de", "pdf", pdfFile("de"));
  f.setExport("doc-de", "md", "de\n");
  RunResult run = f.run();
  // Status 3 means that a document failed but the run went on to its end, with a "done" record. An
  // error that ends the run gives status 1, as in the upload failure test.
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(normalized(run.records),
              ElementsAre(kUnstableFirstFormat, "level=INFO msg=starting",
                          "level=INFO msg=processing document=en",
                          "level=ERROR msg=\"download error\" document=en format=pdf "
                          "err=\"unexpected status: 404 Not Found\"",
                          "level=INFO msg=processing document=de",
                          "level=INFO msg=\"first version created\" new_file=out/de-new.pdf",
                          testing::StartsWith("level=INFO msg=published document=de format=pdf "),
                          testing::StartsWith("level=INFO msg=published document=de format=md "),
                          "level=INFO msg=done duration_ms=N published=1 unchanged=0 failed=1 republished=0"));
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-de.md", "varnholt-cv-de.pdf"));
}

TEST_F(Sync, AFailedComparisonIsReportedWithItsDocument) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  // A directory in place of the current file makes reading it fail even for root, which missing
  // permissions would not do. The parent has to be made first, as mkdir() creates one level only.
  mkdir(f.path("out").c_str(), 0755);
  mkdir(f.path("out/en.md").c_str(), 0755);
  RunResult run = f.run();
  EXPECT_EQ(run.status, 3);
  EXPECT_THAT(run.errors(), ElementsAre("level=ERROR msg=\"error comparing files\" document=en format=md "
                                        "err=\"error reading file out/en.md: read out/en.md: is a directory\""));
  EXPECT_THAT(keys(), IsEmpty());
}

// A later format that fails costs its download and one record per run,
// nothing else; once it succeeds it alone is published.
TEST_F(Sync, FailingLaterFormatStaysPendingWithoutRepublishingTheRest) {
  // Follows one failing format through its whole course: the first failure, two runs in which it
  // stays pending, the run that completes it, and a run that finds nothing to do. Each step relies
  // on the files and objects left by the one before.
  f.writeConfig({{"en", "doc-en"}}, {"md", "pdf", "html"});
  writeCurrent("en.md", "old md\n");
  writeCurrent("en.html", "<p>old md</p>\n");
  writeCurrent("en.pdf", "good old pdf");
  // This leftover has the name of a fresh download. The run must neither publish it nor take it
  // for the current copy when the real download fails.
  writeCurrent("en-new.pdf", "stale partial pdf from an earlier run");
  f.setExport("doc-en", "md", "new md\n");

  const std::string pdfError =
      "level=ERROR msg=\"download error\" document=en format=pdf err=\"unexpected status: 404 Not Found\"";
  RunResult failed = f.run();
  EXPECT_EQ(failed.status, 3);
  EXPECT_THAT(failed.records, Contains(pdfError));
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-en.html", "varnholt-cv-en.md"));
  EXPECT_EQ(out("en.pdf"), "good old pdf");
  EXPECT_FALSE(exists("out/en-new.pdf"));  // never published: removed, not archived
  const std::vector<std::string> archived = f.listDir("arch");
  // The two archives are the replaced md and html. The old pdf stays current, so it is not
  // archived; the list is kept to show that later runs add nothing.
  EXPECT_EQ(archived.size(), 2u);

  // Two repeats show that the pending state outlasts a run that fails again, and that such a run
  // does not republish md and html.
  for (int run = 0; run < 2; ++run) {
    RunResult again = f.run({"-v"});
    EXPECT_EQ(again.status, 3);
    // The document counts as failed and not as unchanged, although its md is the same: the summary
    // gives each document one outcome.
    EXPECT_EQ(normalized(again.records),
              unchangedEnRecords({kCheckingMd, kCheckingHtml,  // pdf is pending: no check
                                  "level=DEBUG msg=downloading document=en format=pdf", pdfError},
                                 "published=0 unchanged=0 failed=1 republished=0"));
    EXPECT_EQ(f.listDir("arch"), archived);
  }

  f.setExport("doc-en", "pdf", pdfFile("new"));
  // The md is still unchanged, so the pdf is published because it is pending, not because the
  // document has a new version. Its old copy, "good old pdf", is archived only now.
  RunResult completed = f.run({"-v"});
  EXPECT_EQ(completed.status, 0);
  EXPECT_EQ(normalized(completed.records),
            unchangedEnRecords({kCheckingMd, kCheckingHtml,
                                "level=DEBUG msg=downloading document=en format=pdf",
                                "level=DEBUG msg=uploading document=en format=pdf",
                                "level=INFO msg=published document=en format=pdf "
                                "url=https://pub.example.com/cvbucket/varnholt-cv-en.pdf",
                                "level=DEBUG msg=archiving archive_file=arch/en-STAMP.pdf"},
                               "published=1 unchanged=0 failed=0 republished=0"));
  EXPECT_EQ(f.bucket()["varnholt-cv-en.pdf"].content, pdfFile("new"));
  EXPECT_EQ(out("en.pdf"), pdfFile("new"));
  // This file stays in out/ when a publication is interrupted by a failed upload. It must be gone
  // once each configured format is published.
  EXPECT_FALSE(exists("out/en-new.publishing"));
  EXPECT_THAT(f.listDir("out"), ElementsAre("en.html", "en.md", "en.pdf"));
  // With nothing pending, the pdf is checked like the others, in the configured order md, pdf,
  // html, and the document counts as unchanged again.
  EXPECT_EQ(normalized(f.run({"-v"}).records),
            unchangedEnRecords({kCheckingMd, "level=DEBUG msg=checking document=en format=pdf", kCheckingHtml},
                               "published=0 unchanged=1 failed=0 republished=0"));
}

TEST_F(Sync, FormatsAddedLaterArePublishedOnTheNextRunAlone) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  f.setExport("doc-en", "pdf", pdfFile("cv"));
  ASSERT_EQ(f.run().status, 0);

  f.writeConfig({{"en", "doc-en"}}, {"md", "pdf", "html"});
  RunResult added = f.run({"-v"});
  EXPECT_EQ(added.status, 0);
  // The html comes before the pdf although it is configured after it: its source, the md, is
  // already downloaded, while the pdf still has to be fetched.
  EXPECT_EQ(normalized(added.records),
            unchangedEnRecords({kCheckingMd, "level=DEBUG msg=uploading document=en format=html",
                                "level=INFO msg=published document=en format=html "
                                "url=https://pub.example.com/cvbucket/varnholt-cv-en.html",
                                "level=DEBUG msg=downloading document=en format=pdf",
                                "level=DEBUG msg=uploading document=en format=pdf",
                                "level=INFO msg=published document=en format=pdf "
                                "url=https://pub.example.com/cvbucket/varnholt-cv-en.pdf"},
                               "published=1 unchanged=0 failed=0 republished=0"));
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-en.html", "varnholt-cv-en.md", "varnholt-cv-en.pdf"));
  // The heading's id is its text in lower case, so "CV" gives "cv"; spaces become hyphens, as in
  // "cv-doc-en" in the test above.
  EXPECT_EQ(out("en.html"), "<h1 id=\"cv\">CV</h1>\n");
  // The added formats had no earlier copy in out/, so there is nothing to archive.
  EXPECT_THAT(f.listDir("arch"), IsEmpty());
  EXPECT_FALSE(exists("out/en-new.publishing"));
}

TEST_F(Sync, UploadFailureEndsTheRunAndTheNextRunRetries) {
  // The bucket rejects a request signed with the wrong secret. The downloads work, so the run gets
  // as far as its first upload.
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md"}, "wrong-secret");
  f.setExport("doc-en", "md", "en\n");
  f.setExport("doc-de", "md", "de\n");
  RunResult failed = f.run();
  EXPECT_EQ(failed.status, 1);
  ASSERT_FALSE(failed.records.empty());
  // The upload error must be the last record: the run ends there without a "done" record and
  // without starting on de.
  EXPECT_THAT(failed.records.back(),
              testing::StartsWith("level=ERROR msg=\"upload error\" document=en format=md file=out/en-new.md err=\"failed to upload to R2: operation error S3: PutObject, https response error StatusCode: 403"));
  EXPECT_THAT(failed.records.back(), testing::HasSubstr("SignatureDoesNotMatch"));
  EXPECT_THAT(failed.stderrText, Not(testing::HasSubstr("document=de")));
  // The new files keep their "-new" names and there is no en.md, since nothing was published. The
  // html is there although it is not configured, because the md is rendered before its upload.
  EXPECT_THAT(f.listDir("out"), ElementsAre("en-new.html", "en-new.md", "en-new.publishing"));

  // The exports stay the same and just the secret is corrected, so the second run must publish en
  // from the state that the failed run left.
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md"});
  RunResult retried = f.run();
  EXPECT_EQ(retried.status, 0) << retried.stderrText;
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-de.md", "varnholt-cv-en.md"));
}

// Stamps go down to the minute, so quick runs would give their archives the same name. Four
// versions replace three copies; v4 stays current.
TEST_F(Sync, ArchivesWithinOneMinuteAreAllKept) {
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  std::set<std::string> archivedContents;
  for (int version = 1; version <= 4; ++version) {
    f.setExport("doc-en", "md", "v" + std::to_string(version) + "\n");
    ASSERT_EQ(f.run().status, 0);
  }
  // Contents are compared, not names, because the names depend on whether the runs cross a minute
  // boundary. An overwritten archive would show as a missing version.
  for (const auto& name : f.listDir("arch")) archivedContents.insert(readFile(f.path("arch/" + name)));
  EXPECT_EQ(archivedContents, (std::set<std::string>{"v1\n", "v2\n", "v3\n"}));
  EXPECT_EQ(out("en.md"), "v4\n");
}

TEST_F(Sync, BadInputGetsAClearRecordAndLosesNothing) {
  struct Case {
    std::string name;
    std::string config;  // empty: no config.json
    int status;
    std::string lastRecord;
  };
  // The common end of the configurations below. Its last two braces close "documents" and the
  // outer object, which each case opens itself. It holds no bucket settings, which is what the
  // last case needs.
  const std::string kOneDocument = R"("list": [{"name": "en", "id": "doc-en"}], "formats": ["md"]}})";
  // The order matters: the last case gets past the creation of the directories and leaves an empty
  // out/, which the part after the loop removes.
  const Case cases[] = {
      {"missing config", "", 1,
       "level=ERROR msg=\"load config failed\" err=\"reading config \\\"config.json\\\": open config.json: no such file or directory\""},
      {"malformed config", "{\"documents\": ", 1,
       "level=ERROR msg=\"load config failed\" err=\"parsing config \\\"config.json\\\": unexpected end of JSON input\""},
      {"empty archive", R"({"documents": {"dirs": {"output": "out", "archive": ""}, )" + kOneDocument, 1,
       "level=ERROR msg=\"invalid configuration\" err=\"documents.dirs.archive is empty: name the directory of "
       "the replaced copies\""},
      {"archive is a file", R"({"documents": {"dirs": {"output": "out", "archive": "config.json"}, )" + kOneDocument, 1,
       "level=ERROR msg=\"failed to create archive dir\" err=\"mkdir config.json: not a directory\""},
      {"no credentials", R"({"documents": {"dirs": {"output": "out", "archive": "arch"}, )" + kOneDocument, 1,
       "level=ERROR msg=\"failed to initialize R2 uploader\" err=\"missing Cloudflare config (AccountID, PublicAPI, AccessKeyID, SecretAccessKey)\""},
  };
  for (const Case& c : cases) {
    // Removes the file of the case before, so that the case without a configuration really finds
    // none. On the first pass there is nothing to remove, and the failure of unlink() does no
    // harm.
    unlink(f.path("config.json").c_str());
    if (!c.config.empty()) writeFile(f.path("config.json"), c.config);
    RunResult run = f.run();
    EXPECT_EQ(run.status, c.status) << c.name;
    ASSERT_FALSE(run.records.empty()) << c.name;
    EXPECT_EQ(run.records.back(), c.lastRecord) << c.name;
    bool started = std::find(run.records.begin(), run.records.end(), "level=INFO msg=starting") != run.records.end();
    // "starting" is logged after the configuration is checked and the directories are made, but
    // before the uploader is set up. So of these cases only the one without credentials gets that
    // far.
    EXPECT_EQ(started, c.name == "no credentials") << c.name;
  }

  // The output directory is made at the start, like the archive.
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "x\n");
  // rmdir() removes only an empty directory. If the run had left files in out/, the directory
  // would remain and the next line could not put a file in its place.
  rmdir(f.path("out").c_str());  // made by the run without credentials
  writeFile(f.path("out"), "a file where the output directory belongs");
  RunResult blocked = f.run();
  EXPECT_EQ(blocked.status, 1);
  EXPECT_THAT(blocked.records, ElementsAre("level=ERROR msg=\"failed to create output dir\" err=\"mkdir out: not a directory\""));
  EXPECT_EQ(readFile(f.path("out")), "a file where the output directory belongs");
  EXPECT_THAT(keys(), IsEmpty());
}

TEST_F(Sync, CommandLineOfTheBinary) {
  // CVSYNC_BINARY_DIR has to expand to a string literal, since it is joined with its neighbours at
  // compile time. The usage text names the program by this full path.
  const std::string usage = "Usage of " CVSYNC_BINARY_DIR "/cvsync:\n  -v\tenable debug logging\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stderrText;
  };
  // A faulty flag gives status 2 and one line on the fault before the usage text; a request for
  // help gives status 0 and the usage text alone. There is no config.json yet, so these answers
  // must come before the configuration is read.
  const Case cases[] = {
      {{"-v=yes"}, 2, "invalid boolean value \"yes\" for -v: parse error\n" + usage},
      {{"-x"}, 2, "flag provided but not defined: -x\n" + usage},
      {{"---v"}, 2, "bad flag syntax: ---v\n" + usage},
      {{"-help=1"}, 0, usage},
      {{"--help"}, 0, usage},
  };
  for (const Case& c : cases) {
    RunResult run = f.run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.stderrText, c.stderrText) << c.args[0];
  }
  // Scanning stops at the first positional argument: -v after it is not
  // seen. What is left over is ignored, each argument named first.
  f.writeConfig({{"en", "doc-en"}}, {"md"});
  f.setExport("doc-en", "md", "# CV\n");
  RunResult run = f.run({"extra", "-v"});
  EXPECT_EQ(run.status, 0);
  const std::string hint = " hint=\"cvsync reads config.json in the working directory\"";
  // The list has no DEBUG records, which shows that the -v after "extra" had no effect.
  EXPECT_THAT(run.records, ElementsAre("level=WARN msg=\"argument ignored\" arg=extra" + hint,
                                       "level=WARN msg=\"argument ignored\" arg=-v" + hint,
                                       "level=INFO msg=starting", "level=INFO msg=processing document=en",
                                       "level=INFO msg=\"first version created\" new_file=out/en-new.md",
                                       testing::StartsWith("level=INFO msg=published document=en format=md "),
                                       testing::StartsWith("level=INFO msg=done duration_ms=")));
}

// Kills runs at many moments of a publication. Whatever the moment, every
// current file is a complete old or new copy, no archived copy is lost or
// changed, and the next run completes the publication.
TEST_F(Sync, KilledRunsLoseNothingAndTheNextRunCompletes) {
  const std::vector<std::string> formats = {"md", "pdf", "html"};
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, formats);
  // Both documents change in each round, so each killed run has a full publication to do.
  auto setVersion = [&](int version) {
    for (const std::string id : {"doc-en", "doc-de"}) {
      f.setExport(id, "md", "# " + id + " version " + std::to_string(version) + "\n");
      f.setExport(id, "pdf", pdfFile(id + " " + std::to_string(version) + std::string(20000, 'x')));
    }
  };
  auto snapshot = [&](const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& name : f.listDir(dir)) files[name] = readFile(f.path(dir + "/" + name));
    return files;
  };

  setVersion(0);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(f.run({"-v"}).status, 0);
  // The time of one complete run is the scale for the kills: their delays are spread evenly over
  // it.
  long runMicros = long(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started).count());

  std::map<std::string, std::string> published = snapshot("out");
  std::map<std::string, std::string> archives;
  const int rounds = 24;
  int killedWhileRunning = 0;
  for (int round = 1; round <= rounds; ++round) {
    setVersion(round);
    // The delay grows by one 24th of the measured time each round: for a run of 240 ms, round 1
    // kills after 10 ms and round 24 after 240 ms. Multiplying before dividing keeps the rounding
    // loss below a microsecond.
    killedWhileRunning += f.runAndKill(runMicros * round / rounds) ? 1 : 0;
    // The state right after the kill has to be read before the next run, which repairs it.
    auto afterKill = snapshot("out");
    // The exports stay at this round's version, so this run must finish what the killed one began,
    // or do it from the start.
    ASSERT_EQ(f.run().status, 0) << "round " << round;
    auto completed = snapshot("out");

    for (const auto& name : {"en.md", "en.pdf", "en.html", "de.md", "de.pdf", "de.html"}) {
      ASSERT_TRUE(completed.count(name)) << name << " round " << round;
      EXPECT_THAT(completed[name], testing::HasSubstr(std::to_string(round))) << name;
      // `name` is a plain C string here, so it is made a std::string before it is joined to the
      // key's prefix.
      EXPECT_EQ(f.bucket()["varnholt-cv-" + std::string(name)].content, completed[name]) << name;
      // A current file may be absent right after the kill, and that is accepted. One that is
      // present must equal the copy from the round before or the one completed in this round; a
      // partly written file equals neither.
      if (afterKill.count(name)) {
        EXPECT_TRUE(afterKill[name] == published[name] || afterKill[name] == completed[name])
            << name << " after the kill of round " << round;
      }
    }
    auto nowArchived = snapshot("arch");
    // Checks the archives known from earlier rounds, by name and content. New ones may be added,
    // and they join the set that the next round checks.
    for (const auto& [name, content] : archives) {
      ASSERT_TRUE(nowArchived.count(name)) << "archive " << name << " lost in round " << round;
      EXPECT_EQ(nowArchived[name], content) << "archive " << name << " changed";
    }
    archives = nowArchived;
    published = completed;
  }
  // At least 24 / 4 = 6 kills must have hit a process that was still running. Otherwise the rounds
  // would mostly have tested finished runs and the checks above would say little about interrupted
  // ones.
  EXPECT_GE(killedWhileRunning, rounds / 4) << "kills should land inside the runs";
}

}  // namespace
}  // namespace e2e
