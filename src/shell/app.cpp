#include "shell/app.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include "computer/state.hpp"
#include "device/device_state.hpp"
#include "shell/app_events.hpp"
#include "shell/login.hpp"
#include "shell/setup.hpp"
#include "util/os_error.hpp"

namespace velto {
namespace {

void fail_startup(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

// What the context thread hands back to the thread that waits for it.
struct ContextJob {
  const ContextBuilder* build = nullptr;
  std::optional<config::AppContext> context;
  std::string error;
};

void* context_thread(void* arg) {
  auto& job = *static_cast<ContextJob*>(arg);
  try {
    auto context = (*job.build)();
    if (context)
      job.context = std::move(*context);
    else
      job.error = context.error();
  } catch (const std::exception& e) {
    job.error = e.what();
  } catch (...) {
    job.error = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::vector<platform::Plugin> plugins() {
  using platform::Plugin;
  return {Plugin::SingleInstance, Plugin::DeepLink, Plugin::Opener, Plugin::Process,
          Plugin::Dialog};
}

void register_state(const AppHandle& app) {
  app.manage(std::make_shared<PendingLogin>());
  app.manage(std::make_shared<device::DeviceState>());
  app.manage(std::make_shared<computer::ComputerState>());
}

std::expected<config::AppContext, ContextFailure> build_context_on_thread(
    const ContextBuilder& build, std::size_t stack_size) {
  const auto not_created = [](int error) {
    return std::unexpected(
        ContextFailure{ContextFailure::Kind::ThreadNotCreated,
                       "unable to create thread with 8MiB stack: " + util::os_error_text(error)});
  };
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr); error != 0) return not_created(error);
  ContextJob job{&build, std::nullopt, {}};
  pthread_t thread;
  int error = pthread_attr_setstacksize(&attr, stack_size);
  if (error == 0) error = pthread_create(&thread, &attr, &context_thread, &job);
  pthread_attr_destroy(&attr);
  if (error != 0) return not_created(error);
  pthread_join(thread, nullptr);
  if (!job.context)
    return std::unexpected(ContextFailure{ContextFailure::Kind::BuildFailed,
                                          "failed to build the application context: " + job.error});
  return std::move(*job.context);
}

int run_app(std::shared_ptr<platform::Framework> framework, RunOptions options) {
  AppHandle app(framework);

  platform::AppHooks hooks;
  hooks.plugins = plugins();
  register_state(app);

  bool failed = false;
  hooks.setup = [app, &failed, after = options.after_setup]() -> platform::Status {
    auto ready = setup(app);
    if (!ready) {
      fail_startup("Failed to setup app: " + ready.error());
      failed = true;
      return ready;
    }
    if (after) after(app);
    return {};
  };
  hooks.window_event = [app](platform::WindowEvent& event) { on_window_event(app, event); };
  hooks.reopen = [app] { on_reopen(app); };
  hooks.second_instance = [app](std::vector<std::string> args, std::string cwd) {
    on_second_instance(app, args, cwd);
  };
  hooks.build_failed = [&failed](const std::string& error) {
    fail_startup("error while building " + std::string(config::kProductName) +
                 " desktop: " + error);
    failed = true;
  };

  const ContextBuilder build = options.build_context ? options.build_context : [] {
    return config::build_context(config::AssetTable::built_in());
  };
  auto context = build_context_on_thread(build, options.context_stack_size);
  if (!context) {
    fail_startup(context.error().message);
    return kStartupFailureStatus;
  }

  const int status = framework->run(context->identity(), std::move(hooks));
  return failed ? kStartupFailureStatus : status;
}

}  // namespace velto
