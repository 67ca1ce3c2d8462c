// Document ids, and the Google Docs addresses that carry them: a user may
// paste a document's address where its id belongs.
#pragma once

#include <string_view>

// True when `id` can be a document id of the export service: not empty,
// and only ASCII letters, digits, "-" and "_".
bool IsDocumentID(std::string_view id);

// The id in a Google Docs document address
// http(s)://docs.google.com/document[/u/<n>]/d/<id>, which may go on with
// "/…" (/edit, /view, /export…), "?…" or "#…"; scheme and host in any case.
// Empty when `address` is no such address, or what stands in the place of
// the id is no IsDocumentID.
std::string_view DocumentIDFromAddress(std::string_view address);
