/*
 * Pins the exact wording of each refusal CheckConfig gives, and the answers of
 * ChangesOnEveryExport, through tables of small changes to one acceptable configuration. Each case
 * takes a fresh copy from valid(), alters it, and compares the text from checked() with the
 * expected error, where "" stands for acceptance. A call returns at most one error, so cases with
 * several faults also fix the order of the checks. The configurations are built in memory, not by
 * ParseConfig, so whatever decoding would fill in has to be set by hand.
 */
#include "src/config/config_check.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The baseline must pass every check, or all the tables fail together. dirsGiven is set by hand
// because assigning dirs does not set it, and without it the configuration would be refused as
// having no documents.dirs. The formats keep md first and html later, as the html rules demand,
// and the public URL ends in "/bucket" because the one ending in "/cv" is the example's.
Config valid() {
  Config cfg;
  cfg.cloudflare.accountID = "acct";
  cfg.cloudflare.r2 = {"https://pub.example.com/bucket", "AK", "SK", ""};
  cfg.documents.dirs = {"out", "arch"};
  cfg.documents.dirsGiven = true;
  cfg.documents.list = {{"en", "doc-en", {}, {}}, {"de", "doc-de", {}, {}}};
  cfg.documents.formats = {"md", "pdf", "html"};
  return cfg;
}

// Folding the status into one string lets a single comparison check both acceptance and the full
// text of a refusal. error() is read only when the status is not ok.
std::string checked(const Config& cfg) {
  Status status = CheckConfig(cfg);
  return status.ok() ? "" : status.error().message();
}

struct Case {
  std::string what;
  // Edits the case's own configuration in place; a change cannot leak into the next case.
  std::function<void(Config&)> change;
  std::string error;  // "" when accepted
};

// EXPECT_EQ rather than ASSERT_EQ keeps the loop going after a mismatch, so one run reports every
// wrong case, each named by its `what`.
void expectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Config cfg = valid();
    c.change(cfg);
    EXPECT_EQ(checked(cfg), c.error) << c.what;
  }
}

// Placeholders are gathered into one error so that a user can replace them in one go. The order is
// fixed: account id, public URL, access key, secret, then document ids in list order. One entry
// takes "is"; several are joined by commas with "and" before the last, and take "are".
TEST(CheckConfig, ExamplePlaceholdersAreRefusedAllAtOnce) {
  const std::string edit = " the example's: edit config.json to hold your own settings";
  const std::string firstID = "1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdEF";
  expectAll({
      {"valid", [](Config&) {}, ""},
      {"account", [](Config& c) { c.cloudflare.accountID = "0123456789abcdef0123456789abcdef"; },
       "cloudflare.account_id is" + edit},
      {"public url", [](Config& c) { c.cloudflare.r2.publicAPI = "https://pub.example.com/cv"; },
       "cloudflare.r2.public_api is" + edit},
      {"access key", [](Config& c) { c.cloudflare.r2.accessKeyID = "AKIAEXAMPLE"; },
       "cloudflare.r2.access_key_id is" + edit},
      {"secret", [](Config& c) { c.cloudflare.r2.secretAccessKey = "secret"; },
       "cloudflare.r2.secret_access_key is" + edit},
      {"first id", [firstID](Config& c) { c.documents.list[1].id = firstID; },
       "the id of document \"de\" is" + edit},
      {"both ids, one of them twice",
       [firstID](Config& c) {
         // Two documents share firstID here, and the error still names both: entries are listed by
         // document, not by distinct id.
         c.documents.list[0].id = "1ZyXwVuTsRqPoNmLkJiHgFeDcBa9876543210zyxwVU";
         c.documents.list[1].id = firstID;
         c.documents.list.push_back({"fr", firstID, {}, {}});
       },
       "the id of document \"en\", the id of document \"de\" and the id of document \"fr\" are" + edit},
      {"every one",
       [firstID](Config& c) {
         // The second document keeps its own id, so only "en" joins the four account settings in
         // the message.
         c.cloudflare.accountID = "0123456789abcdef0123456789abcdef";
         c.cloudflare.r2 = {"https://pub.example.com/cv", "AKIAEXAMPLE", "secret", ""};
         c.documents.list[0].id = firstID;
       },
       "cloudflare.account_id, cloudflare.r2.public_api, cloudflare.r2.access_key_id, "
       "cloudflare.r2.secret_access_key and the id of document \"en\" are" + edit},
      // Placeholders come before anything else that is wrong.
      {"secret and no documents", [](Config& c) { c.cloudflare.r2.secretAccessKey = "secret"; c.documents.list.clear(); },
       "cloudflare.r2.secret_access_key is" + edit},
      {"near a placeholder",
       [](Config& c) {
         // Placeholders are matched as whole values: "secret2" starts with the example's "secret"
         // and is still accepted, as are the longer key and URL.
         c.cloudflare.r2.secretAccessKey = "secret2";
         c.cloudflare.r2.accessKeyID = "AKIAEXAMPLE2";
         c.cloudflare.r2.publicAPI = "https://pub.example.com/cv2";
       },
       ""},
  });
}

