#include "computer/macos/apps.hpp"

#include "computer/macos/attributes.hpp"
#include "platform/workspace.hpp"
#include "util/text.hpp"

namespace velto::computer::macos {

namespace ax = platform::ax;
namespace workspace = platform::workspace;

bool is_trusted(bool prompt) {
  return ax::is_process_trusted(prompt);
}

std::vector<RunningApp> running_apps() {
  const pid_t own = workspace::own_pid();
  std::vector<RunningApp> out;
  for (const workspace::RunningApp& app : workspace::running_applications()) {
    if (app.policy != workspace::ActivationPolicy::Regular || app.pid == own || !app.name) {
      continue;
    }
    out.push_back({*app.name, app.pid, app.active});
  }
  return out;
}

std::optional<RunningApp> find_app(std::string_view name) {
  const std::string query = util::lowercase(util::trim(name));
  const std::vector<RunningApp> apps = running_apps();
  std::vector<std::string> lowered;
  lowered.reserve(apps.size());
  for (const RunningApp& app : apps) lowered.push_back(util::lowercase(app.name));
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (lowered[i] == query) return apps[i];
  }
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (lowered[i].find(query) != std::string::npos) return apps[i];
  }
  return std::nullopt;
}

std::vector<std::string> window_titles(const ax::Element& application) {
  std::vector<std::string> titles;
  auto windows = copy_attr(application, "AXWindows");
  if (!windows) return titles;
  auto* items = std::get_if<ax::ValueArray>(&windows->data);
  if (!items) return titles;
  for (const ax::Value& item : *items) {
    if (titles.size() == 10) break;
    const auto* window = std::get_if<Element>(&item.data);
    if (!window || !*window) continue;
    if (auto title = string_attr(*window, "AXTitle")) titles.push_back(std::move(*title));
  }
  return titles;
}

util::Json apps() {
  const bool trusted = is_trusted(false);
  util::Json list = util::Json::array();
  for (const RunningApp& app : running_apps()) {
    std::vector<std::string> titles;
    if (trusted) {
      const Element element = ax::create_application(app.pid);
      ax::set_messaging_timeout(element, 3.0f);
      titles = window_titles(element);
    }
    list.push_back({{"front", app.active}, {"name", app.name}, {"windows", titles}});
  }
  return {{"accessibility", trusted}, {"apps", std::move(list)}};
}

}  // namespace velto::computer::macos
