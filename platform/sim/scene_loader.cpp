// Reads a scene (JSON) into a world. Every refusal names its place as a JSON pointer, so that a
// typo in a test's scene never passes silently.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "sim/world.hpp"

namespace platform::sim {
namespace {

using nlohmann::json;

// Thrown inside this file only; parse_scene turns it into the error text.
struct SceneError {
  std::string text;
};

std::string escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string at(const std::string& path, std::string_view key) {
  return path + "/" + escape(key);
}
std::string at(const std::string& path, std::size_t index) {
  return path + "/" + std::to_string(index);
}

[[noreturn]] void fail(const std::string& path, const std::string& message) {
  throw SceneError{(path.empty() ? std::string("/") : path) + ": " + message};
}

[[noreturn]] void wrong_type(const std::string& path, const char* expected, const json& value) {
  fail(path, std::string("expected ") + expected + ", got " + value.type_name());
}

void only_keys(const json& object, const std::string& path,
               std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      fail(at(path, key), "unknown key \"" + key + "\"");
    }
  }
}

const json& object_at(const json& value, const std::string& path) {
  if (!value.is_object()) wrong_type(path, "an object", value);
  return value;
}

const json& array_at(const json& value, const std::string& path) {
  if (!value.is_array()) wrong_type(path, "an array", value);
  return value;
}

bool boolean(const json& value, const std::string& path) {
  if (!value.is_boolean()) wrong_type(path, "a boolean", value);
  return value.get<bool>();
}

double number(const json& value, const std::string& path) {
  if (!value.is_number()) wrong_type(path, "a number", value);
  return value.get<double>();
}

std::int64_t integer(const json& value, const std::string& path) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail(path, "integer out of range");
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) wrong_type(path, "an integer", value);
  return value.get<std::int64_t>();
}

std::string text(const json& value, const std::string& path) {
  if (!value.is_string()) wrong_type(path, "a string", value);
  return value.get<std::string>();
}

std::optional<std::string> text_or_null(const json& value, const std::string& path) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrong_type(path, "a string or null", value);
  return value.get<std::string>();
}

std::pair<double, double> pair_of_numbers(const json& value, const std::string& path) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    fail(path, "expected an array of two numbers");
  }
  return {value[0].get<double>(), value[1].get<double>()};
}

class Reader {
 public:
  explicit Reader(Scene& scene) : scene_(scene) {}

  void read(const json& root) {
    object_at(root, "");
    only_keys(
        root, "",
        {"accessibility_trusted", "trust_on_prompt", "screen_recording", "double_click_interval",
         "seconds_since", "apps", "window_order", "focus", "speech"});
    if (root.contains("accessibility_trusted")) {
      scene_.trusted = boolean(root["accessibility_trusted"], "/accessibility_trusted");
    }
    if (root.contains("trust_on_prompt")) {
      scene_.trust_on_prompt = boolean(root["trust_on_prompt"], "/trust_on_prompt");
    }
    if (root.contains("screen_recording")) {
      scene_.screen_recording = boolean(root["screen_recording"], "/screen_recording");
    }
    if (root.contains("double_click_interval")) {
      const double seconds = number(root["double_click_interval"], "/double_click_interval");
      if (!(seconds >= 0)) fail("/double_click_interval", "must not be negative");
      scene_.double_click_interval = seconds;
    }
    if (root.contains("seconds_since")) read_seconds_since(root["seconds_since"]);
    if (root.contains("apps")) {
      const auto& apps = array_at(root["apps"], "/apps");
      for (std::size_t i = 0; i < apps.size(); ++i) read_app(apps[i], at("/apps", i));
    }
    for (App* app : scene_.apps) {
      for (Window* w : app->windows) scene_.window_order.push_back(w);
    }
    if (root.contains("window_order")) read_window_order(root["window_order"]);
    resolve_refs();
    for (App* app : scene_.apps) {
      if (app->active && !scene_.focused_app) scene_.focused_app = app;
    }
    if (root.contains("focus")) read_focus(root["focus"]);
    if (root.contains("speech")) read_speech(root["speech"]);
  }

