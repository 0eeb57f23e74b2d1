// Workbooks written by another program (openpyxl) read, written and read
// back by it; the "Excel " step on the simulated desktop.
#include "commands/data/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <pugixml.hpp>
#include <vector>

#include "commands/data/excel_command.h"
#include "player/player_kit.h"
#include "player/sim_rig.h"
#include "text/cp932.h"

namespace kx::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs a Python program with Debian's interpreter (where openpyxl lives);
// its standard output.
std::string Python(const fs::path& dir, const std::string& program) {
  const fs::path script = dir / "script.py";
  std::ofstream(script) << program;
  const fs::path out = dir / "out.txt";
  const std::string cmd = "/usr/bin/python3 " + script.string() + " > " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << program;
  std::ifstream in(out);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char kMakeBook[] = R"(
import datetime, openpyxl, sys
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
ws["A1"] = "名前"
ws["B1"] = "値"
ws["A2"] = "x"
ws["B2"] = "1,5"
ws["A3"] = 42
ws["B3"] = 2.5
ws["C3"] = datetime.datetime(2024, 3, 1, 9, 30)
ws["A4"] = "=A3*2"
ws["A4"].font = Font(bold=True)
ws["B4"] = True
other = wb.create_sheet("Other")
other["A1"] = "other sheet"
wb.save(sys.argv[1] if len(sys.argv) > 1 else "book.xlsx")
)";

std::map<std::string, std::string> ZipParts(const fs::path& file) {
  std::map<std::string, std::string> parts;
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) return parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(static_cast<size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    parts[st.name] = bytes;
  }
  zip_close(z);
  return parts;
}

TEST(Workbook, ReadsWritesAndTheOtherProgramReadsBack) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  Python(dir.path, "import os\nos.chdir('" + dir.path.string() + "')\n" + kMakeBook);
  std::string error;
  auto wb = data::Workbook::Open(book, error);
  ASSERT_NE(wb, nullptr) << error;
  ASSERT_TRUE(wb->SelectSheet(""));
  EXPECT_EQ(wb->CellText(1, 1), "名前");
  EXPECT_EQ(wb->CellText(2, 2), "1,5");
  EXPECT_EQ(wb->CellText(3, 1), "42");
  EXPECT_EQ(wb->CellText(3, 2), "2.5");
  EXPECT_EQ(wb->CellText(3, 3), "2024/03/01 09:30:00");
  EXPECT_EQ(wb->CellText(4, 2), "TRUE");
  EXPECT_EQ(wb->CellText(9, 9), "");
  EXPECT_EQ(wb->LastCell(), (std::pair<int, int>{4, 3}));
  EXPECT_FALSE(wb->SelectSheet("Missing"));
  ASSERT_TRUE(wb->SelectSheet("Other"));
  EXPECT_EQ(wb->CellText(1, 1), "other sheet");

  const auto before = ZipParts(book);
  ASSERT_TRUE(wb->SelectSheet("Data"));
  ASSERT_TRUE(wb->SetCell(2, 1, "書いた"));
  ASSERT_TRUE(wb->SetCell(6, 2, "123"));
  ASSERT_TRUE(wb->Save());
  // Only the written sheet changed; every other part is as it was.
  const auto after = ZipParts(book);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    if (name == "xl/worksheets/sheet1.xml") continue;
    EXPECT_EQ(after.at(name), bytes) << name;
  }
  const std::string seen = Python(dir.path, R"(
import openpyxl
wb = openpyxl.load_workbook(")" + book.string() +
                                                R"(")
ws = wb["Data"]
for ref in ["A1", "A2", "B2", "A3", "B3", "C3", "A4", "B4", "B6"]:
    print(ref, repr(ws[ref].value))
print("bold", ws["A4"].font.b)
print(wb["Other"]["A1"].value)
)");
  EXPECT_EQ(seen,
            "A1 '名前'\nA2 '書いた'\nB2 '1,5'\nA3 42\nB3 2.5\nC3 datetime.datetime(2024, 3, 1, 9, 30)\n"
            "A4 '=A3*2'\nB4 True\nB6 123\nbold True\nother sheet\n");
}

