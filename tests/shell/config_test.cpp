#include <gmock/gmock.h>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <fstream>
#include <iterator>

#include "config/app_context.hpp"
#include "config/asset_table.hpp"
#include "config/semver.hpp"
#include "config/web_origin.hpp"
#include "support/child_process.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "util/base64.hpp"

namespace velto::config {
namespace {

using testing_support::read_file;

TEST(SemVer, ParsesVersionsAndNamesWhatIsWrong) {
  EXPECT_EQ(parse_semver("0.2.2"), (SemVer{0, 2, 2, "", ""}));
  EXPECT_EQ(parse_semver("1.0.0-rc.1+build.5"), (SemVer{1, 0, 0, "rc.1", "build.5"}));
  EXPECT_EQ(parse_semver("10.20.30-alpha-1"), (SemVer{10, 20, 30, "alpha-1", ""}));
  for (const char* bad : {"", "0.2", "0.2.2.1", "01.2.2", "0.2.x", "0.2.2-", "0.2.2+", "0.2.2-01",
                          "0.2.2-a..b", "v0.2.2", " 0.2.2", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  EXPECT_EQ(to_string(*parse_semver("1.2.3-beta+exp.sha")), "1.2.3-beta+exp.sha");
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks below the next; build metadata does not count.
  const char* ascending[] = {"0.2.2-1",       "0.2.2-alpha",    "0.2.2-alpha.1",
                             "0.2.2-alpha.2", "0.2.2-alpha.10", "0.2.2-alpha.beta",
                             "0.2.2-beta",    "0.2.2-rc.1",     "0.2.2",
                             "0.2.3",         "0.10.0",         "1.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto lower = *parse_semver(ascending[i]);
    const auto higher = *parse_semver(ascending[i + 1]);
    EXPECT_TRUE(compare_precedence(lower, higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(higher, lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_TRUE(compare_precedence(*parse_semver("0.2.2+b.1"), *parse_semver("0.2.2+b.2")) == 0);
}

TEST(WebOrigin, TakesOnlyTheFormsTheBuildAccepts) {
  for (const char* good : {"https://app.example.com", "https://app.example.com:8443",
                           "http://127.0.0.1", "http://127.0.0.1:47100"})
    EXPECT_EQ(parse_web_origin(good), good);
  for (const char* bad :
       {"", "app.example.com", "http://app.example.com", "http://localhost:47100",
        "http://127.0.0.2:47100", "https://app.example.com/", "https://app.example.com/agents",
        "https://app.example.com?x=1", "https://app.example.com#x", "https://user@app.example.com",
        "HTTPS://app.example.com", "https://APP.example.com", "ftp://app.example.com", "https://",
        " https://app.example.com", "velto://auth"}) {
    const auto parsed = parse_web_origin(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_THAT(parsed.error(), ::testing::HasSubstr("no path")) << bad;
  }
  // Unset in the tests: the compiled-in origin.
  EXPECT_EQ(web_origin(), std::string(kWebOrigin));
}

TEST(AppContext, HoldsTheCompiledInConfiguration) {
  auto context = build_context(AssetTable::built_in());
  ASSERT_TRUE(context);
  const auto& config = context->config;
  EXPECT_EQ(config.product_name, "Velto AI");
  EXPECT_EQ(config.version, (SemVer{0, 2, 2, "", ""}));
  EXPECT_EQ(config.identifier, VELTO_IDENTIFIER);
  EXPECT_EQ(config.frontend_dist, "../static");
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(config.plugins["deep-link"], util::Json::parse(R"({"desktop":{"schemes":["velto"]}})"));
  const auto& updater = config.plugins["updater"];
  EXPECT_EQ(updater["endpoints"], util::Json::array({std::string("https://") + VELTO_UPDATE_HOST +
                                                     "/desktop/latest.json"}));
  EXPECT_EQ(updater["pubkey"], update_pubkey());
  EXPECT_EQ(updater["windows"]["installMode"], "passive");

  const auto& package = context->package;
  EXPECT_EQ(package.name, "Velto AI");
  EXPECT_EQ(package.version, config.version);
  EXPECT_EQ(package.description, "Velto AI for desktop");
  EXPECT_EQ(package.package_name, "velto-desktop");
  EXPECT_FALSE(package.authors.empty());

  const auto identity = context->identity();
  EXPECT_EQ(identity.identifier, VELTO_IDENTIFIER);
  EXPECT_EQ(identity.product_name, "Velto AI");
  EXPECT_EQ(identity.schemes, std::vector<std::string>{"velto"});
  EXPECT_EQ(identity.window_icon.rgba, context->default_window_icon.rgba);
}

TEST(AppContext, AVersionThatIsNotSemanticStopsTheBuild) {
  auto context = build_context(AssetTable::built_in(), "0.2");
  ASSERT_FALSE(context);
  EXPECT_NE(context.error().find("0.2"), std::string::npos);
}

TEST(AppContext, TheWebContentIsGrantedNothing) {
  const auto permissions = permission_set();
  EXPECT_FALSE(permissions.manifests.empty());
  EXPECT_TRUE(permissions.granted.empty());
  for (const auto& manifest : permissions.manifests)
    for (const char* command : {"default", "open_url", "message", "exit", "restart", "check"})
      EXPECT_FALSE(permissions.allows(manifest, command)) << manifest << ":" << command;
}

TEST(AppContext, TheUpdateKeyIsAMinisignPublicKeyFileInBase64) {
  const auto pubkey = update_pubkey();
  EXPECT_EQ(pubkey.size(), 152u);
  const auto file = util::base64_decode(pubkey);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, read_file(VELTO_SOURCE_DIR "/config/update-key.pub"));
  // A comment line, then the key record, each ended by a line feed.
  const auto first_end = file->find('\n');
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_TRUE(file->starts_with("untrusted comment: "));
  const auto key_line = file->substr(first_end + 1);
  ASSERT_TRUE(key_line.ends_with('\n'));
  const auto record = util::base64_decode(key_line.substr(0, key_line.size() - 1));
  ASSERT_TRUE(record);
  // "Ed", an 8-byte key id and the 32-byte Ed25519 public key.
  EXPECT_EQ(record->size(), 42u);
  EXPECT_TRUE(record->starts_with("Ed"));
}

TEST(AssetTable, ServesOnlyThePlaceholderPage) {
  const auto table = AssetTable::built_in();
  EXPECT_EQ(table.paths(), std::vector<std::string>{"/index.html"});
  EXPECT_TRUE(table.global_csp_hashes().empty());
  EXPECT_TRUE(table.page_csp_hashes().empty());
  for (const char* other : {"/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_FALSE(table.stored(other)) << other;
    EXPECT_FALSE(table.serve(other)) << other;
  }
  const auto stored = table.stored("/index.html");
  ASSERT_TRUE(stored);
  const auto page = table.serve("/index.html");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->size(), 390u);
  EXPECT_LT(stored->size(), page->size());
  EXPECT_EQ(*page, read_file(VELTO_SOURCE_DIR "/static/index.html"));
  EXPECT_TRUE(page->starts_with("<!doctype html>"));
  EXPECT_NE(page->find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page->find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page->find("<title>Velto AI</title>"), std::string::npos);
  EXPECT_NE(page->find("style=\"margin:0;background:#050505;color:#a1a1aa;font:14px system-ui;"
                       "display:grid;place-items:center;height:100vh\""),
            std::string::npos);
  EXPECT_NE(page->find("-->\nVelto AI\n</body>"), std::string::npos);
  for (const char* absent : {"<script", "<style", "<img", "<link", "<a "})
    EXPECT_EQ(page->find(absent), std::string::npos) << absent;
}

TEST(AssetTable, BrokenStoredBytesAreAnErrorNotAPage) {
  const auto good = AssetTable::built_in().stored("/index.html").value();
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  AssetTable table;
  table.insert("/truncated.html", truncated);
  table.insert("/garbage.html", garbage);
  EXPECT_FALSE(table.serve("/truncated.html"));
  EXPECT_FALSE(table.serve("/garbage.html"));
}

TEST(WindowIcon, IsTheEmblemOfTheBundleIconIn4096Bytes) {
  const auto icon = default_window_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int white = 0, grey = 0;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    EXPECT_EQ(icon.rgba[i + 3], 255) << "pixel " << i / 4 << " is not opaque";
    EXPECT_TRUE(icon.rgba[i] == icon.rgba[i + 1] && icon.rgba[i] == icon.rgba[i + 2]);
    white += icon.rgba[i] == 255;
    grey += icon.rgba[i] != 0 && icon.rgba[i] != 255;
  }
  EXPECT_GT(white, 0);
  EXPECT_GT(grey, 0);
  // A black border around an emblem of about 16 pixels.
  for (int i = 0; i < 32; ++i)
    for (auto [x, y] : {std::pair{i, 0}, std::pair{0, i}, std::pair{i, 31}, std::pair{31, i}})
      EXPECT_EQ(icon.rgba[(y * 32 + x) * 4], 0);

  // The bundle's 32x32 picture holds the same pixels.
  int w = 0, h = 0, channels = 0;
  const auto png = read_file(VELTO_SOURCE_DIR "/config/icons/32x32.png");
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                            static_cast<int>(png.size()), &w, &h, &channels, 4),
      &stbi_image_free);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(w * h * 4, 4096);
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), pixels.get()));
}

TEST(BundleIcons, AreRealImagesOfTheirSizes) {
  const std::pair<const char*, int> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : pngs) {
    const auto png = read_file(std::string(VELTO_SOURCE_DIR "/config/icons/") + name);
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                                      static_cast<int>(png.size()), &w, &h, &channels))
        << name;
    EXPECT_EQ(w, size) << name;
    EXPECT_EQ(h, size) << name;
  }
  const auto icns = read_file(VELTO_SOURCE_DIR "/config/icons/icon.icns");
  EXPECT_TRUE(icns.starts_with("icns"));
  const auto ico = read_file(VELTO_SOURCE_DIR "/config/icons/icon.ico");
  EXPECT_TRUE(ico.starts_with(std::string("\0\0\1\0", 4)));
}

}  // namespace
}  // namespace velto::config

