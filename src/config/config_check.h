// The checks a loaded configuration must pass before a run touches anything:
// names and formats that would make two files one, or put a file outside
// the output directory, lose data.
#pragma once

#include "platform/error/error.h"
#include "src/config/config.h"

// Refuses, naming the entry and the reason:
// - a document name that is empty, used twice, "." or "..", holds "/" or a
//   control character, or equals another document's name followed by
//   "-new" (its current copy would be the other's new file);
// - a format that is empty, listed twice, or holds "/", "?", "#", "&",
//   white space or a control character.
// Errors: `document "<name>": <reason>`, `format "<format>": <reason>`.
Status CheckConfig(const Config& cfg);
