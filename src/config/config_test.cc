/*
 * Checks how JSON text becomes a Config, first through ParseConfig on literals and then through
 * LoadConfig on files in a temporary directory. The decoding cases cover defaults, nulls, repeated
 * and misspelled members, and the values copied from documents into each list entry. The error
 * cases compare whole messages: decoding errors as ParseConfig gives them, and the same errors
 * wrapped with the path by LoadConfig, which keeps the cause and the errno. LoadNotes, passed by
 * pointer and optional, collects what a successful load ignored or rewrote.
 */
#include "src/config/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/server_process.h"

namespace {

using testing_support::TempDir;
using testing_support::writeFile;

// Holds members the decoder must pass over: two comments, one of them an object, and a dirs inside
// a list entry. The decoding test relies on "elsewhere" being ignored, and the LoadConfig test on
// these three being noted, so a change here affects both.
const char* const kFull = R"({
  "comment": "the CV in two languages",
  "cloudflare": {
    "account_id": "acc",
    "endpoint_domain": "127.0.0.1:9000",
    "r2": {"public_api": "https://pub.example/bucket", "access_key_id": "AK", "secret_access_key": "SK"}
  },
  "documents": {
    "dirs": {"output": "out", "archive": "arch"},
    "export_host": "localhost:8443",
    "list": [
      {"name": "en", "id": "doc-en", "dirs": {"output": "elsewhere", "archive": "x"}},
      {"name": "de", "id": "doc-de", "comment": {"nested": [1, 2]}}
    ],
    "formats": ["md", "pdf", "html"]
  }
}
)";

TEST(ParseConfig, DecodesEveryFieldAndCopiesDirsIntoEachDocument) {
  Result<Config> cfg = ParseConfig(kFull);
  // ASSERT ends the test here on failure, before the lines below reach into a Config that does not
  // exist. The streamed error() is evaluated only when the assertion fails.
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  EXPECT_EQ(cfg->cloudflare.accountID, "acc");
  EXPECT_EQ(cfg->cloudflare.endpointDomain, "127.0.0.1:9000");
  EXPECT_EQ(cfg->cloudflare.r2.publicAPI, "https://pub.example/bucket");
  EXPECT_EQ(cfg->cloudflare.r2.accessKeyID, "AK");
  EXPECT_EQ(cfg->cloudflare.r2.secretAccessKey, "SK");
  EXPECT_EQ(cfg->documents.exportHost, "localhost:8443");
  EXPECT_EQ(cfg->documents.formats, (std::vector<std::string>{"md", "pdf", "html"}));
  ASSERT_EQ(cfg->documents.list.size(), 2u);
  EXPECT_EQ(cfg->documents.list[0].name, "en");
  EXPECT_EQ(cfg->documents.list[0].id, "doc-en");
  EXPECT_EQ(cfg->documents.list[1].name, "de");
  EXPECT_EQ(cfg->documents.list[1].id, "doc-de");
  // The first entry's own dirs must not win: both documents get "out" and "arch" from
  // documents.dirs.
  for (const Document& document : cfg->documents.list) {
    EXPECT_EQ(document.dirs.output, "out") << document.name;
    EXPECT_EQ(document.dirs.archive, "arch") << document.name;
  }
}

TEST(ParseConfig, NullsAndMissingMembersLeaveFieldsEmpty) {
  // The last case repeats documents: the first fills list and formats, the second sets them to
  // null, and they end up empty. Null therefore clears an array that was already filled.
  for (const char* json : {
           "null",
           "{}",
           " {\"documents\":null,\"cloudflare\":null} ",
           R"({"documents":{"list":null,"formats":null,"dirs":{"output":null}}})",
           R"({"documents":{"list":[{"name":"en"}],"formats":["pdf"]},
               "documents":{"list":null,"formats":null}})",
       }) {
    Result<Config> cfg = ParseConfig(json);
    ASSERT_TRUE(cfg.ok()) << json << "\n" << cfg.error().message();
    EXPECT_TRUE(cfg->documents.list.empty()) << json;
    EXPECT_TRUE(cfg->documents.formats.empty()) << json;
    EXPECT_EQ(cfg->documents.dirs.output, "") << json;
    EXPECT_EQ(cfg->documents.dirs.archive, "") << json;
    EXPECT_EQ(cfg->cloudflare.accountID, "") << json;
    EXPECT_EQ(cfg->cloudflare.r2.secretAccessKey, "") << json;
  }
}

