#include "config/app_context.hpp"

#include <algorithm>

#include "config/embedded.hpp"
#include "util/base64.hpp"

namespace velto::config {

bool PermissionSet::allows(std::string_view plugin, std::string_view command) const {
  const auto wanted = std::string(plugin) + ':' + std::string(command);
  return std::find(granted.begin(), granted.end(), wanted) != granted.end();
}

platform::AppIdentity AppContext::identity() const {
  platform::AppIdentity identity;
  identity.identifier = config.identifier;
  identity.product_name = config.product_name;
  identity.window_icon = default_window_icon;
  for (const auto& scheme : config.plugins["deep-link"]["desktop"]["schemes"])
    identity.schemes.push_back(scheme.get<std::string>());
  return identity;
}

std::string update_pubkey() {
  auto key = embedded::update_key();
  return util::base64_encode(
      std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

std::string update_endpoint() {
  return "https://" + std::string(kUpdateHost) + "/desktop/latest.json";
}

util::Json plugin_settings() {
  return {
      {"deep-link", {{"desktop", {{"schemes", {std::string(kScheme)}}}}}},
      {"updater",
       {{"endpoints", {update_endpoint()}},
        {"pubkey", update_pubkey()},
        {"windows", {{"installMode", "passive"}}}}},
  };
}

platform::Icon default_window_icon() {
  auto pixels = embedded::window_icon();
  return {{pixels.begin(), pixels.end()}, 32, 32};
}

PermissionSet permission_set() {
  return {{"core", "deep-link", "dialog", "opener", "process", "single-instance", "updater"}, {}};
}

std::expected<AppContext, std::string> build_context(AssetTable assets, std::string_view version) {
  auto parsed = parse_semver(version);
  if (!parsed)
    return std::unexpected("invalid version \"" + std::string(version) + "\": " + parsed.error());
  AppContext context;
  context.config = {
      .product_name = std::string(kProductName),
      .version = *parsed,
      .identifier = std::string(kIdentifier),
      .frontend_dist = std::string(kFrontendDist),
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
      .plugins = plugin_settings(),
  };
  context.package = {
      .name = std::string(kProductName),
      .version = *parsed,
      .authors = std::string(kProductName),
      .description = std::string(kProductName) + " for desktop",
      .package_name = "velto-desktop",
  };
  context.default_window_icon = default_window_icon();
  context.permissions = permission_set();
  context.assets = std::move(assets);
  return context;
}

}  // namespace velto::config
