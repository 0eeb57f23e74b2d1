// Data paste and workbook reads.
//
// BM_ReadDataPlayback/<start line>: "読込み" played on the simulated desktop
// over 1,000 repetitions starting at line 1 or at line 99,001 of a
// 100,000-line file; the time per repetition is the same at either end.
// BM_ReadDataWholeRun: all 100,000 repetitions of that file in one run.
// BM_WorkbookFirstCell: opening a workbook of about 10 MB and reading one
// cell (what the first "Excel " read of a book costs); BM_WorkbookNextCell:
// a further read from the open book.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "commands/data/data_paste.h"
#include "commands/data/workbook.h"
#include "document/macro_file.h"
#include "document/step_record.h"
#include "input/input_commands.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/trace.h"
#include "player/headless_host.h"
#include "player/log.h"
#include "player/player.h"
#include "player/variables.h"
#include "text/cp932.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "kx_bench_XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

constexpr int kLines = 100000;

// The file is written on the first call, in a static TempFolder that lives until the program
// exits; later calls return the same path.
const fs::path& LinesFile() {
  static TempFolder folder;
  static const fs::path file = [] {
    fs::path f = folder.path / "lines.txt";
    std::ofstream out(f, std::ios::binary);
    for (int i = 1; i <= kLines; ++i) out << "record " << i << ",name " << i << ",value " << i * 7 << "\r\n";
    return f;
  }();
  return file;
}

// Plays `count` repetitions of "読込み" (clipboard only) from `start`.
void PlayReadData(int start, int count) {
  // Each call builds a fresh clock, desktop, player and commands, so every timed iteration
  // includes this setup.
  kx::sim::SimClock clock(kx::platform::WallTime{2026, 1, 1, 0, 0, 0, 0, 4});
  kx::sim::Trace trace([&clock] { return clock.NowMs(); });
  trace.SetKeep(false);
  kx::sim::SimDesktop desktop({}, trace);
  // The log folder is static: one for the whole process, shared by every call.
  static TempFolder logs;
  kx::player::Logger logger(clock, logs.path);
  kx::document::MacroDocument doc;
  // A post-step pause of 0 leaves no extra wait after each step.
  doc.content.settings.postStepPause = 0;
  // countText sets the number of repetitions the player runs.
  doc.content.countText = std::to_string(count);
  kx::document::StepValues v;
  v.tag = kx::text::ToCp932("読込み");
  // The parameter is the file path, the start line and "S", joined by commas and converted to
  // CP932 like the tag.
  v.param = kx::text::ToCp932(LinesFile().string() + "," + std::to_string(start) + ",S");
  // The one step sits in the Repeat list, so it plays once per repetition, count times in all.
  doc.content.List(kx::document::ListKind::Repeat)
      .push_back(kx::document::ComposeStep(v, kx::document::ListKind::Repeat));
  kx::player::HeadlessHost host;
  kx::player::Player player(doc, clock, desktop, host, logger);
  // InputCommands and DataPaste are attached to the player after it is built and before Start is
  // called.
  kx::input::InputCommands input(player, desktop, desktop, clock, nullptr);
  input.Attach(player);
  kx::player::Variables vars(&desktop);
  kx::data::DataPaste data(player, vars, input.Keys(), &desktop);
  data.Attach(player);
  // Start begins the run and clock.Run drives it on virtual time, so the call returns only after
  // Run does.
  player.Start();
  clock.Run();
}

void BM_ReadDataPlayback(benchmark::State& state) {
  const int start = static_cast<int>(state.range(0));
  // Called before the loop so the file is written outside timing.
  LinesFile();
  constexpr int kRepetitions = 1000;
  for (auto _ : state) PlayReadData(start, kRepetitions);
  state.SetItemsProcessed(state.iterations() * kRepetitions);
}
// kLines - 999 = 99,001, so 1,000 repetitions from there run up to record 100,000, the last.
BENCHMARK(BM_ReadDataPlayback)->Arg(1)->Arg(kLines - 999)->Unit(benchmark::kMillisecond);

