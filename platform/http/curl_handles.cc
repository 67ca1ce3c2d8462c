/*
 * Sets up libcurl once per process, creates easy handles and grows header lists under unique
 * ownership.
 */
#include "platform/http/curl_handles.h"

#include <mutex>

namespace http {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasyHandle newEasyHandle() {
  globalInit();
  return EasyHandle(curl_easy_init());
}

bool appendHeader(HeaderList& list, const char* line) {
  curl_slist* longer = curl_slist_append(list.get(), line);
  if (longer == nullptr) return false;
  // Without the release, reset would free nodes that `longer` still links to.
  list.release();  // `longer` starts with the old nodes
  list.reset(longer);
  return true;
}

}  // namespace http
