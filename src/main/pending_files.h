// Which files of a document are still to publish, kept across runs in the
// document's publication marker.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "src/config/config.h"

// The files of a document are its configured formats other than html, and
// html (the rendering of md) when md and html are both configured. While
// any of them is pending, the marker <output>/<name>-new.publishing lists
// them, one a line; so a run that was interrupted, or could not download
// or rotate a format, is completed by a later run without redoing what is
// done. A format added to the configuration has no current copy, and is
// pending for that reason alone.
class PendingFiles {
 public:
  // The files listed in the marker (all of them when the marker cannot be
  // read whole, as after an interrupted write), and every file without a
  // current copy or whose current copy's status cannot be read. Writes
  // nothing.
  PendingFiles(const Document& document, const std::vector<std::string>& formats);

  bool contains(const std::string& format) const { return pending_.count(format) > 0; }
  bool empty() const { return pending_.empty(); }

  // Every file is pending: the document is published whole.
  void addAll() { pending_ = files_; }
  // Writes the marker with what is pending now and waits until it is on
  // the storage device, or removes it when nothing is pending. A file may
  // reach the bucket only while the marker lists it: the next run then
  // completes what this one could not, and keeps whatever it may have
  // published. Errors: the file system's, naming the marker.
  Status save() const;
  // `format` is published: the marker is written without it.
  Status done(const std::string& format);

 private:
  std::string marker_;
  std::set<std::string> files_;
  std::set<std::string> pending_;
};