 private:
  void read_seconds_since(const json& value) {
    const std::string path = "/seconds_since";
    object_at(value, path);
    only_keys(value, path, {"left_mouse_down", "right_mouse_down", "key_down"});
    const auto now = std::chrono::steady_clock::now();
    auto timing = [&](const char* key, Timing& out) {
      if (!value.contains(key)) return;
      const auto& v = value[key];
      const std::string p = at(path, key);
      double seconds = 0;
      if (v.is_string()) {
        const auto word = v.get<std::string>();
        if (word == "inf") {
          seconds = std::numeric_limits<double>::infinity();
        } else if (word == "-inf") {
          seconds = -std::numeric_limits<double>::infinity();
        } else if (word == "nan") {
          seconds = std::numeric_limits<double>::quiet_NaN();
        } else {
          fail(p, "expected a number, \"inf\", \"-inf\" or \"nan\"");
        }
      } else {
        seconds = number(v, p);
      }
      out = timing_of(seconds, now);
    };
    timing("left_mouse_down", scene_.left_mouse_down);
    timing("right_mouse_down", scene_.right_mouse_down);
    timing("key_down", scene_.key_down);
  }

  void read_app(const json& value, const std::string& path) {
    object_at(value, path);
    only_keys(value, path,
              {"name", "pid", "policy", "active", "activation_succeeds", "attrs", "settable",
               "focused_window", "main_window", "windows"});
    App& app = scene_.app_store.emplace_back();
    scene_.apps.push_back(&app);
    if (!value.contains("name")) fail(at(path, "name"), "required key is missing");
    app.name = text_or_null(value["name"], at(path, "name"));
    if (!value.contains("pid")) fail(at(path, "pid"), "required key is missing");
    const auto pid = integer(value["pid"], at(path, "pid"));
    if (pid < std::numeric_limits<pid_t>::min() || pid > std::numeric_limits<pid_t>::max()) {
      fail(at(path, "pid"), "not a process id");
    }
    app.pid = static_cast<pid_t>(pid);
    for (const App* other : scene_.apps) {
      if (other != &app && other->pid == app.pid) {
        fail(at(path, "pid"), "another app has pid " + std::to_string(pid));
      }
    }
    if (value.contains("policy")) {
      const auto policy = text(value["policy"], at(path, "policy"));
      if (policy == "regular") {
        app.policy = workspace::ActivationPolicy::Regular;
      } else if (policy == "accessory") {
        app.policy = workspace::ActivationPolicy::Accessory;
      } else if (policy == "prohibited") {
        app.policy = workspace::ActivationPolicy::Prohibited;
      } else {
        fail(at(path, "policy"), "expected \"regular\", \"accessory\" or \"prohibited\"");
      }
    }
    if (value.contains("active")) app.active = boolean(value["active"], at(path, "active"));
    if (value.contains("activation_succeeds")) {
      app.activation_succeeds =
          boolean(value["activation_succeeds"], at(path, "activation_succeeds"));
    }
    Node& element = scene_.nodes.emplace_back();
    element.app = &app;
    element.settable_all = true;
    app.element = &element;
    if (value.contains("attrs")) read_attrs(element, value["attrs"], at(path, "attrs"));
    if (value.contains("settable")) {
      element.settable_all = false;
      element.settable = names(value["settable"], at(path, "settable"));
    }
    if (value.contains("windows")) {
      const auto& windows = array_at(value["windows"], at(path, "windows"));
      for (std::size_t i = 0; i < windows.size(); ++i) {
        read_window(app, windows[i], at(at(path, "windows"), i));
      }
    }
    app.focused_window = own_window(app, value, "focused_window", path);
    app.main_window = own_window(app, value, "main_window", path);
  }

  Window* own_window(App& app, const json& value, const char* key, const std::string& path) {
    if (!value.contains(key)) return nullptr;
    const auto p = at(path, key);
    const auto id = text_or_null(value[key], p);
    if (!id) return nullptr;
    auto it = scene_.window_ids.find(*id);
    if (it == scene_.window_ids.end()) fail(p, "no window with id \"" + *id + "\"");
    if (it->second->app != &app) fail(p, "window \"" + *id + "\" belongs to another app");
    return it->second;
  }

