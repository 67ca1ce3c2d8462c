#include "src/downloader/export_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kWebPageTail =
    " export: is the document shared with anyone who has the link?)";
const std::string kPdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n";
using std::string_literals::operator""s;

const std::string kZipStart = "PK\x03\x04\x14\x00\x00\x00 word/document.xml ..."s;

std::string webPage(const std::string& shownType, const std::string& format) {
  return "unexpected content type: " + shownType + " (a web page in place of the " + format +
         kWebPageTail;
}

// A zip's end-of-central-directory record, with `comment` after it and
// `commentLength` in it.
std::string zipEnd(const std::string& comment, std::size_t commentLength) {
  std::string record("PK\x05\x06", 4);
  record += std::string(16, '\x01');
  record += char(commentLength & 0xff);
  record += char(commentLength >> 8);
  return record + comment;
}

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
    ASSERT_EQ(status.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(status.error().message(), webPage(c.contentType, c.format));
    }
  }
}

struct BodyCase {
  std::string body, contentType, format, error;  // empty error: accepted
};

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
  const std::string zip = kZipStart + zipEnd("", 0);
  const BodyCase cases[] = {
      {kPdf + "%%EOF\n", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\n", "application/pdf", "PDF", ""},
      {zip, "application/zip", "docx", ""},
      {zip, "application/epub+zip", "Epub", ""},
      {zip, "application/zip", "odt", ""},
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

// A PDF ends with %%EOF, which readers look for within the last kilobyte;
// a zip with its end-of-central-directory record and comment. A file that
// broke off has neither.
TEST(ExportCheck, FilesWithAFixedEndingMustEndSo) {
  const std::string cutPdf = "not a complete pdf file: its end is missing";
  const std::string cutDocx = "not a complete docx file: its end is missing";
  const std::string maxComment(65535, 'c');
  const BodyCase cases[] = {
      {kPdf + "%%EOF", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\r\n", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF\r", "application/pdf", "pdf", ""},
      {kPdf + "%%EOF \n" + std::string(1017, '\0'), "application/pdf", "pdf", ""},
      {kPdf + "%%EOF" + std::string(1020, '\0'), "application/pdf", "pdf", cutPdf},
      {kPdf, "application/pdf", "pdf", cutPdf},
      {kPdf + "%%E", "application/pdf", "pdf", cutPdf},
      // An incremental update that broke off before its own %%EOF.
      {kPdf + "%%EOF\n" + std::string(2000, 'u'), "application/pdf", "pdf", cutPdf},
      {kZipStart + zipEnd("a comment", 9), "application/zip", "docx", ""},
      {kZipStart + zipEnd(maxComment, 65535), "application/zip", "docx", ""},
      {kZipStart + zipEnd("a comment", 9).substr(0, 25), "application/zip", "docx", cutDocx},
      {kZipStart + zipEnd("", 0).substr(0, 21), "application/zip", "docx", cutDocx},
      {kZipStart, "application/zip", "docx", cutDocx},
      {kZipStart + zipEnd("", 0) + "trailing", "application/zip", "docx", cutDocx},
      {kZipStart + zipEnd(maxComment + "c", 65535), "application/zip", "docx", cutDocx},
      {kZipStart + zipEnd("", 0).substr(0, 21), "application/zip", "ZIP",
       "not a complete ZIP file: its end is missing"},
      // No fixed ending: whatever comes last.
      {"{\\rtf1\\ansi broken off", "application/rtf", "rtf", ""},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

// A whole HTML document in place of an export is a web page whatever its
// type said; an export that begins with some raw HTML is not.
TEST(ExportCheck, BodiesThatAreWebPagesAreRefused) {
  const std::string page = "<!DOCTYPE html><html><head><title>Sign in</title></head></html>\n";
  const std::string sentAsMarkdown = webPage("text/html by its body, sent as text/markdown", "md");
  const BodyCase cases[] = {
      {page, "text/markdown", "md", sentAsMarkdown},
      {"<!doctype HTML>\n<html>", "text/markdown", "md", sentAsMarkdown},
      {"<html lang=\"en\"><head>", "text/markdown", "md", sentAsMarkdown},
      {"<HTML>", "text/markdown", "md", sentAsMarkdown},
      {"\xEF\xBB\xBF \r\n\t<html>\n<body>", "text/markdown", "md", sentAsMarkdown},
      {page, "", "md", webPage("text/html by its body, sent as none", "md")},
      {page, "text/plain", "txt", webPage("text/html by its body, sent as text/plain", "txt")},
      {page, "application/pdf", "pdf", webPage("text/html by its body, sent as application/pdf", "pdf")},
      {page, "text/html", "html", ""},
      {page, "text/html", "Htm", ""},
      {"<div align=\"center\">CV</div>\n", "text/markdown", "md", ""},
      {"<!-- comment -->\n# CV\n", "text/markdown", "md", ""},
      {"<p>Jane Doe</p>\n", "text/markdown", "md", ""},
      {"<htmlish> is no tag of a page\n", "text/markdown", "md", ""},
      {"# <html> in a heading\n", "text/markdown", "md", ""},
      {"<!DOCTYPE htmlx>", "text/markdown", "md", ""},
  };
  for (const BodyCase& c : cases) expectChecked(c);
}

TEST(ExportCheck, AnswersWithoutAContentTypeAreRefused) {
  const std::string none =
      "unexpected content type: none (the export service labels every export with its type)";
  for (const std::string format : {"md", "txt", "pdf", "html"}) {
    expectChecked({format == "pdf" ? kPdf + "%%EOF\n" : "# CV\n", "", format, none});
  }
}

}  // namespace
