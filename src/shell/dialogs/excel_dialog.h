// The option dialog of "Excel " ("Excelｵﾌﾟｼｮﾝ").
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kx::shell {

struct ExcelForm {
  enum class Op { Read, Write, RowsCount, ColsCount, Release } op = Op::Read;
  std::string book, sheet, row, col, last;
};
ExcelForm ParseExcel(const std::string& param);
std::string ComposeExcel(const ExcelForm& f);

class ExcelDialog : public QDialog {
  Q_OBJECT
 public:
  ExcelDialog(const std::string& param, QWidget* parent = nullptr);
  const std::string& Result() const { return result_; }
  // Composes the result; false (with a warning) for a book path CP932
  // cannot hold.
  bool Confirm();
  // Where warnings go (a warning box when unset).
  std::function<void(const std::string&)> message;

  QComboBox* Operation() const { return op_; }
  QLineEdit* BookBox() const { return book_; }
  QLineEdit* SheetBox() const { return sheet_; }
  QLineEdit* RowBox() const { return row_; }
  QLineEdit* ColumnBox() const { return col_; }
  QLineEdit* LastBox() const { return last_; }
  QLabel* LastLabel() const { return lastLabel_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  void Update();
  std::string result_;
  QComboBox* op_ = nullptr;
  QLineEdit* book_ = nullptr;
  QLineEdit* sheet_ = nullptr;
  QLineEdit* row_ = nullptr;
  QLineEdit* col_ = nullptr;
  QLineEdit* last_ = nullptr;
  QLabel* lastLabel_ = nullptr;
  QLabel* lastNote_ = nullptr;
  QWidget* boxes_ = nullptr;
  QWidget* cellRows_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kx::shell
