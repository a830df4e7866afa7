#pragma once
// The text scanner of Office XML parts, fed piece by piece as the part inflates: it collects the
// runs of one text tag and marks paragraph ends, and stops once its text passes a number of
// characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace velto::computer::files::detail {

class OfficeTextScanner {
 public:
  // Appends to `out`; stops once it has appended more than `max_chars` characters.
  OfficeTextScanner(std::string_view tag, std::string_view paragraph_end, std::string& out,
                    std::size_t max_chars);

  // Scans the next piece of the part; false once the scan has ended (the budget is passed or a
  // run can never close), so that the rest need not be read.
  bool feed(std::string_view piece);
  // Scans what is left at the end of the part. A run still open is left out.
  void finish();

 private:
  enum class State { Outside, OpenTag, Run, Ended };
  // Scans `input` from its start and returns how much of it was scanned; `last` when no more
  // input follows.
  std::size_t scan(std::string_view input, bool last);
  // Whether the scan must wait for more input to decide at `rest`.
  bool undecided(std::string_view rest, bool last) const;
  // Appends text of the run being read, no more than its characters still to come can take.
  void take(std::string_view text);
  void end_run();
  void count(std::string_view text);

  std::string open_;
  std::string close_;
  std::string paragraph_end_;
  bool jump_;
  std::string& out_;
  std::size_t max_chars_;
  std::size_t chars_ = 0;      // appended so far, open run left out
  std::size_t run_start_ = 0;  // where the open run's text begins in out_
  State state_ = State::Outside;
  std::string pending_;  // input not scanned yet: never more than a pattern's length
};

}  // namespace velto::computer::files::detail
