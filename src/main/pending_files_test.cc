/*
 * Checks how PendingFiles works out which formats of a document still await publication, from a
 * marker file and from the current copies on disk. Each test lays out a temporary directory first
 * and builds the object over it afterwards, the way a new run meets what an earlier one left. The
 * tests then follow the marker as formats are finished, and look at the error when it cannot be
 * written.
 */
#include "src/main/pending_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fs/file.h"
#include "tests/support/server_process.h"

namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::set<std::string> pendingOf(const PendingFiles& pending, const std::vector<std::string>& files) {
  std::set<std::string> result;
  for (const std::string& file : files) {
    if (pending.contains(file)) result.insert(file);
  }
  return result;
}

// With no marker, a configured format is pending when its current copy is missing, but html only
// if exactly "md" is configured too. A marker of "html\npdf\n" makes those two pending although
// their copies exist. One cut off at "html\npd", or empty, cannot tell what was left, so all
// configured formats are pending.
TEST(PendingFiles, MarkerAndMissingCurrentCopies) {
  // Holds names that a row does not configure, so that a format reported by mistake, such as a
  // stale "docx" from the marker, fails the comparison.
  const std::vector<std::string> all = {"md", "pdf", "docx", "html", "MD"};
  struct Case {
    std::string name;
    std::vector<std::string> formats;
    std::vector<std::string> current;  // current copies present
    const char* marker;                // null: no marker
    std::set<std::string> pending;
    std::string unseen = "";  // a current copy whose status cannot be read
  } cases[] = {
      {"all published", {"md", "pdf", "html"}, {"md", "pdf", "html"}, nullptr, {}},
      {"listed", {"md", "pdf", "html"}, {"md", "pdf", "html"}, "html\npdf\n", {"html", "pdf"}},
      {"listed but no longer configured", {"md", "pdf"}, {"md", "pdf"}, "docx\npdf\n", {"pdf"}},
      {"cut short", {"md", "pdf", "html"}, {"md", "pdf", "html"}, "html\npd", {"md", "pdf", "html"}},
      {"empty", {"md", "pdf"}, {"md", "pdf"}, "", {"md", "pdf"}},
      {"no current copy", {"md", "pdf", "html"}, {"md"}, nullptr, {"pdf", "html"}},
      {"html only with md", {"pdf", "html"}, {"pdf"}, nullptr, {}},
      {"html only with exactly md", {"MD", "html"}, {"MD"}, nullptr, {}},
      {"a current copy that cannot be seen", {"md", "pdf"}, {"md"}, nullptr, {"pdf"}, "pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Document document{"en", "id", {dir.path(), dir.file("arch")}, ""};
    for (const std::string& format : c.current) writeFile(document.CurrentPath(format), "x");
    if (!c.unseen.empty()) {
      // A link to itself: its status fails with ELOOP, not ENOENT.
      const std::string looped = document.CurrentPath(c.unseen);
      ASSERT_EQ(symlink(looped.c_str(), looped.c_str()), 0);
    }
    if (c.marker != nullptr) writeFile(document.NewPath("publishing"), c.marker);
    PendingFiles pending(document, c.formats);
    EXPECT_EQ(pendingOf(pending, all), c.pending);
    // DocumentSync::run returns early on empty(), so it has to agree with contains().
    EXPECT_EQ(pending.empty(), c.pending.empty());
  }
}

TEST(PendingFiles, TheMarkerListsWhatIsLeftUntilNothingIs) {
  TempDir dir;
  Document document{"en", "id", {dir.path(), dir.file("arch")}, ""};
  const std::string marker = document.NewPath("publishing");
  for (const char* format : {"md", "pdf", "html"}) writeFile(document.CurrentPath(format), "x");
  PendingFiles pending(document, {"md", "pdf", "html"});
  ASSERT_TRUE(pending.save().ok());
  // With nothing pending, save() leaves no marker behind.
  EXPECT_FALSE(fs::exists(marker).value());

  pending.addAll();
  ASSERT_TRUE(pending.save().ok());
  // The names come out sorted, not in the configured order md, pdf, html.
  EXPECT_EQ(readFile(marker), "html\nmd\npdf\n");
  // done() rewrites the marker by itself; no save() follows.
  ASSERT_TRUE(pending.done("md").ok());
  ASSERT_TRUE(pending.done("pdf").ok());
  EXPECT_EQ(readFile(marker), "html\n");
  // A second object stands for the next run. All three current copies exist, so only the marker
  // can make html pending.
  EXPECT_EQ(pendingOf(PendingFiles(document, {"md", "pdf", "html"}), {"md", "pdf", "html"}),
            std::set<std::string>{"html"});
  ASSERT_TRUE(pending.done("html").ok());
  EXPECT_FALSE(fs::exists(marker).value());
}

TEST(PendingFiles, AMarkerThatCannotBeWrittenIsAnError) {
  TempDir dir;
  Document document{"en", "id", {dir.path(), dir.file("arch")}, ""};
  const std::string marker = document.NewPath("publishing");
  // A directory under the marker's name makes opening it for writing fail even for root, which
  // file permissions would not.
  ASSERT_EQ(mkdir(marker.c_str(), 0755), 0);
  PendingFiles pending(document, {"md"});
  // Unreadable as a marker, so everything is pending, and nothing can be saved.
  EXPECT_TRUE(pending.contains("md"));
  Status saved = pending.save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "open " + marker + ": is a directory");
}

}  // namespace