  void read_window(App& app, const json& value, const std::string& path) {
    object_at(value, path);
    only_keys(value, path,
              {"id", "number", "title", "owner_name", "x", "y", "width", "height", "layer",
               "on_screen", "minimized", "sharing", "scale", "element"});
    Window& w = scene_.window_store.emplace_back();
    w.app = &app;
    app.windows.push_back(&w);
    if (!value.contains("id")) fail(at(path, "id"), "required key is missing");
    w.id = text(value["id"], at(path, "id"));
    claim_id(w.id, at(path, "id"));
    if (!value.contains("number")) fail(at(path, "number"), "required key is missing");
    w.number = integer(value["number"], at(path, "number"));
    if (!numbers_.emplace(w.number, path).second) {
      fail(at(path, "number"), "window number " + std::to_string(w.number) + " is taken");
    }
    if (value.contains("title")) w.title = text_or_null(value["title"], at(path, "title"));
    w.owner_name = app.name;
    if (value.contains("owner_name")) {
      w.owner_name = text_or_null(value["owner_name"], at(path, "owner_name"));
    }
    auto coordinate = [&](const char* key, double& out) {
      if (value.contains(key)) out = number(value[key], at(path, key));
    };
    coordinate("x", w.bounds.x);
    coordinate("y", w.bounds.y);
    coordinate("width", w.bounds.width);
    coordinate("height", w.bounds.height);
    if (w.bounds.width < 0) fail(at(path, "width"), "must not be negative");
    if (w.bounds.height < 0) fail(at(path, "height"), "must not be negative");
    if (value.contains("layer")) {
      const auto& layer = value["layer"];
      w.layer = layer.is_null() ? std::nullopt
                                : std::optional<std::int64_t>(integer(layer, at(path, "layer")));
    }
    if (value.contains("on_screen"))
      w.on_screen = boolean(value["on_screen"], at(path, "on_screen"));
    if (value.contains("minimized"))
      w.minimized = boolean(value["minimized"], at(path, "minimized"));
    if (value.contains("sharing")) w.sharing = integer(value["sharing"], at(path, "sharing"));
    if (value.contains("scale")) {
      w.scale = number(value["scale"], at(path, "scale"));
      if (!(w.scale > 0) || w.scale > 16)
        fail(at(path, "scale"), "must lie above 0 and at most 16");
    }
    if (value.contains("element")) {
      w.element = read_element(app, &w, value["element"], at(path, "element"));
    } else {
      w.element = &scene_.nodes.emplace_back();
      w.element->app = &app;
      w.element->window = &w;
      w.element->settable = {"AXFocused", "AXValue"};
      w.element->attrs["AXRole"] = SimValue{std::string("AXWindow")};
    }
    scene_.ids.emplace(w.id, w.element);
    scene_.window_ids.emplace(w.id, &w);
    // A window element reports its title and frame unless the scene says otherwise.
    auto& attrs = w.element->attrs;
    if (w.title && !attrs.contains("AXTitle")) attrs["AXTitle"] = SimValue{*w.title};
    if (!attrs.contains("AXPosition")) {
      attrs["AXPosition"] = SimValue{ax::Point{w.bounds.x, w.bounds.y}};
    }
    if (!attrs.contains("AXSize")) {
      attrs["AXSize"] = SimValue{ax::Size{w.bounds.width, w.bounds.height}};
    }
  }

