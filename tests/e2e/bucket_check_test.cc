// Runs over unchanged documents compare the bucket with the current copies
// and put back what is missing or different.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/sync_fixture.h"

namespace e2e {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_support::readFile;
using testing_support::writeFile;

// Ends in a slash because republished() appends the object key directly.
const std::string kPublic = "https://pub.example.com/cvbucket/";

// The record of an object of en put back under `prefix`.
std::string republished(const std::string& format, const std::string& reason,
                        const std::string& prefix = "varnholt-cv-") {
  // The URL ends in the object's key, which is prefix, document name and format: "cv/" and "md"
  // give "cv/en.md".
  return "level=INFO msg=republished document=en format=" + format + " reason=" + reason +
         " url=" + kPublic + prefix + "en." + format;
}

// The records of a run over en alone whose md is unchanged: `puts` after
// "unchanged", then "done", which counts en as republished when they are
// not empty.
std::vector<std::string> unchangedEn(const std::vector<std::string>& puts) {
  std::vector<std::string> records = {"level=INFO msg=starting", "level=INFO msg=processing document=en",
                                      "level=INFO msg=unchanged"};
  records.insert(records.end(), puts.begin(), puts.end());
  // The count is of documents, not objects: three puts still give republished=1. The document
  // stays counted as unchanged too, because its text did not change. The "N" takes the place of
  // the run's duration, which normalized() hides.
  records.push_back("level=INFO msg=done duration_ms=N published=0 unchanged=1 failed=0 republished=" +
                    std::string(puts.empty() ? "0" : "1"));
  return records;
}

// The tests publish once, then alter the bucket, the settings or the clock, or nothing, and run
// again. f.bucketRequests() hands over the requests since its last call, so a call whose result is
// ignored drops what came before, and the next one shows the run under test alone.
class BucketCheck : public Sync {
 protected:
  // Publishes document en in md, pdf and html, and forgets the requests.
  void publishEn() {
    // Checks follow the order given here: md, pdf, html. A publication sends html before pdf, as
    // the PUT list below shows. No html export is set up, because that format is converted from
    // the md.
    f.writeConfig({{"en", "doc-en"}}, {"md", "pdf", "html"});
    f.setExport("doc-en", "md", "# CV\n\nShort.\n");
    f.setExport("doc-en", "pdf", pdfFile("cv"));
    RunResult first = f.run();
    ASSERT_EQ(first.status, 0) << first.stderrText;
    // A document published in this run is not checked.
    EXPECT_THAT(f.bucketRequests(),
                ElementsAre("PUT /varnholt-cv-en.md?x-id=PutObject",
                            "PUT /varnholt-cv-en.html?x-id=PutObject",
                            "PUT /varnholt-cv-en.pdf?x-id=PutObject"));
  }

