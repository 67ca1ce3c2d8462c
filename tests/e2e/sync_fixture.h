// End-to-end test fixture: the real cvsync binary in a scratch directory,
// against loopback stand-ins of the export service and the bucket.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace e2e {

struct RunResult {
  int status = -1;
  // The records without their time stamps ("level=INFO msg=starting").
  std::vector<std::string> records;
  std::string stderrText;

  // The ERROR records among `records`.
  std::vector<std::string> errors() const;
};

// A cvsync process started in the background; its standard error is read
// when it is finished.
struct StartedRun {
  pid_t pid = -1;
  int stderrFd = -1;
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
  // The file is readable by its owner only. Its text is returned.
  std::string writeConfig(const std::vector<std::pair<std::string, std::string>>& documents,
                   const std::vector<std::string>& formats, const std::string& secret = kSecret);
  // What the export service answers for a document id and format (absent: 404).
  void setExport(const std::string& id, const std::string& format, const std::string& content);
  void removeExport(const std::string& id, const std::string& format);
  // The Content-Type the export is served with, in place of its format's
  // (empty: its format's again).
  void setExportType(const std::string& id, const std::string& format, const std::string& type);
  // How the export's content is served, as the directives of
  // export_store.py's .serve files, one a line (gzip, drop <n>, framing
  // <f>, field <line>, notype, trailer <line>); empty: as usual.
  void shapeExport(const std::string& id, const std::string& format, const std::string& directives);
  // The same for the sign-in page that a private document redirects to.
  void shapeSignInPage(const std::string& directives);
  // How the service treats a document: "" as usual, or "private" (not
  // shared: the sign-in page), "deleted" (404), "throttled" (429) or
  // "plain-redirect" (the content over plain http).
  void setDocumentState(const std::string& id, const std::string& state);
  // While held, requests for the export wait in the service (at most 60 s).
  void holdExport(const std::string& id, const std::string& format);
  void releaseExport(const std::string& id, const std::string& format);
  // Waits at most `millis` for a held request to arrive; true when one did.
  bool waitForHeldRequest(int millis);

  // What the bucket does once it has stored an object under `key`:
  // "swallow" (the answer is lost: the connection closes), "hold" (the
  // answer waits until this is called again with ""), "" as usual.
  void afterStore(const std::string& key, const std::string& action);
  // Waits at most `millis` until the bucket holds the answer to a stored
  // object; true when it does.
  bool waitForHeldAnswer(int millis);
  // Sets the bucket's clock `seconds` ahead of this machine's (behind when
  // negative), as the Date of its answers shows it.
  void setBucketClockOffset(int seconds);
  // The content of every version the bucket ever stored.
  std::set<std::string> uploadedVersions() const;
  // Changes the bucket behind the runs' back, as another tool would:
  // stores `content` under `key`, or deletes the object.
  void overwriteObject(const std::string& key, const std::string& content);
  void deleteObject(const std::string& key);
  // While set, the object under `key` has the ETag of a multipart upload,
  // which is not the MD5 of its bytes.
  void multipartETag(const std::string& key, bool set);
  // The requests the bucket answered since the last call (or the start),
  // each as "METHOD target".
  std::vector<std::string> bucketRequests();

  // Adds "NAME=value" to the environment of the runs that follow.
  void addEnvironment(const std::string& entry) { extraEnvironment_.push_back(entry); }

  // Runs build/cvsync with `args` in the scratch directory and waits for it.
  RunResult run(const std::vector<std::string>& args = {}) const;
  // The same in `relativeDir` of the scratch directory.
  RunResult runIn(const std::string& relativeDir, const std::vector<std::string>& args = {}) const;
  // Runs the shell `script` in the scratch directory, in a user and mount
  // namespace of its own (unshare -Urm) where it may mount file systems,
  // with $CVSYNC naming the binary.
  RunResult runInMountNamespace(const std::string& script) const;
  // Whether runInMountNamespace can work here.
  static bool mountNamespacesWork();
  // Runs build/cvsync under `wrapper`, a program and its arguments (such
  // as strace and its options), in the scratch directory.
  RunResult runUnder(const std::vector<std::string>& wrapper) const;
  // When set, runs started by root give up root first (as nobody), so that
  // permissions hold for them.
  void runUnprivileged(bool unprivileged) { unprivileged_ = unprivileged; }
  // Starts build/cvsync with `args` without waiting for it.
  StartedRun start(const std::vector<std::string>& args = {}) const;
  // Waits for a started run to end.
  RunResult finish(StartedRun& started) const;
  // Starts cvsync -v and kills it with SIGKILL after `delayMicros`;
  // returns true if it was still running when killed.
  bool runAndKill(long delayMicros) const;

  // The objects in the bucket, by key.
  std::map<std::string, StoredObject> bucket() const;
  // Names of the files in a directory of the scratch directory, sorted.
  std::vector<std::string> listDir(const std::string& relative) const;

 private:
  std::vector<std::string> childEnvironment() const;

  // Starts `argv` in `dir`, with `env` ("NAME=value") added to the environment.
  StartedRun startIn(const std::string& dir, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {}) const;

  std::vector<std::string> extraEnvironment_;
  bool unprivileged_ = false;
  testing_support::TempDir work_;
  std::unique_ptr<testing_support::ServerProcess> exportServer_;
  std::unique_ptr<testing_support::ServerProcess> s3Server_;
};

// Real export files as the stand-ins serve them (tests/servers/
// export_files.py): a small PDF showing `text`, a docx holding it.
std::string pdfFile(const std::string& text);
std::string docxFile(const std::string& text);

// Length of an archive time stamp "-YYMMDD-hhmm", optionally followed by
// "-N", at `pos` of `s`; 0 when there is none.
std::size_t stampAt(const std::string& s, std::size_t pos);
// The records with what varies between runs written alike: the time
// stamps of archive names as "-STAMP", the run's duration as "N".
std::vector<std::string> normalized(const std::vector<std::string>& records);

// `text` with its first `from` replaced by `to`; a test failure when `text`
// holds no `from`.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// The base of the end-to-end tests: a fixture of their own, and what they
// ask of the scratch directory.
class Sync : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(f.serversStarted()); }

  // Writes out/<name> as if an earlier run had published it.
  void writeCurrent(const std::string& name, const std::string& content);
  std::string out(const std::string& name) const;
  bool exists(const std::string& relative) const;
  // The keys of the objects in the bucket.
  std::set<std::string> keys() const;

  SyncFixture f;
};

}  // namespace e2e
