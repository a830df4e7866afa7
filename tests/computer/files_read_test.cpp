// Reading files as text: plain files, the cap, the binary test, and the document kinds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>

#include "computer/files/pdf.hpp"
#include "computer/files/reading.hpp"
#include "files_test_support.hpp"
#include "support/env_guard.hpp"
#include "support/held_pipe.hpp"
#include "support/pdf_bomb.hpp"
#include "support/pdf_drawings.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::read_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kData = fs::path(VELTO_TEST_DATA_DIR) / "files";

class ReadTest : public HomeTest {};

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST_F(ReadTest, FormatIsTheLowerCasedExtension) {
  struct Case {
    const char* name;
    const char* format;
  } cases[] = {{"notes.TXT", "txt"}, {"README", ""},    {"data.csv", "csv"}, {"conf.json", "json"},
               {"a.b.Md", "md"},     {"trailing.", ""}, {"script.sh", "sh"}};
  for (const Case& c : cases) {
    put(std::string("d/") + c.name, "a,b\n1,2\n");
    auto r = read(std::string("~/d/") + c.name);
    ASSERT_TRUE(r) << c.name << ": " << error_of(r);
    EXPECT_EQ(*r, (util::Json{{"format", c.format},
                              {"path", std::string("~/d/") + c.name},
                              {"text", "a,b\n1,2\n"},
                              {"truncated", false}}))
        << c.name;
  }
}

