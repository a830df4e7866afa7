#pragma once
// AppContext: everything the program knows about itself, compiled in and built once at start-up
// (identity, version, bundle icons, plugin settings, package identity, the default window icon,
// the web content's permission set and the built-in assets).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"
#include "config/build_settings.hpp"
#include "config/semver.hpp"
#include "platform/framework.hpp"
#include "util/json.hpp"

namespace velto::config {

inline constexpr std::string_view kFrontendDist = "../static";

struct Config {
  std::string product_name;
  SemVer version;
  std::string identifier;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  // The plugins' settings under their names: "deep-link" and "updater".
  util::Json plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The permission manifests of the framework's core and plugins are present, but no capability
// grants anything: the web content can call no native command.
struct PermissionSet {
  std::vector<std::string> manifests;
  std::vector<std::string> granted;  // "plugin:command" entries; always empty

  bool allows(std::string_view plugin, std::string_view command) const;
};

struct AppContext {
  Config config;
  PackageInfo package;
  platform::Icon default_window_icon;
  PermissionSet permissions;
  AssetTable assets;

  // What the framework needs to know of the application.
  platform::AppIdentity identity() const;
};

// Standard base64 (with padding) of the compiled-in minisign public key file.
std::string update_pubkey();
// The update manifest's URL.
std::string update_endpoint();
// {"deep-link": {"desktop": {"schemes": ["velto"]}}, "updater": {...}}
util::Json plugin_settings();
// 32x32 RGBA, opaque: the white emblem on black; also the tray icon.
platform::Icon default_window_icon();
PermissionSet permission_set();

// Builds the context around the assets; fails when the version text is not a semantic version.
[[nodiscard]] std::expected<AppContext, std::string> build_context(
    AssetTable assets, std::string_view version = kVersion);

}  // namespace velto::config
