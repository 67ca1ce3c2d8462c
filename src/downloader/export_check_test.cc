/*
 * Builds small PDFs, zip archives and web pages in memory and holds checkExportHead and
 * checkExportBody to their verdicts and exact messages. The body tests pass each BodyCase to
 * expectChecked. Damaged files are made from whole ones, by cutting, appending or overwriting a
 * field at a computed offset, so the byte layout that pdfUntilEof and zipFile write and the
 * offsets used in the tests must change together. The shared constants are built before the tests
 * run, in the order they are defined.
 */
#include "src/downloader/export_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kWebPageTail =
    " export: is the document shared with anyone who has the link?)";
using std::string_literals::operator""s;

// Both arguments go in unchanged, since the checks echo them as given: "TEXT/HTML" stays in
// capitals although it is compared in any case. The parenthesis opened here is closed by
// kWebPageTail.
std::string webPage(const std::string& shownType, const std::string& format) {
  return "unexpected content type: " + shownType + " (a web page in place of the " + format +
         kWebPageTail;
}

// A PDF up to its "%%EOF": objects, a stream of `filler` bytes, the
// cross-reference `table` ("xref ...", or a cross-reference stream object)
// and the startxref naming it, `shift` bytes off.
std::string pdfUntilEof(std::size_t filler = 0, const std::string& table = "xref\n0 3\n", long shift = 0) {
  // With no filler the table lands at offset 94. With 3,000 bytes of filler it lands at 3,097,
  // because the longer /Length number adds three digits of its own.
  std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  pdf += "2 0 obj\n<< /Length " + std::to_string(filler) + " >>\nstream\n" + std::string(filler, 'f') +
         "\nendstream\nendobj\n";
  // Taken before the table is appended, so it is the offset of the table's first byte. A shift of
  // -1 then names the line end before the table, and a shift of 3 the "f" of "xref".
  std::size_t tableAt = pdf.size();
  pdf += table + "trailer\n<< /Root 1 0 R /Size 3 >>\nstartxref\n" + std::to_string(long(tableAt) + shift) + "\n";
  return pdf;
}
// Left without "%%EOF", so that each case can add its own ending, whole or broken.
const std::string kPdf = pdfUntilEof();

// Overwrites bytes in place, lowest byte first, and does not grow the string: at + size must lie
// within it. For example, 350 in 4 bytes becomes 5E 01 00 00.
void putLittleEndian(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int k = 0; k < size; ++k, value >>= 8) bytes[at + k] = char(value & 0xff);
}

// With a value of 0 this also fills a run of header fields at once. The size is then written as
// the sum of their widths: 2 + 2 + 2 + 2 + 4 gives twelve zero bytes.
std::string littleEndian(std::uint64_t value, int size) {
  std::string bytes(size, '\0');
  putLittleEndian(bytes, 0, value, size);
  return bytes;
}

// A zip archive of stored entries, and where its central directory begins.
// With `zip64`, sizes and offsets stand in zip64 fields and records, as
// writers put them for archives past 32-bit sizes.
struct Zip {
  std::string bytes;
  // Also the total length of the local headers and their data, so a cut at this offset leaves the
  // entries and drops everything that describes them.
  std::size_t directory;
};