TEST_F(ReadTest, CapCountsCharactersNotBytes) {
  struct Case {
    std::string content;
    std::string text;
    bool truncated;
  } cases[] = {
      {repeat("a", 200'000), repeat("a", 200'000), false},
      {repeat("a", 200'001), repeat("a", 200'000), true},
      {repeat("\xC3\xA9", 200'000), repeat("\xC3\xA9", 200'000), false},
      {repeat("\xC3\xA9", 200'001), repeat("\xC3\xA9", 200'000), true},
      // Far longer files, where four-byte characters fill the part that is kept.
      {repeat("\xF0\x9F\x98\x80", 200'002) + repeat("z", 1'000'000),
       repeat("\xF0\x9F\x98\x80", 200'000), true},
      {repeat("\xF0\x9F\x98\x80", 200'000), repeat("\xF0\x9F\x98\x80", 200'000), false},
      {repeat("b", 3'000'000), repeat("b", 200'000), true},
  };
  for (const Case& c : cases) {
    put("big.txt", c.content);
    auto r = read("big.txt");
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ((*r)["truncated"], c.truncated) << c.content.size();
    EXPECT_TRUE((*r)["text"] == c.text) << c.content.size();
  }
}

TEST_F(ReadTest, BinaryTestLooksAtTheFirst4096Bytes) {
  const std::string refusal =
      "This looks like a binary file I can't read as text. Open it with user_computer_open "
      "instead.";
  put("zero-at-4096.txt", repeat("a", 4095) + '\0' + "tail");
  EXPECT_EQ(error_of(read("zero-at-4096.txt")), refusal);
  put("zero-first.bin", std::string(1, '\0'));
  EXPECT_EQ(error_of(read("zero-first.bin")), refusal);
  put("zero-at-4097.txt", repeat("a", 4096) + '\0');
  auto late = read("zero-at-4097.txt");
  ASSERT_TRUE(late) << error_of(late);
  EXPECT_EQ((*late)["text"], repeat("a", 4096) + '\0');
  put("empty.txt");
  EXPECT_EQ((*read("empty.txt"))["text"], "");
}

TEST_F(ReadTest, InvalidUtf8BecomesReplacementCharacters) {
  put("latin1.txt", "caf\xE9 \xF0\x9F\x98 ok \xED\xA0\x80");
  auto r = read("latin1.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["text"], "caf\xEF\xBF\xBD \xEF\xBF\xBD ok \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(ReadTest, Refusals) {
  fs::create_directories(home() / "data.pdf");
  fs::create_directories(home() / ".ssh");
  put(".ssh/id_rsa", "key");
  put("report.pdf", "this is not a PDF");
  put("table.xlsx", "plain text in disguise");
  put("old.xls", "plain text in disguise");
  put("sheet.ods", "plain text in disguise");
  EXPECT_EQ(error_of(read("data.pdf")), "That is a folder. Use user_computer_list_files.");
  EXPECT_EQ(error_of(read("~")), "That is a folder. Use user_computer_list_files.");
  EXPECT_EQ(error_of(read("gone.txt")), "Not found: " + (home() / "gone.txt").string());
  EXPECT_EQ(error_of(read("~/.ssh/id_rsa")),
            "That location is private (hidden files, app data or credentials) and is not "
            "allowed.");
  const std::string pdf = error_of(read("report.pdf"));
  EXPECT_TRUE(pdf.starts_with("Could not read this PDF: ")) << pdf;
  EXPECT_GT(pdf.size(), std::string("Could not read this PDF: ").size());
  for (const char* name : {"table.xlsx", "old.xls", "sheet.ods"}) {
    const std::string sheet = error_of(read(name));
    EXPECT_TRUE(sheet.starts_with("Could not open the spreadsheet: ")) << sheet;
    EXPECT_GT(sheet.size(), std::string("Could not open the spreadsheet: ").size()) << name;
  }
  EXPECT_EQ(error_of(read_pdf(home() / "missing.pdf")).substr(0, 25), "Could not read this PDF: ");
}

TEST_F(ReadTest, NamedPipesAreRefusedBeforeAnyReaderWaitsOnThem) {
  const std::string pipe = "a named pipe, not a regular file";
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"pipe.txt", "That is " + pipe + "."},
      {"pipe", "That is " + pipe + "."},
      {"pipe.docx", "That is " + pipe + "."},
      {"pipe.pptx", "That is " + pipe + "."},
      {"pipe.pdf", "Could not read this PDF: " + pipe},
      {"pipe.xls", "Could not open the spreadsheet: " + pipe},
      {"pipe.xlsx", "Could not open the spreadsheet: " + pipe},
      {"pipe.ods", "Could not open the spreadsheet: " + pipe},
  };
  for (const Case& c : cases) {
    testing_support::HeldPipe held(home() / c.name);
    EXPECT_EQ(error_of(held.without_waiting([&] { return read(c.name); })), c.message) << c.name;
  }
}

TEST_F(ReadTest, AFileNamedAsAPdfWithoutItsHeaderIsRefusedUnread) {
  const std::string refusal =
      "Could not read this PDF: not a PDF document (no \"%PDF-\" header in its first 1024 bytes)";
  // A gigabyte of nothing, which the extractor would scan to its end for a document.
  ASSERT_EQ(::truncate(put("x.pdf").c_str(), off_t{1} << 30), 0);
  auto answer = std::async(std::launch::async, [] { return read("x.pdf"); });
  EXPECT_EQ(answer.wait_for(10s), std::future_status::ready) << "still reading after 10 s";
  EXPECT_EQ(error_of(answer.get()), refusal);

  // The header may begin after other bytes, as long as it lies within the first 1024.
  const std::string letter = read_file(kData / "letter.pdf");
  put("late.pdf", std::string(1020, ' ') + letter);
  EXPECT_EQ(error_of(read("late.pdf")), refusal);
  put("early.pdf", std::string(1019, ' ') + letter);
  auto early = read("early.pdf");
  ASSERT_TRUE(early) << error_of(early);
  EXPECT_NE(std::string((*early)["text"]).find("Second page text"), std::string::npos);
  put("empty.pdf");
  EXPECT_EQ(error_of(read("empty.pdf")), refusal);
}

// The PDF library may spend minutes and gigabytes on a damaged document; its reader process is
// stopped at its time limit or runs out of its memory, and the answer comes within seconds.
TEST_F(ReadTest, DamagedPdfsAreStoppedAtTheReadersLimits) {
  const std::string damaged = " (the file may be damaged)";
  // A header and a gigabyte of nothing: the library scans it all for the document's objects.
  ASSERT_EQ(::truncate(put("empty.pdf", "%PDF-1.4\n").c_str(), off_t{1} << 30), 0);
  // A page whose one string inflates from 200 KB to 200 MB.
  testing_support::write_pdf_bomb(home() / "string.pdf", 200'000'000);
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"empty.pdf", "reading it took longer than 4 seconds, so it was stopped" + damaged},
      {"string.pdf", "reading it needed more than 64 MB of memory, so it was stopped" + damaged},
  };
  for (const auto& c : cases) {
    auto answer = std::async(std::launch::async, [&] { return read(c.name); });
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << c.name << " still reading";
    EXPECT_EQ(error_of(answer.get()), "Could not read this PDF: " + c.message) << c.name;
  }
}

// A long document is not a damaged one: the reader is stopped once it has used its processor
// time, and the pages it read by then are the answer, marked as cut.
TEST_F(ReadTest, ALongPdfGivesThePagesReadWithinTheReadersTime) {
  // Half a million paths a page take a fraction of a second each, and all 80 pages tens of
  // seconds: far more than the reader gets, far less a page.
  constexpr int kPages = 80;
  testing_support::write_drawing_pdf(home() / "plan.pdf", kPages, 500'000);
  auto answer = std::async(std::launch::async, [] { return read("plan.pdf"); });
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << "still reading after 60 s";
  auto r = answer.get();
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["truncated"], true);
  const std::string text = (*r)["text"];
  std::smatch note;
  ASSERT_TRUE(std::regex_search(
      text, note,
      std::regex(
          R"(^\(read (\d+) of 80 pages: the rest took longer than 4 seconds of processing\)\n)")))
      << text.substr(0, 200);
  const int pages_read = std::stoi(note[1]);
  ASSERT_GE(pages_read, 1);
  ASSERT_LT(pages_read, kPages);
  std::size_t at = 0;
  for (int page = 1; page <= pages_read; ++page) {
    at = text.find(testing_support::plan_sheet_text(page) + "\n", at);
    ASSERT_NE(at, std::string::npos) << "sheet " << page << " of " << pages_read << ": " << text;
  }
  EXPECT_EQ(text.find(testing_support::plan_sheet_text(pages_read + 1)), std::string::npos) << text;
}

// A reader of another version beside the program, which does not know how it is called or
// answers in another form, gives a refusal.
TEST_F(ReadTest, AReaderOfAnotherVersionIsRefused) {
  fs::copy_file(kData / "letter.pdf", home() / "letter.pdf");
  const testing_support::EnvGuard saved("VELTO_PDF_READER");
  const fs::path reader = outside() / "reader";
  for (const char* script : {
           "echo 'usage: velto-pdf-reader [BYTES] <FILE.pdf' >&2; exit 2",  // an older one
           "echo 'The whole text'",                                         // text as it is
           "printf 'pages 1\\n99999999999999999999999\\n'",  // a length past any size
       }) {
    std::ofstream(reader) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(reader, fs::perms::owner_all);
    ::setenv("VELTO_PDF_READER", reader.c_str(), 1);
    EXPECT_EQ(error_of(read("letter.pdf")),
              "Could not read this PDF: the PDF reader beside the program does not match it "
              "(reinstall the program)")
        << script;
  }
}

TEST_F(ReadTest, PdfTextFromARealDocument) {
  fs::copy_file(kData / "letter.pdf", home() / "Letter.PDF");
  auto r = read("Letter.PDF");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["format"], "pdf");
  const std::string text = (*r)["text"];
  EXPECT_NE(text.find("Quarterly report <draft> & notes"), std::string::npos) << text;
  EXPECT_NE(text.find("Caf\xC3\xA9 na\xC3\xAFve, bold end"), std::string::npos) << text;
  // Pages come in order.
  EXPECT_LT(text.find("Quarterly"), text.find("Second page text")) << text;
  EXPECT_EQ(read_pdf(kData / "letter.pdf").value(), text);
}

}  // namespace
}  // namespace velto::computer::files