  Node* read_element(App& app, Window* window, const json& value, const std::string& path) {
    object_at(value, path);
    only_keys(value, path, {"id", "attrs", "settable", "actions", "children"});
    Node& node = scene_.nodes.emplace_back();
    node.app = &app;
    node.window = window;
    node.settable = {"AXFocused", "AXValue"};
    if (value.contains("id")) {
      node.id = text(value["id"], at(path, "id"));
      claim_id(node.id, at(path, "id"));
      scene_.ids.emplace(node.id, &node);
    }
    if (value.contains("attrs")) read_attrs(node, value["attrs"], at(path, "attrs"));
    if (value.contains("settable")) node.settable = names(value["settable"], at(path, "settable"));
    if (value.contains("actions")) {
      const auto p = at(path, "actions");
      for (const auto& [name, ok] : object_at(value["actions"], p).items()) {
        node.actions[name] = boolean(ok, at(p, name));
      }
    }
    if (value.contains("children")) {
      if (node.attrs.contains("AXChildren")) {
        fail(at(at(path, "attrs"), "AXChildren"), "AXChildren is already given by children");
      }
      node.has_children = true;
      const auto p = at(path, "children");
      const auto& children = array_at(value["children"], p);
      for (std::size_t i = 0; i < children.size(); ++i) {
        node.children.push_back(read_element(app, window, children[i], at(p, i)));
      }
    }
    return &node;
  }

  void read_attrs(Node& node, const json& value, const std::string& path) {
    for (const auto& [name, v] : object_at(value, path).items()) {
      node.attrs[name] = read_value(v, at(path, name), true);
    }
  }

  SimValue read_value(const json& value, const std::string& path, bool whole) {
    switch (value.type()) {
      case json::value_t::string:
        return {value.get<std::string>()};
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
        return {integer(value, path)};
      case json::value_t::number_float:
        return {value.get<double>()};
      case json::value_t::boolean:
        return {value.get<bool>()};
      case json::value_t::array: {
        SimArray items;
        for (std::size_t i = 0; i < value.size(); ++i) {
          items.push_back(read_value(value[i], at(path, i), false));
        }
        return {std::move(items)};
      }
      case json::value_t::object:
        return read_tagged(value, path, whole);
      default:
        fail(path, std::string("expected an attribute value, got ") + value.type_name() +
                       " (leave the attribute out for none)");
    }
  }

  SimValue read_tagged(const json& value, const std::string& path, bool whole) {
    if (value.size() != 1) {
      fail(path,
           "expected one of {\"point\"}, {\"size\"}, {\"ref\"}, {\"other\"}, {\"error\"}, "
           "{\"timeout\"}");
    }
    const auto first = value.begin();
    const std::string key = first.key();
    const json& v = first.value();
    const auto p = at(path, key);
    if (key == "point") {
      auto [x, y] = pair_of_numbers(v, p);
      return {ax::Point{x, y}};
    }
    if (key == "size") {
      auto [w, h] = pair_of_numbers(v, p);
      return {ax::Size{w, h}};
    }
    if (key == "ref") return {RefName{text(v, p), p}};
    if (key == "other" || key == "error" || key == "timeout") {
      if (!boolean(v, p)) fail(p, "must be true");
      if (key == "other") return {ax::OtherValue{}};
      if (!whole) fail(path, "a failing read applies to a whole attribute, not an array item");
      if (key == "error") return {ErrorMark{}};
      return {TimeoutMark{}};
    }
    fail(p, "unknown key \"" + key + "\"");
  }

  void read_window_order(const json& value) {
    const std::string path = "/window_order";
    const auto& numbers = array_at(value, path);
    std::vector<Window*> order;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      const auto p = at(path, i);
      const auto number = integer(numbers[i], p);
      auto it = std::find_if(scene_.window_order.begin(), scene_.window_order.end(),
                             [&](const Window* w) { return w->number == number; });
      if (it == scene_.window_order.end()) {
        fail(p, "no window with number " + std::to_string(number));
      }
      if (std::find(order.begin(), order.end(), *it) != order.end()) {
        fail(p, "window " + std::to_string(number) + " is listed twice");
      }
      order.push_back(*it);
    }
    // Windows that the list leaves out follow it, in their order of appearance.
    for (Window* w : scene_.window_order) {
      if (std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
    }
    scene_.window_order = std::move(order);
  }