  // The bucket holds exactly the current copies of en under `prefix`.
  void expectBucketHoldsCurrentCopies(const std::string& prefix = "varnholt-cv-") {
    auto bucket = f.bucket();
    // Looks up these three keys alone. Objects under other keys are not examined, which matters
    // after a change of prefix, when the old ones are still there.
    for (const std::string format : {"md", "pdf", "html"}) {
      EXPECT_EQ(bucket[prefix + "en." + format].content, out("en." + format)) << format;
    }
  }
};

TEST_F(BucketCheck, MissingOrChangedObjectsArePutBackAndNothingLocalMoves) {
  publishEn();
  struct Case {
    std::string what;
    std::function<void()> change;
    std::string format;
    std::string reason;
    std::vector<std::string> requests;
  };
  // Each PUT comes right after the check that called for it, before the next object's HEAD.
  // "Short" and "Other" both have five letters, so the html keeps its size and the difference
  // shows in the ETag. The cases share one bucket: each run must repair it, or the next case would
  // start with two faults.
  const Case cases[] = {
      {"deleted", [&] { f.deleteObject("varnholt-cv-en.pdf"); }, "pdf", "missing",
       {"HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf",
        // a 404 to HEAD has no body: the GET tells a missing object from a missing bucket
        "GET /varnholt-cv-en.pdf?x-id=GetObject", "PUT /varnholt-cv-en.pdf?x-id=PutObject",
        "HEAD /varnholt-cv-en.html"}},
      {"overwritten, same size",
       [&] { f.overwriteObject("varnholt-cv-en.html", replaced(out("en.html"), "Short", "Other")); },
       "html", "different",
       {"HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf", "HEAD /varnholt-cv-en.html",
        "PUT /varnholt-cv-en.html?x-id=PutObject"}},
      {"overwritten, other size", [&] { f.overwriteObject("varnholt-cv-en.md", "# Someone else's\n"); },
       "md", "different",
       {"HEAD /varnholt-cv-en.md", "PUT /varnholt-cv-en.md?x-id=PutObject",
        "HEAD /varnholt-cv-en.pdf", "HEAD /varnholt-cv-en.html"}},
  };
  // Taken once, after the publication, so all the cases are held to the same local state.
  const auto outBefore = f.listDir("out");
  for (const Case& c : cases) {
    c.change();
    // Drops the requests made so far, so the list compared below belongs to the second run.
    f.bucketRequests();
    RunResult run = f.run();
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.stderrText;
    EXPECT_EQ(normalized(run.records), unchangedEn({republished(c.format, c.reason)})) << c.what;
    EXPECT_THAT(f.bucketRequests(), ElementsAreArray(c.requests)) << c.what;
    expectBucketHoldsCurrentCopies();
    EXPECT_EQ(f.listDir("out"), outBefore) << c.what;
    // Putting an object back makes no new version of the document, so nothing may be archived.
    EXPECT_THAT(f.listDir("arch"), IsEmpty()) << c.what;
  }
  // The same media type as a publication.
  EXPECT_EQ(f.bucket()["varnholt-cv-en.html"].contentType, "text/html; charset=utf-8");
}

TEST_F(BucketCheck, IntactBucketCostsOneHeadPerObjectAndNoUpload) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "pdf", "html"});
  // The id goes into both exports, so the two documents have different content and one stored in
  // place of the other would not pass as intact.
  for (const std::string id : {"doc-en", "doc-de"}) {
    f.setExport(id, "md", "# " + id + "\n");
    f.setExport(id, "pdf", pdfFile(id));
  }
  ASSERT_EQ(f.run().status, 0);
  f.bucketRequests();

  // The -v flag adds the DEBUG records, which show the single steps of the run.
  RunResult intact = f.run({"-v"});
  EXPECT_EQ(intact.status, 0) << intact.stderrText;
  // For each document the md alone is downloaded and converted; finding it unchanged is enough to
  // skip the pdf export. The three checks come after that, and the next document starts only when
  // they are done.
  std::vector<std::string> expected = {"level=INFO msg=starting"};
  for (const std::string name : {"en", "de"}) {
    expected.insert(expected.end(),
                    {"level=INFO msg=processing document=" + name,
                     "level=DEBUG msg=downloading document=" + name + " format=md",
                     "level=DEBUG msg=\"converting to HTML...\"", "level=INFO msg=unchanged",
                     "level=DEBUG msg=checking document=" + name + " format=md",
                     "level=DEBUG msg=checking document=" + name + " format=pdf",
                     "level=DEBUG msg=checking document=" + name + " format=html"});
  }
  expected.push_back("level=INFO msg=done duration_ms=N published=0 unchanged=2 failed=0 republished=0");
  EXPECT_EQ(normalized(intact.records), expected);
  // No GET appears: these objects were each stored by one PutObject, so the ETag in the answer to
  // HEAD is the MD5 to compare with.
  EXPECT_THAT(f.bucketRequests(),
              ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf",
                          "HEAD /varnholt-cv-en.html", "HEAD /varnholt-cv-de.md",
                          "HEAD /varnholt-cv-de.pdf", "HEAD /varnholt-cv-de.html"));

  // A document published in the run is not checked again.
  f.setExport("doc-de", "md", "# doc-de, edited\n");
  RunResult edited = f.run();
  EXPECT_EQ(edited.status, 0) << edited.stderrText;
  // The edit affects de alone: en is still checked with three HEADs, while de goes straight to its
  // three PUTs.
  EXPECT_THAT(f.bucketRequests(),
              ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf",
                          "HEAD /varnholt-cv-en.html", "PUT /varnholt-cv-de.md?x-id=PutObject",
                          "PUT /varnholt-cv-de.html?x-id=PutObject",
                          "PUT /varnholt-cv-de.pdf?x-id=PutObject"));
}