// A CSV keeps the bytes of every field no write touched, whatever their
// coding (a UTF-8 file's byte order mark, bytes that are no CP932); only
// the written field and the quoting it needs change.
TEST(Workbook, ACsvSaveKeepsTheFieldsItDidNotWrite) {
  TempDir dir;
  const fs::path book = dir.path / "data.csv";
  const std::string head = "\xEF\xBB\xBFname,\"q,\"\"uoted\"\"\"\r\n\xFF\xFE\x80,\x82\xA0\r\n";
  std::ofstream(book, std::ios::binary) << head;
  std::string error;
  auto wb = data::Workbook::Open(book, error);
  ASSERT_NE(wb, nullptr) << error;
  ASSERT_TRUE(wb->SelectSheet(""));
  EXPECT_EQ(wb->CellText(1, 2), "q,\"uoted\"");
  EXPECT_EQ(wb->CellText(2, 2), "あ");
  ASSERT_TRUE(wb->SetCell(3, 2, "書いた,"));
  EXPECT_FALSE(wb->SetCell(1048577, 1, "x"));
  EXPECT_FALSE(wb->SetCell(1, 16385, "x"));
  ASSERT_TRUE(wb->Save());
  EXPECT_EQ(Slurp(book), head + ",\"" + text::ToCp932("書いた") + ",\"\r\n");
}

// A hand-made sheet may keep a cell under another row's element: C1 under
// row 2 here. A write to C2 must land on C2 and leave C1 as it was.
TEST(Workbook, AWriteLandsOnItsCellWhereTheFileKeepsAnotherRowsCell) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  Python(dir.path, "import os, openpyxl, zipfile\nos.chdir('" + dir.path.string() + R"(')
wb = openpyxl.Workbook()
wb.active["A1"] = "top"
wb.active["C2"] = "misplaced"
wb.save("made.xlsx")
src = zipfile.ZipFile("made.xlsx")
out = zipfile.ZipFile("book.xlsx", "w")
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == "xl/worksheets/sheet1.xml":
        data = data.replace(b'r="C2"', b'r="C1"')
    out.writestr(item, data)
out.close()
)");
  std::string error;
  auto wb = data::Workbook::Open(book, error);
  ASSERT_NE(wb, nullptr) << error;
  ASSERT_TRUE(wb->SelectSheet(""));
  ASSERT_EQ(wb->CellText(1, 3), "misplaced");
  ASSERT_EQ(wb->CellText(2, 3), "");
  ASSERT_TRUE(wb->SetCell(2, 3, "written"));
  ASSERT_TRUE(wb->Save());
  auto again = data::Workbook::Open(book, error);
  ASSERT_NE(again, nullptr) << error;
  ASSERT_TRUE(again->SelectSheet(""));
  EXPECT_EQ(again->CellText(2, 3), "written");
  EXPECT_EQ(again->CellText(1, 3), "misplaced");
  EXPECT_EQ(again->CellText(1, 1), "top");
}

TEST(Workbook, DamagedBooksOpenAsNothing) {
  TempDir dir;
  std::ofstream(dir.path / "bad.xlsx", std::ios::binary) << std::string("PK\x03\x04 not really a zip", 22);
  std::ofstream(dir.path / "bad.xls", std::ios::binary) << "garbage";
  std::string error;
  EXPECT_EQ(data::Workbook::Open(dir.path / "bad.xlsx", error), nullptr);
  EXPECT_EQ(data::Workbook::Open(dir.path / "bad.xls", error), nullptr);
  EXPECT_EQ(data::Workbook::Open(dir.path / "none.xlsx", error), nullptr);
}

