#include "browser_session.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace velto::testing_support {
namespace {

using namespace std::chrono_literals;
using Rgb = TrayDesktop::Rgb;

constexpr const char* kEntry = "velto-test-chromium.desktop";

// The flags of every Chromium here; makes the folder of its profile (and of its log, beside
// it).
std::vector<std::string> common_flags(const std::filesystem::path& profile) {
  std::filesystem::create_directories(profile);
  std::vector<std::string> flags;
  // Chromium's sandbox refuses to start as root.
  if (::geteuid() == 0) flags.emplace_back("--no-sandbox");
  // The network is closed here: nothing of the browser's own may wait for it.
  for (const char* flag : {"--disable-background-networking", "--disable-component-update",
                           "--disable-sync", "--no-first-run"})
    flags.emplace_back(flag);
  flags.push_back("--user-data-dir=" + profile.string());
  return flags;
}

// The flags of the session's browser, on its part of the screen.
std::vector<std::string> browser_flags(const std::filesystem::path& profile) {
  const Box& w = ChromiumBrowser::kWindow;
  std::vector<std::string> flags = common_flags(profile);
  flags.push_back("--window-position=" + std::to_string(w.left) + "," + std::to_string(w.top));
  flags.push_back("--window-size=" + std::to_string(w.right - w.left) + "," +
                  std::to_string(w.bottom - w.top));
  return flags;
}

// The value of NAME=value in the environment; empty when it is not there.
std::string value_in(const std::vector<std::string>& env, const std::string& name) {
  for (const auto& entry : env)
    if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
  return {};
}

std::vector<std::string> with_program(const std::vector<std::string>& flags, const char* last) {
  std::vector<std::string> argv{"/usr/bin/chromium"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.emplace_back(last);
  return argv;
}

// The service's hand-off page's button (#2563eb), not dimmed by a question of the browser.
bool page_button(Rgb c) {
  return std::abs(c.r - 37) <= 3 && std::abs(c.g - 99) <= 3 && std::abs(c.b - 235) <= 3;
}
// The browser's default button (a saturated blue, #0b57d0 or near it) in the question it asks:
// bluer than the page's button, which a question dims besides.
bool prominent_button(Rgb c) {
  return c.b >= 150 && c.r * 100 < c.b * 11 && c.g * 100 > c.b * 30 && c.g * 100 < c.b * 55;
}
bool white(Rgb c) {
  return c.r >= 245 && c.g >= 245 && c.b >= 245;
}

// The accept button of the browser's question: the first wide stretch that is not white right
// of its default (Cancel) button, on that button's middle row. None when no question shows.
std::optional<Box> accept_button(const TrayDesktop& desktop) {
  const Box& w = ChromiumBrowser::kWindow;
  // Below the tool bar, where the question hangs.
  const Box area{w.left, w.top + 90, w.right, w.top + 600};
  // Cancel, with the ring of its focus: hundreds of points, unlike the specks of blue that an
  // icon may have.
  const auto cancel = desktop.bounds(area, prominent_button, 400);
  if (!cancel) return std::nullopt;
  const int y = cancel->centre_y();
  const auto points = desktop.row(y, cancel->right, w.right);
  for (std::size_t x = 0; x < points.size();) {
    if (white(points[x]) || prominent_button(points[x])) {
      ++x;
      continue;
    }
    std::size_t end = x;
    while (end < points.size() && !white(points[end])) ++end;
    if (end - x >= 20)
      return Box{cancel->right + static_cast<int>(x), y, cancel->right + static_cast<int>(end),
                 y + 1};
    x = end;
  }
  return std::nullopt;
}

}  // namespace

ChromiumBrowser::ChromiumBrowser(const std::filesystem::path& dir,
                                 const std::vector<std::string>& session)
    : flags_(browser_flags(dir / "profile")),
      browser_(with_program(flags_, "about:blank"), session,
               {.cwd = {}, .in = {}, .out = dir / "chromium.log", .err = dir / "chromium.log"}) {
  std::string exec = "/usr/bin/chromium";
  for (const auto& flag : flags_) exec += " " + flag;
  write_text(std::filesystem::path(value_in(session, "XDG_DATA_HOME")) / "applications" / kEntry,
             "[Desktop Entry]\nType=Application\nName=Chromium\nExec=" + exec +
                 " %U\nMimeType=text/html;text/plain;x-scheme-handler/http;"
                 "x-scheme-handler/https;\n");
  // As a user makes a browser the default; text files open in it too (the console's `open`).
  const bool defaults =
      run_child({"/usr/bin/xdg-settings", "set", "default-web-browser", kEntry}, session) == 0 &&
      run_child({"/usr/bin/xdg-mime", "default", kEntry, "text/plain"}, session) == 0;
  // Its window shows once it has started.
  const std::string display = value_in(session, "DISPLAY");
  ready_ = defaults && browser_.started() && eventually([&] {
             return xdotool(display, {"search", "--onlyvisible", "--name", "Chromium"},
                            dir / "windows") == 0;
           });
}

bool ChromiumBrowser::hand_back(const TrayDesktop& desktop) const {
  using Clock = std::chrono::steady_clock;
  // The browser ignores a click on its question that comes too soon after it showed (one that
  // was likely meant for the page); a user reads it first.
  constexpr auto kReading = 1s;
  // A question comes up at once when the browser asks by itself; the page stays bright when it
  // does not.
  constexpr auto kNoQuestion = 3s;
  std::optional<Clock::time_point> question_since;
  std::optional<Clock::time_point> page_since;
  bool answered = false;
  return eventually([&] {
    const auto now = Clock::now();
    if (const auto accept = accept_button(desktop)) {
      page_since.reset();
      if (!question_since) question_since = now;
      if (now - *question_since >= kReading) {
        desktop.click(accept->centre_x(), accept->centre_y());
        answered = true;
        question_since.reset();
      }
    } else if (answered) {
      return true;  // the question is gone: the browser opened the link
    } else if (const auto button = desktop.find_box(kWindow, page_button, 40)) {
      question_since.reset();
      if (!page_since) page_since = now;
      if (now - *page_since >= kNoQuestion) {
        desktop.click(button->centre_x(), button->centre_y());
        page_since.reset();
      }
    }
    std::this_thread::sleep_for(100ms);
    return false;
  });
}

std::string headless_document(const std::filesystem::path& dir,
                              const std::vector<std::string>& session, const std::string& url,
                              std::chrono::milliseconds budget,
                              const std::vector<std::string>& added) {
  std::vector<std::string> flags = common_flags(dir / "profile");
  // The page's own time runs on until its requests are answered and its scripts have run.
  flags.insert(
      flags.end(),
      {"--headless", "--virtual-time-budget=" + std::to_string(budget.count()), "--dump-dom"});
  flags.insert(flags.end(), added.begin(), added.end());
  const auto document = dir / "document.html";
  if (run_child(with_program(flags, url.c_str()), session,
                {.cwd = {}, .in = {}, .out = document, .err = dir / "chromium.log"}) != 0)
    return {};
  return read_file(document);
}

}  // namespace velto::testing_support
