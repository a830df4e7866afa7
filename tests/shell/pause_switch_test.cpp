// The pause switch without a tray: its flip of the paused flag and the takeover burst.
#include "shell/pause_switch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>
#include <optional>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "device/device_state.hpp"
#include "headless/headless_framework.hpp"

namespace velto {
namespace {

class PauseSwitchTest : public ::testing::Test {
 protected:
  PauseSwitchTest() {
    app.manage(std::make_shared<device::DeviceState>());
    app.manage(std::make_shared<computer::ComputerState>());
    *computer::takeover::BURST.lock() = std::nullopt;
  }
  ~PauseSwitchTest() override { *computer::takeover::BURST.lock() = std::nullopt; }

  std::atomic<bool>& paused() { return app.state<computer::ComputerState>().paused; }

  AppHandle app{std::make_shared<platform::headless::HeadlessFramework>()};
};

TEST_F(PauseSwitchTest, ResumingEndsTheBurstAndPausingKeepsIt) {
  using computer::takeover::BURST;
  const auto now = computer::takeover::Clock::now();
  *BURST.lock() = computer::takeover::Burst{now, now};
  toggle_pause(app);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(BURST.lock()->has_value());
  toggle_pause(app);
  EXPECT_FALSE(paused());
  EXPECT_FALSE(BURST.lock()->has_value());
}

// A paused flag on which a takeover pauses computer use right after the toggle has read it.
struct TakeoverAfterRead {
  std::atomic<bool>& flag;
  bool load() {
    const bool read = flag.load();
    flag.exchange(true);
    return read;
  }
  void store(bool value) { flag.store(value); }
  // As the atomic's own, so that a flip written as a compare-exchange loop is tested too.
  bool compare_exchange_weak(bool& expected, bool desired) {
    return flag.compare_exchange_weak(expected, desired);
  }
  bool compare_exchange_strong(bool& expected, bool desired) {
    return flag.compare_exchange_strong(expected, desired);
  }
};

// The user chose "Pause computer use" and a takeover paused it meanwhile: it stays paused, and the
// flip is no resume, so the toggle leaves the burst alone. A resume is not undone by a takeover in
// between either.
TEST_F(PauseSwitchTest, ATakeoverBetweenTheReadAndTheStoreLeavesItPaused) {
  TakeoverAfterRead flag{paused()};
  EXPECT_FALSE(flip_once(flag));
  EXPECT_TRUE(paused());
  EXPECT_TRUE(flip_once(flag));
  EXPECT_FALSE(paused());
}

#if defined(__linux__) && defined(__x86_64__)

// A takeover that pauses computer use right after the first instruction that touches the paused
// flag, whatever code runs it: the state lives alone in a page that is made inaccessible, the
// first access faults, the fault lets that one instruction run with the processor's trap flag
// set, and the trap right after it sets the flag.
class TakeoverAfterFirstAccess {
 public:
  TakeoverAfterFirstAccess() {
    size_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    page_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page_ == MAP_FAILED) page_ = nullptr;
  }
  ~TakeoverAfterFirstAccess() {
    disarm();
    if (page_) ::munmap(page_, size_);
  }
  TakeoverAfterFirstAccess(const TakeoverAfterFirstAccess&) = delete;
  TakeoverAfterFirstAccess& operator=(const TakeoverAfterFirstAccess&) = delete;

  // The state object, in the page; it must be gone before this object.
  std::shared_ptr<computer::ComputerState> state() {
    if (!page_ || sizeof(computer::ComputerState) > size_) return nullptr;
    auto* state = new (page_) computer::ComputerState();
    return {state, [](computer::ComputerState* s) { s->~ComputerState(); }};
  }

  void arm(std::atomic<bool>& flag) {
    current_ = this;
    flag_ = &flag;
    struct sigaction action {};
    action.sa_flags = SA_SIGINFO;
    action.sa_sigaction = on_fault;
    ::sigaction(SIGSEGV, &action, &saved_segv_);
    action.sa_sigaction = on_trap;
    ::sigaction(SIGTRAP, &action, &saved_trap_);
    armed_ = true;
    ::mprotect(page_, size_, PROT_NONE);
  }
  void disarm() {
    if (!armed_) return;
    ::mprotect(page_, size_, PROT_READ | PROT_WRITE);
    ::sigaction(SIGSEGV, &saved_segv_, nullptr);
    ::sigaction(SIGTRAP, &saved_trap_, nullptr);
    armed_ = false;
  }
  bool took_over() const { return took_over_; }

 private:
  static constexpr long long kTrapFlag = 0x100;

  static void on_fault(int, siginfo_t* info, void* context) {
    auto* self = current_;
    auto* at = static_cast<char*>(info->si_addr);
    auto* page = static_cast<char*>(self->page_);
    if (at < page || at >= page + self->size_ || self->stepping_) {
      ::sigaction(SIGSEGV, &self->saved_segv_, nullptr);  // not ours: fault again, as usual
      return;
    }
    ::mprotect(self->page_, self->size_, PROT_READ | PROT_WRITE);
    self->stepping_ = true;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
  }
  static void on_trap(int, siginfo_t*, void* context) {
    auto* self = current_;
    static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    if (!self->stepping_ || self->took_over_) return;
    self->flag_->store(true);
    self->took_over_ = true;
  }

  static inline TakeoverAfterFirstAccess* current_ = nullptr;
  void* page_ = nullptr;
  std::size_t size_ = 0;
  std::atomic<bool>* flag_ = nullptr;
  struct sigaction saved_segv_ {};
  struct sigaction saved_trap_ {};
  bool armed_ = false;
  volatile bool stepping_ = false;
  volatile bool took_over_ = false;
};

// The user chose "Pause computer use" and a takeover paused it right after toggle_pause read the
// flag: computer use stays paused and the takeover's burst goes on. A toggle that flipped again
// from the newer value would resume it.
TEST(PauseSwitchToggle, ATakeoverRightAfterTheReadLeavesItPausedAndTheBurstAlone) {
  using computer::takeover::BURST;
  TakeoverAfterFirstAccess takeover;
  auto state = takeover.state();
  ASSERT_TRUE(state);
  {
    const AppHandle app{std::make_shared<platform::headless::HeadlessFramework>()};
    app.manage(std::make_shared<device::DeviceState>());
    app.manage(state);
    const auto now = computer::takeover::Clock::now();
    *BURST.lock() = computer::takeover::Burst{now, now};

    takeover.arm(state->paused);
    toggle_pause(app);
    takeover.disarm();
  }
  EXPECT_TRUE(takeover.took_over());
  EXPECT_TRUE(state->paused);
  EXPECT_TRUE(BURST.lock()->has_value());
  *BURST.lock() = std::nullopt;
  state.reset();
}

#endif

}  // namespace
}  // namespace velto
