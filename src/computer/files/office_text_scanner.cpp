// The scanner works on the input it has not scanned yet; when a decision needs characters that
// have not arrived (a pattern, an entity or a closing tag cut by the end of a piece), it keeps
// those few characters for the next piece.
#include "computer/files/office_text_scanner.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace velto::computer::files::detail {
namespace {

// The five named entities, decoded one level deep: each is replaced where it stands, and what a
// replacement produces is never decoded again.
constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {{
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
    {"&apos;", '\''},
    {"&amp;", '&'},
}};

// The longest UTF-8 encoding of one character.
constexpr std::size_t kMaxCharBytes = 4;

std::size_t count_chars(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

OfficeTextScanner::OfficeTextScanner(std::string_view tag, std::string_view paragraph_end,
                                     std::string& out, std::size_t max_chars)
    : open_("<" + std::string(tag)),
      close_("</" + std::string(tag) + ">"),
      paragraph_end_(paragraph_end),
      // Both patterns begin with "<" in every use, so the scan can jump from one "<" to the
      // next; a paragraph end that begins otherwise makes it look at every character.
      jump_(paragraph_end.empty() || paragraph_end.front() == '<'),
      out_(out),
      max_chars_(max_chars) {}

bool OfficeTextScanner::feed(std::string_view piece) {
  if (state_ == State::Ended) return false;
  if (pending_.empty()) {
    const std::size_t done = scan(piece, false);
    pending_.assign(piece.substr(done));
  } else {
    pending_.append(piece);
    const std::size_t done = scan(pending_, false);
    pending_.erase(0, done);
  }
  return state_ != State::Ended;
}

void OfficeTextScanner::finish() {
  if (state_ != State::Ended) scan(pending_, true);
  pending_.clear();
  // A run that never closed is left out.
  if (state_ == State::Run || state_ == State::OpenTag) out_.resize(run_start_);
}

bool OfficeTextScanner::undecided(std::string_view rest, bool last) const {
  if (last) return false;
  if (rest.size() < paragraph_end_.size() && paragraph_end_.starts_with(rest)) return true;
  // The character after the opening pattern decides whether it opens a run.
  return rest.size() <= open_.size() && open_.starts_with(rest);
}

void OfficeTextScanner::count(std::string_view text) {
  chars_ += count_chars(text);
  if (chars_ > max_chars_) state_ = State::Ended;
}

void OfficeTextScanner::take(std::string_view text) {
  const std::size_t room = max_chars_ >= SIZE_MAX / kMaxCharBytes
                               ? SIZE_MAX
                               : (max_chars_ - std::min(chars_, max_chars_) + 1) * kMaxCharBytes;
  const std::size_t held = out_.size() - run_start_;
  if (held < room) out_.append(text.substr(0, room - held));
}

void OfficeTextScanner::end_run() {
  state_ = State::Outside;
  count(std::string_view(out_).substr(run_start_));
}

std::size_t OfficeTextScanner::scan(std::string_view input, bool last) {
  std::size_t i = 0;
  while (i < input.size() && state_ != State::Ended) {
    if (state_ == State::OpenTag) {
      const std::size_t gt = input.find('>', i);
      if (gt == std::string_view::npos) {
        i = input.size();
        break;
      }
      i = gt + 1;
      state_ = State::Run;
      continue;
    }
    if (state_ == State::Run) {
      std::size_t at = i;
      while (at < input.size() && input[at] != '<' && input[at] != '&') ++at;
      take(input.substr(i, at - i));
      i = at;
      if (at == input.size()) break;
      const std::string_view rest = input.substr(i);
      if (rest[0] == '<') {
        if (rest.starts_with(close_)) {
          i += close_.size();
          end_run();
        } else if (!last && rest.size() < close_.size() && close_.starts_with(rest)) {
          break;
        } else {
          take("<");
          ++i;
        }
        continue;
      }
      const auto entity = std::find_if(kEntities.begin(), kEntities.end(),
                                       [&](const auto& e) { return rest.starts_with(e.first); });
      if (entity != kEntities.end()) {
        take(std::string_view(&entity->second, 1));
        i += entity->first.size();
      } else if (!last && std::any_of(kEntities.begin(), kEntities.end(), [&](const auto& e) {
                   return rest.size() < e.first.size() && e.first.starts_with(rest);
                 })) {
        break;
      } else {
        take("&");
        ++i;
      }
      continue;
    }
    // Outside a run.
    if (jump_) {
      i = input.find('<', i);
      if (i == std::string_view::npos) {
        i = input.size();
        break;
      }
    }
    const std::string_view rest = input.substr(i);
    if (!paragraph_end_.empty() && rest.starts_with(paragraph_end_)) {
      i += paragraph_end_.size();
      out_ += '\n';
      count("\n");
      continue;
    }
    if (rest.size() > open_.size() && rest.starts_with(open_) &&
        (rest[open_.size()] == '>' || rest[open_.size()] == ' ')) {
      i += open_.size();
      state_ = State::OpenTag;
      run_start_ = out_.size();
      continue;
    }
    if (undecided(rest, last)) break;
    ++i;
  }
  return i;
}

}  // namespace velto::computer::files::detail
