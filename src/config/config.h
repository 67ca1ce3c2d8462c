// The configuration records, their loader, and the local file names of a
// document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/json/decode.h"

struct R2 {
  std::string publicAPI;        // public_api
  std::string accessKeyID;      // access_key_id
  std::string secretAccessKey;  // secret_access_key
  // bucket: the bucket name; when set, it wins over the name in publicAPI's
  // path, and publicAPI may be empty.
  std::string bucket;
  // verify: whether every run compares the objects of unchanged documents
  // with their current copies, and puts back what is missing or different.
  bool verify = true;
};

struct Cloudflare {
  std::string accountID;  // account_id
  R2 r2;                  // r2
  // endpoint_domain: the object store's account-endpoint domain, optionally
  // with ":port"; empty means r2.cloudflarestorage.com.
  std::string endpointDomain;
};

struct Dirs {
  std::string output;   // output
  std::string archive;  // archive
};

// The object keys of the documents began with this before it could be
// configured; it stays the default so that they keep their keys.
inline constexpr const char* kDefaultKeyPrefix = "varnholt-cv-";

// The highest archive name suffix tried within one minute: beyond it, an
// archive step fails rather than search on.
inline constexpr int kMaxArchiveSuffix = 1000;

struct Document {
  std::string name;       // name
  std::string id;         // id; a Google Docs address is replaced by its id
  Dirs dirs;              // not read from the file: a copy of Documents::dirs
  std::string keyPrefix;  // not read from the file: a copy of Documents::keyPrefix

  // <output>/<name>-new.<format>, cleaned.
  std::string NewPath(const std::string& format) const;
  // <output>/<name>.<format>, cleaned.
  std::string CurrentPath(const std::string& format) const;
  // <archive>/<name>-<YYMMDD-hhmm>.<format> stamped with the local time now;
  // with a `suffix` above 0, "-<suffix>" follows the stamp (the names tried
  // when an archive of the same minute exists, up to kMaxArchiveSuffix).
  std::string ArchivePath(const std::string& format, int suffix = 0) const;
  // <keyPrefix><name>.<format>: the object key of this document's `format`.
  std::string ObjectKey(const std::string& format) const;
};

struct Documents {
  Dirs dirs;                         // dirs
  bool dirsGiven = false;            // whether the file gives dirs (not null)
  std::vector<Document> list;        // list
  std::vector<std::string> formats;  // formats
  // export_host: the document export host, optionally with ":port"; empty
  // means docs.google.com.
  std::string exportHost;
  // key_prefix: begins every object key; absent or null keeps the default,
  // "" means none.
  std::string keyPrefix = kDefaultKeyPrefix;
};

struct Config {
  Cloudflare cloudflare;  // cloudflare
  Documents documents;    // documents
};

// What loading noticed without failing, for the caller to tell.
struct LoadNotes {
  // The members that were ignored, in file order, each with the key it is
  // probably meant to be ("" when none is close).
  std::vector<json::SkippedMember> unknownKeys;
  // The names of the documents whose id was given as a Google Docs address
  // and replaced by the id in it, in list order.
  std::vector<std::string> idsFromAddresses;
};

// Reads and decodes the JSON file at `path` as ParseConfig does. Errors:
// "reading config %q: %w" (the cause names the failed operation and the
// path) and "parsing config %q: %w" (the cause is ParseConfig's error).
// Nothing partly decoded is ever returned.
Result<Config> LoadConfig(const std::string& path, LoadNotes* notes = nullptr);

// Decodes the content of a configuration file: exactly one JSON value,
// checked as a whole before anything is set. Members match keys exactly,
// else under simple case folding; unknown members are skipped; null leaves
// texts and records as they are and empties lists; top-level null is the
// empty Config. A value of the wrong kind fails with a message naming the
// kind found, the record, the key path and the expected type ("cannot
// decode number into Document field documents.list.id of type string").
// Every Document gets a copy of documents.dirs and documents.key_prefix,
// and an id given as a Google Docs document address is replaced by the id
// in it. `notes`, when given, is filled on success only.
Result<Config> ParseConfig(std::string_view data, LoadNotes* notes = nullptr);