TEST_F(BucketCheck, ChangedKeyPrefixPutsEveryObjectUnderTheNewKeys) {
  publishEn();
  std::string config = readFile(f.path("config.json"));
  // Inserts the setting in front of "formats" by plain text replacement, so the rest of the
  // configuration stays as publishEn() wrote it.
  writeFile(f.path("config.json"), replaced(config, "\"formats\"", "\"key_prefix\": \"cv/\", \"formats\""));
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0) << run.stderrText;
  // The local copies are unchanged, but nothing exists under the new keys, so each format is
  // reported as missing and uploaded from the current copy.
  EXPECT_EQ(normalized(run.records),
            unchangedEn({republished("md", "missing", "cv/"), republished("pdf", "missing", "cv/"),
                         republished("html", "missing", "cv/")}));
  // The objects under the old prefix are left in place, giving six keys in all.
  EXPECT_THAT(keys(), ElementsAre("cv/en.html", "cv/en.md", "cv/en.pdf", "varnholt-cv-en.html",
                                  "varnholt-cv-en.md", "varnholt-cv-en.pdf"));
  expectBucketHoldsCurrentCopies("cv/");
  EXPECT_THAT(f.listDir("arch"), IsEmpty());
}

// A token revoked or mistyped after the last publication shows on the next
// run, not at the next edit of the CV.
TEST_F(BucketCheck, WrongSecretFailsTheCheckOfEveryDocumentAndUploadsNothing) {
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "pdf"});
  for (const std::string id : {"doc-en", "doc-de"}) {
    f.setExport(id, "md", "# " + id + "\n");
    f.setExport(id, "pdf", pdfFile(id));
  }
  ASSERT_EQ(f.run().status, 0);
  // Kept to show at the end that the refused run stored no new version of any object.
  const auto versions = f.uploadedVersions();
  f.bucketRequests();

  // Only the configured secret changes; the bucket still expects the old one, so the signatures of
  // the second run no longer match.
  f.writeConfig({{"en", "doc-en"}, {"de", "doc-de"}}, {"md", "pdf"}, "revoked-secret");
  RunResult run = f.run();
  // A failed check lets the run go on to the next document and shows in the exit status at the
  // end. A failed put-back, tested below, gives status 1 instead.
  EXPECT_EQ(run.status, 3);
  // The code is the bare "Forbidden", because the answer to a HEAD has no body that could name the
  // signature as the reason.
  const std::string refused =
      " err=\"failed to read from R2: operation error S3: HeadObject, https response error "
      "StatusCode: 403, RequestID: stand-in-req, HostID: , api error Forbidden: Forbidden\"";
  // Both documents log "unchanged" before their check, yet the totals say unchanged=0 failed=2: a
  // document whose check fails is counted as failed only.
  EXPECT_THAT(normalized(run.records),
              ElementsAre("level=INFO msg=starting", "level=INFO msg=processing document=en",
                          "level=INFO msg=unchanged",
                          "level=ERROR msg=\"bucket check failed\" document=en format=md" + refused,
                          "level=INFO msg=processing document=de", "level=INFO msg=unchanged",
                          "level=ERROR msg=\"bucket check failed\" document=de format=md" + refused,
                          "level=INFO msg=done duration_ms=N published=0 unchanged=0 failed=2 "
                          "republished=0"));
  // One refused HEAD a document: a refusal is not retried, and the rest of
  // the document is skipped.
  EXPECT_THAT(f.bucketRequests(), ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-de.md"));
  EXPECT_EQ(f.uploadedVersions(), versions);
  EXPECT_THAT(f.listDir("out"), ElementsAre("de.md", "de.pdf", "en.md", "en.pdf"));
}

TEST_F(BucketCheck, MultipartETagIsComparedByGet) {
  publishEn();
  // Now the pdf's ETag is no MD5 of its bytes, so HEAD can rule out a match by size but cannot
  // confirm one.
  f.multipartETag("varnholt-cv-en.pdf", true);
  RunResult same = f.run();
  EXPECT_EQ(same.status, 0) << same.stderrText;
  // Equal bytes found by the GET leave the object alone: no record of a put and republished=0.
  EXPECT_EQ(normalized(same.records), unchangedEn({}));
  EXPECT_THAT(f.bucketRequests(),
              ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf",
                          "GET /varnholt-cv-en.pdf?x-id=GetObject", "HEAD /varnholt-cv-en.html"));

  // Other bytes of the same size: only their comparison tells.
  std::string other = out("en.pdf");
  // Flips the lowest bit of the middle byte. The size stays the same and the content is certain to
  // differ, whatever the byte was.
  other[other.size() / 2] ^= 1;
  f.overwriteObject("varnholt-cv-en.pdf", other);
  // Overwriting the object is not part of the run, so its requests, if any, are dropped.
  f.bucketRequests();
  RunResult different = f.run();
  EXPECT_EQ(different.status, 0) << different.stderrText;
  EXPECT_EQ(normalized(different.records), unchangedEn({republished("pdf", "different")}));
  EXPECT_THAT(f.bucketRequests(),
              ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.pdf",
                          "GET /varnholt-cv-en.pdf?x-id=GetObject",
                          "PUT /varnholt-cv-en.pdf?x-id=PutObject", "HEAD /varnholt-cv-en.html"));
  expectBucketHoldsCurrentCopies();
}