// A left-out dirs and an empty one are refused with different advice.
TEST(ParseConfig, TellsWhetherDirsIsGiven) {
  // Null counts as left out and an empty object as given. Once a dirs object has been seen, a
  // later null does not take it back, so the last case stays true.
  for (const auto& [json, given] : std::vector<std::pair<std::string, bool>>{
           {"{}", false},
           {R"({"documents":{}})", false},
           {R"({"documents":{"dirs":null}})", false},
           {R"({"documents":{"Dirs":{}}})", true},
           {R"({"documents":{"dirs":{"output":"out"}}, "documents":{"dirs":null}})", true},
       }) {
    Result<Config> cfg = ParseConfig(json);
    ASSERT_TRUE(cfg.ok()) << json << "\n" << cfg.error().message();
    EXPECT_EQ(cfg->documents.dirsGiven, given) << json;
  }
}

// A null element keeps its place instead of being dropped, so later entries do not move up. The
// empty document still receives the common dirs, and the empty name and format are left for
// CheckConfig to refuse.
TEST(ParseConfig, NullListElementsAreEmpty) {
  Result<Config> cfg = ParseConfig(
      R"({"documents":{"dirs":{"output":"out"},"list":[null,{"name":"en"}],"formats":[null,"pdf"]}})");
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  ASSERT_EQ(cfg->documents.list.size(), 2u);
  EXPECT_EQ(cfg->documents.list[0].name, "");
  EXPECT_EQ(cfg->documents.list[0].dirs.output, "out");
  EXPECT_EQ(cfg->documents.formats, (std::vector<std::string>{"", "pdf"}));
}

TEST(ParseConfig, MemberNamesMatchExactlyOrByCaseFolding) {
  struct NameCase {
    std::string member;
    bool fills;
  };
  // Case is ignored but length is not: "nam" and "names" fill nothing. An unmatched name is no
  // error, so the load succeeds and the field stays empty.
  for (const NameCase& c : std::vector<NameCase>{
           {"name", true},
           {"Name", true},
           {"NAME", true},
           {"nAmE", true},
           {"names", false},
           {"nam", false},
       }) {
    // The raw literals carry the quotes around the member name, so the table lists bare names.
    Result<Config> cfg = ParseConfig(R"({"documents":{"list":[{")" + c.member + R"(":"en"}]}})");
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->documents.list.at(0).name, c.fills ? "en" : "") << c.member;
  }
  // Folding covers letters only. The underscore has to be there, so "accountID", the name of the
  // C++ field, does not match.
  for (const NameCase& c : std::vector<NameCase>{
           {"account_id", true},
           {"Account_ID", true},
           {"ACCOUNT_ID", true},
           {"account-id", false},
           {"accountid", false},
           {"accountID", false},
       }) {
    Result<Config> cfg = ParseConfig(R"({"Cloudflare":{")" + c.member + R"(":"acc"}})");
    ASSERT_TRUE(cfg.ok()) << cfg.error().message();
    EXPECT_EQ(cfg->cloudflare.accountID, c.fills ? "acc" : "") << c.member;
  }
}

