// Telling an export of the format asked for from what else the export
// service may answer with 200: its sign-in page when a document is not
// shared, a proxy's or portal's error page, an empty body, a file of
// another kind, or one that broke off. Publishing any of these would
// replace the good copy.
#pragma once

#include <string_view>

#include "platform/error/error.h"

// Refuses a Content-Type that names a web page (text/html or
// application/xhtml+xml, in any case, anywhere in the value: several
// fields joined, lists and folded values included) when `format`, in lower
// case, is neither html nor htm:
// "unexpected content type: <contentType> (a web page in place of the
// <format> export: is the document shared with anyone who has the link?)".
Status checkExportHead(std::string_view contentType, std::string_view format);

// Refuses, in this order:
// - an empty body: "not a <format> file: it is empty" for the formats with
//   a signature, "the <format> export is empty" for the others;
// - unless the format is html or htm, a web page: a body that begins, after
//   a UTF-8 or UTF-16 byte-order mark (UTF-16 read as such), ASCII white
//   space and control bytes, comments and one XML declaration, with
//   "<!doctype" and white space before "html", or a "<html", "<head" or
//   "<body" tag, in any case; the message is checkExportHead's, its
//   <contentType> reading "text/html by its body, sent as <contentType>"
//   ("none" when empty);
// - an answer without a Content-Type (`contentType` empty), which the
//   export service never sends: "unexpected content type: none (the export
//   service labels every export with its type)";
// - a body that does not begin with its format's signature (pdf, docx,
//   xlsx, pptx, odt, ods, odp, epub, zip, rtf; compared in lower case):
//   "not a <format> file: it begins with <first bytes, at most 16, quoted>";
// - a file that is not whole, for the formats with a fixed structure,
//   checked without reading the file through: "not a complete <format>
//   file: <what is missing>":
//   - pdf: "%%EOF" within the last 1,024 bytes and only white space or NUL
//     bytes after it ("its end is missing"), with a "startxref" before it
//     naming an offset where "xref" or a cross-reference stream
//     ("<n> <generation> obj") begins;
//   - the zip-based ones: the end-of-central-directory record closing the
//     file within its last 65,557 bytes ("its end is missing"), the central
//     directory (zip64 records followed) ending where that record begins,
//     and each entry's local header and data where the directory says,
//     before it.
Status checkExportBody(std::string_view body, std::string_view contentType,
                       std::string_view format);
