// Publications that do not finish: the answer of the bucket lost, the run
// killed after an upload, a rotation refused, a file whose status cannot be
// read, a marker that cannot be written, directories that cannot work
// together.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <set>
#include <sstream>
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
using testing::IsEmpty;
using testing_support::readFile;
using testing_support::runCommand;
using testing_support::writeFile;

constexpr uid_t kNobody = 65534;

void setVersion(SyncFixture& g, int version) {
  g.setExport("doc-en", "md", "# CV\n\nversion " + std::to_string(version) + "\n");
  g.setExport("doc-en", "pdf", pdfFile("version " + std::to_string(version)));
}

// Document en, formats md, html and pdf, published in version 1.
void publishFirstVersion(SyncFixture& g) {
  ASSERT_TRUE(g.serversStarted());
  g.writeConfig({{"en", "doc-en"}}, {"md", "html", "pdf"});
  setVersion(g, 1);
  ASSERT_EQ(g.run().status, 0);
}

std::map<std::string, std::string> contents(const SyncFixture& g, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& name : g.listDir(dir)) files[name] = readFile(g.path(dir + "/" + name));
  return files;
}

// Every object equals the current copy of its format, and every version
// ever uploaded is a current copy or an archived one.
void expectNothingLost(const SyncFixture& g) {
  const auto current = contents(g, "out");
  for (const auto& [key, object] : g.bucket()) {
    const std::string name = key.substr(std::string("varnholt-cv-").size());
    ASSERT_TRUE(current.count(name)) << key;
    EXPECT_EQ(object.content, current.at(name)) << key;
  }
  std::set<std::string> kept;
  for (const auto& [name, content] : current) kept.insert(content);
  for (const auto& [name, content] : contents(g, "arch")) kept.insert(content);
  for (const std::string& version : g.uploadedVersions()) {
    EXPECT_TRUE(kept.count(version)) << "uploaded, then kept nowhere:\n" << version;
  }
}

enum class Interruption { kLostAnswer, kKilledAfterUpload, kArchiveRefused };

// The archive directory refuses new entries once the run has started (a
// run that cannot move files into it at its start touches nothing). Root
// is refused nothing, so the run gives root up.
void runWithArchiveRefused(SyncFixture& g) {
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(g.work().c_str(), 0755), 0);
    for (const char* dir : {"out", "arch"}) ASSERT_EQ(chown(g.path(dir).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(g.path("config.json").c_str(), kNobody, kNobody), 0);  // private to its owner
  }
  g.holdExport("doc-en", "md");
  g.runUnprivileged(true);
  StartedRun started = g.start();
  g.runUnprivileged(false);
  ASSERT_TRUE(g.waitForHeldRequest(30000));
  ASSERT_EQ(chmod(g.path("arch").c_str(), 0555), 0);
  g.releaseExport("doc-en", "md");
  RunResult refused = g.finish(started);
  ASSERT_EQ(chmod(g.path("arch").c_str(), 0755), 0);
  EXPECT_EQ(refused.status, 3) << refused.stderrText;
  EXPECT_THAT(refused.records, Contains(HasSubstr("level=ERROR msg=\"error archiving\" document=en format=md ")));
}

