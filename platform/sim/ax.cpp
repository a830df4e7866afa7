// platform::ax over the sim world: counted references, typed attribute reads, sets and actions
// as the scene allows them, and the trust check with its prompt.
#include "platform/ax.hpp"

#include <cmath>

#include "sim/world.hpp"

namespace platform::ax {
namespace {

using sim::App;
using sim::Node;
using sim::SimValue;
using Kind = OpaqueElement::Kind;

Element owned(ElementRef ref) {
  return Element::adopt(retain(ref));
}

Element owned(sim::World& world, Node* node) {
  return owned(sim::handle_of(world, node));
}

// The checks every call makes of its element.
Error check(sim::Locked& l, ElementRef ref) {
  if (!ref) return Error::IllegalArgument;
  if (ref->count.load() <= 0) {
    ++l.world.stale_uses;
    return Error::InvalidElement;
  }
  if (ref->generation != l.world.generation) return Error::InvalidElement;
  return Error::Success;
}

[[nodiscard]] std::expected<Value, Error> value_of(sim::World& world, const SimValue& value) {
  return std::visit(
      [&](const auto& v) -> std::expected<Value, Error> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Node*>) {
          return Value{owned(world, v)};
        } else if constexpr (std::is_same_v<T, sim::SimArray>) {
          ValueArray items;
          for (const auto& item : v) {
            auto converted = value_of(world, item);
            if (!converted) return converted;
            items.push_back(std::move(*converted));
          }
          return Value{std::move(items)};
        } else if constexpr (std::is_same_v<T, sim::ErrorMark>) {
          return std::unexpected(Error::Failure);
        } else if constexpr (std::is_same_v<T, sim::TimeoutMark>) {
          return std::unexpected(Error::CannotComplete);
        } else if constexpr (std::is_same_v<T, sim::RefName>) {
          return std::unexpected(Error::Failure);  // never left after a scene is read
        } else {
          return Value{v};
        }
      },
      value.data);
}

SimValue sim_value_of(sim::World& world, const Value& value) {
  return std::visit(
      [&](const auto& v) -> SimValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Element>) {
          Node* node = sim::node_of(world, v.get());
          if (!node) return SimValue{OtherValue{}};
          return SimValue{node};
        } else if constexpr (std::is_same_v<T, ValueArray>) {
          sim::SimArray items;
          for (const auto& item : v) items.push_back(sim_value_of(world, item));
          return SimValue{std::move(items)};
        } else {
          return SimValue{v};
        }
      },
      value.data);
}

Value node_array(sim::World& world, const std::vector<Node*>& nodes) {
  ValueArray items;
  for (Node* n : nodes) items.push_back(Value{owned(world, n)});
  return Value{std::move(items)};
}

[[nodiscard]] std::expected<Value, Error> node_attribute(sim::World& world, Node& node,
                                                         std::string_view name) {
  if (auto it = node.attrs.find(name); it != node.attrs.end()) return value_of(world, it->second);
  if (name == "AXChildren" && node.has_children) return node_array(world, node.children);
  return std::unexpected(Error::AttributeUnsupported);
}

[[nodiscard]] std::expected<Value, Error> app_attribute(sim::World& world, App& app,
                                                        std::string_view name) {
  if (app.element->attrs.contains(name)) return node_attribute(world, *app.element, name);
  auto window = [&](sim::Window* w) -> std::expected<Value, Error> {
    if (!w) return std::unexpected(Error::NoValue);
    return Value{owned(world, w->element)};
  };
  if (name == "AXFocusedWindow") return window(app.focused_window);
  if (name == "AXMainWindow") return window(app.main_window);
  if (name == "AXWindows") {
    std::vector<Node*> nodes;
    for (const auto* w : app.windows) nodes.push_back(w->element);
    return node_array(world, nodes);
  }
  if (name == "AXFocusedUIElement") {
    if (!app.focused) return std::unexpected(Error::NoValue);
    return Value{owned(world, app.focused)};
  }
  if (name == "AXRole") return Value{std::string("AXApplication")};
  if (name == "AXTitle") {
    if (!app.name) return std::unexpected(Error::NoValue);
    return Value{*app.name};
  }
  return std::unexpected(Error::AttributeUnsupported);
}

[[nodiscard]] std::expected<Value, Error> system_attribute(sim::World& world,
                                                           std::string_view name) {
  sim::Scene& scene = *world.scene;
  if (name == "AXFocusedApplication") {
    if (!scene.focused_app) return std::unexpected(Error::NoValue);
    return Value{owned(sim::app_handle(world, scene.focused_app->pid))};
  }
  if (name == "AXFocusedUIElement") {
    Node* focused = sim::focused_element(scene);
    if (!focused) return std::unexpected(Error::NoValue);
    return Value{owned(world, focused)};
  }
  if (name == "AXRole") return Value{std::string("AXSystemWide")};
  return std::unexpected(Error::AttributeUnsupported);
}

bool may_set(const Node& node, std::string_view name) {
  return node.settable_all || node.settable.contains(name);
}

}  // namespace

