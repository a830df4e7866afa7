// The update check against a misbehaving update host: the whole update task (manifest, and for
// "download" the download too) against the tests' HTTPS service on 127.0.0.1, whose answer never
// ends. run-update-bench.sh runs each under /usr/bin/time -v for its peak memory and time.
//   update_answers none|manifest|download <folder for the installed program> [seconds]
//     none      the manifest offers the running version: the program's own memory
//     manifest  the manifest is a body without end
//     download  the manifest offers a newer version whose download is a body without end
// A task that has not ended after `seconds` (default 60) is stopped with the process.
#include <sodium.h>

#include <array>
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

// A key made for the run and a signature of it for version 9.9.9: its key id and trusted comment
// verify, as the updater checks before it downloads; the signature over the file does not, and
// is never checked, as the download never ends.
struct RunKey {
  velto::update::minisign::PublicKey key;
  std::string signature;
};

RunKey run_key() {
  if (sodium_init() < 0) std::abort();
  RunKey made;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret{};
  crypto_sign_keypair(made.key.key.data(), secret.data());
  made.key.key_id.fill(7);
  const std::string file_signature(64, '\1');
  const std::string comment = "velto-desktop 9.9.9";
  const std::string signed_comment = file_signature + comment;
  std::string global(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), secret.data());
  const std::string record =
      "Ed" + std::string(made.key.key_id.begin(), made.key.key_id.end()) + file_signature;
  made.signature = "untrusted comment: x\n" + velto::util::base64_encode(record) +
                   "\ntrusted comment: " + comment + "\n" + velto::util::base64_encode(global) +
                   "\n";
  return made;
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

  const RunKey signer = run_key();
  velto::testing_support::TestService service;
  const std::string manifest_url = service.base_url() + "/desktop/latest.json";
  if (mode == "manifest") {
    service.on("GET /desktop/latest.json",
               [](const auto&) { return Answer::without_end(R"({"version":")"); });
  } else {
    const bool newer = mode == "download";
    service.on("GET /desktop/latest.json", [&service, &signer, newer](const auto&) {
      return Answer::json(200, {{"version", newer ? "9.9.9" : velto::config::kVersion},
                                {"url", service.base_url() + "/desktop/velto-desktop"},
                                {"signature", signer.signature}});
    });
    service.on("GET /desktop/velto-desktop",
               [](const auto&) { return Answer::without_end("#!/bin/sh\n"); });
  }
  ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);

  const velto::update::Updater updater(
      manifest_url, signer.key, *velto::config::parse_semver(velto::config::kVersion), program);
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
