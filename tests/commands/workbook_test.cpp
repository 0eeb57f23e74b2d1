// Workbooks written by another program (openpyxl) read, written and read
// back by it; the "Excel " step on the simulated desktop.
#include "commands/data/workbook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "commands/data/excel_command.h"
#include "player/player_kit.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

namespace fs = std::filesystem;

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
  // The same file under another path is a second book.
  fs::create_symlink(r.rig.dir.path / "book.xlsx", r.rig.dir.path / "BOOK.xlsx");
  r.Run("read," + (r.rig.dir.path / "BOOK.xlsx").string() + ",,1,1,$again$");
  EXPECT_EQ(r.excel->OpenBooks(), 2u);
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

}  // namespace
}  // namespace kx::testing
