#include "update/minisign.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/signing_key.hpp"
#include "support/temp_dir.hpp"
#include "util/base64.hpp"

namespace velto::update::minisign {
namespace {

using testing_support::SigningKey;
using testing_support::TempDir;

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces line `index` (from 0) of a signature file.
std::string with_line(const std::string& file, std::size_t index,
                      const std::function<std::string(std::string)>& change) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    const auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  lines.at(index) = change(lines.at(index));
  std::string out;
  for (const auto& line : lines) out += line + '\n';
  return out;
}

class Minisign : public ::testing::Test {
 protected:
  TempDir dir;
  SigningKey signer{dir.path(), "update"};
  PublicKey key = *parse_public_key(signer.public_key_file());
  std::filesystem::path program = dir.path() / "velto-desktop";
  std::string bytes = std::string(200000, 'v') + "new program";

  void SetUp() override { write(program, bytes); }
};

TEST_F(Minisign, AcceptsTheToolsPrehashedAndLegacySignatures) {
  const auto empty = dir.path() / "empty";
  write(empty, "");
  for (const auto& file : {program, empty}) {
    for (const bool legacy : {false, true}) {
      const auto signature = parse_signature(signer.sign(file, legacy));
      ASSERT_TRUE(signature) << signature.error();
      EXPECT_EQ(signature->prehashed, !legacy);
      EXPECT_EQ(signature->trusted_comment, "timestamp:1 file:update");
      const auto verified = verify_file(key, *signature, file);
      EXPECT_TRUE(verified) << file << (legacy ? " legacy: " : " prehashed: ") << verified.error();
      EXPECT_TRUE(verify_trusted_comment(key, *signature));
    }
  }
}

// The process's private memory (heap and anonymous mappings: what the kernel counts as data) may
// grow by at most `bytes` while this lives.
class DataGrowthLimit {
 public:
  explicit DataGrowthLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_DATA, &previous_);
    const rlimit limit{data_now() + bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_DATA, &limit);
  }
  ~DataGrowthLimit() { ::setrlimit(RLIMIT_DATA, &previous_); }
  DataGrowthLimit(const DataGrowthLimit&) = delete;
  DataGrowthLimit& operator=(const DataGrowthLimit&) = delete;

 private:
  // VmData of /proc/self/status, in bytes.
  static rlim_t data_now() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmData:")) return std::stoull(line.substr(7)) * 1024;
    ADD_FAILURE() << "no VmData in /proc/self/status";
    return 0;
  }
  rlimit previous_{};
};

// A legacy signature covers the whole file, not its hash, and is checked over the file as it
// lies on disk: no copy of a large download is made in memory.
TEST_F(Minisign, ALegacySignatureIsCheckedWithoutACopyOfTheFileInMemory) {
  const auto large = dir.path() / "large";
  {
    std::ofstream out(large, std::ios::binary);
    const std::string block(1 << 20, 'v');
    for (int i = 0; i < 64; ++i) out << block;
  }
  const auto signature = parse_signature(signer.sign(large, true));
  ASSERT_TRUE(signature);
  std::expected<void, std::string> verified;
  {
    const DataGrowthLimit limit(16 << 20);
    verified = verify_file(key, *signature, large);
  }
  EXPECT_TRUE(verified) << verified.error();
}