// The check signs like an upload: a local clock an hour off is refused
// once (an answer to HEAD has no body to say why; its Date does), then
// corrected for the rest of the run, and the owner is told.
TEST_F(BucketCheck, ALocalClockAnHourOffIsCorrectedAndTold) {
  publishEn();
  // Set after the publication, so that one is signed with clocks that agree. From here on the
  // bucket is 3600 seconds ahead of the local clock, which the warning reports as a positive
  // offset.
  f.setBucketClockOffset(3600);
  f.bucketRequests();
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0) << run.stderrText;
  // The offset may be a second off either way, because a Date header holds whole seconds and time
  // passes between the two clock readings. The warning appears once, although several requests
  // follow.
  EXPECT_THAT(normalized(run.records),
              ElementsAre("level=INFO msg=starting", "level=INFO msg=processing document=en",
                          "level=INFO msg=unchanged",
                          testing::MatchesRegex("level=WARN msg=\"local clock is off\" "
                                                "offset_s=(3599|3600|3601) hint=.*"),
                          "level=INFO msg=done duration_ms=N published=0 unchanged=1 failed=0 "
                          "republished=0"));
  // The md is asked for twice, first refused and then signed with the corrected time. The pdf and
  // html need one HEAD each, so the correction outlasts the request that revealed it.
  EXPECT_THAT(f.bucketRequests(),
              ElementsAre("HEAD /varnholt-cv-en.md", "HEAD /varnholt-cv-en.md",
                          "HEAD /varnholt-cv-en.pdf", "HEAD /varnholt-cv-en.html"));
}

TEST_F(BucketCheck, VerifyFalseSendsNothingToTheBucket) {
  publishEn();
  // Leaves a real gap in the bucket, which a run with checks would find and fill.
  f.deleteObject("varnholt-cv-en.pdf");
  f.bucketRequests();
  std::string config = readFile(f.path("config.json"));
  // Puts "verify": false at the head of the existing r2 object, keeping its other settings.
  writeFile(f.path("config.json"), replaced(config, "\"r2\": {", "\"r2\": {\"verify\": false, "));
  RunResult run = f.run();
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(normalized(run.records), unchangedEn({}));
  EXPECT_THAT(f.bucketRequests(), IsEmpty());
  // The pdf is still absent after the run: with checks off, the gap is neither reported nor
  // repaired.
  EXPECT_THAT(keys(), ElementsAre("varnholt-cv-en.html", "varnholt-cv-en.md"));
}

TEST_F(BucketCheck, FailedPutBackIsAnUploadError) {
  publishEn();
  f.deleteObject("varnholt-cv-en.pdf");
  // The object may be stored, but the client cannot know it and has to treat each attempt as
  // failed.
  f.afterStore("varnholt-cv-en.pdf", "swallow");  // every answer to the upload is lost
  RunResult run = f.run();
  // A failed put-back ends the run: the error is the last record, with no "done" after it.
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.records.empty());
  // Compares only the start of the record. It stops after the three attempts, because what follows
  // describes the last network failure and is not fixed here.
  EXPECT_THAT(run.records.back(),
              testing::StartsWith("level=ERROR msg=\"upload error\" document=en format=pdf "
                                  "file=out/en.pdf err=\"failed to upload to R2: operation error S3: "
                                  "PutObject, exceeded maximum number of attempts, 3, "));
  // The local copies survive the failed upload, so a later run can still compare the bucket with
  // them.
  EXPECT_THAT(f.listDir("out"), ElementsAre("en.html", "en.md", "en.pdf"));
}

}  // namespace
}  // namespace e2e