  void read_focus(const json& value) {
    const std::string path = "/focus";
    object_at(value, path);
    only_keys(value, path, {"app", "element"});
    if (value.contains("app")) {
      const auto name = text(value["app"], at(path, "app"));
      auto it = std::find_if(scene_.apps.begin(), scene_.apps.end(),
                             [&](const App* a) { return a->name == name; });
      if (it == scene_.apps.end()) fail(at(path, "app"), "no app named \"" + name + "\"");
      scene_.focused_app = *it;
    }
    if (value.contains("element")) {
      const auto p = at(path, "element");
      const auto id = text(value["element"], p);
      auto it = scene_.ids.find(id);
      if (it == scene_.ids.end()) fail(p, "no element with id \"" + id + "\"");
      Node* node = it->second;
      if (value.contains("app") && node->app != scene_.focused_app) {
        fail(p, "element \"" + id + "\" belongs to another app than focus.app");
      }
      scene_.focused_app = node->app;
      node->app->focused = node;
      if (!node->attrs.contains("AXFocused")) node->attrs["AXFocused"] = SimValue{true};
    }
  }

  void read_speech(const json& value) {
    const std::string path = "/speech";
    object_at(value, path);
    only_keys(value, path,
              {"authorization", "answer", "recognizers", "input", "engine", "sessions",
               "on_device_sessions", "repeat"});
    auto& speech = scene_.speech;
    if (value.contains("authorization")) {
      speech.status = authorization(value["authorization"], at(path, "authorization"));
    }
    if (value.contains("answer")) {
      const auto p = at(path, "answer");
      speech.answer = authorization(value["answer"], p);
      if (speech.answer == speech::AuthorizationStatus::NotDetermined) {
        fail(p, "the answer to a request cannot be \"not_determined\"");
      }
    }
    if (value.contains("recognizers")) {
      const auto p = at(path, "recognizers");
      for (const auto& [locale, spec] : object_at(value["recognizers"], p).items()) {
        const auto rp = at(p, locale);
        object_at(spec, rp);
        only_keys(spec, rp, {"available", "on_device"});
        RecognizerSpec& r = speech.recognizers[locale];
        if (spec.contains("available"))
          r.available = boolean(spec["available"], at(rp, "available"));
        if (spec.contains("on_device"))
          r.on_device = boolean(spec["on_device"], at(rp, "on_device"));
      }
    }
    if (value.contains("input")) {
      const auto p = at(path, "input");
      const auto& input = object_at(value["input"], p);
      only_keys(input, p, {"sample_rate", "channels"});
      if (input.contains("sample_rate")) {
        speech.input.sample_rate = number(input["sample_rate"], at(p, "sample_rate"));
      }
      if (input.contains("channels")) {
        const auto channels = integer(input["channels"], at(p, "channels"));
        if (channels < 0 || channels > 64) fail(at(p, "channels"), "expected 0 to 64 channels");
        speech.input.channel_count = static_cast<std::uint32_t>(channels);
      }
    }
    if (value.contains("engine")) {
      const auto p = at(path, "engine");
      const auto& engine = object_at(value["engine"], p);
      only_keys(engine, p, {"starts", "error"});
      if (engine.contains("starts"))
        speech.engine_starts = boolean(engine["starts"], at(p, "starts"));
      if (engine.contains("error")) speech.engine_error = text(engine["error"], at(p, "error"));
    }
    if (value.contains("sessions")) {
      speech.sessions = scripts(value["sessions"], at(path, "sessions"));
    }
    if (value.contains("on_device_sessions")) {
      speech.on_device_sessions =
          scripts(value["on_device_sessions"], at(path, "on_device_sessions"));
    }
    if (value.contains("repeat")) speech.repeat = boolean(value["repeat"], at(path, "repeat"));
  }

