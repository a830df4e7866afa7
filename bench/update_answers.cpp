// The update check against a misbehaving update host: the whole update task (manifest, and for
// "download" the download too) against the tests' HTTPS service on 127.0.0.1, whose answer never
// ends. run-update-bench.sh runs each under /usr/bin/time -v for its peak memory and time.
//   update_answers none|manifest|download <folder for the installed program> [seconds]
//     none      the manifest offers the running version: the program's own memory
//     manifest  the manifest is a body without end
//     download  the manifest offers a newer version whose download is a body without end
// A task that has not ended after `seconds` (default 60) is stopped with the process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <string_view>

#include "config/app_context.hpp"
#include "support/test_service.hpp"
#include "update/update_task.hpp"
#include "update/updater.hpp"
#include "util/base64.hpp"

namespace {

using velto::testing_support::Answer;

// A signature text that parses; the download never ends, so it is never checked.
std::string unchecked_signature() {
  const std::string record = "Ed" + std::string(8 + 64, '\1');
  return "untrusted comment: x\n" + velto::util::base64_encode(record) +
         "\ntrusted comment: velto-desktop 9.9.9\n" +
         velto::util::base64_encode(std::string(64, '\2')) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: update_answers none|manifest|download <folder> [seconds]\n");
    return 2;
  }
  const auto limit = std::chrono::seconds(argc == 4 ? std::atoi(argv[3]) : 60);
  const std::string_view mode = argv[1];
  const std::filesystem::path program = std::filesystem::path(argv[2]) / "velto-desktop";
  std::filesystem::create_directories(program.parent_path());
  std::ofstream(program) << "installed program";

  velto::testing_support::TestService service;
  const std::string manifest_url = service.base_url() + "/desktop/latest.json";
  if (mode == "manifest") {
    service.on("GET /desktop/latest.json",
               [](const auto&) { return Answer::without_end(R"({"version":")"); });
  } else {
    const bool newer = mode == "download";
    service.on("GET /desktop/latest.json", [&service, newer](const auto&) {
      return Answer::json(200, {{"version", newer ? "9.9.9" : velto::config::kVersion},
                                {"url", service.base_url() + "/desktop/velto-desktop"},
                                {"signature", unchecked_signature()}});
    });
    service.on("GET /desktop/velto-desktop",
               [](const auto&) { return Answer::without_end("#!/bin/sh\n"); });
  }
  ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);

  const auto key = velto::update::minisign::parse_public_key(
      *velto::util::base64_decode(velto::config::update_pubkey()));
  const velto::update::Updater updater(
      manifest_url, *key, *velto::config::parse_semver(velto::config::kVersion), program);
  const auto start = std::chrono::steady_clock::now();
  auto task = std::async(std::launch::async, [&] {
    velto::update::run_update_task(
        [&]() -> std::expected<velto::update::Updater, std::string> { return updater; });
  });
  if (task.wait_for(limit) != std::future_status::ready) {
    std::printf("%s: stopped after %lld s\n", argv[1], static_cast<long long>(limit.count()));
    std::fflush(nullptr);
    std::_Exit(0);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%s: the update task ended after %.2f s\n", argv[1], took.count());
  return 0;
}
