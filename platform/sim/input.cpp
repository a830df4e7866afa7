// platform::input over the sim world: every event is logged, and events act on the world as on a
// Mac: a left click presses or focuses the element under the pointer (activating its app), typed
// characters land in the focused element's value, and presses of one button that follow each
// other within the double-click interval count up.
#include "platform/input.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "sim/world.hpp"

namespace platform::input {

struct Device::State {
  struct Press {
    std::chrono::steady_clock::time_point at;
    int count = 0;
  };
  std::vector<Key> held;
  std::array<std::optional<Press>, 2> last;
  std::array<int, 2> down_count{1, 1};
};

namespace {

using sim::Node;
using sim::SimValue;
using sim::World;

constexpr const char* kClosed = "the input device is closed";

constexpr std::array<const char*, 18> kNames{
    "command", "control", "shift",          "option",    "return",  "tab",
    "space",   "escape",  "forward_delete", "backspace", "up",      "down",
    "left",    "right",   "home",           "end",       "page_up", "page_down"};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string key_name(const Key& key) {
  if (const auto* named = std::get_if<NamedKey>(&key)) {
    return kNames[static_cast<std::size_t>(*named)];
  }
  std::string out;
  append_utf8(out, std::get<char32_t>(key));
  return out;
}

bool is_modifier(const Key& key) {
  const auto* named = std::get_if<NamedKey>(&key);
  return named && (*named == NamedKey::Command || *named == NamedKey::Control ||
                   *named == NamedKey::Shift || *named == NamedKey::Option);
}

// The text that the next synthetic event of the kind fails with, if any.
std::optional<std::string> fault(World& world, std::string_view kind) {
  auto& f = world.input_fault;
  if (!f || (!f->kind.empty() && f->kind != kind)) return std::nullopt;
  if (f->skip > 0) {
    --f->skip;
    return std::nullopt;
  }
  std::string error = f->error;
  if (f->once) f.reset();
  return error;
}

std::string role_of(const Node& node) {
  auto it = node.attrs.find("AXRole");
  if (it == node.attrs.end()) return {};
  const auto* text = std::get_if<std::string>(&it->second.data);
  return text ? *text : std::string();
}

void type_into(World& world, std::string_view text) {
  Node* focused = sim::focused_element(*world.scene);
  if (!focused) return;
  auto& value = focused->attrs["AXValue"];
  if (auto* current = std::get_if<std::string>(&value.data)) {
    *current += text;
  } else {
    value.data = std::string(text);
  }
}

void delete_backward(World& world) {
  Node* focused = sim::focused_element(*world.scene);
  if (!focused) return;
  auto it = focused->attrs.find("AXValue");
  if (it == focused->attrs.end()) return;
  auto* current = std::get_if<std::string>(&it->second.data);
  if (!current || current->empty()) return;
  // Drop the last scalar value: its continuation bytes, then its lead byte.
  while (!current->empty() && (static_cast<unsigned char>(current->back()) & 0xC0) == 0x80) {
    current->pop_back();
  }
  if (!current->empty()) current->pop_back();
}

void key_effect(World& world, const Key& key) {
  for (auto modifier : {NamedKey::Command, NamedKey::Control, NamedKey::Option}) {
    if (world.held_modifiers[modifier] > 0) return;  // a shortcut, not text
  }
  if (const auto* c = std::get_if<char32_t>(&key)) {
    std::string text;
    append_utf8(text, *c);
    type_into(world, text);
    return;
  }
  switch (std::get<NamedKey>(key)) {
    case NamedKey::Space:
      type_into(world, " ");
      break;
    case NamedKey::Backspace:
      delete_backward(world);
      break;
    case NamedKey::Return:
      if (Node* f = sim::focused_element(*world.scene); f && role_of(*f) == "AXTextArea") {
        type_into(world, "\n");
      }
      break;
    default:
      break;
  }
}

void key_down(World& world, Device::State& state, const Key& key) {
  sim::log_event(world, {{"type", "key_down"}, {"key", key_name(key)}});
  state.held.push_back(key);
  if (is_modifier(key)) {
    ++world.held_modifiers[std::get<NamedKey>(key)];
  } else {
    key_effect(world, key);
  }
}

void key_up(World& world, Device::State& state, const Key& key) {
  sim::log_event(world, {{"type", "key_up"}, {"key", key_name(key)}});
  if (auto it = std::find(state.held.rbegin(), state.held.rend(), key); it != state.held.rend()) {
    state.held.erase(std::next(it).base());
    if (is_modifier(key)) {
      auto& count = world.held_modifiers[std::get<NamedKey>(key)];
      if (count > 0) --count;
    }
  }
}

// A left click that went down and up on the same element.
void click_effect(World& world, Node* node) {
  auto& scene = *world.scene;
  sim::App& app = *node->app;
  if (scene.focused_app != &app || !app.active) sim::activate(world, app);
  if (sim::Window* w = node->window) {
    auto& order = scene.window_order;
    std::stable_partition(order.begin(), order.end(), [&](const sim::Window* o) { return o == w; });
    app.focused_window = w;
    if (w->element == node) return;  // the window's own area: nothing to press or focus
  }
  if (node->actions.contains("AXPress")) {
    sim::log_event(world, {{"type", "press"}, {"element", sim::id_json(node)}});
  } else if (node->settable_all || node->settable.contains("AXFocused")) {
    sim::focus(world, node);
  }
}

const char* button_name(Button button) {
  return button == Button::Left ? "left" : "right";
}

void button_down(World& world, Device::State& state, Button button) {
  const auto now = std::chrono::steady_clock::now();
  const auto index = static_cast<std::size_t>(button);
  const auto interval = std::chrono::duration<double>(world.scene->double_click_interval);
  auto& last = state.last[index];
  const int count = last && now - last->at <= interval ? last->count + 1 : 1;
  last = Device::State::Press{now, count};
  state.down_count[index] = count;
  (button == Button::Left ? world.left_down : world.right_down) = true;
  sim::log_event(world, {{"type", "mouse_down"},
                         {"button", button_name(button)},
                         {"x", world.pointer.x},
                         {"y", world.pointer.y},
                         {"click_count", count}});
  if (button == Button::Left) {
    world.pressed_on = sim::hit_test(*world.scene, world.pointer.x, world.pointer.y);
  }
}

void button_up(World& world, Device::State& state, Button button) {
  (button == Button::Left ? world.left_down : world.right_down) = false;
  sim::log_event(world, {{"type", "mouse_up"},
                         {"button", button_name(button)},
                         {"x", world.pointer.x},
                         {"y", world.pointer.y},
                         {"click_count", state.down_count[static_cast<std::size_t>(button)]}});
  if (button == Button::Left) {
    Node* under = sim::hit_test(*world.scene, world.pointer.x, world.pointer.y);
    if (under && under == world.pressed_on) click_effect(world, under);
    world.pressed_on = nullptr;
  }
}

}  // namespace

std::expected<Device, std::string> Device::open() {
  auto l = sim::locked();
  auto& scene = l.scene();
  if (!scene.trusted) {
    ++l.world.accessibility_prompts;
    if (scene.trust_on_prompt) scene.trusted = true;
    return std::unexpected("the program is not trusted for Accessibility");
  }
  return Device(std::make_unique<State>());
}

Device::Device(std::unique_ptr<State> state) : state_(std::move(state)) {}
Device::Device(Device&& other) noexcept = default;
Device& Device::operator=(Device&& other) noexcept = default;

Device::~Device() {
  if (!state_ || state_->held.empty()) return;
  auto l = sim::locked();
  while (!state_->held.empty()) {
    const Key key = state_->held.back();
    key_up(l.world, *state_, key);
  }
}

Status Device::key(Key key, Direction direction) {
  if (!state_) return std::unexpected(std::string(kClosed));
  auto l = sim::locked();
  if (auto error = fault(l.world, "key")) return std::unexpected(*error);
  if (direction != Direction::Release) key_down(l.world, *state_, key);
  if (direction != Direction::Press) key_up(l.world, *state_, key);
  return {};
}

std::expected<bool, std::string> Device::text(std::string_view utf8) {
  if (!state_) return std::unexpected(std::string(kClosed));
  auto l = sim::locked();
  if (auto error = fault(l.world, "text")) return std::unexpected(*error);
  if (!l.world.text_fast_path) return false;
  sim::log_event(l.world, {{"type", "text"}, {"text", utf8}});
  type_into(l.world, utf8);
  return true;
}

Status Device::move_to(std::int32_t x, std::int32_t y) {
  if (!state_) return std::unexpected(std::string(kClosed));
  auto l = sim::locked();
  auto& world = l.world;
  if (auto error = fault(world, "move")) return std::unexpected(*error);
  const char* type = world.left_down    ? "left_mouse_dragged"
                     : world.right_down ? "right_mouse_dragged"
                                        : "mouse_moved";
  sim::log_event(world, {{"type", type},
                         {"x", x},
                         {"y", y},
                         {"dx", std::int64_t{x} - world.pointer.x},
                         {"dy", std::int64_t{y} - world.pointer.y}});
  world.pointer = {x, y};
  return {};
}

Status Device::button(Button button, Direction direction) {
  if (!state_) return std::unexpected(std::string(kClosed));
  auto l = sim::locked();
  if (auto error = fault(l.world, "button")) return std::unexpected(*error);
  if (direction != Direction::Release) button_down(l.world, *state_, button);
  if (direction != Direction::Press) button_up(l.world, *state_, button);
  return {};
}

Status Device::scroll(std::int32_t lines, Axis axis) {
  if (!state_) return std::unexpected(std::string(kClosed));
  auto l = sim::locked();
  auto& world = l.world;
  if (auto error = fault(world, "scroll")) return std::unexpected(*error);
  sim::log_event(world, {{"type", "scroll"},
                         {"axis", axis == Axis::Vertical ? "vertical" : "horizontal"},
                         {"lines", lines},
                         {"x", world.pointer.x},
                         {"y", world.pointer.y}});
  return {};
}

double double_click_interval() {
  auto l = sim::locked();
  return l.scene().double_click_interval;
}

}  // namespace platform::input
