// The publishing step: put a fresh download into the bucket, move the copy
// it replaces into the archive, and make the fresh download the current copy.
#pragma once

#include <string>

#include "src/config/config.h"
#include "src/uploader/uploader.h"

enum class PublishOutcome {
  kPublished,       // uploaded, archived (if there was a current file) and promoted
  kArchiveFailed,   // uploaded, but the current file stayed; logged, the run goes on
  kPromoteFailed,   // uploaded and archived, but not promoted; logged, the run goes on
  kFatal,           // the upload failed; logged, the run must end with status 1
};

// Publishes the new file of `format` of `document`: upload under
// "varnholt-cv-<name>.<format>", archive the current file (under the first
// free name of its minute), promote the new file.
PublishOutcome publishFile(const Document& document, const std::string& format,
                           r2Uploader& uploader);