TEST_F(Minisign, RefusesWhatTheKeyDidNotSign) {
  SigningKey other(dir.path(), "other");
  const auto other_id = key_id_text(parse_public_key(other.public_key_file())->key_id);

  struct Case {
    std::string name;
    std::function<std::string(bool legacy)> sign;  // signs and then spoils something
    std::string error;
    // What the signature alone shows, without the file: empty when it cannot tell.
    std::string error_without_file;
  };
  const auto flip_signature_byte = [](std::string line) {
    auto record = *util::base64_decode(line);
    record[20] = static_cast<char>(record[20] ^ 1);
    return util::base64_encode(record);
  };
  const Case cases[] = {
      {"another key", [&](bool legacy) { return other.sign(program, legacy); },
       "the update is signed with key " + other_id + ", not with the update key " +
           key_id_text(key.key_id),
       "the update is signed with key " + other_id + ", not with the update key " +
           key_id_text(key.key_id)},
      {"tampered file",
       [&](bool legacy) {
         auto signature = signer.sign(program, legacy);
         write(program, bytes + "!");
         return signature;
       },
       "the update's signature does not verify", ""},
      {"truncated file",
       [&](bool legacy) {
         auto signature = signer.sign(program, legacy);
         write(program, bytes.substr(0, bytes.size() / 2));
         return signature;
       },
       "the update's signature does not verify", ""},
      {"changed signature",
       [&](bool legacy) { return with_line(signer.sign(program, legacy), 1, flip_signature_byte); },
       "the update's signature does not verify",
       // The global signature covers the signature too.
       "the signature's trusted comment does not verify"},
      {"changed trusted comment",
       [&](bool legacy) {
         return with_line(signer.sign(program, legacy), 2,
                          [](std::string) { return "trusted comment: timestamp:2 file:update"; });
       },
       "the signature's trusted comment does not verify",
       "the signature's trusted comment does not verify"},
  };
  for (const auto& c : cases) {
    for (const bool legacy : {false, true}) {
      write(program, bytes);
      const auto signature = parse_signature(c.sign(legacy));
      ASSERT_TRUE(signature) << c.name;
      const auto verified = verify_file(key, *signature, program);
      ASSERT_FALSE(verified) << c.name << (legacy ? " (legacy)" : "");
      EXPECT_EQ(verified.error(), c.error) << c.name << (legacy ? " (legacy)" : "");
      const auto without_file = verify_trusted_comment(key, *signature);
      EXPECT_EQ(without_file ? std::string() : without_file.error(), c.error_without_file)
          << c.name << (legacy ? " (legacy)" : "");
    }
  }
}

TEST_F(Minisign, KeyIdsReadAsTheNumberMinisignNames) {
  // minisign names the key id in the public key's comment as a hexadecimal number without
  // leading zeros; the texts here always show all 16 digits of the same number.
  const auto file = signer.public_key_file();
  const auto comment = file.substr(0, file.find('\n'));
  const auto named = comment.substr(comment.rfind(' ') + 1);
  const auto text = key_id_text(key.key_id);
  EXPECT_EQ(text.size(), 16u);
  EXPECT_EQ(std::stoull(text, nullptr, 16), std::stoull(named, nullptr, 16)) << comment;

  // The key record holds the number little-endian; high bytes of zero stay in the text.
  const std::pair<KeyId, std::string> cases[] = {
      {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, "EFCDAB8967452301"},
      {{0xFF, 0x0E, 0, 0, 0, 0, 0x10, 0x00}, "0010000000000EFF"},
  };
  for (const auto& [id, expected] : cases) EXPECT_EQ(key_id_text(id), expected);
}

TEST_F(Minisign, UnreadableKeysAndSignaturesAreErrors) {
  const auto good_signature = signer.sign(program);
  const auto key_file = signer.public_key_file();
  const std::pair<std::string, std::string> bad_keys[] = {
      {"", "expected a comment line and a key line"},
      {key_file.substr(key_file.find('\n') + 1), "expected a comment line and a key line"},
      {with_line(key_file, 1, [](std::string line) { return line.substr(4); }),
       "the key line is not a minisign key"},
      {with_line(key_file, 1,
                 [](std::string line) {
                   auto record = *util::base64_decode(line);
                   record[1] = 'D';
                   return util::base64_encode(record);
                 }),
       "not an Ed25519 key"},
  };
  for (const auto& [file, error] : bad_keys) {
    const auto parsed = parse_public_key(file);
    ASSERT_FALSE(parsed) << file;
    EXPECT_EQ(parsed.error(), "invalid update key: " + error);
  }

  const std::pair<std::string, std::string> bad_signatures[] = {
      {"not a signature", "expected four lines with their comments"},
      {good_signature.substr(good_signature.find('\n') + 1),
       "expected four lines with their comments"},
      {with_line(good_signature, 2, [](std::string line) { return line.substr(2); }),
       "expected four lines with their comments"},
      {with_line(good_signature, 1, [](std::string line) { return line + "AAAA"; }),
       "unreadable signature line"},
      {with_line(good_signature, 3, [](std::string) { return "%%%"; }),
       "unreadable signature line"},
      {with_line(good_signature, 1,
                 [](std::string line) {
                   auto record = *util::base64_decode(line);
                   record[1] = 'x';
                   return util::base64_encode(record);
                 }),
       "unsupported signature algorithm"},
  };
  for (const auto& [file, error] : bad_signatures) {
    const auto parsed = parse_signature(file);
    ASSERT_FALSE(parsed) << file;
    EXPECT_EQ(parsed.error(), "invalid signature: " + error);
  }
}

}  // namespace
}  // namespace velto::update::minisign
