// One run of the tool, from loading the configuration to "done".
#pragma once

#include <chrono>

// Loads config.json, creates the archive directory, builds the uploader,
// then walks every document and format: download, detect change on the
// first format, publish. Returns the exit status: 0 after "done", 1 after a
// fatal error (already logged).
int runSync(std::chrono::steady_clock::time_point start);
