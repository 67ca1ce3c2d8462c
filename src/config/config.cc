#include "src/config/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/json/decode.h"
#include "platform/text/quote.h"

namespace {

const json::Record<Config>& configType() {
  static const json::Record<R2> r2 = json::Record<R2>("R2")
                                         .field("public_api", &R2::publicAPI, json::text())
                                         .field("access_key_id", &R2::accessKeyID, json::text())
                                         .field("secret_access_key", &R2::secretAccessKey, json::text());
  static const json::Record<Cloudflare> cloudflare =
      json::Record<Cloudflare>("Cloudflare")
          .field("account_id", &Cloudflare::accountID, json::text())
          .field("r2", &Cloudflare::r2, r2)
          .field("endpoint_domain", &Cloudflare::endpointDomain, json::text());
  static const json::Record<Dirs> dirs = json::Record<Dirs>("Dirs")
                                             .field("output", &Dirs::output, json::text())
                                             .field("archive", &Dirs::archive, json::text());
  // A document's dirs are not read from the file: they are copied in after
  // decoding, so a "dirs" member of a document is an unknown member.
  static const json::Record<Document> document = json::Record<Document>("Document")
                                                     .field("name", &Document::name, json::text())
                                                     .field("id", &Document::id, json::text());
  static const json::ListOf<Document> documentList(document);
  static const json::ListOf<std::string> formatList(json::text());
  static const json::Record<Documents> documents =
      json::Record<Documents>("Documents")
          .field("dirs", &Documents::dirs, dirs)
          .field("list", &Documents::list, documentList)
          .field("formats", &Documents::formats, formatList)
          .field("export_host", &Documents::exportHost, json::text());
  static const json::Record<Config> config = json::Record<Config>("Config")
                                                 .field("cloudflare", &Config::cloudflare, cloudflare)
                                                 .field("documents", &Config::documents, documents);
  return config;
}

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Result<std::string> readWholeFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Error::fromErrno("open", path, errno);
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::fromErrno("read", path, errno);
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Result<Config> ParseConfig(std::string_view data) {
  Config cfg;
  if (Status decoded = json::decode(data, configType(), cfg); !decoded.ok()) {
    return decoded.error();
  }
  for (Document& document : cfg.documents.list) document.dirs = cfg.documents.dirs;
  return cfg;
}

Result<Config> LoadConfig(const std::string& path) {
  Result<std::string> data = readWholeFile(path);
  if (!data.ok()) return Error::wrap("reading config " + text::quote(path), data.error());
  Result<Config> cfg = ParseConfig(*data);
  if (!cfg.ok()) return Error::wrap("parsing config " + text::quote(path), cfg.error());
  return cfg;
}