// Repeated objects merge member by member, which is how both r2 keys survive from different
// copies. A later string replaces an earlier one, a null leaves it alone, and a later array
// replaces the whole earlier array instead of adding to it.
TEST(ParseConfig, DuplicateMembers) {
  Result<Config> cfg = ParseConfig(R"({
    "cloudflare": {"account_id": "first", "r2": {"access_key_id": "AK"}},
    "cloudflare": {"account_id": "second", "r2": {"secret_access_key": "SK"}},
    "cloudflare": {"account_id": null},
    "documents": {"formats": ["md"], "formats": ["pdf", "html"]}
  })");
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  EXPECT_EQ(cfg->cloudflare.accountID, "second");
  EXPECT_EQ(cfg->cloudflare.r2.accessKeyID, "AK");
  EXPECT_EQ(cfg->cloudflare.r2.secretAccessKey, "SK");
  EXPECT_EQ(cfg->documents.formats, (std::vector<std::string>{"pdf", "html"}));
}

// The message names the kind found, the type that holds the field, the field's path and the type
// expected. The path uses the decoder's own spelling, so "R2" and "Public_API" are reported as
// cloudflare.r2.public_api, and it leaves out list indexes.
TEST(ParseConfig, WrongKindsFailTheWholeLoad) {
  struct MismatchCase {
    std::string json;
    std::string error;
  };
  // With two mismatches the first in the text is reported: export_host before endpoint_domain. A
  // list of the wrong kind is expected to be []Document, a wrong element inside it Document. At
  // the top level there is no field to name, so the message speaks of a value of type Config.
  for (const MismatchCase& c : std::vector<MismatchCase>{
           {R"({"cloudflare":{"account_id":"a"},"documents":{"dirs":{"output":"out"},
               "list":[{"name":"en","id":12345}],"formats":["pdf"]}})",
            "cannot decode number into Document field documents.list.id of type string"},
           {R"({"documents":{"formats":["pdf",true]}})",
            "cannot decode bool into Documents field documents.formats of type string"},
           {R"({"documents":{"list":{"name":"en"}}})",
            "cannot decode object into Documents field documents.list of type []Document"},
           {R"({"documents":{"list":["en"]}})",
            "cannot decode string into Documents field documents.list of type Document"},
           {R"({"cloudflare":{"r2":"key"}})",
            "cannot decode string into Cloudflare field cloudflare.r2 of type R2"},
           {R"({"cloudflare":{"R2":{"Public_API":[]}}})",
            "cannot decode array into R2 field cloudflare.r2.public_api of type string"},
           {R"({"documents":{"dirs":{"archive":1.5}}})",
            "cannot decode number into Dirs field documents.dirs.archive of type string"},
           {R"({"documents":{"export_host":false},"cloudflare":{"endpoint_domain":1}})",
            "cannot decode bool into Documents field documents.export_host of type string"},
           {R"({"cloudflare":{"r2":{"verify":"false"}}})",
            "cannot decode string into R2 field cloudflare.r2.verify of type bool"},
           {R"(["config"])", "cannot decode array into value of type Config"},
       }) {
    Result<Config> cfg = ParseConfig(c.json);
    ASSERT_FALSE(cfg.ok()) << c.json;
    EXPECT_EQ(cfg.error().message(), c.error);
  }
}

TEST(ParseConfig, BucketAndKeyPrefix) {
  struct PrefixCase {
    // Spliced in before "list", so a member that is present brings its own trailing comma.
    std::string member;  // "" when absent
    std::string key;     // of document en, format pdf
  };
  // A missing or null prefix keeps the default, while an explicit "" removes it. The key is
  // prefix, name, dot and format in turn: "cv/2026/" with en and pdf gives "cv/2026/en.pdf".
  for (const PrefixCase& c : std::vector<PrefixCase>{
           {"", "varnholt-cv-en.pdf"},
           {R"("key_prefix": null,)", "varnholt-cv-en.pdf"},
           {R"("key_prefix": "",)", "en.pdf"},
           {R"("Key_Prefix": "cv/2026/",)", "cv/2026/en.pdf"},
       }) {
    Result<Config> cfg = ParseConfig(R"({"cloudflare": {"r2": {"bucket": "cv"}},
        "documents": {)" + c.member + R"( "list": [{"name": "de"}, {"name": "en"}]}})");
    ASSERT_TRUE(cfg.ok()) << c.member << "\n" << cfg.error().message();
    EXPECT_EQ(cfg->cloudflare.r2.bucket, "cv");
    EXPECT_EQ(cfg->documents.list.at(1).ObjectKey("pdf"), c.key) << c.member;
    // ObjectKey is called on a document alone, so each list entry must carry its own copy of the
    // prefix.
    EXPECT_EQ(cfg->documents.list.at(0).keyPrefix, cfg->documents.keyPrefix) << c.member;
  }
}

