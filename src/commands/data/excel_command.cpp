#include "commands/data/excel_command.h"

#include <sys/stat.h>

#include <algorithm>

#include "document/commands.h"
#include "io/file_match.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::data {
namespace fs = std::filesystem;

void ExcelCommand::Attach(player::Player& player) {
  player.Bind(document::CommandId::Excel, [this](player::StepContext& c) { RunExcelStep(c.step.param); });
}

ExcelCommand::Book* ExcelCommand::OpenExcelBook(const std::string& bookText, const std::string& sheet) {
  fs::path native = io::NativeStepPath(bookText);
  std::error_code ec;
  if (!fs::is_regular_file(native, ec)) return nullptr;
  if (native.is_relative()) native = fs::absolute(native, ec);
  const std::string path = text::ToCp932(native.string());
  const std::string sheetUtf8 = text::ToUtf8(sheet);
  // One open workbook per file: the same path (letter case counting), else
  // the same file under another spelling ("./", "//", a link), so that two
  // copies of one file never overwrite each other's writes.
  Book* open = nullptr;
  for (Book& b : books_)
    if (b.path == path) {
      open = &b;
      break;
    }
  struct stat st {};
  if (!open && ::stat(native.c_str(), &st) != 0) return nullptr;
  if (!open)
    for (Book& b : books_)
      if (b.device == st.st_dev && b.inode == st.st_ino) {
        open = &b;
        break;
      }
  if (open) return open->book->SelectSheet(sheetUtf8) ? open : nullptr;
  std::string error;
  std::unique_ptr<Workbook> wb = Workbook::Open(native, error);
  if (!wb || !wb->SelectSheet(sheetUtf8)) return nullptr;
  books_.push_back({path, st.st_dev, st.st_ino, std::move(wb), false});
  return &books_.back();
}

void ExcelCommand::Deliver(const std::string& target, const std::string& value) {
  if (target == "!CLIP!") {
    if (clipboard_) clipboard_->SetText(value);
  } else {
    vars_.SetVariable(target, value);
  }
}

void ExcelCommand::RunExcelStep(const std::string& param) {
  if (param.empty()) return;
  // Playback waits while the workbook is worked on, on every path.
  player_.PauseToggle();
  struct Resume {
    player::Player& p;
    ~Resume() { p.PauseToggle(); }
  } resume{player_};

  const std::vector<std::string> f = vars_.SplitAndExpand(param, ',', 5);
  const std::string op = text::LowerCaseAscii(f[0]);
  if (op == "release") {
    ReleaseExcelBooks();
    return;
  }
  if (f.size() < 6) return;
  const std::string& book = f[1];
  const std::string& sheet = f[2];
  const int row = text::IntOr(f[3], 1);
  const int col = text::IntOr(f[4], 1);
  const std::string& target = f[5];
  if (row > 65536 || col > 256) return;
  if (op != "read" && op != "write" && op != "rows_count" && op != "cols_count") return;
  Book* b = OpenExcelBook(book, sheet);
  if (!b) return;
  if (op == "read") {
    if (row < 1) return;
    std::string value;
    if (f[4] == "0") {
      // The whole row up to the last used column; a field holding a comma
      // is quoted.
      const int n = b->book->LastCell().second;
      for (int c = 1; c <= n; ++c) {
        std::string cell = text::ToCp932(b->book->CellText(row, c));
        if (text::FindChar(cell, ',') != std::string::npos) cell = "\"" + cell + "\"";
        value += (c > 1 ? "," : "") + cell;
      }
    } else {
      if (col < 1) return;
      value = text::ToCp932(b->book->CellText(row, col));
    }
    Deliver(target, value);
  } else if (op == "write") {
    if (row < 1 || col < 1) return;
    // The value gets the variable pass of a step parameter (the system
    // tokens were expanded when the step was parsed), not the destination
    // rule.
    const std::vector<std::string> raw = vars_.SplitAndExpand(param, ',', -2);
    const std::string value = vars_.ExpandVariables(raw.size() > 5 ? raw[5] : std::string());
    if (b->book->SetCell(row, col, text::ToUtf8(value)))
      b->modified = true;
    else
      Failed(text::ToUtf8(b->path) + ": this workbook cannot be written");
  } else {
    const auto [lastRow, lastCol] = b->book->LastCell();
    // An empty sheet still has its first cell.
    Deliver(target, std::to_string(std::max(1, op == "rows_count" ? lastRow : lastCol)));
  }
}

void ExcelCommand::ReleaseExcelBooks() {
  // A book that could not be saved is reported; the file stays as it was.
  for (Book& b : books_)
    if (b.modified && !b.book->Save()) Failed(text::ToUtf8(b.path) + ": the workbook could not be saved");
  books_.clear();
}

void ExcelCommand::Failed(const std::string& reason) {
  player_.WriteLog(KS("機能'") + document::Tag(document::CommandId::Excel) + KS("'は実行できませんでした(") +
                   text::ToCp932(reason) + ")");
}

}  // namespace kx::data
