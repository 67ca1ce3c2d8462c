#include "src/uploader/uploader.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/fs/file.h"
#include "platform/mime/mime.h"
#include "platform/s3/client.h"
#include "platform/text/hex.h"
#include "platform/text/quote.h"
#include "platform/url/url.h"

namespace {

constexpr const char* kDefaultEndpointDomain = "r2.cloudflarestorage.com";

// From the last "." of the last path element to the end, dot included;
// empty when that element has no dot.
std::string extension(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

// The bucket name in the path of the public URL: the path decoded, with
// one leading "/" removed.
Result<std::string> bucketFromPublicURL(const std::string& publicAPI) {
  auto publicURL = url::parse(publicAPI);
  if (!publicURL) return Error::wrap("failed to parse Cloudflare.R2.PublicAPI", publicURL.error());
  std::string bucketName = publicURL->path;
  if (!bucketName.empty() && bucketName[0] == '/') bucketName.erase(0, 1);
  return bucketName;
}

// Why the bucket name is refused, ending with what mends it.
std::string badBucketReason(const R2& r2) {
  if (!r2.bucket.empty()) {
    return " from Cloudflare.R2.Bucket: a bucket name is one segment, without \"/\"";
  }
  const std::string setBucket = "set cloudflare.r2.bucket to the bucket's name";
  auto publicURL = url::parse(r2.publicAPI);
  // R2's own public addresses, https://pub-<hash>.r2.dev, never hold it.
  if (publicURL && url::hostname(*publicURL).ends_with(".r2.dev")) {
    return " from Cloudflare.R2.PublicAPI: an r2.dev address names no bucket; " + setBucket;
  }
  return " from Cloudflare.R2.PublicAPI: its path must name the bucket in one segment, as in "
         "https://pub.example.com/<bucket>; or " + setBucket;
}

Error readError(const std::string& path, int errnum) {
  return Error::wrap("failed to read file " + path, Error::fromErrno("read", path, errnum));
}

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The MD5 of the file's bytes in quoted lower-case hex: the ETag a store
// gives an object stored by one PutObject.
Result<std::string> md5ETag(const fs::File& file, const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    return Error("cannot compute the MD5 of " + path);
  }
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = file.readSome(buffer, sizeof buffer);
    if (n < 0) return readError(path, errno);
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  return "\"" + text::lowerHex({reinterpret_cast<const char*>(digest), length}) + "\"";
}

}  // namespace

r2Uploader::r2Uploader(std::unique_ptr<s3::Client> client, std::string bucketName)
    : client_(std::move(client)), bucketName_(std::move(bucketName)) {}

r2Uploader::~r2Uploader() = default;

Status r2Uploader::upload(const std::string& filePath, const std::string& key) {
  Result<fs::File> file = fs::File::open(filePath, O_RDONLY);
  if (!file.ok()) return Error::wrap("failed to open file " + filePath, file.error());
  std::string contentType = mime::typeByExtension(extension(filePath));
  if (contentType.empty()) contentType = "application/octet-stream";
  Status sent = client_->putObject({bucketName_, key, file->fd(), contentType});
  if (!sent) return Error::wrap("failed to upload to R2", sent.error());
  return {};
}

std::optional<std::chrono::seconds> r2Uploader::clockOffset() const {
  return client_->measuredClockOffset();
}

Result<ObjectState> r2Uploader::check(const std::string& filePath, const std::string& key) {
  Result<fs::File> file = fs::File::open(filePath, O_RDONLY);
  if (!file.ok()) return Error::wrap("failed to open file " + filePath, file.error());
  struct stat st;
  if (fstat(file->fd(), &st) != 0) return readError(filePath, errno);
  const std::int64_t size = st.st_size;

  Result<s3::HeadObjectOutput> head = client_->headObject({bucketName_, key});
  if (!head.ok()) return Error::wrap("failed to read from R2", head.error());
  if (head->found && head->size >= 0 && head->size != size) return ObjectState::kDifferent;
  if (head->found && head->size == size) {
    Result<std::string> md5 = md5ETag(*file, filePath);
    if (!md5.ok()) return md5.error();
    if (head->etag == *md5) return ObjectState::kSame;
    // An ETag of this form that is not the file's MD5 is another content;
    // any other form (a multipart upload's "...-N") says nothing of it.
    bool plainMd5 = head->etag.size() == md5->size() && head->etag.front() == '"' &&
                    head->etag.back() == '"' &&
                    head->etag.find_first_not_of("0123456789abcdef", 1) == md5->size() - 1;
    if (plainMd5) return ObjectState::kDifferent;
  }

  // The body is read to its end even past a difference, so that the
  // connection stays open for the requests that follow.
  int readErrno = 0;
  bool differs = false;
  std::string ours;
  s3::BodySink compare = [&](std::int64_t offset, std::string_view theirs) {
    if (offset == 0) differs = false;  // a retried attempt starts again
    ours.resize(theirs.size());
    ssize_t n = pread(file->fd(), ours.data(), ours.size(), offset);
    if (n < 0) readErrno = errno;
    differs = differs || n != static_cast<ssize_t>(theirs.size()) || ours != theirs;
  };
  Result<s3::GetObjectOutput> got = client_->getObject({bucketName_, key, size + 1, compare});
  if (readErrno != 0) return readError(filePath, readErrno);
  if (!got.ok()) return Error::wrap("failed to read from R2", got.error());
  if (!got->found) return ObjectState::kMissing;
  bool same = !differs && !got->truncated && got->received == size;
  return same ? ObjectState::kSame : ObjectState::kDifferent;
}

Result<std::unique_ptr<r2Uploader>> newR2Uploader(const Cloudflare& cfCfg) {
  const R2& r2 = cfCfg.r2;
  // A configured bucket makes the public URL unneeded: R2's own public
  // addresses (https://pub-<hash>.r2.dev) carry no bucket in their path.
  if (cfCfg.accountID.empty() || (r2.publicAPI.empty() && r2.bucket.empty()) ||
      r2.accessKeyID.empty() || r2.secretAccessKey.empty()) {
    return Error("missing Cloudflare config (AccountID, PublicAPI, AccessKeyID, SecretAccessKey)");
  }
  Result<std::string> bucketName = r2.bucket.empty() ? bucketFromPublicURL(r2.publicAPI) : r2.bucket;
  if (!bucketName.ok()) return bucketName.error();
  // Checked now rather than at the first upload, which a run without
  // changes never makes.
  if (bucketName->empty() || bucketName->find('/') != std::string::npos) {
    return Error("invalid bucket name " + text::quote(*bucketName) + badBucketReason(r2));
  }
  std::string endpointHost =
      cfCfg.accountID + "." +
      (cfCfg.endpointDomain.empty() ? kDefaultEndpointDomain : cfCfg.endpointDomain);
  if (!url::isHostName(endpointHost)) {
    return Error("invalid endpoint host " + text::quote(endpointHost) +
                 ": Cloudflare.AccountID and endpoint_domain must form a host name, with an "
                 "optional port from 1 to 65535");
  }

  s3::ClientConfig config;
  config.region = "auto";
  config.credentials = {r2.accessKeyID, r2.secretAccessKey};
  config.baseEndpoint = "https://" + endpointHost;
  return std::make_unique<r2Uploader>(std::make_unique<s3::Client>(std::move(config)),
                                      std::move(*bucketName));
}
