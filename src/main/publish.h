// The publishing step: put a fresh download into the bucket, move the copy
// it replaces into the archive, and make the fresh download the current copy.
#pragma once

#include <string>
#include <vector>

#include "src/config/config.h"
#include "src/uploader/uploader.h"

enum class PublishOutcome {
  kPublished,   // uploaded, archived (if there was a current file) and promoted
  kIncomplete,  // uploaded, but the local rotation failed; logged, the run goes on
  kFatal,       // the upload failed; logged, the run must end with status 1
};

// Publishes `format` of `document` from its new file: upload under
// "varnholt-cv-<name>.<format>", archive the current file, promote the new
// file; for exactly "md", when `formats` holds exactly "html", then the same
// for the HTML rendering.
PublishOutcome publishFormat(const Document& document, const std::string& format,
                             const std::vector<std::string>& formats, r2Uploader& uploader);