TEST(CheckConfig, DirectoriesAndTheExportHost) {
  // The text begins with the closing quote, so a case only has to append the refused host to the
  // opening part of the message.
  const std::string hostRefused =
      "\": an export host must be a host name (and port), without a scheme or path";
  // Resetting documents in the first case clears the formats and dirsGiven too, and only the list
  // is put back. The expected error names dirs, which shows that this check comes before the one
  // for empty formats. Among the hosts, an empty one is accepted as the default, while a colon
  // with no port after it is refused.
  expectAll({
      {"dirs missing", [](Config& c) { c.documents = {}; c.documents.list = valid().documents.list; },
       "documents.dirs is missing: name the output and archive directories"},
      {"output empty", [](Config& c) { c.documents.dirs.output = ""; },
       "documents.dirs.output is empty: name the directory of the current copies"},
      {"archive empty", [](Config& c) { c.documents.dirs.archive = ""; },
       "documents.dirs.archive is empty: name the directory of the replaced copies"},
      {"default host", [](Config& c) { c.documents.exportHost = ""; }, ""},
      {"host and port", [](Config& c) { c.documents.exportHost = "127.0.0.1:8443"; }, ""},
      {"scheme", [](Config& c) { c.documents.exportHost = "https://docs.google.com"; },
       "documents.export_host \"https://docs.google.com" + hostRefused},
      {"path", [](Config& c) { c.documents.exportHost = "docs.google.com/"; },
       "documents.export_host \"docs.google.com/" + hostRefused},
      {"no port", [](Config& c) { c.documents.exportHost = "docs.google.com:"; },
       "documents.export_host \"docs.google.com:" + hostRefused},
  });
}

TEST(CheckConfig, EmptyListsAndIDsThatNoDocumentHas) {
  const std::string neither =
      " is neither a document id (ASCII letters, digits, \"-\" and \"_\") nor a Google Docs "
      "document address";
  // The non-ASCII literals are split after \xB6 because a hex escape takes in every hex digit that
  // follows, and "c" is one. An address that is no Google Docs document reaches this check as an
  // ordinary id and fails on its characters, with a message that mentions both accepted forms.
  expectAll({
      {"no documents", [](Config& c) { c.documents.list.clear(); },
       "documents.list is empty: name the documents to publish"},
      {"no formats", [](Config& c) { c.documents.formats.clear(); },
       "documents.formats is empty: name the formats to export"},
      {"empty id", [](Config& c) { c.documents.list[1].id = ""; }, "document \"de\": the id is empty"},
      {"space", [](Config& c) { c.documents.list[0].id = "doc en"; }, "document \"en\": the id \"doc en\"" + neither},
      {"dot", [](Config& c) { c.documents.list[0].id = "doc.en"; }, "document \"en\": the id \"doc.en\"" + neither},
      {"non-ASCII letter", [](Config& c) { c.documents.list[0].id = "d\xC3\xB6" "c"; },
       "document \"en\": the id \"d\xC3\xB6" "c\"" + neither},
      {"other address", [](Config& c) { c.documents.list[0].id = "https://example.com/d/x"; },
       "document \"en\": the id \"https://example.com/d/x\"" + neither},
      {"every allowed kind", [](Config& c) { c.documents.list[0].id = "aZ09-_"; }, ""},
  });
}