// An .xls book as xlwt writes it: two sheets, a Japanese text, numbers and
// a date. `serials` more cells in column D of the first sheet hold that date
// serial with a date format.
std::string MakeXls(const fs::path& dir, const std::string& name, const std::string& serials = "[]") {
  Python(dir, "import datetime, os, xlwt\nos.chdir('" + dir.string() +
                  "')\n"
                  "wb = xlwt.Workbook(encoding='utf-8')\n"
                  "s = wb.add_sheet('表1')\n"
                  "date = xlwt.easyxf(num_format_str='yyyy-mm-dd')\n"
                  "s.write(0, 0, '名前'); s.write(0, 1, 42); s.write(1, 0, 3.25)\n"
                  "s.write(1, 2, datetime.date(2024, 5, 6), date); s.write(3, 1, 'abc')\n"
                  "for i, v in enumerate(" +
                  serials +
                  "): s.write(i, 3, v, date)\n"
                  "wb.add_sheet('Second').write(4, 3, 'x')\n"
                  "wb.save('" +
                  name + "')\n");
  return Slurp(dir / name);
}

TEST(Workbook, ReadsAnXlsBook) {
  TempDir dir;
  MakeXls(dir.path, "book.xls");
  std::string error;
  auto wb = data::Workbook::Open(dir.path / "book.xls", error);
  ASSERT_NE(wb, nullptr) << error;
  ASSERT_TRUE(wb->SelectSheet(""));
  EXPECT_EQ(wb->CellText(1, 1), "名前");
  EXPECT_EQ(wb->CellText(1, 2), "42");
  EXPECT_EQ(wb->CellText(2, 1), "3.25");
  EXPECT_EQ(wb->CellText(2, 3), "2024/05/06");
  EXPECT_EQ(wb->CellText(4, 2), "abc");
  EXPECT_EQ(wb->LastCell(), (std::pair<int, int>{4, 3}));
  ASSERT_TRUE(wb->SelectSheet("second"));
  EXPECT_EQ(wb->CellText(5, 4), "x");
  EXPECT_EQ(wb->CellText(1, 1), "");
  ASSERT_TRUE(wb->SelectSheet("表1"));
  EXPECT_EQ(wb->CellText(1, 1), "名前");
  EXPECT_FALSE(wb->SelectSheet("Missing"));
  EXPECT_FALSE(wb->SetCell(1, 1, "read only"));
}

// The .xls reader trusts a sheet's declared size (it allocates the whole
// grid) and counts a date serial out one day at a time. A crafted book must
// cost at most the book's bounds, and the player must get on.
TEST(Workbook, ACraftedXlsBookCostsNoMoreThanItsBounds) {
  TempDir dir;
  // Each sheet declares the largest grid: 65536 rows of 256 columns, about
  // 270 MB in the reader.
  std::string big = MakeXls(dir.path, "big.xls");
  for (size_t at = big.find(std::string("\x00\x02\x0e\x00", 4)); at != std::string::npos;
       at = big.find(std::string("\x00\x02\x0e\x00", 4), at + 1))
    big.replace(at + 4, 14, std::string("\0\0\0\0\0\0\1\0\0\0\0\1\0\0", 14));
  std::ofstream(dir.path / "big.xls", std::ios::binary) << big;
  // Twenty dates of serial two thousand million: two seconds each.
  MakeXls(dir.path, "dates.xls", "[2e9] * 20");

  data::WorkbookLimits small;
  small.xlsMemory = size_t{128} << 20;
  small.xlsTime = std::chrono::milliseconds(1500);
  struct Case {
    const char* file;
    data::WorkbookLimits limits;
    bool opens;
  } cases[] = {{"big.xls", small, false}, {"dates.xls", small, false}, {"big.xls", {}, true}};
  for (const Case& c : cases) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    auto wb = data::Workbook::Open(dir.path / c.file, error, c.limits);
    EXPECT_EQ(wb != nullptr, c.opens) << c.file << ": " << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.limits.xlsTime + std::chrono::seconds(5)) << c.file;
    if (wb) {
      ASSERT_TRUE(wb->SelectSheet(""));
      EXPECT_EQ(wb->CellText(1, 1), "名前");
    }
  }
}

