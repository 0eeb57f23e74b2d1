// The "Excel " step: one open book per file, and failures that are logged.
#include "commands/data/excel_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "player/player_kit.h"
#include "player/sim_rig.h"

namespace kx::testing {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct ExcelRig {
  SimRig rig;
  std::unique_ptr<PlayerKit> kit;
  std::unique_ptr<data::ExcelCommand> excel;
  ExcelRig() {
    kit = std::make_unique<PlayerKit>(rig.doc, rig.clock, rig.desktop, &rig.desktop, nullptr, rig.host, rig.logger);
    excel = std::make_unique<data::ExcelCommand>(kit->Player(), kit->Variables(), &rig.desktop);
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
