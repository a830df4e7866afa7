#pragma once
// Control of the simulated Mac desktop that serves platform::ax, workspace, windows, input and
// events, speech and audio on this machine. Included by tests and tools only; the system code
// never sees it.
//
// The desktop is one world behind one mutex. Without a scene it is empty; the program and the
// harness load the scene named by VELTO_SIM_SCENE at start-up and refuse to run when it cannot
// be loaded. The scene format is described in platform/sim/scene-format.md (apps, windows,
// accessibility trees, focus, grants, timing).
#include <sys/types.h>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ax.hpp"
#include "platform/events.hpp"

namespace platform::sim {

// Replaces the world with a scene. On error the world is left as it was and the text names the
// place in the scene as a JSON pointer, e.g. "/apps/0/windows/1/element/attrs/AXSize: ...".
[[nodiscard]] std::expected<void, std::string> load_scene(const nlohmann::json& scene);
[[nodiscard]] std::expected<void, std::string> load_scene_text(std::string_view text);
// A file's errors name the file: "cannot read the scene PATH: ...", "the scene PATH is a
// folder", "the scene PATH is not JSON", "the scene PATH: /apps/0/pid: ...".
[[nodiscard]] std::expected<void, std::string> load_scene_file(const std::filesystem::path& path);
// The scene file that VELTO_SIM_SCENE names, with load_scene_file's errors; nothing when the
// variable is unset or empty.
[[nodiscard]] std::expected<void, std::string> load_scene_from_environment();
// The empty desktop: no apps, trusted, screen recording granted, empty event log, zero counters.
void reset();

// --- reading the world ---

// An attribute of the element with that scene id, in the scene's value notation
// ("text", 1, 0.5, true, {"point": [x, y]}, {"size": [w, h]}, {"ref": "id"}, arrays,
// {"other": true}, {"error": true}, {"timeout": true}); none when the element or the attribute
// does not exist. A reference to an element without id reads {"ref": null}.
std::optional<nlohmann::json> attribute(std::string_view element_id, std::string_view name);
// An owned accessibility reference to the element (or window) with that scene id; empty when
// there is none.
ax::Element element(std::string_view id);
// The id of the element behind a reference; none for a reference without id, a system-wide or
// application element, or a stale reference.
std::optional<std::string> id_of(const ax::Element& element);
// Every element with an id and its attributes, the front app, the focus, the event log and the
// prompt counters (the harness's --state-out).
nlohmann::json state();
// The name of the front-most (active) application; none when no app is active or it has no name.
std::optional<std::string> front_app();
// The scene id of the system-wide focused element, if it has one.
std::optional<std::string> focused_element();

// Every synthetic input event and every effect on the world, oldest first, as JSON objects with
// a "type": "key_down"/"key_up" (key), "text" (text), "mouse_moved"/"left_mouse_dragged"/
// "right_mouse_dragged" (x, y, dx, dy), "mouse_down"/"mouse_up" (button, x, y, click_count),
// "scroll" (axis, lines, x, y); effects: "press" (element; a left click on an element with
// AXPress), "focus" (element), "action" (action, element; a performed accessibility action),
// "set" (attribute, element, pid for an application element), "activate" (pid, app). Elements
// are named by scene id, or null.
std::vector<nlohmann::json> event_log();
void clear_event_log();

// How often the Accessibility prompt was shown (a trust check with the prompt flag, or an input
// device opened, while untrusted) and how often screen capture access was requested while not
// granted.
int accessibility_prompts();
int screen_capture_requests();

// Element references: retains not yet released, among references handed out since the last
// load or reset; releases of a reference that held none; calls made with a released reference.
std::int64_t outstanding_references();
std::int64_t over_releases();
std::int64_t stale_uses();

// The messaging time-out last set on the application element of the pid, if any.
std::optional<float> messaging_timeout(pid_t pid);

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
Point pointer();

// --- changing the world ---

// The pid of this program in the simulated desktop. It lies above every pid the kernel hands
// out, so no app of a scene can share it with the process that happens to run the sim.
inline constexpr pid_t kDefaultOwnPid = 9'000'000;
// The pid that workspace::own_pid answers (default: kDefaultOwnPid).
void set_own_pid(pid_t pid);
void set_trusted(bool trusted);
void set_screen_recording(bool granted);
// Seconds since the last event of the type as of now; +inf means never. NaN and negative
// values are answered as they are; finite ones grow with time.
void set_seconds_since(events::EventType type, double seconds);
// Whether text entry takes the fast path (default true).
void set_text_fast_path(bool available);

// Makes synthetic events fail with the text: events of the kind ("key", "text", "move",
// "button", "scroll"; "" for any) fail after `skip` more of them have succeeded; with `once`
// only the first of them fails and the fault is cleared. None clears it.
struct InputFault {
  std::string kind;
  std::string error;
  int skip = 0;
  bool once = false;
};
void set_input_fault(std::optional<InputFault> fault);
// Makes copying the window list, or capturing a window, fail with the text; none clears it.
void set_window_list_error(std::optional<std::string> error);
void set_capture_error(std::optional<std::string> error);

// Every speech and audio call, oldest first, as JSON objects with a "type":
// "request_authorization" (answer), "recognizer" (locale, exists), "task" (task, locale,
// partial_results, on_device, contextual_strings), "deliver" (task, text and final, or error),
// "end_audio" (task), "cancel" (task), "append" (task, frames), "install_tap" (bus, buffer_size,
// sample_rate, channels), "remove_tap" (bus), "prepare", "start" (ok), "stop". Tasks are numbered
// from 1 in the order they started, counted over the whole process.
std::vector<nlohmann::json> speech_log();
void clear_speech_log();

}  // namespace platform::sim
