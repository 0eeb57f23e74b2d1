// CSV lines and workbook files as the data steps read them. The first byte
// chooses the file's extension (and so its reader); the rest is the file.
#include <algorithm>
#include <cstdlib>

#include "commands/data/data_paste.h"
#include "commands/data/workbook.h"
#include "fuzz_util.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".csv", ".xlsx", ".xlsm", ".ods", ".xls"};
  const std::string_view bytes = fuzz::Bytes(data + 1, size - 1);
  const std::filesystem::path dir = fuzz::Sandbox() / "csv";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / (std::string("book") + kExtensions[data[0] % 5]);
  fuzz::WriteFile(file, bytes);

  // The data steps' view: lines, and the fields of each.
  data::LineIndex lines;
  std::vector<std::string> all;
  if (lines.AllLines(file, all) == data::LineIndex::Result::Line) {
    for (size_t i = 0; i < all.size(); ++i) {
      std::string line;
      if (lines.LineAt(file, i, line) != data::LineIndex::Result::Line || line != all[i]) std::abort();
      (void)data::SplitCsvLine(line);
    }
  }

  std::string error;
  std::unique_ptr<data::Workbook> book = data::Workbook::Open(file, error);
  if (!book) return 0;
  if (!book->SelectSheet("")) return 0;
  auto [rows, cols] = book->LastCell();
  if (rows < 0 || cols < 0) std::abort();
  for (int r = 1; r <= std::min(rows, 64); ++r)
    for (int c = 1; c <= std::min(cols, 32); ++c) (void)book->CellText(r, c);
  // A written cell is saved and reads back.
  if (book->SetCell(2, 3, "fuzz") && book->Save()) {
    std::unique_ptr<data::Workbook> again = data::Workbook::Open(file, error);
    if (!again || !again->SelectSheet("") || again->CellText(2, 3) != "fuzz") std::abort();
  }
  return 0;
}
