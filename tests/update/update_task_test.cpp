#include "update/update_task.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "support/child_process.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/signing_key.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"

namespace velto::update {
namespace {

using testing_support::Answer;
using testing_support::read_file;
using testing_support::RecordedRequest;
using testing_support::SigningKey;
using testing_support::TempDir;
using testing_support::TestService;

constexpr const char* kManifestRoute = "GET /desktop/latest.json";
constexpr const char* kDownloadRoute = "GET /desktop/velto-desktop";

// The installed program, an update and the update service, with keys made by minisign.
class UpdateTask : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);
    std::filesystem::create_directories(program.parent_path());
    install_old_program();
    std::filesystem::create_directories(dir.path() / "release");
    std::ofstream(release, std::ios::binary) << new_program;
  }

  void install_old_program() {
    std::ofstream(program, std::ios::binary | std::ios::trunc) << "old program";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  }

  Updater updater(std::string endpoint = {}, std::size_t download_limit = kDownloadLimit) const {
    return Updater(endpoint.empty() ? service.base_url() + "/desktop/latest.json" : endpoint, key,
                   *config::parse_semver("0.2.2"), program, download_limit);
  }

  // The next manifest offers `version` with `signature`; from now on the download answers with
  // `download`, by default the new program.
  void offer(const std::string& version, const std::string& signature, Answer download = Answer{}) {
    service.queue(kManifestRoute,
                  Answer::json(200, {{"version", version},
                                     {"url", service.base_url() + "/desktop/velto-desktop"},
                                     {"signature", signature}}));
    if (download.body.empty()) download = Answer::with(200, new_program);
    download.content_type = "application/octet-stream";
    service.on(kDownloadRoute, [download](const RecordedRequest&) { return download; });
  }

  // The release's signature, made as a release is published: its trusted comment names the
  // version.
  std::string signed_as(const std::string& version, bool legacy = false) const {
    return signer.sign(release, legacy, "velto-desktop " + version);
  }

  // What the task writes to standard error.
  std::string run_task(const Updater& with) const {
    ::testing::internal::CaptureStderr();
    run_update_task([&]() -> std::expected<Updater, std::string> { return with; });
    return ::testing::internal::GetCapturedStderr();
  }

  std::vector<std::string> program_folder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(program.parent_path()))
      names.push_back(e.path().filename());
    return names;
  }

  TempDir dir;
  testing_support::EnvGuard ca_file{"VELTO_CA_FILE"};
  TestService service;
  SigningKey signer{dir.path(), "update"};
  minisign::PublicKey key = *minisign::parse_public_key(signer.public_key_file());
  std::filesystem::path program = dir.path() / "installed" / "velto-desktop";
  // The new program: a script that says its version, made long enough to arrive in many chunks.
  std::string new_program = "#!/bin/sh\necho velto 0.3.0\nexit 0\n#" + std::string(300000, 'x');
  std::filesystem::path release = dir.path() / "release" / "velto-desktop";
};

TEST_F(UpdateTask, ANewerSignedVersionIsInstalledWhileTheRunningProgramKeepsItsCode) {
  for (const bool legacy : {false, true}) {
    install_old_program();
    // The running program holds the file it was started from.
    const int running = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    offer("0.3.0", signed_as("0.3.0", legacy));

    EXPECT_EQ(run_task(updater()), "[update] 0.3.0 terpasang\n") << (legacy ? "legacy" : "");
    EXPECT_EQ(read_file(program), new_program);
    EXPECT_EQ(program_folder(), std::vector<std::string>{"velto-desktop"});
    // It keeps the installed program's mode, so the next launch runs the new version.
    testing_support::ChildFiles files;
    files.out = dir.path() / "out";
    EXPECT_EQ(testing_support::run_child({program}, {}, files), 0);
    EXPECT_EQ(read_file(dir.path() / "out"), "velto 0.3.0\n");
    char old[16] = {};
    EXPECT_EQ(::pread(running, old, sizeof old, 0), 11);
    EXPECT_STREQ(old, "old program");
    ::close(running);
  }
  const auto asked = service.requests(kDownloadRoute);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].headers.at("user-agent"), std::string("VeltoApp/desktop ") + VELTO_VERSION);
}

TEST_F(UpdateTask, NoNewerVersionIsSilentAndDownloadsNothing) {
  for (const char* version : {"0.2.2", "0.2.2+build.7", "0.2.2-rc.1", "0.2.1"}) {
    offer(version, signed_as(version));
    EXPECT_EQ(run_task(updater()), "") << version;
  }
  EXPECT_EQ(service.count(kManifestRoute), 4u);
  EXPECT_EQ(service.count(kDownloadRoute), 0u);
  EXPECT_EQ(read_file(program), "old program");
}