// A zip archive of the given parts, made here so each case shows only what
// it is about.
void WriteZip(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& parts) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : parts) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// A one-sheet .xlsx with the given sheet XML (and parts besides).
void WriteXlsx(const fs::path& file, const std::string& sheet,
               std::vector<std::pair<std::string, std::string>> more = {}) {
  more.push_back({"xl/workbook.xml",
                  R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"});
  more.push_back({"xl/_rels/workbook.xml.rels",
                  R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"});
  more.push_back({"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>"});
  WriteZip(file, more);
}

// A one-sheet .ods with the given table content.
void WriteOds(const fs::path& file, const std::string& table) {
  WriteZip(file, {{"content.xml",
                   "<office:document-content><office:body><office:spreadsheet><table:table "
                   "table:name=\"S\">" +
                       table + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
}

std::unique_ptr<data::Workbook> OpenSheet(const fs::path& file, const data::WorkbookLimits& limits = {}) {
  std::string error;
  auto wb = data::Workbook::Open(file, error, limits);
  return wb && wb->SelectSheet("") ? std::move(wb) : nullptr;
}

// Rows 0 and past 1048576, columns past 16384 and rows counted on past the
// last are no cells; a date-styled number no date can show stays a number.
TEST(Workbook, CellsOutsideTheSheetAreLeftOut) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  WriteXlsx(
      book,
      R"(<row r="0"><c><v>9</v></c></row><row r="1048577"><c><v>9</v></c></row>)"
      R"(<row r="2147483647"/><row><c><v>9</v></c></row>)"
      R"(<row r="3"><c r="A3" s="1"><v>1e300</v></c><c r="XFD3"><v>2</v></c><c><v>9</v></c></row>)"
      R"(<row r="4"><c s="1"><v>45352</v></c><c s="1"><v>-1</v></c></row>)",
      {{"xl/styles.xml", R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"}});
  auto wb = OpenSheet(book);
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->LastCell(), (std::pair<int, int>{4, 16384}));
  EXPECT_EQ(wb->CellText(3, 1), "1e300");
  EXPECT_EQ(wb->CellText(3, 16384), "2");
  EXPECT_EQ(wb->CellText(4, 1), "2024/03/01");
  EXPECT_EQ(wb->CellText(4, 2), "-1");

  const fs::path ods = dir.path / "book.ods";
  const std::string value = R"(<table:table-cell office:value-type="float" office:value="5"/>)";
  WriteOds(ods, R"(<table:table-row table:number-rows-repeated="1048574"/><table:table-row>)"
                R"(<table:table-cell table:number-columns-repeated="16383"/>)" +
                    value + value + "</table:table-row>" +
                    R"(<table:table-row table:number-rows-repeated="9223372036854775807"/>)"
                    R"(<table:table-row table:number-rows-repeated="9223372036854775807"/>)"
                    "<table:table-row>" +
                    value + "</table:table-row>");
  wb = OpenSheet(ods);
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->LastCell(), (std::pair<int, int>{1048575, 16384}));
  EXPECT_EQ(wb->CellText(1048575, 16384), "5");
}

// What one book may take is bounded in all: its XML parts together, their
// markup, and the cells of a read-only sheet's repeats.
TEST(Workbook, ABookPastItsLimitsDoesNotOpen) {
  TempDir dir;
  std::string cells, strings;
  for (int i = 0; i < 3000; ++i) cells += "<c/>";                        // 12 000 bytes, 3000 '<'
  for (int i = 0; i < 600; ++i) strings += "<si><t>some text</t></si>";  // 15 000 bytes
  WriteXlsx(dir.path / "cells.xlsx", "<row r=\"1\">" + cells + "</row>");
  WriteXlsx(dir.path / "strings.xlsx", R"(<row r="1"><c t="s"><v>0</v></c></row>)",
            {{"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"}});
  WriteXlsx(dir.path / "both.xlsx", "<row r=\"1\">" + cells + "</row>",
            {{"xl/sharedStrings.xml", "<sst>" + strings + "</sst>"}});
  const std::string one = R"(office:value-type="float" office:value="1"/>)";
  WriteOds(dir.path / "small.ods", R"(<table:table-row table:number-rows-repeated="2">)"
                                   R"(<table:table-cell table:number-columns-repeated="2" )" +
                                       one + "</table:table-row>");
  WriteOds(dir.path / "repeats.ods", R"(<table:table-row table:number-rows-repeated="1024">)"
                                     R"(<table:table-cell table:number-columns-repeated="1024" )" +
                                         one + "</table:table-row>");
  data::WorkbookLimits bytes, markup, cellBytes;
  bytes.xmlBytes = 20000;
  markup.xmlMarkup = 2000;
  cellBytes.cellBytes = 1 << 20;
  struct Case {
    const char* file;
    data::WorkbookLimits limits;
    bool opens;
  } cases[] = {
      {"cells.xlsx", bytes, true},       {"strings.xlsx", bytes, true}, {"both.xlsx", bytes, false},
      {"cells.xlsx", markup, false},     {"both.xlsx", {}, true},       {"small.ods", cellBytes, true},
      {"repeats.ods", cellBytes, false},
  };
  for (const Case& c : cases) EXPECT_EQ(OpenSheet(dir.path / c.file, c.limits) != nullptr, c.opens) << c.file;
}

// The save goes through a fresh temporary file: nothing planted next to the
// book is written through, the book keeps its mode, nothing is left over.
TEST(Workbook, SaveReplacesTheBookSafely) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  WriteXlsx(book, R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ofstream(dir.path / "victim") << "keep";
  fs::create_symlink(dir.path / "victim", dir.path / ".book.xlsx.kx-save");
  auto wb = OpenSheet(book);
  ASSERT_NE(wb, nullptr);
  ASSERT_TRUE(wb->SetCell(1, 2, "new"));
  ASSERT_TRUE(wb->Save());
  std::ifstream victim(dir.path / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
  EXPECT_FALSE(fs::is_symlink(book));
  EXPECT_EQ(fs::status(book).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".book.xlsx.kx-save", "book.xlsx", "victim"}));
  auto again = OpenSheet(book);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->CellText(1, 1), "1");
  EXPECT_EQ(again->CellText(1, 2), "new");
}

// Characters XML cannot carry are written as _xHHHH_ escapes (and text that
// looks like one is escaped itself): the sheet stays well-formed and every
// text reads back as written.
TEST(Workbook, ControlCharactersSurviveASave) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  WriteXlsx(book, "");
  const std::vector<std::string> texts = {
      std::string("a\x01z", 3), "cr\r\nlf\ttab", "\x1f\x0b", "_x0041_", "__x005F_x", "_x00",
      "\xEF\xBF\xBE!",          "plain_xml"};
  auto wb = OpenSheet(book);
  ASSERT_NE(wb, nullptr);
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_TRUE(wb->SetCell(static_cast<int>(i + 1), 1, texts[i]));
  ASSERT_TRUE(wb->Save());
  const std::string sheet = ZipParts(book).at("xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("&#"), std::string::npos) << sheet;
  // A strict parser takes it.
  Python(dir.path, "import zipfile, xml.dom.minidom\nxml.dom.minidom.parseString(zipfile.ZipFile('" + book.string() +
                       "').read('xl/worksheets/sheet1.xml'))\n");
  auto again = OpenSheet(book);
  ASSERT_NE(again, nullptr);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(again->CellText(static_cast<int>(i + 1), 1), texts[i]) << i;
}

// The rows (and cells) of a sheet numbered as a reader numbers them, the
// missing r attributes counted on from the one before.
std::vector<int> RowNumbers(const std::string& sheetXml) {
  pugi::xml_document d;
  d.load_string(sheetXml.c_str());
  std::vector<int> rows;
  for (pugi::xml_node r : d.child("worksheet").child("sheetData").children("row"))
    rows.push_back(r.attribute("r") ? r.attribute("r").as_int() : (rows.empty() ? 0 : rows.back()) + 1);
  return rows;
}

// Rows and cells without r: a write lands where a reader finds the cell,
// and the rows stay in order, each once.
TEST(Workbook, WritesLandInRowsLackingNumbers) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  WriteXlsx(book, R"(<row><c><v>1</v></c><c><v>2</v></c></row><row><c r="C1"><v>3</v></c><c><v>4</v></c></row>)"
                  R"(<row r="5"><c r="B5"><v>5</v></c></row>)");
  struct Write {
    int row, col;
    const char* text;
  } writes[] = {{1, 4, "d1"}, {1, 1, "a1"}, {2, 2, "b2"}, {2, 5, "e2"}, {3, 1, "a3"}, {5, 1, "a5"}, {7, 1, "a7"}};
  auto wb = OpenSheet(book);
  ASSERT_NE(wb, nullptr);
  ASSERT_EQ(wb->CellText(2, 4), "4");
  for (const Write& w : writes) ASSERT_TRUE(wb->SetCell(w.row, w.col, w.text));
  ASSERT_TRUE(wb->Save());
  EXPECT_EQ(RowNumbers(ZipParts(book).at("xl/worksheets/sheet1.xml")), (std::vector<int>{1, 2, 3, 5, 7}));
  auto again = OpenSheet(book);
  ASSERT_NE(again, nullptr);
  for (const Write& w : writes) EXPECT_EQ(again->CellText(w.row, w.col), w.text) << w.text;
  EXPECT_EQ(again->CellText(1, 2), "2");
  EXPECT_EQ(again->CellText(1, 3), "3");
  EXPECT_EQ(again->CellText(2, 4), "4");
  EXPECT_EQ(again->CellText(5, 2), "5");
}

// Overwriting the cell that holds a shared formula's text keeps the
// formula in the other cells of its group, written out as it reads there.
TEST(Workbook, OverwritingASharedFormulaKeepsItsGroup) {
  TempDir dir;
  const fs::path book = dir.path / "book.xlsx";
  WriteXlsx(book, R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2+$B$1+SUM(B1:B$2)+'My B1'!B1+LOG10(B1))"
                  R"(+"B1"+C:C+1:1</f><v>5</v></c><c r="C1"><f t="shared" ref="C1:C2" si="1">B1</f></c>)"
                  R"(<c r="D1"><f t="shared" si="2"/></c></row>)"
                  R"(<row r="2"><c r="A2"><f t="shared" si="0"/></c><c r="C2"><f t="shared" si="1"/></c>)"
                  R"(<c r="D2"><f t="shared" ref="D1:D2" si="2">B1</f></c></row>)"
                  R"(<row r="3"><c r="A3"><f t="shared" si="0"/></c></row>)");
  auto wb = OpenSheet(book);
  ASSERT_NE(wb, nullptr);
  ASSERT_TRUE(wb->SetCell(1, 1, "x"));
  ASSERT_TRUE(wb->SetCell(2, 4, "y"));
  ASSERT_TRUE(wb->Save());
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(ZipParts(book).at("xl/worksheets/sheet1.xml").c_str()));
  std::map<std::string, std::string> formulas;  // cell -> formula, "shared:" marking a shared one
  for (pugi::xml_node r : d.child("worksheet").child("sheetData").children("row"))
    for (pugi::xml_node c : r.children("c"))
      if (pugi::xml_node f = c.child("f"))
        formulas[c.attribute("r").value()] = (f.attribute("t") ? "shared:" : "") + std::string(f.text().get());
  EXPECT_EQ(formulas, (std::map<std::string, std::string>{
                          {"A2", "B2*2+$B$1+SUM(B2:B$2)+'My B1'!B2+LOG10(B2)+\"B1\"+C:C+2:2"},
                          {"A3", "B3*2+$B$1+SUM(B3:B$2)+'My B1'!B3+LOG10(B3)+\"B1\"+C:C+3:3"},
                          {"C1", "shared:B1"},
                          {"C2", "shared:"},
                          {"D1", "#REF!"},
                      }));
}

// OpenDocument: rows in header rows and row groups count; a paragraph's
// text is all of it (spaces, spans, tabs, line breaks), paragraphs on lines.
TEST(Workbook, OdsReadsGroupedRowsAndWholeParagraphs) {
  TempDir dir;
  const fs::path ods = dir.path / "book.ods";
  WriteOds(ods, R"(<table:table-column/><table:table-header-rows><table:table-row><table:table-cell )"
                R"(office:value-type="string"><text:p>Head<text:s/>er<text:s text:c="2"/><text:span>x</text:span>)"
                R"(</text:p><text:p>two</text:p></table:table-cell></table:table-row></table:table-header-rows>)"
                R"(<table:table-row-group><table:table-row><table:table-cell office:value-type="float" )"
                R"(office:value="2"/></table:table-row></table:table-row-group><table:table-row><table:table-cell>)"
                R"(<text:p>a<text:tab/>b<text:line-break/>c</text:p></table:table-cell></table:table-row>)");
  auto wb = OpenSheet(ods);
  ASSERT_NE(wb, nullptr);
  EXPECT_EQ(wb->CellText(1, 1), "Head er  x\ntwo");
  EXPECT_EQ(wb->CellText(2, 1), "2");
  EXPECT_EQ(wb->CellText(3, 1), "a\tb\nc");
  EXPECT_EQ(wb->LastCell(), (std::pair<int, int>{3, 1}));
}

struct ExcelRig {
  SimRig rig;
  std::unique_ptr<PlayerKit> kit;
  std::unique_ptr<data::ExcelCommand> excel;
  ExcelRig() {
    kit = std::make_unique<PlayerKit>(rig.doc, rig.clock, rig.desktop, &rig.desktop, nullptr, rig.host, rig.logger);
    excel = std::make_unique<data::ExcelCommand>(kit->Player(), kit->Variables(), &rig.desktop);
    excel->Attach(kit->Player());
  }
  std::string Var(const std::string& name) const {
    for (const auto& v : kit->Variables().List())
      if (text::ToUtf8(v.name) == name) return text::ToUtf8(v.value);
    return "<unset>";
  }
  void Run(const std::string& param) { excel->RunExcelStep(text::ToCp932(param)); }
  // The log lines that report a failed step.
  std::vector<std::string> Failures() const {
    std::vector<std::string> out;
    for (const std::string& l : rig.LogTexts())
      if (l.find("は実行できませんでした") != std::string::npos) out.push_back(l);
    return out;
  }
};

TEST(ExcelStep, ReadRowsWritesAndRelease) {
  ExcelRig r;
  Python(r.rig.dir.path, "import os\nos.chdir('" + r.rig.dir.path.string() + "')\n" + kMakeBook);
  const std::string book = (r.rig.dir.path / "book.xlsx").string();
  // Column 0: the row to the last used column, a field with a comma quoted.
  r.Run("read," + book + ",Data,2,0,$row$");
  EXPECT_EQ(r.Var("$row$"), "x,\"1,5\",");
  r.Run("read," + book + ",,3,2,$v$");
  EXPECT_EQ(r.Var("$v$"), "2.5");
  r.Run("read," + book + ",dATA,3,2,$case$");  // sheet names ignore letter case
  EXPECT_EQ(r.Var("$case$"), "2.5");
  r.Run("read," + book + ",Data,x,1,$first$");  // a row text that is no number reads row 1
  EXPECT_EQ(r.Var("$first$"), "名前");
  r.Run("rows_count," + book + ",Data,,,$n$");
  r.Run("cols_count," + book + ",,,,!CLIP!");
  EXPECT_EQ(r.Var("$n$"), "4");
  std::string clip;
  ASSERT_TRUE(r.rig.desktop.GetText(clip));
  EXPECT_EQ(clip, "3");
  // Limits and missing things do nothing.
  for (const std::string& p : {"read," + book + ",Data,65537,1,$lim$", "read," + book + ",Data,1,257,$lim$",
                               "read," + book + ",NoSheet,1,1,$lim$", "read," + book + ",Data,1,1",
                               std::string("read,/nowhere/x.xlsx,,1,1,$lim$")})
    r.Run(p);
  EXPECT_EQ(r.Var("$lim$"), "<unset>");
  EXPECT_EQ(r.excel->OpenBooks(), 1u);
  // The same file under another path is the same book.
  fs::create_symlink(r.rig.dir.path / "book.xlsx", r.rig.dir.path / "BOOK.xlsx");
  r.Run("read," + (r.rig.dir.path / "BOOK.xlsx").string() + ",,1,1,$again$");
  EXPECT_EQ(r.excel->OpenBooks(), 1u);
  // Release saves only what a write changed.
  std::ofstream(r.rig.dir.path / "plain.csv") << "a,b\n";
  const auto csvTime = fs::last_write_time(r.rig.dir.path / "plain.csv");
  r.Run("read," + (r.rig.dir.path / "plain.csv").string() + ",,1,2,$csv$");
  EXPECT_EQ(r.Var("$csv$"), "b");
  r.kit->Variables().SetVariable("$new$", text::ToCp932("新しい値"));
  r.Run("write," + book + ",Data,5,1,$new$");
  r.Run("release");
  EXPECT_EQ(r.excel->OpenBooks(), 0u);
  EXPECT_EQ(fs::last_write_time(r.rig.dir.path / "plain.csv"), csvTime);
  std::string error;
  auto wb = data::Workbook::Open(r.rig.dir.path / "book.xlsx", error);
  ASSERT_NE(wb, nullptr);
  ASSERT_TRUE(wb->SelectSheet("Data"));
  EXPECT_EQ(wb->CellText(5, 1), "新しい値");
}

// Every spelling of one file reaches the same open book, so no write is lost
// to another copy's save.
TEST(ExcelStep, OneFileUnderManySpellingsIsOneBook) {
  ExcelRig r;
  const fs::path dir = r.rig.dir.path;
  std::ofstream(dir / "t.csv") << "a,b,c,d,e\n";
  fs::create_symlink("t.csv", dir / "link.csv");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  const std::string spellings[] = {(dir / "t.csv").string(), (dir / "." / "t.csv").string(), dir.string() + "//t.csv",
                                   "t.csv", (dir / "link.csv").string()};
  int col = 0;
  for (const std::string& s : spellings) {
    const std::string n = std::to_string(++col);
    r.Run("write," + s + ",,1," + n + ",v" + n);
  }
  fs::current_path(cwd);
  EXPECT_EQ(r.excel->OpenBooks(), 1u);
  r.Run("release");
  EXPECT_EQ(Slurp(dir / "t.csv"), "v1,v2,v3,v4,v5\r\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_TRUE(r.Failures().empty());
}

// A write a book cannot take, and a save that fails, are logged as failures
// of the step; reading the read-only book keeps working.
TEST(ExcelStep, UnsavedWritesAreReported) {
  ExcelRig r;
  const fs::path dir = r.rig.dir.path;
  // A one-cell OpenDocument sheet.
  const std::string py = "import zipfile\nz = zipfile.ZipFile('" + (dir / "r.ods").string() +
                         "', 'w')\n"
                         "z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet')\n"
                         "z.writestr('content.xml', '<office:document-content "
                         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                         "<office:spreadsheet><table:table table:name=\"S\"><table:table-row><table:table-cell>"
                         "<text:p>x</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
                         "</office:body></office:document-content>')\nz.close()\n";
  std::ofstream(dir / "mk.py") << py;
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "mk.py").string()).c_str()), 0);
  r.Run("write," + (dir / "r.ods").string() + ",,1,1,y");
  r.Run("read," + (dir / "r.ods").string() + ",,1,1,$v$");
  EXPECT_EQ(text::ToUtf8(r.kit->Variables().ExpandVariables("$v$")), "x");
  ASSERT_EQ(r.Failures().size(), 1u);
  EXPECT_NE(r.Failures()[0].find("r.ods: this workbook cannot be written"), std::string::npos) << r.Failures()[0];

  // The folder of a written book is gone by the time it is saved.
  fs::create_directories(dir / "gone");
  std::ofstream(dir / "gone" / "g.csv") << "old\n";
  r.Run("write," + (dir / "gone" / "g.csv").string() + ",,1,1,new");
  fs::remove_all(dir / "gone");
  r.Run("release");
  EXPECT_EQ(r.excel->OpenBooks(), 0u);
  ASSERT_EQ(r.Failures().size(), 2u);
  EXPECT_NE(r.Failures()[1].find("g.csv: the workbook could not be saved"), std::string::npos) << r.Failures()[1];
}

}  // namespace
}  // namespace kx::testing