ElementRef retain(ElementRef element) {
  if (element) element->count.fetch_add(1);
  return element;
}

void release(ElementRef element) {
  if (!element) return;
  auto count = element->count.load();
  while (true) {
    if (count <= 0) {
      sim::world_unlocked().over_releases.fetch_add(1);
      return;
    }
    if (element->count.compare_exchange_weak(count, count - 1)) return;
  }
}

std::expected<Value, Error> copy_attribute_value(const Element& element, std::string_view name) {
  auto l = sim::locked();
  if (auto e = check(l, element.get()); e != Error::Success) return std::unexpected(e);
  if (!l.scene().trusted) return std::unexpected(Error::APIDisabled);
  ElementRef ref = element.get();
  switch (ref->kind) {
    case Kind::SystemWide:
      return system_attribute(l.world, name);
    case Kind::Application: {
      App* app = sim::app_by_pid(l.scene(), ref->pid);
      if (!app) return std::unexpected(Error::CannotComplete);
      return app_attribute(l.world, *app, name);
    }
    case Kind::Node:
      return node_attribute(l.world, *ref->node, name);
  }
  return std::unexpected(Error::Failure);
}

Error set_attribute_value(const Element& element, std::string_view name, const Value& value) {
  auto l = sim::locked();
  if (auto e = check(l, element.get()); e != Error::Success) return e;
  if (!l.scene().trusted) return Error::APIDisabled;
  ElementRef ref = element.get();
  Node* node = nullptr;
  App* app = nullptr;
  if (ref->kind == Kind::SystemWide) return Error::AttributeUnsupported;
  if (ref->kind == Kind::Application) {
    app = sim::app_by_pid(l.scene(), ref->pid);
    if (!app) return Error::CannotComplete;
    node = app->element;
  } else {
    node = ref->node;
  }
  if (!may_set(*node, name)) return Error::AttributeUnsupported;
  SimValue stored = sim_value_of(l.world, value);
  const auto* target = std::get_if<Node*>(&stored.data);
  if (app && (name == "AXFocusedWindow" || name == "AXMainWindow") && target && (*target)->window &&
      (*target)->app == app && (*target)->window->element == *target) {
    (name == "AXFocusedWindow" ? app->focused_window : app->main_window) = (*target)->window;
  } else if (!app && name == "AXFocused" && std::holds_alternative<bool>(stored.data)) {
    if (std::get<bool>(stored.data)) {
      sim::focus(l.world, node);
    } else {
      if (node->app->focused == node) node->app->focused = nullptr;
      node->attrs["AXFocused"] = SimValue{false};
    }
  } else {
    node->attrs[std::string(name)] = std::move(stored);
  }
  nlohmann::json event{{"type", "set"}, {"attribute", name}, {"element", sim::id_json(node)}};
  if (app) event["pid"] = app->pid;
  sim::log_event(l.world, std::move(event));
  return Error::Success;
}

Error perform_action(const Element& element, std::string_view action) {
  auto l = sim::locked();
  if (auto e = check(l, element.get()); e != Error::Success) return e;
  if (!l.scene().trusted) return Error::APIDisabled;
  ElementRef ref = element.get();
  Node* node = nullptr;
  if (ref->kind == Kind::Application) {
    App* app = sim::app_by_pid(l.scene(), ref->pid);
    if (!app) return Error::CannotComplete;
    node = app->element;
  } else if (ref->kind == Kind::Node) {
    node = ref->node;
  } else {
    return Error::ActionUnsupported;
  }
  auto it = node->actions.find(action);
  if (it == node->actions.end()) return Error::ActionUnsupported;
  if (!it->second) return Error::CannotComplete;
  sim::log_event(l.world,
                 {{"type", "action"}, {"action", action}, {"element", sim::id_json(node)}});
  return Error::Success;
}

Error set_messaging_timeout(const Element& element, float seconds) {
  auto l = sim::locked();
  if (auto e = check(l, element.get()); e != Error::Success) return e;
  if (!(seconds >= 0) || std::isinf(seconds)) return Error::IllegalArgument;
  if (element.get()->kind == Kind::Application) l.world.timeouts[element.get()->pid] = seconds;
  return Error::Success;
}

Element create_system_wide() {
  auto l = sim::locked();
  if (!l.world.system_wide) {
    auto& h = l.world.handles.emplace_back();
    h.kind = Kind::SystemWide;
    h.generation = l.world.generation;
    l.world.system_wide = &h;
  }
  return owned(l.world.system_wide);
}

Element create_application(pid_t pid) {
  auto l = sim::locked();
  return owned(sim::app_handle(l.world, pid));
}

bool is_process_trusted(bool prompt) {
  auto l = sim::locked();
  auto& scene = l.scene();
  if (scene.trusted) return true;
  if (prompt) {
    ++l.world.accessibility_prompts;
    if (scene.trust_on_prompt) scene.trusted = true;
  }
  return false;
}

}  // namespace platform::ax
