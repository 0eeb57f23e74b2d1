#include "shell/dialogs/window_list_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {

WindowListDialog::WindowListDialog(platform::Windows* windows, Mode mode, QWidget* parent)
    : QDialog(parent), windows_(windows), mode_(mode) {
  setObjectName("frmTitle");
  setWindowTitle(U("ｳｨﾝﾄﾞｳ一覧"));
  auto* root = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  if (mode_ == Mode::Adjust)
    list_->setHeaderLabels({U("ﾀｲﾄﾙ"), U("位置・ｻｲｽﾞ")});
  else
    list_->setHeaderLabels({U(""), U("ﾀｲﾄﾙ"), U("ｸﾗｽ名"), U("位置・ｻｲｽﾞ")});
  list_->header()->setStretchLastSection(true);
  root->addWidget(list_, 1);

  auto* options = new QHBoxLayout;
  visibleOnly_ = new QCheckBox(U("見えるものだけ"), this);
  visibleOnly_->setChecked(true);
  options->addWidget(visibleOnly_);
  auto* refresh = new QPushButton(U("ﾘｽﾄを更新"), this);
  options->addWidget(refresh);
  options->addStretch(1);
  root->addLayout(options);

  auto* by = new QHBoxLayout;
  byTitle_ = new QRadioButton(U("ﾀｲﾄﾙ名で指定"), this);
  byClass_ = new QRadioButton(U("ｸﾗｽ名で指定"), this);
  byBoth_ = new QRadioButton(U("ﾀｲﾄﾙ&&ｸﾗｽ名で指定"), this);
  byTitle_->setChecked(true);
  for (QRadioButton* r : {byTitle_, byClass_, byBoth_}) by->addWidget(r);
  by->addStretch(1);
  root->addLayout(by);
  withPlacement_ = new QCheckBox(U("位置・ｻｲｽﾞも指定(&S)"), this);
  withTitle_ = new QCheckBox(U("ﾀｲﾄﾙ名も指定(&T)"), this);
  root->addWidget(withPlacement_);
  root->addWidget(withTitle_);
  withPlacement_->setVisible(mode_ == Mode::SpecWithPlacement);
  withTitle_->setVisible(mode_ == Mode::Adjust);
  for (QRadioButton* r : {byTitle_, byClass_, byBoth_}) r->setVisible(mode_ != Mode::Adjust);

  auto* buttons = new QHBoxLayout;
  exact_ = new QPushButton(U("絶対指定"), this);
  partial_ = new QPushButton(mode_ == Mode::Adjust ? U("設定する") : U("あいまい指定"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  exact_->setVisible(mode_ != Mode::Adjust);
  buttons->addStretch(1);
  buttons->addWidget(exact_);
  buttons->addWidget(partial_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(visibleOnly_, &QCheckBox::toggled, this, [this] { Refresh(); });
  connect(exact_, &QPushButton::clicked, this, [this] { PickExact(); });
  connect(partial_, &QPushButton::clicked, this, [this] { PickPartial(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { PickPartial(); });
  resize(640, 420);
  Refresh();
}

void WindowListDialog::Refresh() {
  rows_ = windows_ ? windows::ListPickerRows(*windows_, visibleOnly_->isChecked()) : std::vector<windows::PickerRow>{};
  list_->clear();
  for (const windows::PickerRow& r : rows_) {
    QStringList cols;
    if (mode_ == Mode::Adjust)
      cols = {FromCp(r.title), FromCp(r.placement)};
    else
      cols = {FromCp(r.mark), FromCp(r.title), FromCp(r.className), FromCp(r.placement)};
    list_->addTopLevelItem(new QTreeWidgetItem(cols));
  }
  if (!rows_.empty()) SelectRow(0);
}

void WindowListDialog::SelectRow(int row) {
  if (row >= 0 && row < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(row));
}

const windows::PickerRow* WindowListDialog::Current() const {
  const int i = list_->indexOfTopLevelItem(list_->currentItem());
  return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(i)] : nullptr;
}

windows::PickBy WindowListDialog::By() const {
  if (byClass_->isChecked()) return windows::PickBy::Class;
  if (byBoth_->isChecked()) return windows::PickBy::TitleAndClass;
  return windows::PickBy::Title;
}

void WindowListDialog::PickExact() {
  const windows::PickerRow* r = Current();
  if (!r || mode_ == Mode::Adjust) return;
  result_ = windows::ComposeSpec(*r, By(), true, visibleOnly_->isChecked(),
                                 mode_ == Mode::SpecWithPlacement && withPlacement_->isChecked());
  accept();
}

void WindowListDialog::PickPartial() {
  const windows::PickerRow* r = Current();
  if (!r) return;
  if (mode_ == Mode::Adjust)
    result_ = windows::ComposeAdjust(*r, withTitle_->isChecked());
  else
    result_ = windows::ComposeSpec(*r, By(), false, visibleOnly_->isChecked(),
                                   mode_ == Mode::SpecWithPlacement && withPlacement_->isChecked());
  accept();
}

}  // namespace kx::shell
