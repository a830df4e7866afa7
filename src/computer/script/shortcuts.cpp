#include "computer/script/shortcuts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "computer/script/output.hpp"
#include "computer/script/runner.hpp"
#include "platform/programs.hpp"
#include "util/bounded_read.hpp"
#include "util/os_error.hpp"
#include "util/temp_directory.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace velto::computer::script {
namespace fs = std::filesystem;
namespace {

ComputerError os_error(int number) {
  return ComputerError::message_only(util::os_error_text(number));
}

// Removes the folder with its contents when it goes out of scope; errors are ignored.
class FolderRemover {
 public:
  explicit FolderRemover(fs::path folder) : folder_(std::move(folder)) {}
  FolderRemover(const FolderRemover&) = delete;
  FolderRemover& operator=(const FolderRemover&) = delete;
  ~FolderRemover() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

 private:
  fs::path folder_;
};

// The Shortcut folder and the input file in it are the user's alone, whatever the umask: the
// shared temporary folder is readable by every local user, and the input may be anything the
// agent sends.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Makes the Shortcut folder, with any missing folders above it; the error is the OS error
// number.
[[nodiscard]] std::expected<void, int> make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) return std::unexpected(error.value());
  // Made afresh: a folder that already stands at the new name is not this run's.
  if (::mkdir(folder.c_str(), kFolderMode) != 0) return std::unexpected(errno);
  // The umask can only have taken bits away; the owner's are given back.
  if (::chmod(folder.c_str(), kFolderMode) != 0) {
    const int failed = errno;
    ::rmdir(folder.c_str());
    return std::unexpected(failed);
  }
  return {};
}

// Writes the text to a new file; the error is the OS error number.
[[nodiscard]] std::expected<void, int> write_text(const fs::path& path, std::string_view text) {
  platform::UniqueFd file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!file) return std::unexpected(errno);
  if (::fchmod(file.get(), kFileMode) != 0) return std::unexpected(errno);
  while (!text.empty()) {
    const ssize_t n = ::write(file.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(file.release()) != 0) return std::unexpected(errno);
  return {};
}

// The Shortcut's output file, as far as the answer can hold it: kMaxOutputChars characters take
// at most kMaxReadBytes bytes of UTF-8, and one byte more tells that the text goes on and is cut.
// Only a regular file is read, without following a link or waiting on a pipe. A missing or
// unreadable file, or bytes that are not UTF-8, give "".
std::string read_output(const fs::path& path) {
  const platform::UniqueFd file(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  auto bytes = util::read_at_most(file.get(), kMaxReadBytes + 1);
  if (!bytes) return {};
  if (bytes->size() <= kMaxReadBytes) {
    return util::is_valid_utf8(*bytes) ? std::move(*bytes) : std::string();
  }
  // The read may have stopped inside a character; as U+FFFD it lies past the cut.
  return util::is_valid_utf8_prefix(*bytes) ? util::decode_lossy(*bytes) : std::string();
}

}  // namespace

JsonResult run_shortcut(const std::string& name, const std::optional<std::string>& input) {
  // The temporary directory need not exist yet: the folder is made with any missing parents.
  const fs::path folder = util::temp_directory() / ("velto-shortcut-" + util::new_uuid());
  if (auto made = make_folder(folder); !made) return std::unexpected(os_error(made.error()));
  const FolderRemover remover(folder);

  const fs::path output_path = folder / "output.txt";
  Command command{platform::programs::shortcuts(), {"run", name, "--output-path", output_path}};
  if (input) {
    const fs::path input_path = folder / "input.txt";
    if (auto written = write_text(input_path, *input); !written) {
      return std::unexpected(os_error(written.error()));
    }
    command.args.push_back("--input-path");
    command.args.push_back(input_path);
  }

  const JsonResult run_result = run(command);
  const std::string output = read_output(output_path);
  if (!run_result) return std::unexpected(run_result.error());
  return util::Json{
      {"ok", true}, {"output", std::string(trim_end(cut_output(output)))}, {"shortcut", name}};
}

JsonResult list_shortcuts() {
  const JsonResult run_result = run(Command{platform::programs::shortcuts(), {"list"}});
  if (!run_result) return run_result;
  const std::string output = run_result->value("output", std::string());

  util::Json names = util::Json::array();
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!util::is_blank(line)) names.push_back(std::string(line));
  }
  return util::Json{{"shortcuts", std::move(names)}};
}

}  // namespace velto::computer::script
