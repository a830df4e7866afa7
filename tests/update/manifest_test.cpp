#include "update/manifest.hpp"

#include <gtest/gtest.h>

namespace velto::update {
namespace {

TEST(Manifest, ReadsVersionDownloadAndSignatureAndIgnoresTheRest) {
  const auto manifest =
      parse_manifest(R"({"version":"0.3.0-rc.1","url":"https://cdn.example/desktop/velto-desktop",)"
                     R"("signature":"untrusted comment: x\n","notes":"faster"})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "0.3.0-rc.1");
  EXPECT_EQ(manifest->semver, (config::SemVer{0, 3, 0, "rc.1", ""}));
  EXPECT_EQ(manifest->url, "https://cdn.example/desktop/velto-desktop");
  EXPECT_EQ(manifest->signature, "untrusted comment: x\n");
}

TEST(Manifest, MalformedManifestsNameWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a JSON object"},
      {"<html>502 Bad Gateway</html>", "not a JSON object"},
      {R"(["0.3.0"])", "not a JSON object"},
      {R"({"url":"https://h/p","signature":"s"})", "\"version\" is missing or not text"},
      {R"({"version":3,"url":"https://h/p","signature":"s"})",
       "\"version\" is missing or not text"},
      {R"({"version":"0.3.0","signature":"s"})", "\"url\" is missing or not text"},
      {R"({"version":"0.3.0","url":"https://h/p"})", "\"signature\" is missing or empty"},
      {R"({"version":"0.3.0","url":"https://h/p","signature":""})",
       "\"signature\" is missing or empty"},
      {R"({"version":"0.3","url":"https://h/p","signature":"s"})",
       "\"version\": expected major.minor.patch"},
      {R"({"version":"0.3.0","url":"http://h/p","signature":"s"})", "\"url\" is not an https URL"},
      {R"({"version":"0.3.0","url":"velto-desktop","signature":"s"})",
       "\"url\" is not an https URL"},
  };
  for (const auto& [text, error] : cases) {
    const auto manifest = parse_manifest(text);
    ASSERT_FALSE(manifest) << text;
    EXPECT_EQ(manifest.error(), std::string("unreadable update manifest: ") + error) << text;
  }
}

}  // namespace
}  // namespace velto::update