void BM_ReadDataWholeRun(benchmark::State& state) {
  LinesFile();
  // Reads all 100,000 records in one run; Iterations(2) fixes the count at two runs.
  for (auto _ : state) PlayReadData(1, kLines);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadDataWholeRun)->Unit(benchmark::kMillisecond)->Iterations(2);

// A workbook of 65,000 rows by 16 columns of random numbers (about 10 MB
// on disk), written part by part as a spreadsheet program would.
constexpr int kRows = 65000, kCols = 16;

bool AddPart(zip_t* z, const char* name, std::string text) {
  // The text is moved onto the heap because zip_source_buffer with freep 0 keeps only a pointer to
  // it.
  auto* keep = new std::string(std::move(text));
  zip_source_t* src = zip_source_buffer(z, keep->data(), keep->size(), 0);
  if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) return false;
  static std::vector<std::unique_ptr<std::string>> held;  // the buffers live until the archive is closed
  held.emplace_back(keep);
  return true;
}

// Built on the first call and cached; an empty path means a part could not be added or the archive
// could not be closed, and callers check for it.
const fs::path& BigBook() {
  static TempFolder folder;
  static const fs::path file = [] {
    fs::path f = folder.path / "big.xlsx";
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // A fixed seed gives the same values, and so the same file, on every run.
    std::mt19937 rng(7);
    // Values lie in [0, 1e6) and are written by std::to_string with six decimals.
    std::uniform_real_distribution<double> value(0, 1e6);
    for (int r = 1; r <= kRows; ++r) {
      sheet += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 1; c <= kCols; ++c)
        sheet += "<c r=\"" + kx::data::CellRef(r, c) + "\"><v>" + std::to_string(value(rng)) + "</v></c>";
      sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    int err = 0;
    zip_t* z = zip_open(f.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The parts are chained with &&, so the first failure skips the rest; the sheet string is
    // moved in last.
    const bool ok =
        z &&
        AddPart(z, "[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "</Types>") &&
        AddPart(z, "_rels/.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>") &&
        AddPart(z, "xl/workbook.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>") &&
        AddPart(z, "xl/_rels/workbook.xml.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet1.xml\"/></Relationships>") &&
        AddPart(z, "xl/worksheets/sheet1.xml", std::move(sheet));
    // zip_close is what writes the archive to disk; when z is null, ok is false and the
    // short-circuit skips zip_close.
    if (!ok || zip_close(z) < 0) return fs::path();
    return f;
  }();
  return file;
}

void BM_WorkbookFirstCell(benchmark::State& state) {
  const fs::path& book = BigBook();
  if (book.empty()) {
    state.SkipWithError("the workbook could not be written");
    return;
  }
  // The book is opened anew each iteration, so the time covers opening, selecting the sheet and
  // reading the bottom-right cell (kRows, kCols).
  for (auto _ : state) {
    std::string error;
    auto wb = kx::data::Workbook::Open(book, error);
    if (!wb || !wb->SelectSheet("Data")) {
      state.SkipWithError("the workbook could not be read");
      return;
    }
    benchmark::DoNotOptimize(wb->CellText(kRows, kCols));
  }
  // The file size is reported in megabytes as a counter.
  state.counters["file_MB"] = static_cast<double>(fs::file_size(book)) / 1e6;
}
BENCHMARK(BM_WorkbookFirstCell)->Unit(benchmark::kMillisecond);

void BM_WorkbookNextCell(benchmark::State& state) {
  const fs::path& book = BigBook();
  std::string error;
  // Opened once before timing, so only the single-cell reads are measured.
  auto wb = kx::data::Workbook::Open(book, error);
  if (!wb || !wb->SelectSheet("Data")) {
    state.SkipWithError("the workbook could not be read");
    return;
  }
  int row = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wb->CellText(row, 3));
    // row % kRows + 1 steps through 1..65,000 and wraps: 1 becomes 2, and 65,000 becomes 1.
    row = row % kRows + 1;
  }
}
BENCHMARK(BM_WorkbookNextCell);

}  // namespace

BENCHMARK_MAIN();
