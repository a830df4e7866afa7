#include "computer/script/runner.hpp"

#include <future>
#include <string>
#include <thread>
#include <utility>

#include "computer/script/output.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace velto::computer::script {
namespace {

using platform::process::Child;

// A thread that reads one pipe with read_capped and closes it. When the reader is not joined
// (the child was stopped or lost), the thread is left to end by itself when the pipe closes.
class Reader {
 public:
  explicit Reader(platform::UniqueFd pipe) {
    std::packaged_task<std::string()> task([pipe = std::move(pipe)]() mutable {
      std::string text = read_capped(pipe);
      pipe.reset();
      return text;
    });
    text_ = task.get_future();
    thread_ = std::thread(std::move(task));
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (thread_.joinable()) thread_.detach();
  }

  // The text read; a reader that failed gives "".
  std::string join() {
    thread_.join();
    try {
      return text_.get();
    } catch (...) {
      return {};
    }
  }

 private:
  std::future<std::string> text_;
  std::thread thread_;
};

}  // namespace

JsonResult run(const Command& command) {
  return run(command, kTimeLimit);
}

JsonResult run(const Command& command, std::chrono::milliseconds limit) {
  auto child = Child::start(command, Child::Streams::capture);
  if (!child) {
    return std::unexpected(
        fail("Could not start the script: " + util::os_error_text(child.error())));
  }
  // Should a reader thread fail to start, the exception leaves this call and the child is
  // killed and reaped as it goes out of scope.
  Reader out(child->take_stdout());
  Reader err(child->take_stderr());
  const auto status = child->wait_for(limit);
  if (!status) return std::unexpected(fail(util::os_error_text(status.error())));
  if (!*status) {
    child->kill_and_wait();
    return std::unexpected(fail("The script took longer than 60 seconds and was stopped."));
  }
  const std::string out_text = out.join();
  const std::string err_text = err.join();
  if ((*status)->success()) {
    return util::Json{{"ok", true}, {"output", std::string(trim_end(out_text))}};
  }
  std::string_view reason = util::trim(err_text);
  if (reason.empty()) reason = util::trim(out_text);
  return std::unexpected(fail("The script failed: " + std::string(reason)));
}

}  // namespace velto::computer::script
