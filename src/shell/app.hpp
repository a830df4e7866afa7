#pragma once
// The application shell's frame: builds the application with its plugins and state objects,
// builds the compiled-in context on a thread of its own and runs the event loop.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.hpp"
#include "runtime/app_handle.hpp"

namespace velto {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
// Exit status of a start-up failure.
inline constexpr int kStartupFailureStatus = 101;

using ContextBuilder = std::function<std::expected<config::AppContext, std::string>()>;

struct RunOptions {
  // Builds the application context; the compiled-in one unless a test replaces it.
  ContextBuilder build_context;
  std::size_t context_stack_size = kContextStackSize;
  // Called on the main thread once the setup step has succeeded (tests look around here).
  std::function<void(const AppHandle&)> after_setup;
};

// Builds and runs the application on the framework until it ends; returns the exit status.
int run_app(std::shared_ptr<platform::Framework> framework, RunOptions options = {});

// The plugins, in the order they are registered.
std::vector<platform::Plugin> plugins();

// Registers the three application-wide state objects, empty: PendingLogin, DeviceState,
// ComputerState.
void register_state(const AppHandle& app);

struct ContextFailure {
  enum class Kind { ThreadNotCreated, BuildFailed };
  Kind kind;
  std::string message;
};

// Runs the builder on a thread with the given stack size and waits for it.
[[nodiscard]] std::expected<config::AppContext, ContextFailure> build_context_on_thread(
    const ContextBuilder& build, std::size_t stack_size);

}  // namespace velto
