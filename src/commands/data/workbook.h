// Workbooks read and written directly, with no spreadsheet program involved:
// Office Open XML (.xlsx, .xlsm), OpenDocument (.ods, read only), the binary
// format of old workbooks (.xls, read only) and comma-separated text (.csv,
// CP932). Texts cross this interface in UTF-8.
//
// Cell texts: strings as stored; numbers in their stored decimal form;
// dates and times (numbers with a date or time format) as "yyyy/mm/dd",
// "hh:nn:ss" or "yyyy/mm/dd hh:nn:ss"; booleans "TRUE" / "FALSE"; errors as
// shown ("#DIV/0!"). A text written into a cell that reads as a decimal
// number is stored as a number, anything else as a string. Characters XML
// cannot carry (control characters, a carriage return) are stored as
// _xHHHH_ escapes and read back as the characters.
//
// Saving rewrites only the parts that changed (the sheets written to) and
// keeps every other part of the file byte for byte; the file is replaced
// atomically.
//
// A crafted file must not take the program's memory: each book has bounds
// (WorkbookLimits), and a book or sheet past them is not read at all. Cells
// outside the sheet's limits (rows 1..1048576, columns 1..16384) are not
// cells and are left out.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace kx::data {

struct WorkbookLimits {
  // The XML parts read from one book, inflated, all together.
  size_t xmlBytes = size_t{64} << 20;
  // Their markup: each '<' and '=' counts one (a bound on the elements and
  // attributes the parsed parts hold).
  size_t xmlMarkup = size_t{4} << 20;
  // The cells a read-only sheet holds once repeats are expanded: 64 per
  // cell plus its text.
  size_t cellBytes = size_t{64} << 20;
  // An .xls book is read whole by a child process (its reader takes each
  // sheet's declared size and each date's serial on trust): the memory the
  // child may take beyond the program's own, and the time it may run. Its
  // cells, as handed over, count against cellBytes.
  size_t xlsMemory = size_t{1} << 30;
  std::chrono::milliseconds xlsTime{30000};
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  // Opens `file` by its extension; null with `error` set when it cannot be
  // read as a workbook (or is past `limits`).
  static std::unique_ptr<Workbook> Open(const std::filesystem::path& file, std::string& error,
                                        const WorkbookLimits& limits = {});

  // Chooses the sheet by its name, or the first sheet for an empty name;
  // false when there is no such sheet, or it cannot be read (damaged, or
  // past the book's limits).
  virtual bool SelectSheet(const std::string& name) = 0;
  // The text of a cell (1-based); "" for an empty cell.
  virtual std::string CellText(int row, int col) = 0;
  // Writes a text into a cell; false where the format is read only.
  virtual bool SetCell(int row, int col, const std::string& text) = 0;
  // The last used row and column of the chosen sheet; (0, 0) when empty.
  virtual std::pair<int, int> LastCell() = 0;
  // Writes the changes; false when the file could not be written (it is
  // then as it was).
  virtual bool Save() = 0;
};

// "AB12" -> (12, 28); false for anything else.
bool ParseCellRef(const std::string& ref, int& row, int& col);
std::string CellRef(int row, int col);
// An Excel serial date-time as text ("yyyy/mm/dd", "hh:nn:ss" or both); a
// serial outside 0..2958465 (9999/12/31) as the number.
std::string SerialDateText(double serial, bool date, bool time);

}  // namespace kx::data
