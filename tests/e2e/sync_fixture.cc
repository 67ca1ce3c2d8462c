#include "tests/e2e/sync_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::writeFile;

const std::string kServers = CVSYNC_SOURCE_DIR "/tests/servers/";
const std::string kBinary = CVSYNC_BINARY_DIR "/cvsync";

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

constexpr uid_t kNobody = 65534;

// Starts `argv` in `dir` with `env`, stderr to `stderrFd` (or /dev/null);
// as nobody when `unprivileged` and started by root.
pid_t spawnIn(const std::string& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env, int stderrFd, bool unprivileged = false) {
  std::vector<char*> args, envp;
  std::vector<std::string> argvCopy = argv, envCopy = env;
  for (auto& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(126);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, STDIN_FILENO);
    dup2(devnull, STDOUT_FILENO);
    dup2(stderrFd >= 0 ? stderrFd : devnull, STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::string exportFile(const std::string& kind, const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string command = "/usr/bin/python3 " + kServers + "export_files.py " + kind + " " + quoted;
  std::string file;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return file;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) file.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return file;
}

}  // namespace

std::string pdfFile(const std::string& text) { return exportFile("pdf", text); }
std::string docxFile(const std::string& text) { return exportFile("docx", text); }

std::vector<std::string> RunResult::errors() const {
  std::vector<std::string> found;
  for (const auto& record : records) {
    if (record.rfind("level=ERROR", 0) == 0) found.push_back(record);
  }
  return found;
}

SyncFixture::SyncFixture() {
  testing_support::runCommand("mkdir -p " + path("exports") + " " + path("bucket"));
  testing_support::runCommand(kServers + "make_test_ca.sh " + path("certs") +
                              " localhost export-content.localhost accounts.localhost 127.0.0.1 " +
                              kAccount + ".localhost '*." + kAccount + ".localhost'");
  exportServer_ = std::make_unique<ServerProcess>(std::vector<std::string>{
      "/usr/bin/python3", kServers + "export_store.py", "--root", path("exports"), "--cert",
      path("certs/server.pem"), "--key", path("certs/server.key")});
  s3Server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
      "/usr/bin/python3", kServers + "s3_server.py", "--dir", path("bucket"), "--access-key",
      kAccessKey, "--secret", kSecret, "--endpoint-host", std::string(kAccount) + ".localhost",
      "--cert", path("certs/server.pem"), "--key", path("certs/server.key")});
}

std::string SyncFixture::writeConfig(const std::vector<std::pair<std::string, std::string>>& documents,
                              const std::vector<std::string>& formats,
                              const std::string& secret) {
  std::string list, formatList;
  for (const auto& [name, id] : documents) {
    list += std::string(list.empty() ? "" : ", ") + "{\"name\": " + jsonString(name) +
            ", \"id\": " + jsonString(id) + "}";
  }
  for (const auto& format : formats) {
    formatList += std::string(formatList.empty() ? "" : ", ") + jsonString(format);
  }
  std::string config =
            "{\n"
            " \"cloudflare\": {\"account_id\": \"" + std::string(kAccount) +
                "\", \"endpoint_domain\": \"localhost:" + std::to_string(s3Server_->port()) +
                "\",\n"
                "  \"r2\": {\"public_api\": \"https://pub.example.com/" + kBucket +
                "\", \"access_key_id\": \"" + kAccessKey +
                "\", \"secret_access_key\": " + jsonString(secret) + "}},\n"
                " \"documents\": {\"export_host\": \"localhost:" +
                std::to_string(exportServer_->port()) +
                "\",\n"
                "  \"dirs\": {\"output\": \"out\", \"archive\": \"arch\"},\n"
                "  \"list\": [" + list + "],\n  \"formats\": [" + formatList + "]}\n}\n";
  writeFile(path("config.json"), config);
  // Private, as a user keeps it; rewriting the file keeps its mode.
  chmod(path("config.json").c_str(), 0600);
  return config;
}

void SyncFixture::setExport(const std::string& id, const std::string& format,
                            const std::string& content) {
  writeFile(path("exports/" + id + "." + format), content);
}

void SyncFixture::removeExport(const std::string& id, const std::string& format) {
  unlink(path("exports/" + id + "." + format).c_str());
}

void SyncFixture::setExportType(const std::string& id, const std::string& format,
                                const std::string& type) {
  if (type.empty()) {
    unlink(path("exports/" + id + "." + format + ".type").c_str());
  } else {
    writeFile(path("exports/" + id + "." + format + ".type"), type);
  }
}

void SyncFixture::shapeExport(const std::string& id, const std::string& format,
                              const std::string& directives) {
  std::string file = path("exports/" + id + "." + format + ".serve");
  if (directives.empty()) {
    unlink(file.c_str());
  } else {
    writeFile(file, directives);
  }
}

