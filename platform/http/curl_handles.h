// Ownership of libcurl's handles, and the once-per-process library setup
// that must come before the first of them.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace http {

// Initializes libcurl for the whole process on the first call; later calls
// do nothing. Safe to call from any thread. The library is never torn down:
// its clients live until the process ends.
void globalInit();

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// An easy handle; closing it closes the connections it keeps.
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A new easy handle, libcurl initialized first; null when out of memory.
EasyHandle newEasyHandle();

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// A list of request header lines for CURLOPT_HTTPHEADER.
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Appends `line` to `list`. False, with `list` unchanged, when out of memory.
bool appendHeader(HeaderList& list, const char* line);

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// A parsed URL of libcurl's URL API.
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

}  // namespace http