// A changed document whose publication of `key` is interrupted as `how`
// says; then the author reverts the change. The run after that publishes
// the document whole again and keeps every version it had published.
TEST(UnfinishedPublication, IsCompletedAndLosesNoVersion) {
  struct Case {
    const char* name;
    Interruption how;
    std::string key;
  } cases[] = {
      {"the answer to the md upload lost", Interruption::kLostAnswer, "varnholt-cv-en.md"},
      {"the answer to the pdf upload lost", Interruption::kLostAnswer, "varnholt-cv-en.pdf"},
      {"killed after the md upload", Interruption::kKilledAfterUpload, "varnholt-cv-en.md"},
      {"killed after the html upload", Interruption::kKilledAfterUpload, "varnholt-cv-en.html"},
      {"the rename into the archive refused", Interruption::kArchiveRefused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncFixture g;
    ASSERT_NO_FATAL_FAILURE(publishFirstVersion(g));

    setVersion(g, 2);
    switch (c.how) {
      case Interruption::kLostAnswer: {
        g.afterStore(c.key, "swallow");
        RunResult lost = g.run();
        EXPECT_EQ(lost.status, 1) << lost.stderrText;
        EXPECT_THAT(lost.records.back(), HasSubstr("msg=\"upload error\""));
        break;
      }
      case Interruption::kKilledAfterUpload: {
        g.afterStore(c.key, "hold");
        StartedRun killed = g.start();
        ASSERT_TRUE(g.waitForHeldAnswer(30000));
        kill(killed.pid, SIGKILL);
        g.finish(killed);
        break;
      }
      case Interruption::kArchiveRefused:
        runWithArchiveRefused(g);
        break;
    }
    g.afterStore(c.key, "");
    EXPECT_TRUE(g.uploadedVersions().count(readFile(g.path("exports/doc-en.md")))) << "v2 reached the bucket";

    setVersion(g, 1);
    RunResult completed = g.run();
    EXPECT_EQ(completed.status, 0) << completed.stderrText;
    EXPECT_THAT(completed.records, Contains("level=INFO msg=\"new version found\""));
    EXPECT_FALSE(g.listDir("out").empty());
    for (const auto& name : g.listDir("out")) {
      EXPECT_EQ(name.find("-new."), std::string::npos) << name << " left behind";
    }
    expectNothingLost(g);
    EXPECT_EQ(readFile(g.path("out/en.md")), "# CV\n\nversion 1\n");

    RunResult settled = g.run();
    EXPECT_EQ(settled.status, 0);
    EXPECT_THAT(settled.records, Contains("level=INFO msg=unchanged"));
  }
}

// Whether strace is installed and may trace its children here.
bool straceWorks() { return runCommand("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0; }

// The time stamp of archive names for `time`: YYMMDD-hhmm, local time.
std::string archiveStampOf(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d-%H%M", &local);
  return text;
}

// Each status request for a file of the document in the output or archive
// directory fails in turn with EIO (injected by strace), in a run that
// publishes a changed document over its current copies and over what a
// failed upload left. Such an error is never taken for a missing file: the
// run goes on as if it had not happened, or names it in an ERROR record
// and ends with status 3. Every version ever uploaded stays a current or an
// archived copy, and the run after completes the publication.
TEST(FileSystemErrors, AreNeverTakenForMissingFiles) {
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  // The run makes itself undumpable, which hides its working directory from
  // a tracer without root: strace then matches none of its relative paths.
  if (geteuid() != 0) GTEST_SKIP() << "strace follows an undumpable run's relative paths only as root";
  SyncFixture g;
  ASSERT_NO_FATAL_FAILURE(publishFirstVersion(g));
  setVersion(g, 2);
  g.afterStore("varnholt-cv-en.md", "swallow");
  ASSERT_EQ(g.run().status, 1);
  g.afterStore("varnholt-cv-en.md", "");
  setVersion(g, 3);
  ASSERT_EQ(runCommand("cd " + g.work() + " && cp -a out before"), 0);
  const std::string restore = "cd " + g.work() + " && rm -rf out arch && cp -a before out && mkdir arch";

  // The leak checker of a sanitizer build cannot run under a tracer.
  std::vector<std::string> strace = {"/usr/bin/strace", "-f", "-qq", "-o", g.path("trace"),
                                     "-E", "ASAN_OPTIONS=detect_leaks=0",
                                     "-e", "signal=none", "-e", "trace=%%stat,access,faccessat,faccessat2"};
  const std::time_t now = std::time(nullptr);
  for (std::string format : {"md", "html", "pdf"}) {
    strace.insert(strace.end(), {"-P", "out/en." + format, "-P", "out/en-new." + format});
    for (std::time_t minute : {now, now + 60}) {
      for (const char* suffix : {"", "-1", "-2"}) {
        strace.insert(strace.end(), {"-P", "arch/en-" + archiveStampOf(minute) + suffix + "." + format});
      }
    }
  }
  // The calls a run makes, counted by system call.
  ASSERT_EQ(runCommand(restore), 0);
  RunResult dry = g.runUnder(strace);
  ASSERT_EQ(dry.status, 0) << dry.stderrText;
  std::map<std::string, int> calls;
  std::istringstream traced(readFile(g.path("trace")));
  for (std::string line; std::getline(traced, line);) {
    // "<pid>  <call>(<arguments>) = <result>"
    std::size_t name = line.find_first_not_of(' ', line.find(' '));
    std::size_t paren = line.find('(', name);
    if (name != std::string::npos && paren != std::string::npos) ++calls[line.substr(name, paren - name)];
  }
  ASSERT_FALSE(calls.empty()) << readFile(g.path("trace"));

  int reported = 0;
  for (const auto& [call, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(call + " #" + std::to_string(n));
      ASSERT_EQ(runCommand(restore + " && rm trace"), 0);
      std::vector<std::string> injecting = strace;
      injecting.insert(injecting.end(), {"-e", "inject=" + call + ":error=EIO:when=" + std::to_string(n)});
      RunResult run = g.runUnder(injecting);
      ASSERT_THAT(readFile(g.path("trace")), HasSubstr("(INJECTED)")) << run.stderrText;
      if (run.status == 0) {
        EXPECT_THAT(run.errors(), IsEmpty());
        expectNothingLost(g);
      } else {
        EXPECT_EQ(run.status, 3) << run.stderrText;
        EXPECT_THAT(run.errors(), Contains(HasSubstr(": input/output error\"")));
        ++reported;
      }
      RunResult completed = g.run();
      EXPECT_EQ(completed.status, 0) << completed.stderrText;
      expectNothingLost(g);
    }
  }
  EXPECT_GT(reported, 0);
}

// A failed upload leaves the new files of a version that the next export
// repeats: that version becomes the current copy, and the archive keeps
// only the copies it replaced, once each.
TEST(UnfinishedPublication, ALeftoverThatTheExportRepeatsIsNotArchived) {
  const std::string url = "url=https://pub.example.com/cvbucket/varnholt-cv-en.";
  struct Case {
    const char* name;
    std::string key;  // whose upload's answer is lost
    std::vector<std::string> records;  // but the last, "done"
  } cases[] = {
      {"the md upload's answer lost",
       "varnholt-cv-en.md",
       {"level=INFO msg=starting", "level=INFO msg=processing document=en",
        "level=INFO msg=\"new version found\"",
        "level=INFO msg=published document=en format=md " + url + "md",
        "level=INFO msg=published document=en format=html " + url + "html",
        "level=INFO msg=published document=en format=pdf " + url + "pdf"}},
      {"the pdf upload's answer lost",
       "varnholt-cv-en.pdf",
       {"level=INFO msg=starting", "level=INFO msg=processing document=en", "level=INFO msg=unchanged",
        "level=INFO msg=published document=en format=pdf " + url + "pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncFixture g;
    ASSERT_NO_FATAL_FAILURE(publishFirstVersion(g));
    const auto first = contents(g, "out");

    setVersion(g, 2);
    g.afterStore(c.key, "swallow");
    RunResult lost = g.run();
    ASSERT_EQ(lost.status, 1) << lost.stderrText;
    g.afterStore(c.key, "");

    RunResult next = g.run();
    EXPECT_EQ(next.status, 0) << next.stderrText;
    ASSERT_FALSE(next.records.empty());
    EXPECT_EQ(std::vector<std::string>(next.records.begin(), next.records.end() - 1), c.records);
    EXPECT_THAT(next.records.back(), testing::MatchesRegex(
                                         "level=INFO msg=done duration_ms=[0-9]+ published=1 "
                                         "unchanged=0 failed=0 republished=0"));
    EXPECT_THAT(g.listDir("out"), ElementsAre("en.html", "en.md", "en.pdf"));
    EXPECT_EQ(readFile(g.path("out/en.pdf")), readFile(g.path("exports/doc-en.pdf")));
    // Each replaced copy once, nothing else.
    std::multiset<std::string> archived, replaced;
    for (const auto& [name, content] : contents(g, "arch")) archived.insert(content);
    for (const auto& [name, content] : first) replaced.insert(content);
    EXPECT_EQ(archived, replaced);
    expectNothingLost(g);
  }
}

// With no inode left for the marker, the changed document is not
// published at all: nothing uploaded, nothing archived, status 3.
TEST_F(Sync, AMarkerThatCannotBeWrittenPublishesNothing) {
  if (!SyncFixture::mountNamespacesWork()) GTEST_SKIP() << "no mount namespace here (unshare -Urm)";
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md", "html"});
  std::string onTmpfs = config;
  onTmpfs.replace(onTmpfs.find("\"output\": \"out\", \"archive\": \"arch\""),
                  std::string("\"output\": \"out\", \"archive\": \"arch\"").size(),
                  "\"output\": \"fs/out\", \"archive\": \"fs/arch\"");
  writeFile(f.path("config.json"), onTmpfs);
  f.setExport("doc-en", "md", "# CV\n\nversion 2\n");
  for (const char* dir : {"stage", "stage/out", "stage/arch", "fs", "after"}) mkdir(f.path(dir).c_str(), 0755);
  writeFile(f.path("stage/out/en.md"), "# CV\n\nversion 1\n");
  writeFile(f.path("stage/out/en.html"), "<h1>CV</h1>\n");

  // Fills the file system's inodes, then frees the two that the download
  // of md and its rendering take.
  RunResult run = f.runInMountNamespace(
      "mount -t tmpfs -o nr_inodes=64,size=4m tmpfs fs && cp -a stage/. fs/ && "
      "i=0; while [ $i -lt 100 ] && touch fs/filler-$i 2>/dev/null; do i=$((i+1)); done; "
      "rm fs/filler-0 fs/filler-1 && "
      "{ \"$CVSYNC\"; status=$?; cp -a fs/out fs/arch after/; exit $status; }");
  EXPECT_EQ(run.status, 3) << run.stderrText;
  EXPECT_THAT(run.errors(), ElementsAre("level=ERROR msg=\"error writing marker\" document=en "
                                        "err=\"open fs/out/en-new.publishing: no space left on device\""));
  EXPECT_THAT(run.records.back(), testing::EndsWith(" published=0 unchanged=0 failed=1 republished=0"));
  EXPECT_THAT(keys(), IsEmpty());
  EXPECT_THAT(f.listDir("after/arch"), IsEmpty());
  EXPECT_THAT(f.listDir("after/out"), ElementsAre("en.html", "en.md"));
  EXPECT_EQ(readFile(f.path("after/out/en.md")), "# CV\n\nversion 1\n");
}

// Output and archive that files cannot move between by renaming are
// refused at the start, before anything is published: on two file systems,
// and on two mounts of one, which share their device number.
TEST(Directories, ThatCannotRenameIntoEachOtherAreRefused) {
  if (!SyncFixture::mountNamespacesWork()) GTEST_SKIP() << "no mount namespace here (unshare -Urm)";
  struct Case {
    const char* name;
    const char* mount;
  } cases[] = {
      {"another file system", "mount -t tmpfs tmpfs arch"},
      {"a bind mount of the same file system", "mount --bind arch arch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncFixture g;
    ASSERT_TRUE(g.serversStarted());
    g.writeConfig({{"en", "doc-en"}}, {"md"});
    g.setExport("doc-en", "md", "# CV\n");
    mkdir(g.path("arch").c_str(), 0755);
    RunResult run = g.runInMountNamespace(std::string(c.mount) + " && exec \"$CVSYNC\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.records,
                ElementsAre("level=ERROR msg=\"cannot move files between output and archive dirs\" "
                            "output=out archive=arch err=\"rename out/.cvsync-rename-probe "
                            "arch/.cvsync-rename-probe: invalid cross-device link\""));
    EXPECT_TRUE(g.bucket().empty());
    EXPECT_THAT(g.listDir("out"), IsEmpty());
    EXPECT_THAT(g.listDir("arch"), IsEmpty());
  }
}

// Two configurations that share the output directory, each with an archive
// of its own, never run at once.
TEST_F(Sync, RunsSharingTheOutputDirectoryDoNotOverlap) {
  const std::string config = f.writeConfig({{"en", "doc-en"}}, {"md"});
  std::string second = config;
  second.replace(second.find("\"output\": \"out\", \"archive\": \"arch\""),
                 std::string("\"output\": \"out\", \"archive\": \"arch\"").size(),
                 "\"output\": \"../out\", \"archive\": \"../arch2\"");
  mkdir(f.path("second").c_str(), 0755);
  writeFile(f.path("second/config.json"), second);
  chmod(f.path("second/config.json").c_str(), 0600);
  f.setExport("doc-en", "md", "# CV\n");
  f.holdExport("doc-en", "md");
  StartedRun first = f.start();
  ASSERT_TRUE(f.waitForHeldRequest(30000));

  RunResult refused = f.runIn("second");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.records, ElementsAre("level=ERROR msg=\"another run is in progress\" "
                                           "err=\"lock ../out: held by another process\""));
  EXPECT_THAT(f.listDir("arch2"), IsEmpty());

  f.releaseExport("doc-en", "md");
  RunResult finished = f.finish(first);
  EXPECT_EQ(finished.status, 0) << finished.stderrText;
  EXPECT_EQ(readFile(f.path("out/en.md")), "# CV\n");
  // With the first run done, the second finds the document published.
  RunResult after = f.runIn("second");
  EXPECT_EQ(after.status, 0) << after.stderrText;
  EXPECT_THAT(after.records, Contains("level=INFO msg=unchanged"));
}

}  // namespace
}  // namespace e2e
