/*
 * Derives a document's local file paths and its object key from its name and a format. The local
 * paths go through paths::join, while the key is plain concatenation, so keyPrefix must bring its
 * own separator.
 */
#include <cstdio>

#include "platform/paths/paths.h"
#include "src/config/archive_stamp.h"
#include "src/config/config.h"

std::string archiveStamp(const clock_time::LocalTime& time) {
  char stamp[64];
  // The year keeps its last two digits: 2009 becomes 9, padded to "09".
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d-%02d%02d", time.year % 100, time.month,
                time.day, time.hour, time.minute);
  return stamp;
}

std::string Document::NewPath(const std::string& format) const {
  return paths::join(dirs.output, name + "-new." + format);
}

std::string Document::CurrentPath(const std::string& format) const {
  return paths::join(dirs.output, name + "." + format);
}

std::string Document::ArchivePath(const std::string& format, int suffix) const {
  std::string stamp = archiveStamp(clock_time::localNow());
  // A suffix of zero or less adds nothing; 2 turns "260607-0905" into "260607-0905-2".
  if (suffix > 0) stamp += "-" + std::to_string(suffix);
  return paths::join(dirs.archive, name + "-" + stamp + "." + format);
}

std::string Document::ObjectKey(const std::string& format) const {
  return keyPrefix + name + "." + format;
}