namespace velto::config {
namespace {

TEST(DesktopEntry, RegistersTheProgramByItsPathForTheVeltoScheme) {
  // Named <identifier>.desktop, once.
  const std::string name = VELTO_IDENTIFIER ".desktop";
  EXPECT_FALSE(name.ends_with(".desktop.desktop")) << name;
  const auto entry = read_file(VELTO_BINARY_DIR "/src/" + name);
  ASSERT_TRUE(entry.starts_with("[Desktop Entry]\n"));
  for (const char* line : {"\nType=Application\n", "\nName=Velto AI\n",
                           "\nIcon=" VELTO_IDENTIFIER "\n", "\nMimeType=x-scheme-handler/velto;\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  // The installed program by its full path: a link opens it whatever PATH holds.
  const auto exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  const std::string line = entry.substr(exec + 1, entry.find('\n', exec + 1) - exec - 1);
  EXPECT_TRUE(line.starts_with("Exec=/")) << line;
  EXPECT_TRUE(line.ends_with("/bin/velto-desktop %u")) << line;
}

}  // namespace
}  // namespace velto::config

namespace velto::config {
namespace {

namespace fs = std::filesystem;

// The build makes a file again when it is older than what it is made from. Every embedded file
// is as new as its input after a build, so that a build that changes nothing makes none again.
TEST(EmbeddedFiles, AreAsNewAsWhatTheyAreMadeFrom) {
  const std::pair<fs::path, fs::path> made_from[] = {
      {VELTO_BINARY_DIR "/src/embedded/index.html.br", VELTO_SOURCE_DIR "/static/index.html"},
      {VELTO_BINARY_DIR "/src/embedded/index_html_br.cpp",
       VELTO_BINARY_DIR "/src/embedded/index.html.br"},
      {VELTO_BINARY_DIR "/src/embedded/window_icon.cpp",
       VELTO_SOURCE_DIR "/config/icons/window-icon.rgba"},
  };
  for (const auto& [made, from] : made_from)
    EXPECT_GE(fs::last_write_time(made), fs::last_write_time(from)) << made;
}

// An input that was touched without a change gives the same source, which is then marked as made
// now all the same; left as it was, it would stay older than its input and be made every time.
TEST(EmbeddedFiles, AnInputTouchedWithoutAChangeIsEmbeddedOnce) {
  testing_support::TempDir root("velto-embed");
  const fs::path input = root.path() / "page.html";
  const fs::path output = root.path() / "page_html.cpp";
  testing_support::write_text(input, "<p>a</p>");
  const auto embed = [&] {
    return testing_support::run_child(
        {VELTO_CMAKE, "-DINPUT=" + input.string(), "-DOUTPUT=" + output.string(),
         "-DSYMBOL=page_html", "-P", VELTO_SOURCE_DIR "/src/config/embed_file.cmake"},
        {"PATH=/usr/bin:/bin"});
  };
  ASSERT_EQ(embed(), 0);
  const std::string source = read_file(output);
  EXPECT_NE(source.find("0x3c,0x70,0x3e,0x61,"), std::string::npos) << source;
  // The input touched an hour after the source was made.
  fs::last_write_time(output, fs::last_write_time(input) - std::chrono::hours(1));
  ASSERT_EQ(embed(), 0);
  EXPECT_EQ(read_file(output), source);
  EXPECT_GE(fs::last_write_time(output), fs::last_write_time(input));
}

}  // namespace
}  // namespace velto::config