TEST(ParseConfig, VerifyIsOnUnlessSetFalse) {
  // Null counts as absent and leaves checking on; only a literal false, under any casing of the
  // name, turns it off.
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {R"("verify": null)", true}, {R"("verify": false)", false},
      {R"("Verify": true)", true}, {R"("VERIFY": false)", false},
  };
  for (const auto& [member, verify] : cases) {
    Result<Config> cfg = ParseConfig(R"({"cloudflare": {"r2": {)" + member + "}}}");
    ASSERT_TRUE(cfg.ok()) << member << "\n" << cfg.error().message();
    EXPECT_EQ(cfg->cloudflare.r2.verify, verify) << member;
  }
}

// Each unknown member is noted with its path as the file spells it, list index included, and the
// known name it resembles, or "" if there is none. "Account_ID" is not noted, because it matches
// by case folding.
TEST(ParseConfig, NotesUnknownMembersAndAddressesInFileOrder) {
  LoadNotes notes;
  Result<Config> cfg = ParseConfig(R"({
    "comment": "mine",
    "Cloudflare": {"Account_ID": "acc", "accountId": "x", "r2": {"bukket": "cv", "publicAPI": ""}},
    "documents": {
      "format": ["md"],
      "list": [
        {"name": "en", "id": "https://docs.google.com/document/d/doc-en/edit?usp=sharing"},
        {"name": "de", "id": "doc-de", "dirs": {"output": "x"}},
        {"name": "fr", "id": "https://docs.google.com/document/u/0/d/doc-fr/edit", "nmae": "x"},
        {"name": "it", "id": "https://example.com/document/d/doc-it"}
      ],
      "documents": {"list": []}
    }
  })",
                                   &notes);
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  // Suggestions come from the object the member stands in: dirs inside a list entry gets none,
  // although documents has a member of that name.
  EXPECT_EQ(notes.unknownKeys, (std::vector<json::SkippedMember>{
                                   {"comment", ""},
                                   {"Cloudflare.accountId", "account_id"},
                                   {"Cloudflare.r2.bukket", "bucket"},
                                   {"Cloudflare.r2.publicAPI", "public_api"},
                                   {"documents.format", "formats"},
                                   {"documents.list[1].dirs", ""},
                                   {"documents.list[2].nmae", "name"},
                                   {"documents.documents", ""},
                               }));
  // The notes hold the names of the documents, not their ids. Both address forms, with and without
  // "/u/0", are reduced to the id.
  EXPECT_EQ(notes.idsFromAddresses, (std::vector<std::string>{"en", "fr"}));
  EXPECT_EQ(cfg->documents.list.at(0).id, "doc-en");
  EXPECT_EQ(cfg->documents.list.at(2).id, "doc-fr");
  // An address on another host is kept whole and raises no note; CheckConfig refuses such an id
  // later.
  EXPECT_EQ(cfg->documents.list.at(3).id, "https://example.com/document/d/doc-it");
  EXPECT_EQ(cfg->cloudflare.accountID, "acc");

  // A failed load leaves the notes as they were.
  LoadNotes untouched;
  // The earlier entry would show up both clearing and appending. The text below has an unknown
  // member ahead of the wrong kind, so a decoder that wrote notes as it went would be caught.
  untouched.idsFromAddresses = {"kept"};
  EXPECT_FALSE(ParseConfig(R"({"comment": 1, "documents": {"list": 2}})", &untouched).ok());
  EXPECT_TRUE(untouched.unknownKeys.empty());
  EXPECT_EQ(untouched.idsFromAddresses, std::vector<std::string>{"kept"});
}

