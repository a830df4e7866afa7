#pragma once
// A minisign key pair made by the test with Debian's minisign, which also signs the test's
// updates, so that the updater is checked against the real tool's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/file_text.hpp"

namespace velto::testing_support {

class SigningKey {
 public:
  // Makes the pair "<name>.pub" / "<name>.key" in `dir`, with no password.
  SigningKey(const std::filesystem::path& dir, const std::string& name)
      : public_file_(dir / (name + ".pub")), secret_file_(dir / (name + ".key")) {
    EXPECT_EQ(run_child({VELTO_MINISIGN, "-G", "-W", "-p", public_file_, "-s", secret_file_}, {},
                        out_files(dir / (name + ".out"))),
              0);
  }

  // The public-key file's text.
  std::string public_key_file() const { return read_file(public_file_); }

  // Signs the file and returns the signature file's text; prehashed unless `legacy`.
  std::string sign(const std::filesystem::path& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1 file:update") const {
    const auto signature = file.string() + ".minisig";
    std::vector<std::string> argv{VELTO_MINISIGN, "-S", "-s",      secret_file_, "-m",
                                  file,           "-x", signature, "-t",         trusted_comment};
    if (legacy) argv.push_back("-l");
    EXPECT_EQ(run_child(argv, {}, out_files(file.string() + ".out")), 0);
    return read_file(signature);
  }

 private:
  // Standard output (minisign's chatter) goes to a file.
  static ChildFiles out_files(const std::filesystem::path& out) {
    ChildFiles files;
    files.out = out;
    return files;
  }

  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

}  // namespace velto::testing_support
