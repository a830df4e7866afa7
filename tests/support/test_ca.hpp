#pragma once
// A certificate authority made for one test, and a server certificate it issues for
// 127.0.0.1 and localhost, written as PEM files: trusting the CA file trusts that server only.
#include <filesystem>

namespace velto::testing_support {

struct TestCaFiles {
  std::filesystem::path ca;    // the authority's certificate
  std::filesystem::path cert;  // the server's certificate
  std::filesystem::path key;   // the server's private key
};

// Makes a fresh authority and server identity in `dir`; throws std::runtime_error on failure.
TestCaFiles make_test_ca(const std::filesystem::path& dir);

}  // namespace velto::testing_support
