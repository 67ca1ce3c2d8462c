// Uploads one file, the way a run does, for the upload benchmark:
//   upload_driver ACCOUNT ENDPOINT_DOMAIN PUBLIC_API ACCESS_KEY SECRET FILE KEY
// Prints the error and exits 1 when the upload fails.
#include <cstdio>

#include "src/uploader/uploader.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: %s ACCOUNT ENDPOINT_DOMAIN PUBLIC_API ACCESS_KEY SECRET FILE KEY\n",
                 argv[0]);
    return 2;
  }
  Cloudflare cf;
  cf.accountID = argv[1];
  cf.endpointDomain = argv[2];
  cf.r2.publicAPI = argv[3];
  cf.r2.accessKeyID = argv[4];
  cf.r2.secretAccessKey = argv[5];
  auto uploader = newR2Uploader(cf);
  if (!uploader.ok()) {
    std::fprintf(stderr, "%s\n", uploader.error().message().c_str());
    return 1;
  }
  Status status = (*uploader)->upload(argv[6], argv[7]);
  if (!status.ok()) {
    std::fprintf(stderr, "%s\n", status.error().message().c_str());
    return 1;
  }
  return 0;
}
