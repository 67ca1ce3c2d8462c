// The configuration records, their loader, and the local file names of a
// document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

struct R2 {
  std::string publicAPI;        // public_api
  std::string accessKeyID;      // access_key_id
  std::string secretAccessKey;  // secret_access_key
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

struct Document {
  std::string name;  // name
  std::string id;    // id
  Dirs dirs;         // not read from the file: a copy of Documents::dirs

  // <output>/<name>-new.<format>, cleaned.
  std::string NewPath(const std::string& format) const;
  // <output>/<name>.<format>, cleaned.
  std::string CurrentPath(const std::string& format) const;
  // <archive>/<name>-<YYMMDD-hhmm>.<format> stamped with the local time now;
  // with a `suffix` above 0, "-<suffix>" follows the stamp (the names tried
  // when an archive of the same minute exists).
  std::string ArchivePath(const std::string& format, int suffix = 0) const;
};

struct Documents {
  Dirs dirs;                         // dirs
  std::vector<Document> list;        // list
  std::vector<std::string> formats;  // formats
  // export_host: the document export host, optionally with ":port"; empty
  // means docs.google.com.
  std::string exportHost;
};

struct Config {
  Cloudflare cloudflare;  // cloudflare
  Documents documents;    // documents
};

// Reads and decodes the JSON file at `path`; every Document gets a copy of
// documents.dirs. Errors: "reading config %q: %w" (the cause names the
// failed operation and the path) and "parsing config %q: %w" (the cause is
// ParseConfig's error). Nothing partly decoded is ever returned.
Result<Config> LoadConfig(const std::string& path);

// Decodes the content of a configuration file: exactly one JSON value,
// checked as a whole before anything is set. Members match keys exactly,
// else under simple case folding; unknown members are ignored; null leaves
// texts and records empty and empties lists; top-level null is the empty
// Config. A value of the wrong kind fails with a message naming the kind
// found, the record, the key path and the expected type ("cannot decode
// number into Document field documents.list.id of type string").
// Every Document gets a copy of documents.dirs.
Result<Config> ParseConfig(std::string_view data);
