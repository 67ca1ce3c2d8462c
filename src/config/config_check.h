// The checks a loaded configuration must pass before a run touches anything:
// names and formats that would make two files one, put a file outside the
// output directory, or fail every time; settings that publish what should
// not be published, or grow the archive without bound.
#pragma once

#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "src/config/config.h"

// Refuses, naming the entry and the reason, in this order:
// - the values of the shipped example left in place, all of them in one
//   error: its account id, public URL, access key, secret and document ids
//   ("cloudflare.account_id and the id of document \"en\" are the
//   example's: edit config.json …");
// - a documents.export_host that is not a host name with an optional port
//   (a scheme or a path in it);
// - a documents.dirs that is missing, or an empty output or archive
//   directory;
// - an empty documents.list or documents.formats;
// - a document name that is empty, used twice, "." or "..", holds "/" or a
//   control character, or equals another document's name followed by
//   "-new" (its current copy would be the other's new file);
// - a document id that is not an IsDocumentID;
// - a format that is empty, listed twice, or holds "/", "?", "#", "&",
//   white space or a control character;
// - a format that is html in another case, or htm or xhtml in any case
//   (a web page export looks like the export service's sign-in page);
//   the format "publishing" (its new file is the publication marker);
//   html first (nothing would ever be compared); html without md;
// - a documents.key_prefix that begins with "/", holds a "." or ".." segment or
//   a control character;
// - a name or format so long that one of the document's file names (new,
//   current, archive with its largest suffix, marker, and the rendering
//   beside md) would exceed NAME_MAX bytes.
// Errors: `document "<name>": <reason>`, `format "<format>": <reason>`,
// `<key> <reason>`.
Status CheckConfig(const Config& cfg);

// True when the regular file at `path` may be read by its group or by
// others: a configuration holds the bucket's secret key. False when it is
// no regular file or cannot be examined.
bool ReadableByOthers(const std::string& path);

// True for the formats whose exports carry dates and identifiers that
// change on every export (pdf, docx, odt, epub, rtf, zip and their kin, in
// any case): as the first format, they find every document changed.
bool ChangesOnEveryExport(std::string_view format);