void SyncFixture::shapeSignInPage(const std::string& directives) {
  writeFile(path("exports/signin.serve"), directives);
}

void SyncFixture::setDocumentState(const std::string& id, const std::string& state) {
  if (state.empty()) {
    unlink(path("exports/" + id + ".state").c_str());
  } else {
    writeFile(path("exports/" + id + ".state"), state);
  }
}

void SyncFixture::holdExport(const std::string& id, const std::string& format) {
  writeFile(path("exports/" + id + "." + format + ".hold"), "");
}

void SyncFixture::releaseExport(const std::string& id, const std::string& format) {
  unlink(path("exports/" + id + "." + format + ".hold").c_str());
}

// Waits at most `millis` for a line of `server` that begins with `prefix`.
bool waitForLine(ServerProcess& server, const std::string& prefix, int millis) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (server.nextLine(int(left.count())).rfind(prefix, 0) == 0) return true;
  }
}

bool SyncFixture::waitForHeldRequest(int millis) { return waitForLine(*exportServer_, "HOLD ", millis); }

void SyncFixture::afterStore(const std::string& key, const std::string& action) {
  const std::string control = path("bucket/.after-store." + key);
  if (action.empty()) {
    unlink(control.c_str());
  } else {
    writeFile(control, action);
  }
}

void SyncFixture::setBucketClockOffset(int seconds) {
  writeFile(path("bucket/.clock-offset"), std::to_string(seconds));
}

bool SyncFixture::waitForHeldAnswer(int millis) { return waitForLine(*s3Server_, "HELD\t", millis); }

std::set<std::string> SyncFixture::uploadedVersions() const {
  std::set<std::string> versions;
  for (const auto& name : listDir("bucket/versions")) {
    versions.insert(readFile(path("bucket/versions/" + name)));
  }
  return versions;
}

// Sends a signed request to the bucket, as another tool would.
void bucketRequest(const ServerProcess& s3, const std::string& certs, const std::string& operation,
                   const std::string& key, const std::string& file = "") {
  std::string command = "/usr/bin/python3 " + kServers + "s3_request.py --port " +
                        std::to_string(s3.port()) + " --endpoint-host " + SyncFixture::kAccount +
                        ".localhost --ca " + certs + "/ca.pem --access-key " +
                        SyncFixture::kAccessKey + " --secret " + SyncFixture::kSecret + " " +
                        operation + " " + SyncFixture::kBucket + " '" + key + "' " + file;
  EXPECT_EQ(testing_support::runCommand(command), 0) << command;
}

void SyncFixture::overwriteObject(const std::string& key, const std::string& content) {
  writeFile(path("replacement"), content);
  bucketRequest(*s3Server_, path("certs"), "put", key, path("replacement"));
}

void SyncFixture::deleteObject(const std::string& key) {
  bucketRequest(*s3Server_, path("certs"), "delete", key);
}

void SyncFixture::multipartETag(const std::string& key, bool set) {
  const std::string control = path("bucket/.multipart-etag." + key);
  if (set) {
    writeFile(control, "");
  } else {
    unlink(control.c_str());
  }
}

std::vector<std::string> SyncFixture::bucketRequests() {
  std::vector<std::string> requests;
  for (const std::string& line : s3Server_->readLines(100)) {
    std::istringstream fields(line);
    std::string kind, method, host, target;
    std::getline(fields, kind, '\t');
    std::getline(fields, method, '\t');
    std::getline(fields, host, '\t');
    std::getline(fields, target, '\t');
    if (kind == "REQUEST") requests.push_back(method + " " + target);
  }
  return requests;
}

std::vector<std::string> SyncFixture::childEnvironment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (name == "SSL_CERT_FILE" || name == "SSL_CERT_DIR" || name == "HTTPS_PROXY" ||
        name == "https_proxy") {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("SSL_CERT_FILE=" + path("certs/ca.pem"));
  env.push_back("SSL_CERT_DIR=" + path("certs"));
  env.insert(env.end(), extraEnvironment_.begin(), extraEnvironment_.end());
  return env;
}

RunResult SyncFixture::run(const std::vector<std::string>& args) const {
  StartedRun started = start(args);
  return finish(started);
}

RunResult SyncFixture::runIn(const std::string& relativeDir, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {kBinary};
  argv.insert(argv.end(), args.begin(), args.end());
  StartedRun started = startIn(path(relativeDir), argv);
  return finish(started);
}

RunResult SyncFixture::runInMountNamespace(const std::string& script) const {
  StartedRun started = startIn(work(),
                               {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh",
                                "-c", script},
                               {"CVSYNC=" + kBinary});
  return finish(started);
}

