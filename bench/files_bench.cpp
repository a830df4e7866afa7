// The file actions beside the tools a user would reach for, on the same generated inputs:
// name search vs find -iname, PDF text vs pdftotext, .docx vs docx2txt, .xlsx vs xlsx2csv; and
// read_file on ZIP bombs.
//   files_bench --generate DIR       writes the inputs below DIR/home
//   files_bench --once KIND DIR      one run of ours (search|pdf|docx|xlsx|none, or the name of a
//                                    bomb below DIR/home/bombs), for /usr/bin/time
//   files_bench [benchmark flags]    the benchmarks; VELTO_BENCH_DIR names DIR
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "computer/files/office_xml.hpp"
#include "computer/files/pdf.hpp"
#include "computer/files/reading.hpp"
#include "computer/files/search.hpp"
#include "computer/files/zip_archive.hpp"
#include "files_bench_inputs.hpp"
#include "util/text.hpp"

extern char** environ;

namespace {

namespace files = velto::computer::files;
namespace fs = std::filesystem;

fs::path bench_home() {
  const char* dir = std::getenv("VELTO_BENCH_DIR");
  return fs::path(dir != nullptr ? dir : "/tmp/velto-files-bench") / "home";
}

// Runs a tool with its output thrown away and waits for it.
void run_tool(benchmark::State& state, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the tool");
      break;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the tool failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

template <class F>
void run_ours(benchmark::State& state, F&& step) {
  ::setenv("HOME", bench_home().c_str(), 1);
  for (auto _ : state) {
    auto result = step();
    if (!result) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
}

velto::computer::JsonResult search_once() {
  return files::search("needle", "~/tree");
}
velto::computer::Result<std::string> pdf_once() {
  return files::read_pdf(bench_home() / "doc.pdf");
}
velto::computer::JsonResult docx_once() {
  return files::read("~/big.docx");
}
velto::computer::JsonResult xlsx_once() {
  return files::read("~/cells.xlsx");
}

void BM_Search_Ours(benchmark::State& s) {
  run_ours(s, search_once);
}
void BM_Search_FindIname(benchmark::State& s) {
  run_tool(s, {"find", (bench_home() / "tree").string(), "-iname", "*needle*"});
}
void BM_Pdf_Ours(benchmark::State& s) {
  run_ours(s, pdf_once);
}
void BM_Pdf_OursReadCapped(benchmark::State& s) {
  run_ours(s, [] { return files::read("~/doc.pdf"); });
}
void BM_Pdf_Pdftotext(benchmark::State& s) {
  run_tool(s, {"pdftotext", (bench_home() / "doc.pdf").string(), "-"});
}
void BM_Docx_Ours(benchmark::State& s) {
  run_ours(s, docx_once);
}
// The whole document's text, past the cap that read stops at: the work docx2txt does.
void BM_Docx_OursWhole(benchmark::State& s) {
  run_ours(s, []() -> velto::computer::Result<std::string> {
    auto xml = files::zip_entry(bench_home() / "big.docx", "word/document.xml");
    if (!xml) return std::unexpected(velto::computer::ComputerError::message_only("unreadable"));
    return files::office_xml_text(*xml, "w:t", "</w:p>");
  });
}
void BM_Docx_Docx2txt(benchmark::State& s) {
  run_tool(s, {"docx2txt", (bench_home() / "big.docx").string(), "-"});
}
void BM_Xlsx_Ours(benchmark::State& s) {
  run_ours(s, xlsx_once);
}
void BM_Xlsx_Xlsx2csv(benchmark::State& s) {
  run_tool(s, {"xlsx2csv", (bench_home() / "cells.xlsx").string()});
}

BENCHMARK(BM_Search_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pdf_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pdf_OursReadCapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pdf_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Docx_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Docx_OursWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Docx_Docx2txt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xlsx_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Xlsx_Xlsx2csv)->Unit(benchmark::kMillisecond)->UseRealTime();

int generate(const fs::path& dir) {
  namespace in = velto::bench::files_inputs;
  const fs::path home = dir / "home";
  fs::create_directories(home);
  if (!fs::exists(home / "tree")) in::make_tree(home / "tree");
  in::make_pdf(home / "doc.pdf", 100);
  in::make_docx(home / "big.docx", 30'000);
  in::make_xlsx(home / "cells.xlsx", 10'000);
  fs::create_directories(home / "bombs");
  in::make_bombs(home / "bombs");
  in::make_damaged_pdfs(home / "bombs");
  for (const char* name : {"doc.pdf", "big.docx", "cells.xlsx"}) {
    std::printf("%s: %ju bytes\n", name, static_cast<std::uintmax_t>(fs::file_size(home / name)));
  }
  return 0;
}

int once(const std::string& kind, const fs::path& dir) {
  ::setenv("VELTO_BENCH_DIR", dir.c_str(), 1);
  ::setenv("HOME", bench_home().c_str(), 1);
  std::size_t size = 0;
  bool ok = false;
  if (kind == "none") {  // the program's own footprint
    ok = true;
  } else if (kind == "search") {
    auto r = search_once();
    ok = r.has_value();
    if (ok) size = (*r)["matches"].size();
  } else if (kind == "pdf") {
    auto r = pdf_once();
    ok = r.has_value();
    if (ok) size = r->size();
  } else if (kind.find('.') != std::string::npos) {  // a bomb: answered with text or refused
    auto r = files::read("~/bombs/" + kind);
    if (r) {
      std::printf("%s: %zu characters of text\n", kind.c_str(),
                  velto::util::char_count((*r)["text"].get_ref<const std::string&>()));
    } else {
      std::printf("%s: \"%s\"\n", kind.c_str(), r.error().message.c_str());
    }
    return 0;
  } else if (kind == "docx" || kind == "xlsx") {
    auto r = kind == "docx" ? docx_once() : xlsx_once();
    ok = r.has_value();
    if (ok) size = (*r)["text"].get_ref<const std::string&>().size();
  }
  std::printf("%s: %s, %zu\n", kind.c_str(), ok ? "ok" : "failed", size);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) return generate(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) return once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
