/*
 * Pins the names that a Document gives to its new, current and archived files, and the stamp
 * inside the archived ones. The paths of new and current files are fixed strings and are checked
 * by table. Archive paths depend on the clock, so archiveStamp is first checked with given times
 * and then serves to predict what ArchivePath returns.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock/local_time.h"
#include "src/config/archive_stamp.h"
#include "src/config/config.h"

namespace {

// Sets just the fields that the path methods read; keyPrefix keeps its default, as ObjectKey is
// not tested here.
Document makeDocument(std::string name, std::string output, std::string archive = "") {
  Document document;
  document.name = std::move(name);
  document.dirs = {std::move(output), std::move(archive)};
  return document;
}

TEST(DocumentPaths, NewAndCurrentFiles) {
  struct PathCase {
    std::string output, name, format;
    std::string newPath, currentPath;
  };
  // The joined path is normalised as a whole, name and format included. "out" with "a/../../b"
  // climbs out of the directory and ends as "b-new.pdf"; the format "x/../pdf" swallows the file
  // name, so both paths become "out/sub/pdf".
  for (const PathCase& c : std::vector<PathCase>{
           {"out", "en", "pdf", "out/en-new.pdf", "out/en.pdf"},
           {"", "en", "pdf", "en-new.pdf", "en.pdf"},
           {"out/", "en", "pdf", "out/en-new.pdf", "out/en.pdf"},
           {"./out", "en", "pdf", "out/en-new.pdf", "out/en.pdf"},
           {"out//", "en", "pdf", "out/en-new.pdf", "out/en.pdf"},
           {"out/x/..", "en", "pdf", "out/en-new.pdf", "out/en.pdf"},
           {"/", "en", "pdf", "/en-new.pdf", "/en.pdf"},
           {"/..", "en", "pdf", "/en-new.pdf", "/en.pdf"},
           {"..", "en", "pdf", "../en-new.pdf", "../en.pdf"},
           {"../..", "en", "pdf", "../../en-new.pdf", "../../en.pdf"},
           {"out", "en", "html", "out/en-new.html", "out/en.html"},
           {"out", "en", "MD", "out/en-new.MD", "out/en.MD"},
           {"out", "", "pdf", "out/-new.pdf", "out/.pdf"},
           {"out", "en", "", "out/en-new.", "out/en."},
           {"out", "a/../../b", "pdf", "b-new.pdf", "b.pdf"},
           {"out", "sub/en", "x/../pdf", "out/sub/pdf", "out/sub/pdf"},
       }) {
    // The archive directory stays empty, since neither path under test uses it.
    Document document = makeDocument(c.name, c.output);
    EXPECT_EQ(document.NewPath(c.format), c.newPath) << c.output << " " << c.name << " " << c.format;
    EXPECT_EQ(document.CurrentPath(c.format), c.currentPath)
        << c.output << " " << c.name << " " << c.format;
  }
}

TEST(DocumentPaths, ArchiveStampIsYearMonthDayHourMinute) {
  struct StampCase {
    clock_time::LocalTime time;
    std::string stamp;
  };
  // Year, month, day, hour and minute make up the stamp. The remaining fields vary between the
  // rows to show that they leave it unchanged.
  for (const StampCase& c : std::vector<StampCase>{
           {{2026, 6, 7, 9, 5, 59, 999, 0}, "260607-0905"},
           {{2009, 12, 31, 23, 59, 0, 0, 3600}, "091231-2359"},
           {{2026, 1, 2, 14, 30, 0, 0, -18000}, "260102-1430"},
           {{2000, 1, 1, 0, 0, 0, 0, 0}, "000101-0000"},
       }) {
    EXPECT_EQ(archiveStamp(c.time), c.stamp);
  }
}

// ArchivePath reads the clock itself: bracket its call between two clock
// readings and accept the stamp of either (they differ only when a minute
// boundary falls in between).
TEST(DocumentPaths, ArchivePathIsStampedWithTheLocalTimeNow) {
  for (std::string archive : {"arch", "arch/", "./arch//", ""}) {
    Document document = makeDocument("en", "out", archive);
    // The first three spellings normalise to "arch/"; an empty directory must add no leading
    // slash.
    std::string prefix = archive.empty() ? "" : "arch/";
    std::string before = archiveStamp(clock_time::localNow());
    std::string first = document.ArchivePath("pdf");
    std::string second = document.ArchivePath("pdf");
    std::string after = archiveStamp(clock_time::localNow());
    for (const std::string& path : {first, second}) {
      EXPECT_TRUE(path == prefix + "en-" + before + ".pdf" || path == prefix + "en-" + after + ".pdf")
          << path << " not stamped " << before << " or " << after;
    }
    // With the same minute on both sides, both calls fell into it and must agree. ArchivePath adds
    // no counter of its own, so telling two archives of one minute apart is left to the caller's
    // suffix.
    if (before == after) {
      EXPECT_EQ(first, second);
    }
  }
}

TEST(DocumentPaths, ArchivePathSuffixFollowsTheStamp) {
  Document document = makeDocument("en", "out", "arch");
  // Two readings again, as the minute may change during the call.
  std::string before = archiveStamp(clock_time::localNow());
  std::string path = document.ArchivePath("md", 2);
  std::string after = archiveStamp(clock_time::localNow());
  EXPECT_TRUE(path == "arch/en-" + before + "-2.md" || path == "arch/en-" + after + "-2.md") << path;
}

}  // namespace
