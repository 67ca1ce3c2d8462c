/*
 * Turns the JSON configuration into a Config. LoadConfig reads the file and passes its bytes to
 * ParseConfig, which decodes them by the tables of configType and then fills in the document
 * fields that the file does not give directly. Whether the values are usable is left to
 * CheckConfig.
 */
#include "src/config/config.h"

#include "platform/fs/file.h"
#include "platform/json/decode.h"
#include "platform/text/quote.h"
#include "src/config/document_address.h"

namespace {

// The tables are built once, on the first call, inner records before the ones that use them. Being
// static, they last until the program ends, so the returned reference stays valid.
const json::Record<Config>& configType() {
  static const json::Record<R2> r2 = json::Record<R2>("R2")
                                         .field("public_api", &R2::publicAPI, json::text())
                                         .field("access_key_id", &R2::accessKeyID, json::text())
                                         .field("secret_access_key", &R2::secretAccessKey, json::text())
                                         .field("bucket", &R2::bucket, json::text())
                                         .field("verify", &R2::verify, json::boolean());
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
  // dirs also names dirsGiven, because empty texts alone would not tell a missing record from one
  // with empty members, and CheckConfig reports these differently.
  static const json::Record<Documents> documents =
      json::Record<Documents>("Documents")
          .field("dirs", &Documents::dirs, dirs, &Documents::dirsGiven)
          .field("list", &Documents::list, documentList)
          .field("formats", &Documents::formats, formatList)
          .field("export_host", &Documents::exportHost, json::text())
          .field("key_prefix", &Documents::keyPrefix, json::text());
  static const json::Record<Config> config = json::Record<Config>("Config")
                                                 .field("cloudflare", &Config::cloudflare, cloudflare)
                                                 .field("documents", &Config::documents, documents);
  return config;
}

}  // namespace

Result<Config> ParseConfig(std::string_view data, LoadNotes* notes) {
  Config cfg;
  // Collected apart from the caller's notes, which a failed decode therefore leaves untouched.
  LoadNotes found;
  Status decoded = json::decode(data, configType(), cfg, &found.unknownKeys);
  if (!decoded.ok()) return decoded.error();
  // Has to wait for the whole decode: "dirs" and "key_prefix" may stand after "list" in the file.
  for (Document& document : cfg.documents.list) {
    document.dirs = cfg.documents.dirs;
    document.keyPrefix = cfg.documents.keyPrefix;
    // An empty result means the id is not such an address; it stays as given, for CheckConfig to
    // judge.
    if (std::string_view id = DocumentIDFromAddress(document.id); !id.empty()) {
      // Copied into a string of its own first, since the view may look into the very id being
      // replaced.
      document.id = std::string(id);
      found.idsFromAddresses.push_back(document.name);
    }
  }
  if (notes != nullptr) *notes = std::move(found);
  return cfg;
}

Result<Config> LoadConfig(const std::string& path, LoadNotes* notes) {
  Result<fs::Bytes> data = fs::readWholeFile(path);
  if (!data.ok()) return Error::wrap("reading config " + text::quote(path), data.error());
  Result<Config> cfg = ParseConfig(data->view(), notes);
  // The path is added here because ParseConfig sees only the content and cannot name the file.
  if (!cfg.ok()) return Error::wrap("parsing config " + text::quote(path), cfg.error());
  return cfg;
}
