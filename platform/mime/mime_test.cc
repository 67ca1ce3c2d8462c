/*
 * Checks the extension table against small database files written to a temporary directory, so the
 * results do not depend on the machine. The first three tests each build their own table: from no
 * readable database, from a globs file and from type files. Each then runs a list of extensions
 * through lookup, where "" stands for unknown. The last test goes through the process-wide table
 * instead.
 */
#include "platform/mime/mime.h"

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

const char* kDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

TEST(MimeTable, BuiltinEntriesAndCaseRules) {
  TempDir dir;
  // Neither path exists, which leaves the built-in entries alone in the table; opening failures
  // are not reported.
  mime::Table table({{dir.file("missing-globs2")}, {dir.file("missing.types")}});
  const std::pair<const char*, const char*> cases[] = {
      {".pdf", "application/pdf"},
      {".PDF", "application/pdf"},
      {".Pdf", "application/pdf"},
      {".docx", kDocx},
      {".txt", "text/plain; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".gz", "application/gzip"},
      {".md", ""},  // no database: unknown
      {"", ""},
      {".", ""},
      {"pdf", ""},  // the dot is part of the extension
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(table.lookup(ext), type) << ext;
}

TEST(MimeTable, GlobsFileMergesUnderBuiltinEntries) {
  TempDir dir;
  // Apart from the ordinary entries, the lines each aim at one rule of the globs reader: a comment
  // that still has three parts, a second line for one extension, wildcards, a pattern without
  // "*.", one with nothing after the dot, a missing weight, a malformed type and a line with too
  // few parts.
  writeFile(dir.file("globs2"),
            "# comment:text/x:*.cmt\n"
            "50:text/markdown:*.md\n"
            "50:text/x-other:*.md\n"        // later line for the same extension loses
            "50:text/x-pdf:*.pdf\n"         // built-in wins
            "50:application/x-pat:*.a?c\n"  // not a bare extension
            "50:application/x-bad:*.[ch]\n"
            "50:application/x-star:*.b*\n"
            "50:application/x-name:Makefile\n"
            "50:application/x-short:*.\n"
            ":application/x-noweight:*.nw\n"
            "50:no type here:*.bad\n"  // not a media type: dropped
            "50:text/plain;format=flowed:*.flow\n"
            "50:text/x-set; charset=latin1:*.set\n"
            "50:application/x-Mixed:*.Mx\n"
            "50:image/x-uni:*.\xc3\x89X\n"
            "50:application/x-two\n");
  // This file is valid and would make ".zz" known if it were read, so the empty result for ".zz"
  // below proves that it was not.
  writeFile(dir.file("mime.types"), "application/x-ignored md pdf zz\n");
  // The absent first path shows that the search moves on to the next globs file.
  mime::Table table(
      {{dir.file("absent"), dir.file("globs2"), dir.file("absent2")}, {dir.file("mime.types")}});
  const std::pair<const char*, const char*> cases[] = {
      {".md", "text/markdown; charset=utf-8"},
      {".MD", "text/markdown; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".cmt", ""},
      {".abc", ""},
      {".c", ""},
      {".bz", ""},
      {".nw", ""},
      {".bad", ""},
      {".zz", ""},  // the mime.types files are not read once a globs file opened
      {".flow", "text/plain; charset=utf-8; format=flowed"},
      {".set", "text/x-set; charset=latin1"},
      {".Mx", "application/x-Mixed"},
      {".mx", "application/x-Mixed"},
      {".MX", "application/x-Mixed"},
      {".\xc3\x89X", "image/x-uni"},
      {".\xc3\xa9x", "image/x-uni"},
      {".\xc3\x89x", "image/x-uni"},  // non-ASCII: Unicode lower-casing
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(table.lookup(ext), type) << ext;
}

TEST(MimeTable, TypeFilesReplaceEntriesAndLastFileWins) {
  TempDir dir;
  // The malformed types reach the parser cut at white space: "bad" has no slash, "application/"
  // has no subtype, and "text/x-bad;;" has a parameter without a key. All their extensions stay
  // unknown.
  writeFile(dir.file("a.types"),
            "# a comment line\n"
            "text/markdown\tmd markdown # trailing comment ext\n"
            "application/x-first  pdf\n"
            "application/x-lonely\n"
            "bad type here x\n"
            "application/ x-space y\n"
            "text/x-bad;; q\n");
  writeFile(dir.file("b.types"), "application/x-second pdf\n");
  // The missing file in the middle is skipped without stopping the read, so b.types still replaces
  // the ".pdf" entry that a.types had put over the built-in one.
  mime::Table table(
      {{dir.file("no-globs")}, {dir.file("a.types"), dir.file("none"), dir.file("b.types")}});
  const std::pair<const char*, const char*> cases[] = {
      {".md", "text/markdown; charset=utf-8"},
      {".markdown", "text/markdown; charset=utf-8"},
      {".ext", ""},
      {".comment", ""},
      {".pdf", "application/x-second"},
      {".PDF", "application/x-second"},
      {".here", ""},
      {".x", ""},
      {".y", ""},
      {".q", ""},
  };
  for (const auto& [ext, type] : cases) EXPECT_EQ(table.lookup(ext), type) << ext;
}

// This table also holds whatever database the host has, so only extensions from the built-in list
// are checked.
TEST(MimeTypeByExtension, SystemTableKeepsBuiltinTypes) {
  EXPECT_EQ(mime::typeByExtension(".pdf"), "application/pdf");
  EXPECT_EQ(mime::typeByExtension(".DOCX"), kDocx);
  EXPECT_EQ(mime::typeByExtension(""), "");
}

}  // namespace
