#pragma once
// The sim desktop's world model: apps, windows, accessibility trees, focus, grants, timing and
// the input state, with the element references handed out for it. One mutex guards all of it;
// every function of this header expects the caller to hold it (see locked()).
#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/audio.hpp"
#include "platform/ax.hpp"
#include "platform/events.hpp"
#include "platform/input.hpp"
#include "platform/speech.hpp"
#include "platform/windows.hpp"
#include "platform/workspace.hpp"
#include "sim/sim_desktop.hpp"

namespace platform::sim {
struct Node;
}

namespace platform::ax {

// An element reference of the sim. References are never freed, so that a stale one can be
// recognised (and counted) rather than crash; their counts are atomic, so retain and release
// need no lock.
struct OpaqueElement {
  enum class Kind { SystemWide, Application, Node };
  Kind kind = Kind::Node;
  std::uint64_t generation = 0;
  pid_t pid = 0;                        // Application
  platform::sim::Node* node = nullptr;  // Node
  std::atomic<std::int64_t> count{0};
};

}  // namespace platform::ax

namespace platform::sim {

struct App;
struct Window;

struct ErrorMark {};    // the read fails
struct TimeoutMark {};  // the read fails as a messaging time-out
// A reference by scene id, only while a scene is being read; resolved to the node at its end.
struct RefName {
  std::string id;
  std::string path;
};

struct SimValue;
using SimArray = std::vector<SimValue>;
struct SimValue {
  std::variant<std::string, std::int64_t, double, bool, ax::Point, ax::Size, Node*, SimArray,
               ax::OtherValue, ErrorMark, TimeoutMark, RefName>
      data;
};

using NameSet = std::set<std::string, std::less<>>;

struct Node {
  std::string id;  // empty: none
  std::map<std::string, SimValue, std::less<>> attrs;
  NameSet settable;
  bool settable_all = false;  // an application element: every set succeeds
  std::map<std::string, bool, std::less<>> actions;
  bool has_children = false;
  std::vector<Node*> children;
  Window* window = nullptr;  // none for an application's own element
  App* app = nullptr;
  ax::ElementRef handle = nullptr;
};

struct Window {
  std::string id;
  std::int64_t number = 0;
  std::optional<std::string> title;
  std::optional<std::string> owner_name;
  windows::Bounds bounds{0, 0, 800, 600};
  std::optional<std::int64_t> layer = 0;
  bool on_screen = true;
  bool minimized = false;
  std::int64_t sharing = 1;
  double scale = 1;
  Node* element = nullptr;
  App* app = nullptr;
};

struct App {
  std::optional<std::string> name;
  pid_t pid = 0;
  workspace::ActivationPolicy policy = workspace::ActivationPolicy::Regular;
  bool active = false;
  bool activation_succeeds = true;
  Node* element = nullptr;  // the application element's own attributes
  Window* focused_window = nullptr;
  Window* main_window = nullptr;
  std::vector<Window*> windows;
  Node* focused = nullptr;  // the app's focused element
};

// Seconds since an input event: a fixed answer (inf, nan) or an instant that ages.
struct Timing {
  std::optional<std::chrono::steady_clock::time_point> at;
  double fixed = std::numeric_limits<double>::infinity();
};

// The timing of an input event that happened that many seconds before now.
Timing timing_of(double seconds, std::chrono::steady_clock::time_point now);

// One scripted event of a recognition task: a result (text and final flag) or an error, due a
// number of seconds after the task started, or after its request's audio ended.
struct SpeechEvent {
  double seconds = 0;
  bool after_end = false;
  std::optional<std::string> text;
  bool final = false;
  std::optional<std::string> error;
};

struct RecognizerSpec {
  bool available = true;
  bool on_device = true;
};

// The events of one recognition task.
using SpeechScript = std::vector<SpeechEvent>;

// Scripts handed out one per recognition task, in the order the tasks start.
struct ScriptQueue {
  std::vector<SpeechScript> scripts;
  std::size_t next = 0;
  // The next task's script: none past the end of the list, unless the list repeats, when it
  // starts again at its first script.
  const SpeechScript* take(bool repeat);
};

// The speech and audio world: authorization, recognizers per locale identifier, the microphone
// and one script per recognition task, taken in the order the tasks start; tasks whose request
// requires on-device recognition may have a list of their own.
struct SpeechWorld {
  speech::AuthorizationStatus status = speech::AuthorizationStatus::Authorized;
  speech::AuthorizationStatus answer = speech::AuthorizationStatus::Authorized;
  std::map<std::string, RecognizerSpec, std::less<>> recognizers;
  audio::Format input{48000, 1};
  bool engine_starts = true;
  std::string engine_error = "The operation couldn't be completed. (OSStatus error 561015905.)";
  ScriptQueue sessions;
  std::optional<ScriptQueue> on_device_sessions;
  bool repeat = false;
};

// What one scene describes; replaced whole by a load.
struct Scene {
  bool trusted = true;
  bool trust_on_prompt = false;
  bool screen_recording = true;
  double double_click_interval = 0.5;
  Timing left_mouse_down;
  Timing right_mouse_down;
  Timing key_down;
  std::deque<Node> nodes;
  std::deque<Window> window_store;
  std::deque<App> app_store;
  std::vector<App*> apps;
  std::vector<Window*> window_order;  // front to back
  App* focused_app = nullptr;
  std::map<std::string, Node*, std::less<>> ids;
  std::map<std::string, Window*, std::less<>> window_ids;
  SpeechWorld speech;
};

struct World {
  std::mutex mutex;
  std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  std::uint64_t generation = 1;
  // Every reference ever handed out; never freed (see OpaqueElement).
  std::deque<ax::OpaqueElement> handles;
  ax::ElementRef system_wide = nullptr;
  std::map<pid_t, ax::ElementRef> app_handles;
  std::map<pid_t, float> timeouts;
  std::atomic<std::int64_t> over_releases{0};
  std::int64_t stale_uses = 0;
  std::vector<nlohmann::json> log;
  int accessibility_prompts = 0;
  int screen_capture_requests = 0;
  std::optional<pid_t> own_pid;
  bool text_fast_path = true;
  std::optional<InputFault> input_fault;
  std::optional<std::string> window_list_error;
  std::optional<std::string> capture_error;
  // Every speech and audio call, oldest first (see speech_log()).
  std::vector<nlohmann::json> speech_log;
  std::uint64_t speech_tasks = 0;
  // Input state shared by all devices.
  Point pointer;
  bool left_down = false;
  bool right_down = false;
  Node* pressed_on = nullptr;  // the element under the left button's press
  std::map<input::NamedKey, int> held_modifiers;
};

// The world, with its lock held.
struct Locked {
  std::unique_lock<std::mutex> lock;
  World& world;
  Scene& scene() { return *world.scene; }
};
Locked locked();
// The world without its lock, for the atomic counters only (retain and release take no lock).
World& world_unlocked();

// Replaces the scene and starts a new generation of references.
void install(World& world, std::unique_ptr<Scene> scene);
// Parses a scene; the error names the place as a JSON pointer.
[[nodiscard]] std::expected<std::unique_ptr<Scene>, std::string> parse_scene(
    const nlohmann::json& json);
// Reads and parses a scene file; every error names the file.
[[nodiscard]] std::expected<std::unique_ptr<Scene>, std::string> read_scene_file(
    const std::filesystem::path& path);

// The canonical reference of a node / application / the system-wide element (count untouched).
ax::ElementRef handle_of(World& world, Node* node);
ax::ElementRef app_handle(World& world, pid_t pid);
// The node behind a reference of the current generation; none for other kinds or stale ones.
Node* node_of(World& world, ax::ElementRef ref);
App* app_by_pid(Scene& scene, pid_t pid);

// The scene notation of a value (for state reads).
nlohmann::json to_json(const SimValue& value);

// Focus and activation rules.
Node* focused_element(Scene& scene);
void focus(World& world, Node* node);
void activate(World& world, App& app);
// The element under a screen point: the deepest, front-most one whose position and size hold
// it, in the front-most on-screen window that holds it; the window's element when none does.
Node* hit_test(Scene& scene, double x, double y);

void log_event(World& world, nlohmann::json event);
void log_speech(World& world, nlohmann::json entry);
// The scene id of a node, or null.
nlohmann::json id_json(const Node* node);

}  // namespace platform::sim
