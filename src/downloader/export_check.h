// Telling an export of the format asked for from what else the export
// service may answer with 200: its sign-in page when a document is not
// shared, a proxy's or portal's error page, an empty body, or a file of
// another kind. Publishing any of these would replace the good copy.
#pragma once

#include <string_view>

#include "platform/error/error.h"

// Refuses a response whose Content-Type names a web page (text/html or
// application/xhtml+xml, parameters ignored) when `format`, in lower case,
// is neither html nor htm:
// "unexpected content type: <contentType> (a web page in place of the
// <format> export: is the document shared with anyone who has the link?)".
Status checkExportHead(std::string_view contentType, std::string_view format);

// Refuses an empty body, and a body that does not begin with the file
// signature of its format (pdf, docx, xlsx, pptx, odt, ods, odp, epub, zip,
// rtf; compared in lower case): "not a <format> file: it begins with
// <first bytes, at most 16, quoted>", "not a <format> file: it is empty",
// and for the formats without a signature "the <format> export is empty".
Status checkExportBody(std::string_view body, std::string_view format);
