// The "Excel " step: reads or writes a cell of a workbook, reads a whole
// row, counts the used rows or columns, or releases the workbooks it
// opened. Workbooks are read and written directly (commands/data/
// workbook.h); each file opened stays open until "release", the end of a
// run (unless a link is being followed) or the program's end, and is saved
// then only when a "write" changed it. Every spelling of a file's path (a
// relative one, "./", a link) reaches its one open book. A write the book
// cannot take (a read-only kind) and a save that fails are logged as
// failures of the step.
//
// Parameter: operation,book,sheet,row,column,target, or "release".
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/data/workbook.h"
#include "platform/clipboard.h"
#include "player/player.h"
#include "player/variables.h"

namespace kx::data {

class ExcelCommand {
 public:
  ExcelCommand(player::Player& player, player::Variables& vars, platform::Clipboard* clipboard)
      : player_(player), vars_(vars), clipboard_(clipboard) {}
  // Saves the written workbooks.
  ~ExcelCommand() { ReleaseExcelBooks(); }

  void Attach(player::Player& player);
  void RunExcelStep(const std::string& param);
  void ReleaseExcelBooks();
  size_t OpenBooks() const { return books_.size(); }

 private:
  struct Book {
    std::string path;  // as opened (CP932, made absolute)
    dev_t device = 0;  // the file opened
    ino_t inode = 0;
    std::unique_ptr<Workbook> book;
    bool modified = false;
  };
  Book* OpenExcelBook(const std::string& book, const std::string& sheet);
  void Deliver(const std::string& target, const std::string& value);
  // Logs that the step failed, with `reason` (UTF-8).
  void Failed(const std::string& reason);

  player::Player& player_;
  player::Variables& vars_;
  platform::Clipboard* clipboard_;
  std::vector<Book> books_;
};

}  // namespace kx::data
