#include "sim/world.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform::sim {
namespace {

World& storage() {
  // Never destroyed: tasks that outlive main() may still call in while statics are torn down.
  alignas(World) static unsigned char bytes[sizeof(World)];
  static World* world = std::construct_at(reinterpret_cast<World*>(bytes));
  return *world;
}

bool contains(const Node& node, double x, double y) {
  auto pos = node.attrs.find("AXPosition");
  auto size = node.attrs.find("AXSize");
  if (pos == node.attrs.end() || size == node.attrs.end()) return false;
  const auto* p = std::get_if<ax::Point>(&pos->second.data);
  const auto* s = std::get_if<ax::Size>(&size->second.data);
  if (!p || !s) return false;
  return x >= p->x && y >= p->y && x < p->x + s->width && y < p->y + s->height;
}

// Later siblings lie on top of earlier ones, children on top of their parent.
Node* deepest_at(Node* node, double x, double y) {
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    if (Node* hit = deepest_at(*it, x, y)) return hit;
  }
  return contains(*node, x, y) ? node : nullptr;
}

}  // namespace

World& world_unlocked() {
  return storage();
}

Locked locked() {
  World& world = storage();
  std::unique_lock lock(world.mutex);
  return Locked{std::move(lock), world};
}

void install(World& world, std::unique_ptr<Scene> scene) {
  world.scene = std::move(scene);
  ++world.generation;
  world.system_wide = nullptr;
  world.app_handles.clear();
  world.timeouts.clear();
  world.over_releases = 0;
  world.stale_uses = 0;
  world.log.clear();
  world.accessibility_prompts = 0;
  world.screen_capture_requests = 0;
  world.text_fast_path = true;
  world.input_fault.reset();
  world.window_list_error.reset();
  world.capture_error.reset();
  world.speech_log.clear();
  world.pointer = {};
  world.left_down = false;
  world.right_down = false;
  world.pressed_on = nullptr;
  world.held_modifiers.clear();
}

ax::ElementRef handle_of(World& world, Node* node) {
  if (!node->handle) {
    auto& h = world.handles.emplace_back();
    h.kind = ax::OpaqueElement::Kind::Node;
    h.generation = world.generation;
    h.node = node;
    node->handle = &h;
  }
  return node->handle;
}

ax::ElementRef app_handle(World& world, pid_t pid) {
  auto [it, inserted] = world.app_handles.try_emplace(pid, nullptr);
  if (inserted) {
    auto& h = world.handles.emplace_back();
    h.kind = ax::OpaqueElement::Kind::Application;
    h.generation = world.generation;
    h.pid = pid;
    it->second = &h;
  }
  return it->second;
}

Node* node_of(World& world, ax::ElementRef ref) {
  if (!ref || ref->kind != ax::OpaqueElement::Kind::Node) return nullptr;
  if (ref->generation != world.generation) return nullptr;
  return ref->node;
}

App* app_by_pid(Scene& scene, pid_t pid) {
  for (App* app : scene.apps) {
    if (app->pid == pid) return app;
  }
  return nullptr;
}

nlohmann::json to_json(const SimValue& value) {
  using nlohmann::json;
  return std::visit(
      [](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ax::Point>) {
          return {{"point", {v.x, v.y}}};
        } else if constexpr (std::is_same_v<T, ax::Size>) {
          return {{"size", {v.width, v.height}}};
        } else if constexpr (std::is_same_v<T, Node*>) {
          return {{"ref", id_json(v)}};
        } else if constexpr (std::is_same_v<T, RefName>) {
          return {{"ref", v.id}};
        } else if constexpr (std::is_same_v<T, SimArray>) {
          json items = json::array();
          for (const auto& item : v) items.push_back(to_json(item));
          return items;
        } else if constexpr (std::is_same_v<T, ax::OtherValue>) {
          return {{"other", true}};
        } else if constexpr (std::is_same_v<T, ErrorMark>) {
          return {{"error", true}};
        } else if constexpr (std::is_same_v<T, TimeoutMark>) {
          return {{"timeout", true}};
        } else {
          return json(v);
        }
      },
      value.data);
}

Node* focused_element(Scene& scene) {
  return scene.focused_app ? scene.focused_app->focused : nullptr;
}

void focus(World& world, Node* node) {
  App* app = node->app;
  if (app->focused != node) {
    if (Node* old = app->focused) {
      auto it = old->attrs.find("AXFocused");
      if (it != old->attrs.end() && std::holds_alternative<bool>(it->second.data)) {
        it->second.data = false;
      }
    }
    app->focused = node;
  }
  node->attrs["AXFocused"] = SimValue{true};
  if (node->window) app->focused_window = node->window;
  log_event(world, {{"type", "focus"}, {"element", id_json(node)}});
}

void activate(World& world, App& app) {
  Scene& scene = *world.scene;
  for (App* a : scene.apps) a->active = a == &app;
  scene.focused_app = &app;
  std::stable_partition(scene.window_order.begin(), scene.window_order.end(),
                        [&](const Window* w) { return w->app == &app; });
  log_event(world, {{"type", "activate"},
                    {"pid", app.pid},
                    {"app", app.name ? nlohmann::json(*app.name) : nlohmann::json()}});
}

Node* hit_test(Scene& scene, double x, double y) {
  for (Window* w : scene.window_order) {
    if (!w->on_screen || w->minimized) continue;
    const auto& b = w->bounds;
    if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) continue;
    Node* hit = deepest_at(w->element, x, y);
    return hit ? hit : w->element;
  }
  return nullptr;
}

void log_speech(World& world, nlohmann::json entry) {
  world.speech_log.push_back(std::move(entry));
}

void log_event(World& world, nlohmann::json event) {
  world.log.push_back(std::move(event));
}

nlohmann::json id_json(const Node* node) {
  if (!node || node->id.empty()) return nullptr;
  return node->id;
}

}  // namespace platform::sim
