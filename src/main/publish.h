// The publishing step: put a fresh download into the bucket, move the copy
// it replaces into the archive, and make the fresh download the current copy.
#pragma once

#include <string>
#include <string_view>

#include "src/config/config.h"
#include "src/uploader/uploader.h"

enum class PublishOutcome {
  kPublished,       // uploaded, archived (if there was a current file) and promoted
  kArchiveFailed,   // uploaded, but the current file stayed; logged, the run goes on
  kPromoteFailed,   // uploaded and archived, but not promoted; logged, the run goes on
  kFatal,           // the upload failed; logged, the run must end with status 1
};

enum class CheckOutcome {
  kInStep,       // the object equals the current copy
  kPutBack,      // it was missing or different, and the current copy is uploaded again
  kCheckFailed,  // the bucket could not tell; logged, the run goes on
  kFatal,        // the upload failed; logged, the run must end with status 1
};

class Publisher {
 public:
  // `publicAPI`: the bucket's public address, which the "published" record
  // joins with each key; empty for none.
  Publisher(r2Uploader& uploader, std::string publicAPI);

  // Publishes the new file of `format` of `document`: upload under its
  // object key, <key_prefix><name>.<format> (then, the first time the
  // bucket's clock is found more than 5 minutes off the local one, the WARN
  // record "local clock is off"; then the INFO record "published"),
  // archive the current file (under the first free name of its minute),
  // promote the new file. Failures are logged with the document and format.
  PublishOutcome publish(const Document& document, const std::string& format);

  // Compares the object of `format` of `document` with its current copy
  // (the bucket's answer may tell that the local clock is off, as for
  // publish), and when it is missing or holds other bytes uploads the
  // current copy again (then the INFO record "republished" with the
  // reason). Nothing local is moved.
  CheckOutcome checkPublished(const Document& document, const std::string& format);

  // Settles the new file of `format` that an unfinished publication left
  // behind, before a download overwrites it: its bytes may be in the bucket,
  // so they are archived like a replaced copy, unless the file is empty or
  // the current copy holds the same bytes, when it is removed. Returns the
  // archived copy, or "" when nothing was archived. On failure ("error
  // archiving", logged; also when the file's status cannot be read) the
  // file stays where it is.
  Result<std::string> setAsideLeftover(const Document& document, const std::string& format);

  // Moves `archived`, a leftover that setAsideLeftover archived, back over
  // the fresh new file of `format` when the two hold the same bytes: that
  // version is about to be the current copy, so the archive need not keep
  // it too. Otherwise, or on any failure, the archived copy stays.
  void restoreLeftover(const Document& document, const std::string& format,
                       const std::string& archived);

 private:
  // Writes "local clock is off" once, when the store's answers show it.
  void checkClock();
  // Uploads `file` as the object of `format` of `document`. On failure
  // writes "upload error" and returns false.
  bool upload(const Document& document, const std::string& format, const std::string& file);
  // The INFO record `msg` of an object just stored: document, format, the
  // `reason` when given, and the object's public address when there is one.
  void logStored(std::string_view msg, const Document& document, const std::string& format,
                 std::string_view reason = {}) const;

  r2Uploader& uploader_;
  std::string publicAPI_;
  bool clockTold_ = false;
};