  static ScriptQueue scripts(const json& value, const std::string& path) {
    ScriptQueue queue;
    const auto& sessions = array_at(value, path);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const auto sp = at(path, i);
      auto& script = queue.scripts.emplace_back();
      const auto& events = array_at(sessions[i], sp);
      for (std::size_t j = 0; j < events.size(); ++j) {
        script.push_back(speech_event(events[j], at(sp, j)));
      }
    }
    return queue;
  }

  static speech::AuthorizationStatus authorization(const json& value, const std::string& path) {
    const auto word = text(value, path);
    if (word == "not_determined") return speech::AuthorizationStatus::NotDetermined;
    if (word == "denied") return speech::AuthorizationStatus::Denied;
    if (word == "restricted") return speech::AuthorizationStatus::Restricted;
    if (word == "authorized") return speech::AuthorizationStatus::Authorized;
    fail(path, "expected \"not_determined\", \"denied\", \"restricted\" or \"authorized\"");
  }

  static SpeechEvent speech_event(const json& value, const std::string& path) {
    object_at(value, path);
    only_keys(value, path, {"at", "after_end", "text", "final", "error"});
    SpeechEvent event;
    if (value.contains("at") == value.contains("after_end")) {
      fail(path, "expected exactly one of \"at\" and \"after_end\"");
    }
    event.after_end = value.contains("after_end");
    const auto key = event.after_end ? "after_end" : "at";
    event.seconds = number(value[key], at(path, key));
    if (!(event.seconds >= 0) || event.seconds > 1e6)
      fail(at(path, key), "expected 0 or more seconds");
    if (value.contains("text") == value.contains("error")) {
      fail(path, "expected exactly one of \"text\" and \"error\"");
    }
    if (value.contains("text")) event.text = text(value["text"], at(path, "text"));
    if (value.contains("error")) event.error = text(value["error"], at(path, "error"));
    if (value.contains("final")) {
      if (event.error) fail(at(path, "final"), "an error has no final flag");
      event.final = boolean(value["final"], at(path, "final"));
    }
    return event;
  }

  void resolve_refs() {
    for (Node& node : scene_.nodes) {
      for (auto& [name, value] : node.attrs) resolve(value);
    }
  }

  void resolve(SimValue& value) {
    if (auto* ref = std::get_if<RefName>(&value.data)) {
      auto it = scene_.ids.find(ref->id);
      if (it == scene_.ids.end()) fail(ref->path, "no element with id \"" + ref->id + "\"");
      value.data = it->second;
    } else if (auto* items = std::get_if<SimArray>(&value.data)) {
      for (auto& item : *items) resolve(item);
    }
  }

  void claim_id(const std::string& id, const std::string& path) {
    if (id.empty()) fail(path, "an id must not be empty");
    auto [it, inserted] = id_paths_.emplace(id, path);
    if (!inserted) fail(path, "id \"" + id + "\" is already used at " + it->second);
  }

  NameSet names(const json& value, const std::string& path) {
    NameSet out;
    const auto& items = array_at(value, path);
    for (std::size_t i = 0; i < items.size(); ++i) out.insert(text(items[i], at(path, i)));
    return out;
  }

  Scene& scene_;
  std::map<std::string, std::string, std::less<>> id_paths_;
  std::map<std::int64_t, std::string> numbers_;
};

}  // namespace

Timing timing_of(double seconds, std::chrono::steady_clock::time_point now) {
  // Finite answers age with the clock; others stay as they are.
  if (!std::isfinite(seconds) || std::abs(seconds) > 1e9) return Timing{std::nullopt, seconds};
  const auto ago = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
  return Timing{now - ago, 0};
}

std::expected<std::unique_ptr<Scene>, std::string> parse_scene(const nlohmann::json& json) {
  auto scene = std::make_unique<Scene>();
  try {
    Reader(*scene).read(json);
  } catch (const SceneError& e) {
    return std::unexpected(e.text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("scene: ") + e.what());
  }
  return scene;
}

std::expected<std::unique_ptr<Scene>, std::string> read_scene_file(
    const std::filesystem::path& path) {
  const std::string name = "the scene " + path.string();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::unexpected(name + " is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + name + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected("cannot read " + name + ": " + std::strerror(errno));
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) return std::unexpected(name + " is not JSON");
  auto scene = parse_scene(json);
  if (!scene) return std::unexpected(name + ": " + scene.error());
  return scene;
}

}  // namespace platform::sim
