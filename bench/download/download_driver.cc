// Downloads one export, the way a run does, for the memory benchmark:
//   download_driver EXPORT_HOST DOCUMENT_ID FORMAT OUTPUT_DIR LANG
// Prints the error and exits 1 when the download fails.
#include <cstdio>

#include "src/downloader/downloader.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s EXPORT_HOST DOCUMENT_ID FORMAT OUTPUT_DIR LANG\n", argv[0]);
    return 2;
  }
  Downloader downloader(argv[1]);
  Status status = downloader.downloadDocument(argv[2], argv[3], argv[4], argv[5]);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().message().c_str());
    return 1;
  }
  return 0;
}
