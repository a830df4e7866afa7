// The sim desktop's control surface for tests and tools.
#include <unistd.h>

#include <cstdlib>

#include "platform/os_services.hpp"
#include "sim/sim_desktop.hpp"
#include "sim/world.hpp"

namespace platform::sim {
namespace {

[[nodiscard]] std::expected<void, std::string> install_json(const nlohmann::json& json) {
  auto scene = parse_scene(json);
  if (!scene) return std::unexpected(scene.error());
  auto l = locked();
  install(l.world, std::move(*scene));
  return {};
}

std::optional<nlohmann::json> attribute_json(const Node& node, std::string_view name) {
  if (auto it = node.attrs.find(name); it != node.attrs.end()) return to_json(it->second);
  if (name == "AXChildren" && node.has_children) {
    auto items = nlohmann::json::array();
    for (const Node* child : node.children) items.push_back({{"ref", id_json(child)}});
    return items;
  }
  return std::nullopt;
}

std::optional<std::string> front_app_name(Scene& scene) {
  for (const App* app : scene.apps) {
    if (app->active) return app->name;
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> load_scene(const nlohmann::json& scene) {
  return install_json(scene);
}

std::expected<void, std::string> load_scene_text(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::unexpected(std::string("the scene is not JSON"));
  return install_json(json);
}

std::expected<void, std::string> load_scene_file(const std::filesystem::path& path) {
  auto scene = read_scene_file(path);
  if (!scene) return std::unexpected(scene.error());
  auto l = locked();
  install(l.world, std::move(*scene));
  return {};
}

std::expected<void, std::string> load_scene_from_environment() {
  const char* path = std::getenv("VELTO_SIM_SCENE");
  if (path == nullptr || *path == '\0') return {};
  return load_scene_file(path);
}

void reset() {
  auto l = locked();
  install(l.world, std::make_unique<Scene>());
}

std::optional<nlohmann::json> attribute(std::string_view element_id, std::string_view name) {
  auto l = locked();
  auto it = l.scene().ids.find(element_id);
  if (it == l.scene().ids.end()) return std::nullopt;
  return attribute_json(*it->second, name);
}

ax::Element element(std::string_view id) {
  auto l = locked();
  auto it = l.scene().ids.find(id);
  if (it == l.scene().ids.end()) return {};
  return ax::Element::adopt(ax::retain(handle_of(l.world, it->second)));
}

std::optional<std::string> id_of(const ax::Element& element) {
  auto l = locked();
  Node* node = node_of(l.world, element.get());
  if (!node || node->id.empty()) return std::nullopt;
  return node->id;
}

nlohmann::json state() {
  auto l = locked();
  auto& scene = l.scene();
  auto elements = nlohmann::json::object();
  for (const auto& [id, node] : scene.ids) {
    auto attrs = nlohmann::json::object();
    for (const auto& [name, value] : node->attrs) attrs[name] = to_json(value);
    elements[id] = std::move(attrs);
  }
  const auto front = front_app_name(scene);
  return {{"elements", std::move(elements)},
          {"front_app", front ? nlohmann::json(*front) : nlohmann::json()},
          {"focused_element", id_json(focused_element(scene))},
          {"events", l.world.log},
          {"prompts",
           {{"accessibility", l.world.accessibility_prompts},
            {"screen_capture", l.world.screen_capture_requests}}}};
}

std::optional<std::string> front_app() {
  auto l = locked();
  return front_app_name(l.scene());
}

std::optional<std::string> focused_element() {
  auto l = locked();
  const Node* node = focused_element(l.scene());
  if (!node || node->id.empty()) return std::nullopt;
  return node->id;
}

std::vector<nlohmann::json> event_log() {
  auto l = locked();
  return l.world.log;
}

void clear_event_log() {
  auto l = locked();
  l.world.log.clear();
}

int accessibility_prompts() {
  auto l = locked();
  return l.world.accessibility_prompts;
}

int screen_capture_requests() {
  auto l = locked();
  return l.world.screen_capture_requests;
}

std::int64_t outstanding_references() {
  auto l = locked();
  std::int64_t total = 0;
  for (const auto& handle : l.world.handles) {
    if (handle.generation == l.world.generation) total += handle.count.load();
  }
  return total;
}

std::int64_t over_releases() {
  return world_unlocked().over_releases.load();
}

std::int64_t stale_uses() {
  auto l = locked();
  return l.world.stale_uses;
}

std::optional<float> messaging_timeout(pid_t pid) {
  auto l = locked();
  auto it = l.world.timeouts.find(pid);
  if (it == l.world.timeouts.end()) return std::nullopt;
  return it->second;
}

Point pointer() {
  auto l = locked();
  return l.world.pointer;
}

void set_own_pid(pid_t pid) {
  auto l = locked();
  l.world.own_pid = pid;
}

void set_trusted(bool trusted) {
  auto l = locked();
  l.scene().trusted = trusted;
}

void set_screen_recording(bool granted) {
  auto l = locked();
  l.scene().screen_recording = granted;
}

void set_seconds_since(events::EventType type, double seconds) {
  auto l = locked();
  auto& scene = l.scene();
  Timing& timing = type == events::EventType::LeftMouseDown    ? scene.left_mouse_down
                   : type == events::EventType::RightMouseDown ? scene.right_mouse_down
                                                               : scene.key_down;
  timing = timing_of(seconds, std::chrono::steady_clock::now());
}

void set_text_fast_path(bool available) {
  auto l = locked();
  l.world.text_fast_path = available;
}

void set_input_fault(std::optional<InputFault> fault) {
  auto l = locked();
  l.world.input_fault = std::move(fault);
}

void set_window_list_error(std::optional<std::string> error) {
  auto l = locked();
  l.world.window_list_error = std::move(error);
}

void set_capture_error(std::optional<std::string> error) {
  auto l = locked();
  l.world.capture_error = std::move(error);
}

std::vector<nlohmann::json> speech_log() {
  auto l = locked();
  return l.world.speech_log;
}

void clear_speech_log() {
  auto l = locked();
  l.world.speech_log.clear();
}

}  // namespace platform::sim

namespace platform::os_services {

std::expected<void, std::string> start() {
  return sim::load_scene_from_environment();
}

}  // namespace platform::os_services
