#pragma once
// For tests of the whole program: its update check goes to a service of the test's own on
// 127.0.0.1 that offers the running version, so that the check asks nothing of any other host
// and ends without a line on standard error. Restores VELTO_UPDATE_URL and VELTO_CA_FILE.
#include <stdlib.h>

#include "support/env_guard.hpp"
#include "support/test_service.hpp"

namespace velto::testing_support {

class NoUpdateService {
 public:
  NoUpdateService() {
    service_.on("GET /desktop/latest.json", [](const RecordedRequest&) {
      return Answer::json(200, {{"version", VELTO_VERSION},
                                {"url", "https://127.0.0.1/desktop/velto-desktop"},
                                {"signature", "none needed: nothing is newer"}});
    });
    ::setenv("VELTO_UPDATE_URL", (service_.base_url() + "/desktop/latest.json").c_str(), 1);
    ::setenv("VELTO_CA_FILE", service_.ca_file().c_str(), 1);
  }

  const TestService& service() const { return service_; }

 private:
  EnvGuard url_{"VELTO_UPDATE_URL"};
  EnvGuard ca_{"VELTO_CA_FILE"};
  TestService service_;
};

}  // namespace velto::testing_support
