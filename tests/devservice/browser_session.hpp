#pragma once
// Debian's chromium as the default browser of a desktop session of the test's own, as a user
// has it: a desktop entry in the session's applications folder that starts it, made the default
// for web pages and text files with xdg-settings and xdg-mime, and the browser open before the
// user signs in. Links that the session's programs open reach it through xdg-open and that entry.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop_session.hpp"

namespace velto::testing_support {

class ChromiumBrowser {
 public:
  // The browser's window: the right half of a screen this wide, beside the program's window.
  static constexpr int kScreenWidth = 2560;
  static constexpr Box kWindow{1280, 0, 2560, 1000};

  // `session` is the environment of the session's programs (HOME, the XDG folders, DISPLAY, the
  // session bus); `dir` gets the browser's fresh profile and its log.
  ChromiumBrowser(const std::filesystem::path& dir, const std::vector<std::string>& session);
  ChromiumBrowser(const ChromiumBrowser&) = delete;
  ChromiumBrowser& operator=(const ChromiumBrowser&) = delete;

  // Whether it is the default browser and its window shows.
  bool ready() const { return ready_; }

  // Hands a sign-in back to the program once the browser shows the service's page for it, as a
  // user does: clicks "Open Velto AI" when the browser asks "Open Velto AI?", once it has shown
  // for a moment. A browser that shows the page without asking (Chromium opens another
  // program's link by itself only once until the user next clicks in a page) is asked through
  // the page's own "Open Velto AI" button first. True once a question was answered and is gone.
  bool hand_back(const TrayDesktop& desktop) const;

 private:
  std::vector<std::string> flags_;
  RunningChild browser_;
  bool ready_ = false;
};

// The page's document as a headless Chromium of its own (its profile in `dir`, kept for a later
// call) shows it once the page's scripts have run for `budget` of the page's own time; empty
// when the browser failed. `flags` are added to the browser's.
std::string headless_document(const std::filesystem::path& dir,
                              const std::vector<std::string>& session, const std::string& url,
                              std::chrono::milliseconds budget = std::chrono::seconds(5),
                              const std::vector<std::string>& flags = {});

}  // namespace velto::testing_support