RunResult SyncFixture::runUnder(const std::vector<std::string>& wrapper) const {
  std::vector<std::string> argv = wrapper;
  argv.push_back(kBinary);
  StartedRun started = startIn(work(), argv);
  return finish(started);
}

bool SyncFixture::mountNamespacesWork() {
  return testing_support::runCommand(
             "/usr/bin/unshare --user --map-root-user --mount /bin/sh -c "
             "'d=$(mktemp -d) && mount -t tmpfs tmpfs \"$d\" && umount \"$d\" && rmdir \"$d\"' "
             ">/dev/null 2>&1") == 0;
}

StartedRun SyncFixture::start(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {kBinary};
  argv.insert(argv.end(), args.begin(), args.end());
  return startIn(work(), argv);
}

StartedRun SyncFixture::startIn(const std::string& dir, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env) const {
  int pipeFds[2];
  StartedRun started;
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return started;
  std::vector<std::string> environment = childEnvironment();
  environment.insert(environment.end(), env.begin(), env.end());
  started.pid = spawnIn(dir, argv, environment, pipeFds[1], unprivileged_);
  close(pipeFds[1]);
  started.stderrFd = pipeFds[0];
  return started;
}

RunResult SyncFixture::finish(StartedRun& started) const {
  RunResult result;
  if (started.pid < 0) return result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(started.stderrFd, buffer, sizeof buffer)) > 0) result.stderrText.append(buffer, n);
  close(started.stderrFd);
  int status = 0;
  waitpid(started.pid, &status, 0);
  started = {};
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(result.stderrText);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("time=", 0) == 0) line.erase(0, line.find(' ') + 1);
    result.records.push_back(line);
  }
  return result;
}

bool SyncFixture::runAndKill(long delayMicros) const {
  pid_t pid = spawnIn(work(), {kBinary, "-v"}, childEnvironment(), -1);
  usleep(useconds_t(delayMicros));
  bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return running;
}

std::map<std::string, StoredObject> SyncFixture::bucket() const {
  std::map<std::string, StoredObject> objects;
  std::string listing = path("bucket-listing.tsv");
  testing_support::runCommand(
      "/usr/bin/python3 -c 'import json,sys\n"
      "for e in json.load(open(sys.argv[1])): print(e[\"key\"], e[\"content_type\"], e[\"file\"], "
      "sep=\"\\t\")' " +
      path("bucket/index.json") + " > " + listing + " 2>/dev/null");
  std::istringstream lines(readFile(listing));
  for (std::string line; std::getline(lines, line);) {
    auto tab1 = line.find('\t'), tab2 = line.rfind('\t');
    objects[line.substr(0, tab1)] = {line.substr(tab1 + 1, tab2 - tab1 - 1),
                                     readFile(path("bucket/" + line.substr(tab2 + 1)))};
  }
  return objects;
}

std::vector<std::string> SyncFixture::listDir(const std::string& relative) const {
  std::vector<std::string> names;
  DIR* dir = opendir(path(relative).c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

bool digitsAt(const std::string& s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

std::size_t stampAt(const std::string& s, std::size_t pos) {
  if (s.compare(pos, 1, "-") != 0 || !digitsAt(s, pos + 1, 6) || s.compare(pos + 7, 1, "-") != 0 ||
      !digitsAt(s, pos + 8, 4)) {
    return 0;
  }
  std::size_t end = pos + 12;
  if (end < s.size() && s[end] == '-' && digitsAt(s, end + 1, 1)) {
    for (++end; end < s.size() && s[end] >= '0' && s[end] <= '9';) ++end;
  }
  return end - pos;
}

std::vector<std::string> normalized(const std::vector<std::string>& records) {
  std::vector<std::string> result;
  for (std::string record : records) {
    for (std::size_t pos = 0; pos < record.size(); ++pos) {
      if (std::size_t length = stampAt(record, pos)) record.replace(pos, length, "-STAMP");
    }
    std::size_t duration = record.find(" duration_ms=");
    if (duration != std::string::npos) {
      duration += 13;
      record.replace(duration, record.find(' ', duration) - duration, "N");
    }
    result.push_back(record);
  }
  return result;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

void Sync::writeCurrent(const std::string& name, const std::string& content) {
  mkdir(f.path("out").c_str(), 0755);
  writeFile(f.path("out/" + name), content);
}

std::string Sync::out(const std::string& name) const { return readFile(f.path("out/" + name)); }

bool Sync::exists(const std::string& relative) const {
  struct stat st;
  return stat(f.path(relative).c_str(), &st) == 0;
}

std::set<std::string> Sync::keys() const {
  std::set<std::string> result;
  for (const auto& [key, object] : f.bucket()) result.insert(key);
  return result;
}

}  // namespace e2e