// Local headers and data go straight into the archive while the matching directory entries gather
// in a second string, which is appended once every local offset is known. The end records follow,
// as they need the directory's offset and size.
Zip zipFile(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& comment = "",
            bool zip64 = false) {
  // In a 32-bit size or offset field this value means that the real one stands in the zip64 data.
  const std::uint64_t inZip64 = 0xFFFFFFFF;
  Zip zip;
  std::string directory;
  for (const auto& [name, data] : entries) {
    std::size_t local = zip.bytes.size();
    // The fixed part is 30 bytes, then come the name and the data. The checksum is among the zero
    // bytes, so the accepted cases rely on the checks not verifying it. The sizes here stay real
    // even with zip64; only the directory entry hides them.
    zip.bytes += "PK\x03\x04"s + littleEndian(20, 2) + littleEndian(0, 2 + 2 + 2 + 2 + 4) +
                 littleEndian(data.size(), 4) + littleEndian(data.size(), 4) +
                 littleEndian(name.size(), 2) + littleEndian(0, 2) + name + data;
    // The zip64 extra field: tag 1, a length of 24, then the uncompressed size, the compressed
    // size and the local offset, in that fixed order. The two sizes are equal because entries are
    // stored. It adds 28 bytes to each directory entry.
    std::string extra = zip64 ? littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(data.size(), 8) +
                                    littleEndian(data.size(), 8) + littleEndian(local, 8)
                              : "";
    // The fixed part is 46 bytes, with the compressed size at 20 and the local header's offset at
    // 42. The tests below overwrite these two fields by position, so the order and widths here
    // must hold.
    directory += "PK\x01\x02"s + littleEndian(45, 2) + littleEndian(45, 2) + littleEndian(0, 2 + 2 + 2 + 2 + 4) +
                 littleEndian(zip64 ? inZip64 : data.size(), 4) + littleEndian(zip64 ? inZip64 : data.size(), 4) +
                 littleEndian(name.size(), 2) + littleEndian(extra.size(), 2) + littleEndian(0, 2 + 2 + 2 + 4) +
                 littleEndian(zip64 ? inZip64 : local, 4) + name + extra;
  }
  zip.directory = zip.bytes.size();
  zip.bytes += directory;
  std::uint64_t count = entries.size(), size = directory.size(), offset = zip.directory;
  if (zip64) {
    // The record's own offset, which the locator after it must name. The record is 56 bytes long,
    // and its length field says 44 because it leaves out the signature and itself, 12 bytes
    // together.
    std::size_t record = zip.bytes.size();
    zip.bytes += "PK\x06\x06"s + littleEndian(44, 8) + littleEndian(45, 2) + littleEndian(45, 2) +
                 littleEndian(0, 4 + 4) + littleEndian(count, 8) + littleEndian(count, 8) + littleEndian(size, 8) +
                 littleEndian(offset, 8);
    zip.bytes += "PK\x06\x07"s + littleEndian(0, 4) + littleEndian(record, 8) + littleEndian(1, 4);
    // The end record's count is a 16-bit field, hence a shorter marker than for the size and
    // offset. With all three set, a reader has to follow the locator to learn anything about the
    // directory.
    count = 0xFFFF;
    size = offset = inZip64;
  }
  // 22 bytes and the comment, whose length comes last. A reader finds the record from the end of
  // the file, and it closes the file only when that length matches the bytes that follow.
  zip.bytes += "PK\x05\x06"s + littleEndian(0, 2 + 2) + littleEndian(count, 2) + littleEndian(count, 2) +
               littleEndian(size, 4) + littleEndian(offset, 4) + littleEndian(comment.size(), 2) + comment;
  return zip;
}

// The names have 19, 17 and 15 characters, so the entries take 349, 347 and 345 bytes. The
// directory then begins at 1,041, the end record at 1,230, and the plain archive is 1,252 bytes
// long. Must stay above kZip, which is built from it.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"[Content_Types].xml", std::string(300, 't')},
    {"word/document.xml", std::string(300, 'd')},
    {"word/styles.xml", std::string(300, 's')},
};
const std::string kZip = zipFile(kEntries).bytes;

// `bytes` without its middle third, the rest joined up.
std::string middleCut(const std::string& bytes) {
  // For the 1,252 bytes of kZip this keeps the first 417 and the last 418. Both the signature and
  // the ending survive, so only the offsets can give the loss away.
  return bytes.substr(0, bytes.size() / 3) + bytes.substr(bytes.size() * 2 / 3);
}

// The match is on the text anywhere in the value, which is why "text/htmlx" is refused too. An
// empty type passes here, as its refusal is left to checkExportBody.
TEST(ExportCheck, WebPagesAreRefusedUnlessTheFormatIsHtml) {
  struct Case {
    std::string contentType, format;
    bool refused;
  } cases[] = {
      {"text/html; charset=utf-8", "md", true},
      {"TEXT/HTML", "pdf", true},
      {" text/html ;charset=UTF-8", "docx", true},
      {"application/xhtml+xml", "txt", true},
      // Several fields joined, lists, folded values: text/html anywhere.
      {"text/html, text/markdown", "md", true},
      {"text/markdown, text/html", "md", true},
      {"text/markdown; charset=utf-8 text/Html", "md", true},
      {"text/htmlx", "md", true},
      {"text/html", "html", false},
      {"text/html", "HTML", false},
      {"text/html", "Htm", false},
      {"text/markdown; charset=utf-8", "md", false},
      {"text/x-markdown", "md", false},
      {"text/plain", "md", false},
      {"application/pdf", "pdf", false},
      {"", "pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType + " for " + c.format);
    Status status = checkExportHead(c.contentType, c.format);
    // Fatal, because the message below may be read only from a status that holds an error.
    ASSERT_EQ(status.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(status.error().message(), webPage(c.contentType, c.format));
    }
  }
}

struct BodyCase {
  std::string body, contentType, format, error;  // empty error: accepted
};

// A failed assertion returns from this function alone, so the loops that call it still go through
// their remaining cases. The trace shows just the first 40 bytes, as some bodies run past 65,000.
void expectChecked(const BodyCase& c) {
  SCOPED_TRACE(c.format + " as " + c.contentType + ": " + c.body.substr(0, 40));
  Status status = checkExportBody(c.body, c.contentType, c.format);
  if (c.error.empty()) {
    EXPECT_TRUE(status.ok()) << status.error().message();
  } else {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), c.error);
  }
}

