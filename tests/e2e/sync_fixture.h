// End-to-end test fixture: the real cvsync binary in a scratch directory,
// against loopback stand-ins of the export service and the bucket.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/server_process.h"

namespace e2e {

struct RunResult {
  int status = -1;
  // The records without their time stamps ("level=INFO msg=starting").
  std::vector<std::string> records;
  std::string stderrText;
};

struct StoredObject {
  std::string contentType;
  std::string content;
};

class SyncFixture {
 public:
  static constexpr const char* kAccount = "acct";
  static constexpr const char* kBucket = "cvbucket";
  static constexpr const char* kAccessKey = "AKIDE2E";
  static constexpr const char* kSecret = "e2e-secret";

  SyncFixture();

  bool serversStarted() const { return exportServer_->started() && s3Server_->started(); }
  const std::string& work() const { return work_.path(); }
  std::string path(const std::string& relative) const { return work_.file(relative); }

  // Writes config.json for `documents` (name → export id) and `formats`,
  // output "out", archive "arch"; `secret` replaces the accepted one.
  void writeConfig(const std::vector<std::pair<std::string, std::string>>& documents,
                   const std::vector<std::string>& formats, const std::string& secret = kSecret);
  // What the export service answers for a document id and format (absent: 404).
  void setExport(const std::string& id, const std::string& format, const std::string& content);
  void removeExport(const std::string& id, const std::string& format);

  // Runs build/cvsync with `args` in the scratch directory and waits for it.
  RunResult run(const std::vector<std::string>& args = {}) const;
  // Starts cvsync -v and kills it with SIGKILL after `delayMicros`;
  // returns true if it was still running when killed.
  bool runAndKill(long delayMicros) const;

  // The objects in the bucket, by key.
  std::map<std::string, StoredObject> bucket() const;
  // Names of the files in a directory of the scratch directory, sorted.
  std::vector<std::string> listDir(const std::string& relative) const;

 private:
  std::vector<std::string> childEnvironment() const;

  testing_support::TempDir work_;
  std::unique_ptr<testing_support::ServerProcess> exportServer_;
  std::unique_ptr<testing_support::ServerProcess> s3Server_;
};

}  // namespace e2e