TEST(LoadConfig, ReadsAndDecodesTheFile) {
  TempDir dir;
  writeFile(dir.file("config.json"), kFull);
  LoadNotes notes;
  Result<Config> cfg = LoadConfig(dir.file("config.json"), &notes);
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();
  ASSERT_EQ(cfg->documents.list.size(), 2u);
  EXPECT_EQ(cfg->documents.list[1].dirs.archive, "arch");
  // The nested comment gives one note: the inside of a skipped value is not searched for further
  // unknown members.
  EXPECT_EQ(notes.unknownKeys, (std::vector<json::SkippedMember>{{"comment", ""},
                                                                 {"documents.list[0].dirs", ""},
                                                                 {"documents.list[1].comment", ""}}));
}

TEST(LoadConfig, ContentErrorsAreParsingErrors) {
  struct ContentCase {
    std::string content;
    std::string cause;  // "" when the file loads
  };
  for (const ContentCase& c : std::vector<ContentCase>{
           {"", "unexpected end of JSON input"},
           {"  \n", "unexpected end of JSON input"},
           {"{\"documents\":{}}\n", ""},
           {"{\"documents\":{}}}", "invalid character '}' after top-level value (line 1, column 17)"},
           {"{\"documents\":{}}\nx", "invalid character 'x' after top-level value (line 2, column 1)"},
           {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value (line 1, column 1)"},
           {"{\"documents\":{\"list\":[{\"id\":7}]}}",
            "cannot decode number into Document field documents.list.id of type string"},
       }) {
    TempDir dir;
    std::string path = dir.file("config.json");
    writeFile(path, c.content);
    Result<Config> cfg = LoadConfig(path);
    if (c.cause.empty()) {
      EXPECT_TRUE(cfg.ok()) << c.content << "\n" << cfg.error().message();
      // Nothing below applies to a file that loads, since there is no error to inspect.
      continue;
    }
    ASSERT_FALSE(cfg.ok()) << c.content;
    EXPECT_EQ(cfg.error().message(), "parsing config \"" + path + "\": " + c.cause);
    ASSERT_NE(cfg.error().cause(), nullptr);
    // The wrapped error stays reachable with its own text, without the path that LoadConfig put in
    // front.
    EXPECT_EQ(cfg.error().cause()->message(), c.cause);
  }
}

TEST(LoadConfig, FileSystemErrorsAreReadingErrors) {
  TempDir dir;
  std::string missing = dir.file("config.json");
  Result<Config> absent = LoadConfig(missing);
  ASSERT_FALSE(absent.ok());
  // The path appears twice, quoted in the outer text and bare in the system call's part.
  EXPECT_EQ(absent.error().message(), "reading config \"" + missing + "\": open " + missing +
                                          ": no such file or directory");
  // The errno must survive the wrapping, so that a caller can tell a missing file from other
  // failures without reading the text.
  EXPECT_EQ(absent.error().errnum(), ENOENT);
  ASSERT_NE(absent.error().cause(), nullptr);

  // A directory opens, but reading it fails.
  std::string directory = dir.file("config.d");
  // Had mkdir failed, the load below would meet a missing path and test the wrong error.
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
  Result<Config> isDir = LoadConfig(directory);
  ASSERT_FALSE(isDir.ok());
  EXPECT_EQ(isDir.error().message(),
            "reading config \"" + directory + "\": read " + directory + ": is a directory");
  EXPECT_EQ(isDir.error().errnum(), EISDIR);
}

TEST(LoadConfig, QuotesThePathInMessages) {
  TempDir dir;
  // Quotes are legal in a file name; unescaped, they would make the end of the path in the message
  // ambiguous.
  std::string path = dir.file("my \"config\".json");
  writeFile(path, "");
  Result<Config> cfg = LoadConfig(path);
  ASSERT_FALSE(cfg.ok());
  EXPECT_EQ(cfg.error().message(), "parsing config \"" + dir.path() +
                                       "/my \\\"config\\\".json\": unexpected end of JSON input");
}

}  // namespace