TEST(ExportCheck, BodiesMustBeginWithTheirFormatsSignature) {
  // The same archive passes as docx, epub and odt: the signature and structure are checked, not
  // which parts lie inside. Formats are matched in any case but quoted as given, hence "Pdf" in
  // the message. The last case has neither body nor type and shows that emptiness is reported
  // first.
  const BodyCase cases[] = {
      {kPdf + "%%EOF\n", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\n", "application/pdf", "PDF", ""},
      {kZip, "application/zip", "docx", ""},
      {kZip, "application/epub+zip", "Epub", ""},
      {kZip, "application/zip", "odt", ""},
      {"{\\rtf1\\ansi", "application/rtf", "rtf", ""},
      {"# CV\n", "text/markdown", "md", ""},
      {"x", "text/plain", "txt", ""},
      {"%PD", "application/pdf", "Pdf", "not a Pdf file: it begins with \"%PD\""},
      {std::string("PK\x03\x05", 4), "application/zip", "xlsx", "not a xlsx file: it begins with \"PK\\x03\\x05\""},
      {"", "application/pdf", "pdf", "not a pdf file: it is empty"},
      {"", "application/zip", "pptx", "not a pptx file: it is empty"},
      {"", "text/markdown", "md", "the md export is empty"},
      {"", "", "TXT", "the TXT export is empty"},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

// A PDF ends with %%EOF, which readers look for within the last kilobyte,
// and nothing but padding after it; a zip with its end-of-central-directory
// record and comment. A file that broke off has neither.
TEST(ExportCheck, FilesWithAFixedEndingMustEndSo) {
  const std::string cutPdf = "not a complete pdf file: its end is missing";
  const std::string cutDocx = "not a complete docx file: its end is missing";
  // The longest comment a 16-bit length can state. With the 22 bytes of the record it puts the
  // record's start 65,557 bytes before the end, the farthest allowed.
  const std::string maxComment(65535, 'c');
  const std::string commented = zipFile(kEntries, "a comment").bytes;
  // The padding cases sit on either side of the limit: 5 + 2 + 1,017 bytes make 1,024 and pass, 5
  // + 1,020 make 1,025 and fail. A comment cut by 5 bytes fails because its stated length of 9 no
  // longer fits the 4 left.
  const BodyCase cases[] = {
      {kPdf + "%%EOF", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\r\n", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\r", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF \n" + std::string(1017, '\0'), "application/pdf", "pdf", ""},
      {kPdf + "%%EOF" + std::string(1020, '\0'), "application/pdf", "pdf", cutPdf},
      {kPdf, "application/pdf", "pdf", cutPdf},
      {kPdf + "%%E", "application/pdf", "pdf", cutPdf},
      // An incremental update that broke off before its own %%EOF, soon
      // after the first revision's or far from it.
      {kPdf + "%%EOF\n" + "6 0 obj\n(r", "application/pdf", "pdf", cutPdf},
      {kPdf + "%%EOF\n" + std::string(2000, 'u'), "application/pdf", "pdf", cutPdf},
      {commented, "application/zip", "docx", ""},
      {zipFile(kEntries, maxComment).bytes, "application/zip", "docx", ""},
      {commented.substr(0, commented.size() - 5), "application/zip", "docx", cutDocx},
      {kZip.substr(0, kZip.size() - 1), "application/zip", "docx", cutDocx},
      {kZip.substr(0, zipFile(kEntries).directory), "application/zip", "docx", cutDocx},
      {kZip + "trailing", "application/zip", "docx", cutDocx},
      {zipFile(kEntries, maxComment).bytes + "c", "application/zip", "docx", cutDocx},
      {kZip.substr(0, kZip.size() - 1), "application/zip", "ZIP", "not a complete ZIP file: its end is missing"},
      // No fixed ending: whatever comes last.
      {"{\\rtf1\\ansi broken off", "application/rtf", "rtf", ""},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

// A file that lost a piece before its end: its end still names where its
// parts are, and they are not there.
TEST(ExportCheck, FilesWhosePartsAreNotWhereTheirEndSaysAreIncomplete) {
  const std::string notPdf = "not a complete pdf file: ";
  const std::string bigPdf = pdfUntilEof(3000) + "%%EOF\n";
  // Finds the table and not the "xref" inside "startxref", since the table comes first. The offset
  // is 3,097, while the file with its middle cut out has 2,107 bytes.
  const std::string bigPdfTable = std::to_string(pdfUntilEof(3000).find("xref\n"));
  const std::string xrefStream = "3 0 obj\n<< /Type /XRef /Size 3 >>\nstream\nendstream\nendobj\n";
  const std::string shiftedTable = std::to_string(kPdf.find("xref\n") + 3);

  const std::string notDocx = "not a complete docx file: ";
  const Zip zip = zipFile(kEntries);
  // Offsets of the end record and of the second and third directory entries: 1,230, 1,106 and
  // 1,169. Each step skips the 46 fixed bytes and the name; plain entries have no extra field to
  // skip.
  const std::size_t end = zip.bytes.size() - 22, second = zip.directory + 46 + kEntries[0].first.size(),
                    third = second + 46 + kEntries[1].first.size();
  // Works on a fresh copy, so each case carries a single altered field.
  auto changed = [&](std::size_t at, std::uint64_t value, int size) {
    std::string bytes = zip.bytes;
    putLittleEndian(bytes, at, value, size);
    return bytes;
  };
  // The first entry's full length, 349, is where the second local header begins. One byte further
  // on, the signature no longer matches.
  const std::size_t secondLocal = 30 + kEntries[0].first.size() + kEntries[0].second.size();
  const std::string zip64 = zipFile(kEntries, "", true).bytes;
  std::string zip64Misplaced = zip64;
  // Aims at the locator's offset field: back over the 22-byte end record and the 20-byte locator,
  // then 8 bytes in. The value comes from the plain archive, whose directory is 84 bytes shorter,
  // so it points into the zip64 directory, 83 bytes before the real record.
  putLittleEndian(zip64Misplaced, zip64.size() - 22 - 20 + 8, zip.bytes.size() - 22 + 1, 8);

  // Field 10 of the end record is the total entry count. Saying 4 makes the reader run out of
  // directory, and saying 2 leaves an entry over. In the archive with its middle cut out the
  // directory should end at 1,041 + 189 = 1,230, but the end record now begins at 813.
  const BodyCase cases[] = {
      {middleCut(bigPdf), "application/pdf", "pdf",
       notPdf + "startxref names offset " + bigPdfTable + ", past its end at " +
           std::to_string(middleCut(bigPdf).size())},
      {pdfUntilEof(0, "xref\n0 3\n", 3) + "%%EOF\n", "application/pdf", "pdf",
       notPdf + "startxref names offset " + shiftedTable + ", where no cross-reference table begins"},
      {"%PDF-1.4\n1 0 obj\n<< >>\nendobj\n%%EOF\n", "application/pdf", "pdf",
       notPdf + "no startxref before its %%EOF"},
      {"%PDF-1.4\nstartxref\n%%EOF\n", "application/pdf", "pdf", notPdf + "no offset after its startxref"},
      // A cross-reference stream; a startxref that counts the line end before
      // the table.
      {pdfUntilEof(0, xrefStream) + "%%EOF\n", "application/pdf", "pdf", ""},
      {pdfUntilEof(0, "xref\n0 3\n", -1) + "%%EOF\n", "application/pdf", "pdf", ""},

      {middleCut(zip.bytes), "application/zip", "docx",
       notDocx + "its central directory (at " + std::to_string(zip.directory) + ", " +
           std::to_string(end - zip.directory) + " bytes) does not end where its end record begins (at " +
           std::to_string(middleCut(zip.bytes).size() - 22) + ")"},
      {changed(second + 42, secondLocal + 1, 4), "application/zip", "docx",
       notDocx + "entry 2 of 3 has no local header at " + std::to_string(secondLocal + 1)},
      {changed(third + 20, kEntries[2].second.size() + 1, 4), "application/zip", "docx",
       notDocx + "entry 3 of 3 runs into the central directory"},
      {changed(end + 10, 4, 2), "application/zip", "docx", notDocx + "its central directory ends before entry 4 of 4"},
      {changed(end + 10, 2, 2), "application/zip", "docx",
       notDocx + "its central directory holds more than its 2 entries"},
      {zip64, "application/zip", "docx", ""},
      {zip64Misplaced, "application/zip", "docx", notDocx + "its zip64 end record is not where its locator says"},
      {middleCut(zip64), "application/zip", "docx", notDocx + "its zip64 end record is not where its locator says"},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

// Right for ASCII only: each character gets one zero byte, before it for big-endian and after it
// for little-endian.
std::string utf16(std::string_view ascii, bool bigEndian) {
  std::string text = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The zero needs the s suffix: as a plain C string it would count as empty and be lost.
  for (char c : ascii) text += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
  return text;
}

// A whole HTML document in place of an export is a web page whatever its
// type said and however it begins; an export that begins with some raw HTML
// is not.
TEST(ExportCheck, BodiesThatAreWebPagesAreRefused) {
  const std::string page = "<!DOCTYPE html><html><head><title>Sign in</title></head></html>\n";
  const std::string sentAsMarkdown = webPage("text/html by its body, sent as text/markdown", "md");
  // The accepted cases mark the limits of the rule: a tag name must end where "html" or "head"
  // does, so "<htmlish>" and "<header>" pass, and a page's tag counts only at the beginning, so
  // one inside a heading or an unclosed comment passes as well.
  const BodyCase cases[] = {
      {page, "text/markdown", "md", sentAsMarkdown},
      {"<!doctype HTML>\n<html>", "text/markdown", "md", sentAsMarkdown},
      {"<html lang=\"en\"><head>", "text/markdown", "md", sentAsMarkdown},
      {"<HTML>", "text/markdown", "md", sentAsMarkdown},
      {"\xEF\xBB\xBF \r\n\t<html>\n<body>", "text/markdown", "md", sentAsMarkdown},
      {utf16(page, false), "text/markdown", "md", sentAsMarkdown},
      {utf16(page, true), "text/markdown", "md", sentAsMarkdown},
      {"<!DOCTYPE  html>", "text/markdown", "md", sentAsMarkdown},
      {"<!DOCTYPE\r\nhtml PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">", "text/markdown", "md", sentAsMarkdown},
      {"<!-- served by a portal -->\n<!DOCTYPE html>", "text/markdown", "md", sentAsMarkdown},
      {"<?xml version=\"1.0\"?>\n<!-- x --><html xmlns=\"http://www.w3.org/1999/xhtml\">", "text/markdown", "md",
       sentAsMarkdown},
      {"<head><title>Sign in</title></head>", "text/markdown", "md", sentAsMarkdown},
      {"<Body>", "text/markdown", "md", sentAsMarkdown},
      {"\0<html>"s, "text/markdown", "md", sentAsMarkdown},
      {"\v\x7f<html>", "text/markdown", "md", sentAsMarkdown},
      {page, "", "md", webPage("text/html by its body, sent as none", "md")},
      {page, "text/plain", "txt", webPage("text/html by its body, sent as text/plain", "txt")},
      {page, "application/pdf", "pdf", webPage("text/html by its body, sent as application/pdf", "pdf")},
      {page, "text/html", "html", ""},
      {page, "text/html", "Htm", ""},
      {utf16(page, false), "text/html", "html", ""},
      {"<div align=\"center\">CV</div>\n", "text/markdown", "md", ""},
      {"<!-- comment -->\n# CV\n", "text/markdown", "md", ""},
      {"<!-- an unclosed comment <html>", "text/markdown", "md", ""},
      {"<p>Jane Doe</p>\n", "text/markdown", "md", ""},
      {"<header>Jane Doe</header>\n", "text/markdown", "md", ""},
      {"<htmlish> is no tag of a page\n", "text/markdown", "md", ""},
      {"# <html> in a heading\n", "text/markdown", "md", ""},
      {"<!DOCTYPE htmlx>", "text/markdown", "md", ""},
      {"<!DOCTYPEhtml>", "text/markdown", "md", ""},
      {utf16("# CV <html>\n", false), "text/markdown", "md", ""},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

TEST(ExportCheck, AnswersWithoutAContentTypeAreRefused) {
  const std::string none =
      "unexpected content type: none (the export service labels every export with its type)";
  // html is listed because being allowed to hold a web page does not excuse it from needing a
  // type. The PDF is a whole one, so the missing type is the sole ground for refusing it.
  for (const std::string format : {"md", "txt", "pdf", "html"}) {
    expectChecked({format == "pdf" ? kPdf + "%%EOF\n" : "# CV\n", "", format, none});
  }
}

}  // namespace
