#include "shell/dialogs/excel_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/file_filter.h"
#include "shell/qt_text.h"
#include "text/case.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

const char* const kOps[] = {"ｾﾙの読み取り", "ｾﾙの書き込み", "行数の取得", "列数の取得", "Excelの解放"};
const char* const kLastLabels[] = {"読み取ったｾﾙ値の格納先：", "ｾﾙに書き込む値：", "取得した行数の格納先：",
                                   "取得した列数の格納先："};

// A destination gets its "$" signs, unless it is the clipboard.
std::string AsDestination(std::string s) {
  s = text::Trim(s);
  if (s == "!CLIP!" || s.empty()) return s;
  if (s.front() != '$') s.insert(0, "$");
  if (s.size() < 2 || s.back() != '$') s += '$';
  return s;
}

}  // namespace

ExcelForm ParseExcel(const std::string& param) {
  ExcelForm f;
  const std::vector<std::string> p = text::Split(param, ',');
  const std::string op = text::LowerCaseAscii(p.empty() ? std::string() : p[0]);
  f.op = op == "write"        ? ExcelForm::Op::Write
         : op == "rows_count" ? ExcelForm::Op::RowsCount
         : op == "cols_count" ? ExcelForm::Op::ColsCount
         : op == "release"    ? ExcelForm::Op::Release
                              : ExcelForm::Op::Read;
  // A comma inside a box was written "!COMMA!".
  auto field = [&p](size_t i) { return i < p.size() ? form::UnescapeCommas(p[i]) : std::string(); };
  f.book = field(1);
  f.sheet = field(2);
  f.row = field(3);
  f.col = field(4);
  f.last = field(5);
  return f;
}

std::string ComposeExcel(const ExcelForm& f) {
  // A comma in a book, sheet or value would start another field.
  using form::EscapeCommas;
  const std::string book = EscapeCommas(f.book), sheet = EscapeCommas(f.sheet);
  const std::string cell = EscapeCommas(f.row) + "," + EscapeCommas(f.col);
  switch (f.op) {
    case ExcelForm::Op::Release:
      return "release";
    case ExcelForm::Op::Write:
      return "write," + book + "," + sheet + "," + cell + "," + EscapeCommas(f.last);
    case ExcelForm::Op::Read:
      return "read," + book + "," + sheet + "," + cell + "," + EscapeCommas(AsDestination(f.last));
    case ExcelForm::Op::RowsCount:
      return "rows_count," + book + "," + sheet + ",,," + EscapeCommas(AsDestination(f.last));
    case ExcelForm::Op::ColsCount:
      return "cols_count," + book + "," + sheet + ",,," + EscapeCommas(AsDestination(f.last));
  }
  return {};
}

ExcelDialog::ExcelDialog(const std::string& param, QWidget* parent) : QDialog(parent) {
  setObjectName("frmExcel");
  setWindowTitle(U("Excelｵﾌﾟｼｮﾝ"));
  auto* root = new QVBoxLayout(this);
  op_ = new QComboBox(this);
  for (const char* o : kOps) op_->addItem(U(o));
  root->addWidget(op_);
  boxes_ = new QWidget(this);
  auto* grid = new QGridLayout(boxes_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(U("ﾌﾞｯｸ名："), boxes_), 0, 0);
  book_ = new QLineEdit(boxes_);
  grid->addWidget(book_, 0, 1);
  auto* browse = new QPushButton(U("参照..."), boxes_);
  grid->addWidget(browse, 0, 2);
  grid->addWidget(new QLabel(U("ｼｰﾄ名："), boxes_), 1, 0);
  sheet_ = new QLineEdit(boxes_);
  grid->addWidget(sheet_, 1, 1);
  grid->addWidget(new QLabel(U("※省略の場合は先頭ｼｰﾄが対象"), boxes_), 2, 1);
  cellRows_ = new QWidget(boxes_);
  auto* cells = new QGridLayout(cellRows_);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->addWidget(new QLabel(U("ｾﾙ行："), cellRows_), 0, 0);
  row_ = new QLineEdit(cellRows_);
  cells->addWidget(row_, 0, 1);
  cells->addWidget(new QLabel(U("ｾﾙ列："), cellRows_), 0, 2);
  col_ = new QLineEdit(cellRows_);
  cells->addWidget(col_, 0, 3);
  cells->addWidget(new QLabel(U("※ 行・列は数字または数字を格納した$変数名$で指定してください"), cellRows_), 1, 0, 1,
                   4);
  grid->addWidget(cellRows_, 3, 0, 1, 3);
  lastLabel_ = new QLabel(boxes_);
  grid->addWidget(lastLabel_, 4, 0);
  last_ = new QLineEdit(boxes_);
  grid->addWidget(last_, 4, 1, 1, 2);
  lastNote_ = new QLabel(U("※ $変数名$で指定してください(ｸﾘｯﾌﾟﾎﾞｰﾄﾞに送る場合は!CLIP!)"), boxes_);
  grid->addWidget(lastNote_, 5, 1, 1, 2);
  root->addWidget(boxes_);
  auto* box = new QDialogButtonBox(this);
  ok_ = box->addButton(U("設定(&O)"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  root->addWidget(box);

  const ExcelForm f = ParseExcel(param);
  op_->setCurrentIndex(static_cast<int>(f.op));
  book_->setText(FromCp(f.book));
  sheet_->setText(FromCp(f.sheet));
  row_->setText(FromCp(f.row));
  col_->setText(FromCp(f.col));
  last_->setText(FromCp(f.last));
  Update();
  connect(op_, &QComboBox::currentIndexChanged, this, [this] { Update(); });
  for (QLineEdit* e : {book_, row_, col_, last_}) connect(e, &QLineEdit::textChanged, this, [this] { Update(); });
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString p = QFileDialog::getOpenFileName(
        this, QString(), book_->text(),
        FileFilter({{"Excel ﾌｧｲﾙ(*.xls;*.csv)", "*.xls *.xlsx *.xlsm *.ods *.csv *.XLS *.XLSX *.CSV"}, kAllFiles}));
    if (!p.isEmpty()) book_->setText(p);
  });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ExcelDialog::Update() {
  const auto op = static_cast<ExcelForm::Op>(op_->currentIndex());
  boxes_->setVisible(op != ExcelForm::Op::Release);
  cellRows_->setVisible(op == ExcelForm::Op::Read || op == ExcelForm::Op::Write);
  if (op != ExcelForm::Op::Release) lastLabel_->setText(U(kLastLabels[static_cast<int>(op)]));
  lastNote_->setVisible(op != ExcelForm::Op::Write);
  auto filled = [](QLineEdit* e) { return !e->text().trimmed().isEmpty(); };
  bool enabled = true;
  if (op == ExcelForm::Op::Read || op == ExcelForm::Op::Write)
    enabled = filled(book_) && filled(row_) && filled(col_) && filled(last_);
  else if (op != ExcelForm::Op::Release)
    enabled = filled(book_) && filled(last_);
  ok_->setEnabled(enabled);
}

bool ExcelDialog::Confirm() {
  if (form::Warn(this, message, form::PathRefusal(book_->text()))) return false;
  ExcelForm f;
  f.op = static_cast<ExcelForm::Op>(op_->currentIndex());
  f.book = ToCp(book_->text());
  f.sheet = ToCp(sheet_->text());
  f.row = ToCp(row_->text());
  f.col = ToCp(col_->text());
  f.last = ToCp(last_->text());
  result_ = ComposeExcel(f);
  return true;
}

}  // namespace kx::shell
