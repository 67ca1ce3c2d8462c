// The JSONTestSuite parsing corpus, kept outside the repository: y_ files
// must be accepted, n_ files rejected, i_ files may go either way.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/decode.h"
#include "platform/json/syntax.h"

namespace json {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(CVSYNC_SOURCE_DIR) / ".." / "shared" / "json-suite";

std::vector<fs::path> suiteFiles(char verdict) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kSuite)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 7 && name[0] == verdict && name[1] == '_' && name.ends_with(".json")) {
      files.push_back(entry.path());
    }
  }
  return files;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes into a text list: every file is also run through the decoder.
Status decodeAny(const std::string& data) {
  static const ListOf<std::string> strings(text());
  std::vector<std::string> out;
  return decode(data, strings, out);
}

class Conformance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no corpus at " << kSuite;
  }
};

TEST_F(Conformance, AcceptsEveryYesFile) {
  std::vector<fs::path> files = suiteFiles('y');
  ASSERT_GT(files.size(), 90u);
  for (const fs::path& file : files) {
    Status status = checkSyntax(slurp(file));
    EXPECT_TRUE(status.ok()) << file.filename() << ": " << status.error().message();
  }
}

TEST_F(Conformance, RejectsEveryNoFile) {
  std::vector<fs::path> files = suiteFiles('n');
  ASSERT_GT(files.size(), 150u);
  for (const fs::path& file : files) {
    std::string data = slurp(file);
    EXPECT_FALSE(checkSyntax(data).ok()) << file.filename();
    EXPECT_FALSE(decodeAny(data).ok()) << file.filename();
  }
}

TEST_F(Conformance, ImplementationDefinedFilesDecodeWithoutHarm) {
  for (const fs::path& file : suiteFiles('i')) {
    std::string data = slurp(file);
    Status syntax = checkSyntax(data);
    Status decoded = decodeAny(data);
    // The decoder never accepts what the syntax check rejects.
    if (!syntax.ok()) {
      ASSERT_FALSE(decoded.ok()) << file.filename();
      EXPECT_EQ(decoded.error().message(), syntax.error().message()) << file.filename();
    }
  }
}

}  // namespace
}  // namespace json
