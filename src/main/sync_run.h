// One run of the tool, from loading the configuration to "done".
#pragma once

#include <chrono>

// Loads config.json, creates and locks the archive and output directories,
// builds the uploader, then walks every document and format: download,
// detect change on the first format, publish, or for an unchanged document
// check the bucket against the current copies. Returns the exit status: 0
// after "done" when every document was done; 3 after "done" when a
// download, comparison, rotation, marker or bucket check of some document
// failed; 1 after a fatal error (already logged).
int runSync(std::chrono::steady_clock::time_point start);