// The web page names are compared without regard to case, but "md", "html" and "publishing" must
// match exactly. That is why "MD" does not serve as the source of html, and "Publishing" passes.
TEST(CheckConfig, FormatsThatNameNoExportOfTheirOwn) {
  const std::string webPage =
      ": an export as a web page cannot be told from the export service's sign-in page; "
      "\"html\" (in lower case) means the rendering of \"md\"";
  const std::string htmlFirst =
      "format \"html\": html cannot come first: never downloaded, it compares nothing, so every "
      "run would publish and archive every format and the archive would grow without bound; put "
      "md or txt first";
  const std::string noMarkdown = "format \"html\": html is the rendering of \"md\", which is not configured";
  struct FormatCase {
    std::vector<std::string> formats;
    std::string error;
  };
  // Overlapping faults fix the order: a lone "html" is refused for coming first, not for lacking
  // md, and a repeated "HTML" for the repetition. "shtml" and "mhtml" pass because whole names are
  // compared, not endings.
  for (const FormatCase& c : std::vector<FormatCase>{
           {{"md", "HTML"}, "format \"HTML\"" + webPage},
           {{"md", "Html"}, "format \"Html\"" + webPage},
           {{"md", "htm"}, "format \"htm\"" + webPage},
           {{"md", "HTM"}, "format \"HTM\"" + webPage},
           {{"md", "xhtml"}, "format \"xhtml\"" + webPage},
           {{"md", "XHTML"}, "format \"XHTML\"" + webPage},
           {{"md", "publishing"},
            "format \"publishing\": its new files would be the publication markers "
            "<name>-new.publishing"},
           {{"html", "md"}, htmlFirst},
           {{"html"}, htmlFirst},
           {{"pdf", "html"}, noMarkdown},
           {{"MD", "html"}, noMarkdown},
           // Existing refusals come first.
           {{"md", "HTML", "HTML"}, "format \"HTML\": the format is listed twice"},
           // Accepted.
           {{"md", "html"}, ""},
           {{"txt", "md", "pdf", "html"}, ""},
           {{"md", "Publishing", "shtml", "mhtml"}, ""},
           {{"MD"}, ""},
       }) {
    Config cfg = valid();
    cfg.documents.formats = c.formats;
    // The failure message reads formats[0] and back(), so every case needs at least one format.
    EXPECT_EQ(checked(cfg), c.error) << c.formats[0] << " " << c.formats.back();
  }
}

TEST(CheckConfig, KeyPrefixStaysInsideTheBucket) {
  const std::string slash = ": a key prefix must not begin with \"/\"";
  const std::string dots = ": a key prefix must not hold a \"..\" segment";
  const std::string dot = ": a key prefix must not hold a \".\" segment";
  const std::string control = ": a key prefix must not hold a control character";
  struct PrefixCase {
    std::string prefix;
    std::string error;  // "" when accepted
  };
  // Only whole segments between slashes count, so "a..b-", "cv/.../" and "..cv/" pass. The prefix
  // is judged alone, before a document name is joined to it: ".." is refused although the key
  // would read "..en.md". Control characters appear escaped in the message, a newline as \n, which
  // keeps the error on one line.
  for (const PrefixCase& c : std::vector<PrefixCase>{
           {"/cv/", "documents.key_prefix \"/cv/\"" + slash},
           {"/", "documents.key_prefix \"/\"" + slash},
           {"..", "documents.key_prefix \"..\"" + dots},
           {"../cv-", "documents.key_prefix \"../cv-\"" + dots},
           {"cv/../", "documents.key_prefix \"cv/../\"" + dots},
           {"cv/..", "documents.key_prefix \"cv/..\"" + dots},
           // Stored under "./en.md", an object whose address reads "en.md".
           {"./", "documents.key_prefix \"./\"" + dot},
           {"a/./b/", "documents.key_prefix \"a/./b/\"" + dot},
           {"cv/.", "documents.key_prefix \"cv/.\"" + dot},
           {"cv\n", "documents.key_prefix \"cv\\n\"" + control},
           {"cv\x7f", "documents.key_prefix \"cv\\x7f\"" + control},
           {"", ""},
           {"varnholt-cv-", ""},
           {"cv/", ""},
           {"cv/2026/", ""},
           {"a..b-", ""},
           {"cv/.../", ""},
           {"..cv/", ""},
           {".cv/", ""},
           {"cv./", ""},
       }) {
    Config cfg = valid();
    cfg.documents.keyPrefix = c.prefix;
    EXPECT_EQ(checked(cfg), c.error) << c.prefix;
  }
}

