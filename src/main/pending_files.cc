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
  for (const std::string& file : files_) {
    if (!fs::exists(document.CurrentPath(file))) pending_.insert(file);
  }
  Result<std::string> listed = fs::readWholeFile(marker_);
  if (!listed.ok()) {
    if (listed.error().errnum() != ENOENT) addAll();
    return;
  }
  // Every line ends in a newline; anything else is a write cut short.
  std::string_view lines = *listed;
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

void PendingFiles::save() const {
  if (pending_.empty()) {
    unlink(marker_.c_str());
    return;
  }
  std::string lines;
  for (const std::string& file : pending_) lines += file + "\n";
  Result<fs::File> out = fs::File::open(marker_, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  if (out.ok()) (void)out->writeAll(lines, marker_);
}

void PendingFiles::done(const std::string& format) {
  pending_.erase(format);
  save();
}
