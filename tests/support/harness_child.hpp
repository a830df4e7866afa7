#pragma once
// velto-harness run as a child process, fed commands on standard input, as a user runs it.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/file_text.hpp"

namespace velto::testing_support {

struct HarnessRun {
  int status = -1;               // exit status; -1 when it did not start or end by itself
  std::vector<std::string> out;  // the lines of standard output
  std::vector<std::string> err;  // the lines of standard error
};

// Runs velto-harness with the arguments, the input on standard input and an environment of
// only PATH=/usr/bin:/bin and `env`. The streams pass through the files in, out and err of
// `dir`, which stay there to be read.
inline HarnessRun run_harness(const std::filesystem::path& dir,
                              const std::vector<std::string>& args, const std::string& input,
                              std::vector<std::string> env = {}) {
  std::ofstream(dir / "in", std::ios::binary) << input;
  std::vector<std::string> argv{VELTO_BINARY_DIR "/tools/velto-harness/velto-harness"};
  argv.insert(argv.end(), args.begin(), args.end());
  env.push_back("PATH=/usr/bin:/bin");
  HarnessRun run;
  run.status = run_child(std::move(argv), std::move(env),
                         {.cwd = {}, .in = dir / "in", .out = dir / "out", .err = dir / "err"});
  run.out = lines_of(dir / "out");
  run.err = lines_of(dir / "err");
  return run;
}

// The harness's environment beside the stand-ins of tests/data/script: its home, data and
// temporary folders (home, data, tmp) and the stand-ins' log (log), all in `dir`.
inline std::vector<std::string> harness_env(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  const std::string stand_ins = VELTO_TEST_DATA_DIR "/script/";
  return {"HOME=" + d + "/home",
          "VELTO_DATA_DIR=" + d + "/data",
          "TMPDIR=" + d + "/tmp",
          "FAKE_LOG=" + d + "/log",
          "VELTO_OPENER=" + stand_ins + "fake-open",
          "VELTO_OSASCRIPT=" + stand_ins + "fake-osascript",
          "VELTO_SHORTCUTS=" + stand_ins + "fake-shortcuts"};
}

// The harness's input for the commands: one a line, numbered "c1", "c2", … and never expiring.
inline std::string harness_input(const std::vector<nlohmann::json>& commands) {
  std::string input;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    nlohmann::json line = commands[i];
    line["id"] = "c" + std::to_string(i + 1);
    line["expiresAt"] = 0;
    input += line.dump() + "\n";
  }
  return input;
}

}  // namespace velto::testing_support