TEST_F(UpdateTask, EachFailureWritesOneLineAndLeavesTheInstalledProgramAlone) {
  SigningKey other(dir.path(), "other");
  const auto other_id =
      minisign::key_id_text(minisign::parse_public_key(other.public_key_file())->key_id);
  std::string closed_port_url;
  {
    TestService gone;
    closed_port_url = gone.base_url() + "/desktop/latest.json";
  }
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string endpoint;  // empty: the service's
    std::string line;      // what follows "[update] "; a trailing "*" matches any rest
    // Whether the download was asked for: what the manifest's signature alone refutes is
    // refused before a byte of the download is fetched.
    bool downloads = false;
  };
  // The update's signature with its trusted comment changed to name a newer version.
  const auto forged_comment = [&] {
    const auto signature = signed_as("0.3.0");
    const std::string line = "trusted comment: velto-desktop 0.3.0";
    return signature.substr(0, signature.find(line)) + "trusted comment: velto-desktop 9.0.0" +
           signature.substr(signature.find(line) + line.size());
  };
  const Case cases[] = {
      {"host not reachable", [] {}, closed_port_url, "Failed to connect to 127.0.0.1 port *"},
      {"manifest status",
       [&] { service.queue(kManifestRoute, Answer::with(500, R"({"error":"down"})")); }, "",
       "the update manifest answered with HTTP 500 Internal Server Error"},
      {"malformed manifest",
       [&] {
         Answer page = Answer::with(200, "<html>maintenance</html>");
         page.content_type = "text/html";
         service.queue(kManifestRoute, page);
       },
       "", "unreadable update manifest: not a JSON object"},
      {"unreadable signature", [&] { offer("0.3.0", "not a minisign signature"); }, "",
       "invalid signature: expected four lines with their comments"},
      {"signature of another key",
       [&] { offer("0.3.0", other.sign(release, false, "velto-desktop 0.3.0")); }, "",
       "the update is signed with key " + other_id + ", not with the update key " +
           minisign::key_id_text(key.key_id)},
      {"forged trusted comment", [&] { offer("9.0.0", forged_comment()); }, "",
       "the signature's trusted comment does not verify"},
      {"signature of another file",
       [&] {
         const auto elsewhere = dir.path() / "elsewhere";
         std::ofstream(elsewhere) << "another program";
         offer("0.3.0", signer.sign(elsewhere, false, "velto-desktop 0.3.0"));
       },
       "", "the update's signature does not verify", true},
      {"tampered download",
       [&] { offer("0.3.0", signed_as("0.3.0"), Answer::with(200, new_program + "\nrm -rf ~")); },
       "", "the update's signature does not verify", true},
      {"truncated download",
       [&] { offer("0.3.0", signed_as("0.3.0"), Answer::cut(new_program, 100000)); }, "",
       "transfer closed with *", true},
      {"download status",
       [&] { offer("0.3.0", signed_as("0.3.0"), Answer::with(404, R"({"error":"gone"})")); }, "",
       "the update download answered with HTTP 404 Not Found", true},
  };
  for (const auto& c : cases) {
    c.arrange();
    const auto downloads_before = service.count(kDownloadRoute);
    const auto err = run_task(updater(c.endpoint));
    SCOPED_TRACE(c.name + ": " + err);
    EXPECT_EQ(service.count(kDownloadRoute) - downloads_before, c.downloads ? 1u : 0u);
    ASSERT_TRUE(err.ends_with('\n'));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    const auto line = err.substr(0, err.size() - 1);
    if (c.line.ends_with('*'))
      EXPECT_TRUE(line.starts_with("[update] " + c.line.substr(0, c.line.size() - 1)));
    else
      EXPECT_EQ(line, "[update] " + c.line);
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(program_folder(), std::vector<std::string>{"velto-desktop"});
  }
}

