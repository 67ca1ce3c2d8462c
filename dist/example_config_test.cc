// The installed example configuration loads, and shows what a new user is
// told: every setting filled in, two documents, a stable first format.
#include <gtest/gtest.h>

#include "src/config/config.h"

namespace {

TEST(InstalledExample, LoadsWithEverySettingFilledIn) {
  Result<Config> cfg = LoadConfig(INSTALLED_EXAMPLE);
  ASSERT_TRUE(cfg.ok()) << cfg.error().message();

  EXPECT_FALSE(cfg->cloudflare.accountID.empty());
  EXPECT_FALSE(cfg->cloudflare.r2.publicAPI.empty());
  EXPECT_FALSE(cfg->cloudflare.r2.accessKeyID.empty());
  EXPECT_FALSE(cfg->cloudflare.r2.secretAccessKey.empty());
  // Both shown, so that nobody publishes under the default key prefix or
  // a bucket taken from the URL without knowing it.
  EXPECT_EQ(cfg->cloudflare.r2.bucket, "cv");
  EXPECT_EQ(cfg->documents.keyPrefix, "cv-");
  EXPECT_EQ(cfg->documents.dirs.output, "out");
  EXPECT_EQ(cfg->documents.dirs.archive, "archive");

  ASSERT_EQ(cfg->documents.list.size(), 2u);
  for (const Document& document : cfg->documents.list) {
    EXPECT_FALSE(document.name.empty());
    EXPECT_FALSE(document.id.empty()) << document.name;
    EXPECT_EQ(document.dirs.output, "out") << document.name;
  }
  EXPECT_NE(cfg->documents.list[0].name, cfg->documents.list[1].name);
  EXPECT_EQ(cfg->documents.list[0].ObjectKey("pdf"), "cv-en.pdf");

  // md first: pdf or docx first would find every document changed on
  // every run. html needs md to render from.
  const std::vector<std::string> expected = {"md", "pdf", "docx", "html"};
  EXPECT_EQ(cfg->documents.formats, expected);
}

}  // namespace