// The longest name is the archive name with its largest suffix; every md
// download also gets a rendering, html configured or not.
TEST(CheckConfig, FileNamesMustFitInADirectoryEntry) {
  // Builds the expected refusal from the file name itself, so the stated length is its size in
  // bytes.
  auto tooLong = [](const std::string& name, const std::string& file) {
    return "document \"" + name + "\": the file name \"" + file + "\" would be " +
           std::to_string(file.size()) + " bytes long, more than the 255 a file name may have";
  };
  // 18 bytes: the date and time, the largest suffix and the dot before the format.
  const std::size_t archiveExtra = std::string("-YYMMDD-hhmm-1000.").size();
  struct LengthCase {
    std::string name;
    std::vector<std::string> formats;
    std::string error;
  };
  // With NAME_MAX at 255 this is 255 - 18 - 4 = 233 bytes, exactly filling an archive name that
  // ends in "html". One more byte fails with md but fits with txt, which is a byte shorter: 234 +
  // 18 + 3 = 255.
  const std::string fitsHtml(NAME_MAX - archiveExtra - 4, 'n');
  // 235 bytes, so a two-letter document name gives 2 + 18 + 235 = 255, the longest allowed.
  const std::string longFormat(NAME_MAX - archiveExtra - 2, 'f');
  // An archive name of 255 characters in 256 bytes.
  const std::string umlaut = std::string(NAME_MAX - archiveExtra - 4, 'a') + "\xC3\xA4";
  for (const LengthCase& c : std::vector<LengthCase>{
           {fitsHtml, {"md", "pdf"}, ""},
           {fitsHtml, {"md", "html"}, ""},
           {fitsHtml + "n", {"md"}, tooLong(fitsHtml + "n", fitsHtml + "n-YYMMDD-hhmm-1000.html")},
           {fitsHtml + "n", {"txt", "pdf"}, ""},
           {fitsHtml + "nn", {"txt", "pdf"}, tooLong(fitsHtml + "nn", fitsHtml + "nn-YYMMDD-hhmm-1000.txt")},
           {"fr", {"md", longFormat}, ""},
           {"fr", {"md", longFormat + "f"}, tooLong("en", "en-YYMMDD-hhmm-1000." + longFormat + "f")},
           {umlaut, {"txt"}, tooLong(umlaut, umlaut + "-YYMMDD-hhmm-1000.txt")},
       }) {
    Config cfg = valid();
    // Only the second document is renamed. When the format is too long for both two-letter names,
    // the error therefore names "en", the first in the list.
    cfg.documents.list[1].name = c.name;
    cfg.documents.formats = c.formats;
    EXPECT_EQ(checked(cfg), c.error) << c.name.size() << " " << c.formats.back().size();
  }
}

TEST(ChangesOnEveryExport, TheFormatsThatEmbedDatesAndIdentifiers) {
  for (const char* format : {"pdf", "PDF", "docx", "odt", "epub", "rtf", "zip", "Docx"}) {
    EXPECT_TRUE(ChangesOnEveryExport(format)) << format;
  }
  // "pdfx" and "pd" guard against matching by prefix in either direction, and the empty format
  // must answer false too.
  for (const char* format : {"md", "MD", "txt", "html", "pdfx", "", "pd"}) {
    EXPECT_FALSE(ChangesOnEveryExport(format)) << format;
  }
}

}  // namespace
