#pragma once
// The Device link as the benchmarks run it: a headless application with its event loop, the
// Device link's and Computer use's state, a data folder of its own and tokens kept in memory,
// against the tests' HTTPS service on 127.0.0.1, whose address and authority it is told.
#include <stdlib.h>

#include <memory>

#include "computer/state.hpp"
#include "device/device_state.hpp"
#include "headless/headless_framework.hpp"
#include "support/headless_loop.hpp"
#include "support/memory_keychain.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"

namespace velto::bench {

struct DeviceBenchApp {
  DeviceBenchApp() {
    ::setenv("VELTO_API_BASE", service.base_url().c_str(), 1);
    ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);
    framework->set_data_dir(dir.path());
    app.manage(std::make_shared<device::DeviceState>());
    app.manage(std::make_shared<computer::ComputerState>());
  }

  testing_support::TempDir dir{"velto-bench"};
  testing_support::TestService service;
  // Keychain work is not what is measured: it happens at pairing, not per command.
  testing_support::KeychainStoreGuard keychain{std::make_shared<testing_support::MemoryKeychain>()};
  std::shared_ptr<platform::headless::HeadlessFramework> framework =
      std::make_shared<platform::headless::HeadlessFramework>();
  testing_support::HeadlessLoop loop{framework};
  AppHandle app{framework};
};

}  // namespace velto::bench
