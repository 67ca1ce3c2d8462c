#include "src/downloader/export_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kWebPageTail =
    " export: is the document shared with anyone who has the link?)";

TEST(ExportCheck, WebPagesAreRefusedUnlessTheFormatIsHtml) {
  struct Case {
    std::string contentType, format;
    bool refused;
  } cases[] = {
      {"text/html; charset=utf-8", "md", true},
      {"TEXT/HTML", "pdf", true},
      {" text/html ;charset=UTF-8", "docx", true},
      {"application/xhtml+xml", "txt", true},
      {"text/html", "html", false},
      {"text/html", "HTML", false},
      {"text/html", "Htm", false},
      {"text/markdown; charset=utf-8", "md", false},
      {"text/x-markdown", "md", false},
      {"text/plain", "md", false},
      {"application/pdf", "pdf", false},
      {"text/htmlx", "md", false},
      {"", "pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType + " for " + c.format);
    Status status = checkExportHead(c.contentType, c.format);
    ASSERT_EQ(status.ok(), !c.refused);
    if (c.refused) {
      EXPECT_EQ(status.error().message(), "unexpected content type: " + c.contentType +
                                              " (a web page in place of the " + c.format +
                                              kWebPageTail);
    }
  }
}

TEST(ExportCheck, BodiesMustBeginWithTheirFormatsSignature) {
  const std::string zip("PK\x03\x04rest", 8);
  struct Case {
    std::string body, format, error;  // empty error: accepted
  } cases[] = {
      {"%PDF-1.7\n", "pdf", ""},
      {"%PDF-1.7\n", "PDF", ""},
      {zip, "docx", ""},
      {zip, "Epub", ""},
      {zip, "odt", ""},
      {"{\\rtf1\\ansi", "rtf", ""},
      {"# CV\n", "md", ""},
      {"x", "txt", ""},
      {"<!DOCTYPE html><html><head><title>Sign in</title>", "pdf",
       "not a pdf file: it begins with \"<!DOCTYPE html><\""},
      {"%PD", "Pdf", "not a Pdf file: it begins with \"%PD\""},
      {std::string("PK\x03\x05", 4), "xlsx", "not a xlsx file: it begins with \"PK\\x03\\x05\""},
      {"", "pdf", "not a pdf file: it is empty"},
      {"", "pptx", "not a pptx file: it is empty"},
      {"", "md", "the md export is empty"},
      {"", "TXT", "the TXT export is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + ": " + c.body);
    Status status = checkExportBody(c.body, c.format);
    if (c.error.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message();
    } else {
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

}  // namespace
