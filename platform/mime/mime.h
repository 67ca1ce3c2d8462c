// Media types by file extension: a built-in table merged with the system's
// media-type database.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mime {

// Where the system database lives. The first globs file that opens is read
// and the others are not; only when none opens are the mime.types files
// read, every one that exists, in order.
struct DatabaseFiles {
  std::vector<std::string> globs;
  std::vector<std::string> typeFiles;

  static DatabaseFiles system();  // the standard Unix locations
};

// An extension table: the built-in entries, then the database merged in.
// Read-only once built, so safe to share between threads.
class Table {
 public:
  explicit Table(const DatabaseFiles& files);

  // The media type for `ext` (with its dot, as in ".pdf"): an exact match
  // first, then a case-insensitive one; "" when unknown or `ext` is empty.
  std::string lookup(std::string_view ext) const;

 private:
  void set(const std::string& ext, std::string_view type);
  bool loadGlobs(const std::string& path);
  void loadTypeFile(const std::string& path);

  std::unordered_map<std::string, std::string> exact_;
  std::unordered_map<std::string, std::string> lower_;
};

// Table::lookup on the process-wide table, built from the system database
// at the first call and never reloaded.
std::string typeByExtension(std::string_view ext);

}  // namespace mime