// A manifest or a download without end, or larger than the updater takes, ends the transfer
// as soon as it passes the limit: the task's one line, and nothing left beside the program.
TEST_F(UpdateTask, AnAnswerWithoutEndOrOverItsLimitIsTheUpdateLine) {
  // The download's limit is made small here, so that the test writes little.
  constexpr std::size_t kSmallDownloadLimit = 1 << 20;
  const auto over = [](std::size_t limit) {
    return "the answer is larger than " + std::to_string(limit) + " bytes";
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string line;
  };
  const Case cases[] = {
      {"manifest without end",
       [&] { service.queue(kManifestRoute, Answer::without_end(R"({"version":")")); },
       over(kManifestLimit)},
      {"manifest announced over the limit",
       [&] {
         service.queue(kManifestRoute,
                       Answer::json(200, {{"version", "0.3.0"},
                                          {"notes", std::string(kManifestLimit, 'n')}}));
       },
       over(kManifestLimit)},
      {"download without end",
       [&] { offer("0.3.0", signed_as("0.3.0"), Answer::without_end("#!/bin/sh\n")); },
       over(kSmallDownloadLimit)},
      {"download announced over the limit",
       [&] {
         offer("0.3.0", signed_as("0.3.0"),
               Answer::with(200, std::string(kSmallDownloadLimit + 1, 'x')));
       },
       over(kSmallDownloadLimit)},
  };
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_EQ(run_task(updater({}, kSmallDownloadLimit)), "[update] " + c.line + "\n") << c.name;
    EXPECT_EQ(read_file(program), "old program") << c.name;
    EXPECT_EQ(program_folder(), std::vector<std::string>{"velto-desktop"}) << c.name;
  }
}

// The signature covers the file only; its trusted comment binds it to a version. An update is
// installed only when one of the comment's blank-separated words is the offered version's text.
TEST_F(UpdateTask, TheSignaturesTrustedCommentMustNameTheOfferedVersion) {
  const std::pair<std::string, std::string> refused[] = {
      // An older signed build offered under a newer version number.
      {"9.0.0", "velto-desktop 0.3.0"},
      // minisign's own comment names no version.
      {"0.3.0", "timestamp:1700000000 file:velto-desktop hashed"},
      {"0.3.0", "velto-desktop 0.3.0-rc.1"},
      {"0.3.0", "velto-desktop 0.3.0+build.7"},
      {"0.3.0", "velto-desktop-0.3.0"},
      {"0.3.0", "velto-desktop v0.3.0"},
      {"0.3.0+build.7", "velto-desktop 0.3.0"},
  };
  for (const auto& [version, comment] : refused) {
    for (const bool legacy : {false, true}) {
      offer(version, signer.sign(release, legacy, comment));
      EXPECT_EQ(run_task(updater()),
                "[update] the signature's trusted comment does not name version " + version + "\n")
          << comment;
      EXPECT_EQ(read_file(program), "old program");
      EXPECT_EQ(program_folder(), std::vector<std::string>{"velto-desktop"});
    }
  }
  // The trusted comment is known before the download: a refused one fetches nothing.
  EXPECT_EQ(service.count(kDownloadRoute), 0u);
  const std::pair<std::string, std::string> accepted[] = {
      {"0.3.0", "0.3.0"},
      {"0.3.0", "velto-desktop\t0.3.0 timestamp:1700000000"},
      {"0.3.0-rc.1", "velto-desktop 0.3.0-rc.1"},
  };
  for (const auto& [version, comment] : accepted) {
    install_old_program();
    offer(version, signer.sign(release, false, comment));
    EXPECT_EQ(run_task(updater()), "[update] " + version + " terpasang\n") << comment;
    EXPECT_EQ(read_file(program), new_program);
  }
}

// A run killed during its download leaves its temporary file beside the program; the next
// check removes such files: regular files named as the program's own temporary files, and
// nothing else, never following a link.
TEST_F(UpdateTask, TheNextCheckRemovesTheTemporaryFilesAKilledRunLeft) {
  const auto folder = program.parent_path();
  const auto outside = dir.path() / "kept-elsewhere";
  std::ofstream(outside) << "not ours";
  for (const char* name : {"velto-desktop.tmp-k3j9x0aa", "velto-desktop.tmp-00000000"})
    std::ofstream(folder / name) << "half a download";
  const std::vector<std::string> kept = {
      "velto-desktop",
      "velto-desktop.tmp-link0000",      // a link, even to a file: neither it nor its file goes
      "velto-desktop.tmp-folder00",      // a folder
      "velto-desktop.tmp-abc",           // not a temporary file's name
      "velto-desktop.tmp-ABCDEFGH",      // nor this
      "velto-desktop.tmp-abcdefgh.bak",  // nor this
      "velto-desktop.old",
      "velto-helper.tmp-abcdefgh",  // another program's
  };
  std::filesystem::create_symlink(outside, folder / kept[1]);
  std::filesystem::create_directory(folder / kept[2]);
  std::ofstream(folder / kept[2] / "inside") << "kept";
  for (std::size_t i = 3; i < kept.size(); ++i) std::ofstream(folder / kept[i]) << "kept";

  offer("0.2.2", signed_as("0.2.2"));
  EXPECT_EQ(run_task(updater()), "");
  auto left = program_folder();
  std::ranges::sort(left);
  auto expected = kept;
  std::ranges::sort(expected);
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_file(outside), "not ours");
  EXPECT_EQ(read_file(folder / kept[2] / "inside"), "kept");
  EXPECT_EQ(read_file(program), "old program");
}

TEST_F(UpdateTask, ASelfUpdaterThatCannotBeObtainedIsOneLine) {
  ::testing::internal::CaptureStderr();
  run_update_task([]() -> std::expected<Updater, std::string> {
    return std::unexpected("cannot find the running program: No such file or directory");
  });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[update] cannot find the running program: No such file or directory\n");
}

TEST_F(UpdateTask, TheDownloadReportsItsProgressThenItsEnd) {
  offer("0.3.0", signed_as("0.3.0"));
  const auto update = updater().check();
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->version(), "0.3.0");
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  int finished = 0;
  const auto installed = (*update)->download_and_install(
      [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        EXPECT_EQ(finished, 0);
        progress.emplace_back(received, total);
      },
      [&] { ++finished; });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(finished, 1);
  ASSERT_GT(progress.size(), 1u);
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_GT(progress[i].first, progress[i - 1].first);
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{new_program.size()},
                                            std::optional<std::uint64_t>(new_program.size())));
}

}  // namespace
}  // namespace velto::update
