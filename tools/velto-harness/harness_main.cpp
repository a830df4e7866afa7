// velto-harness: reads service commands on standard input and answers each with the result body
// the Device link would post, running Computer use on the headless framework against a sim
// desktop. The event loop runs on the main thread; the commands run in a task of their own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "computer/approvals.hpp"
#include "computer/state.hpp"
#include "config/build_settings.hpp"
#include "harness.hpp"
#include "headless/headless_framework.hpp"
#include "options.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "sim/sim_desktop.hpp"
#include "util/json.hpp"
#include "util/temp_directory.hpp"

namespace {

using namespace velto;

void diagnostic(const std::string& text) {
  std::cerr << "[harness] " << text << std::endl;
}

struct DataDir {
  std::filesystem::path path;
  bool temporary = false;  // made for this run, removed at its end
};

// VELTO_DATA_DIR, else a fresh temporary folder.
[[nodiscard]] std::expected<DataDir, std::string> data_dir() {
  if (const char* dir = std::getenv("VELTO_DATA_DIR"); dir && *dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(std::string(dir) + ": " + error.message());
    return DataDir{dir, false};
  }
  std::string pattern = (util::temp_directory() / "velto-harness-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return std::unexpected("cannot make a temporary folder in " + util::temp_directory().string() +
                           ": " + std::string(std::strerror(errno)));
  }
  return DataDir{pattern, true};
}

bool write_state(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << util::to_pretty_json_text(platform::sim::state()) << '\n';
  out.close();
  if (!out) diagnostic("cannot write the state to " + path.string());
  return static_cast<bool>(out);
}

// Reads commands until the end of the input, then ends the loop.
void serve(AppHandle app, std::optional<std::filesystem::path> state_out) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto answer = harness::answer_line(app, line)) std::cout << *answer << std::endl;
  }
  const bool written = !state_out || write_state(*state_out);
  app.exit(written ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  auto options = harness::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    diagnostic(options.error() + " (see --help)");
    return 2;
  }
  if (options->help) {
    std::cout << harness::usage();
    return 0;
  }
  // --scene, else VELTO_SIM_SCENE; either is refused alike when it cannot be loaded.
  const auto loaded = options->scene ? platform::sim::load_scene_file(*options->scene)
                                     : platform::sim::load_scene_from_environment();
  if (!loaded) {
    diagnostic(loaded.error());
    return 2;
  }
  auto dir = data_dir();
  if (!dir) {
    diagnostic(dir.error());
    return 2;
  }

  auto framework = std::make_shared<platform::headless::HeadlessFramework>();
  framework->set_data_dir(dir->path);
  framework->set_dialog_answerer(
      [answer = options->answer](const platform::MessageDialog& dialog) -> platform::DialogAnswer {
        static std::mutex stderr_lock;
        {
          std::lock_guard lock(stderr_lock);
          std::cerr << harness::dialog_line(dialog) << std::endl;
        }
        if (answer == harness::kFailAnswer) {
          return std::unexpected("dialogs fail to show (--answer fail)");
        }
        // A dialog with only the default button can only be answered with it.
        return dialog.buttons.empty() ? std::string("OK") : answer;
      });
  AppHandle app(framework);
  app.manage(std::make_shared<computer::ComputerState>());

  platform::AppHooks hooks;
  hooks.setup = [app, state_out = options->state_out]() -> platform::Status {
    computer::load_approvals(app);
    runtime::spawn([app, state_out] { serve(app, state_out); });
    return {};
  };
  platform::AppIdentity identity;
  identity.identifier = "example.velto.harness";
  identity.product_name = std::string(config::kProductName);
  const int status = framework->run(std::move(identity), std::move(hooks));
  if (dir->temporary) {
    std::error_code ignored;
    std::filesystem::remove_all(dir->path, ignored);
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::quick_exit(status);
}
