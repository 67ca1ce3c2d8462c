#include "src/main/pending_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/fs/file.h"

PendingFiles::PendingFiles(const Document& document, const std::vector<std::string>& formats)
    : marker_(document.NewPath("publishing")) {
  for (const std::string& format : formats) {
    if (format != "html") files_.insert(format);
  }
  if (files_.count("md") && std::find(formats.begin(), formats.end(), "html") != formats.end()) {
    files_.insert("html");
  }
  // A current copy whose status cannot be read leaves its file pending, as
  // an unreadable marker leaves every file pending: never less than the
  // truth. The publication looks again, and replaces nothing it cannot see.
  for (const std::string& file : files_) {
    Result<bool> current = fs::exists(document.CurrentPath(file));
    if (!current.ok() || !*current) pending_.insert(file);
  }
  Result<fs::Bytes> listed = fs::readWholeFile(marker_);
  if (!listed.ok()) {
    if (listed.error().errnum() != ENOENT) addAll();
    return;
  }
  // Every line ends in a newline; anything else is a write cut short.
  std::string_view lines = listed->view();
  if (lines.empty() || lines.back() != '\n') {
    addAll();
    return;
  }
  while (!lines.empty()) {
    std::string line(lines.substr(0, lines.find('\n')));
    lines.remove_prefix(line.size() + 1);
    if (files_.count(line)) pending_.insert(line);
  }
}

Status PendingFiles::save() const {
  if (pending_.empty()) {
    if (unlink(marker_.c_str()) != 0 && errno != ENOENT) {
      return Error::fromErrno("remove", marker_, errno);
    }
    return {};
  }
  std::string lines;
  for (const std::string& file : pending_) lines += file + "\n";
  // A write cut short leaves a marker without its last line end, which
  // reads as "everything pending": never less than the truth.
  Result<fs::File> out = fs::File::open(marker_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (!out.ok()) return out.error();
  if (Status written = out->writeAll(lines, marker_); !written.ok()) return written;
  if (Status synced = out->sync(marker_); !synced.ok()) return synced;
  return out->close(marker_);
}

Status PendingFiles::done(const std::string& format) {
  pending_.erase(format);
  return save();
}
