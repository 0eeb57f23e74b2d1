/*
 * Two pickers over the platform's live windows. The object browser picks a control or menu entry
 * in a window and composes its step parameter; the button picker picks a button caption and
 * composes a button spec. In both, Refresh loads the visible windows into rows_ and the left list
 * and selects the first row. That selection's currentItemChanged signal refills the right list,
 * which in turn refreshes the status text. rows_ and the left list's top-level items are kept in
 * the same order, so CurrentWindow maps the current item back to its row by index. OK stores the
 * composed text in result_ and accepts the dialog.
 */
#include "shell/dialogs/control_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/dialogs/data_dialogs.h"
#include "text/cp932.h"
#include "windows/control_operation.h"

namespace kx::shell {
using form::FromCp;
using form::ToCp;
using form::U;

namespace {

// Shared setup for every list in both dialogs: uniform row heights keep long lists cheap to lay
// out, and the last column stretches to fill the width.
QTreeWidget* NewList(QWidget* parent, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setUniformRowHeights(true);
  list->setHeaderLabels(headers);
  list->header()->setStretchLastSection(true);
  return list;
}

// The window rows: the listed windows with a non-empty title.
std::vector<windows::PickerRow> WindowRows(platform::Windows* w, bool visibleOnly) {
  // With no platform windows object, the dialogs still open, just with empty window lists.
  return w ? windows::ListPickerRows(*w, visibleOnly) : std::vector<windows::PickerRow>{};
}

// Items are added in the order of rows, so top-level item i always describes rows[i];
// CurrentWindow in both dialogs relies on this.
void FillWindowList(QTreeWidget* list, const std::vector<windows::PickerRow>& rows) {
  list->clear();
  for (const windows::PickerRow& r : rows)
    list->addTopLevelItem(new QTreeWidgetItem(
        {FromCp(r.title), FromCp(r.className), QString::fromStdString(windows::HandleText(r.handle))}));
}

}  // namespace

// --- the object browser --------------------------------------------------------

ObjectBrowserDialog::ObjectBrowserDialog(platform::Windows* windows, platform::Controls* controls, QWidget* parent)
    : QDialog(parent), windows_(windows), controls_(controls) {
  setObjectName("frmMenuID");
  setWindowTitle(U("高度な指定"));
  auto* root = new QVBoxLayout(this);

  auto* lists = new QHBoxLayout;
  windowList_ = NewList(this, {U("ﾀｲﾄﾙ"), U("ｸﾗｽ名"), U("ﾊﾝﾄﾞﾙ")});
  windowList_->setRootIsDecorated(false);
  itemList_ = NewList(this, {U("ｵﾌﾞｼﾞｪｸﾄ名"), U("文字列"), U("ﾊﾝﾄﾞﾙ")});
  lists->addWidget(windowList_, 1);
  lists->addWidget(itemList_, 1);
  root->addLayout(lists, 1);

  auto* row1 = new QHBoxLayout;
  visibleOnly_ = new QCheckBox(U("見えるものだけ"), this);
  visibleOnly_->setChecked(true);
  auto* refresh = new QPushButton(U("ﾘｽﾄを更新"), this);
  row1->addWidget(visibleOnly_);
  row1->addWidget(refresh);
  row1->addStretch(1);
  root->addLayout(row1);

  // The toggles: lookup, hidden windows, object or menu.
  auto* row2 = new QHBoxLayout;
  byTitle_ = new QRadioButton(U("ﾀｲﾄﾙ名"), this);
  byClass_ = new QRadioButton(U("ｸﾗｽ名"), this);
  byBoth_ = new QRadioButton(U("ﾀｲﾄﾙ名&&ｸﾗｽ名"), this);
  byTitle_->setChecked(true);
  auto* byGroup = new QButtonGroup(this);
  // The button group keeps the three lookup radios exclusive on their own, apart from the
  // object/menu radios that share the same parent and row.
  for (QRadioButton* r : {byTitle_, byClass_, byBoth_}) {
    byGroup->addButton(r);
    row2->addWidget(r);
  }
  invisibleToo_ = new QCheckBox(U("不可視含む"), this);
  row2->addWidget(invisibleToo_);
  objectMode_ = new QRadioButton(U("ｵﾌﾞｼﾞｪｸﾄ操作"), this);
  menuMode_ = new QRadioButton(U("ﾒﾆｭｰ操作"), this);
  objectMode_->setChecked(true);
  auto* modeGroup = new QButtonGroup(this);
  modeGroup->addButton(objectMode_);
  modeGroup->addButton(menuMode_);
  row2->addWidget(objectMode_);
  row2->addWidget(menuMode_);
  row2->addStretch(1);
  root->addLayout(row2);

  auto* row3 = new QHBoxLayout;
  operation_ = new QComboBox(this);
  // Each operation's enum value is stored as the item's data, so Op() reads it back by cast
  // whatever order ControlOps lists them in.
  for (const windows::ControlOpInfo& o : windows::ControlOps()) operation_->addItem(U(o.text), static_cast<int>(o.op));
  value_ = new QLineEdit(this);
  value_->setPlaceholderText(U("値"));
  row3->addWidget(operation_);
  row3->addWidget(value_, 1);
  root->addLayout(row3);

  status_ = new QLabel(this);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  root->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  test_ = new QPushButton(U("ﾃｽﾄ"), this);
  // Test stays disabled until SetTest supplies a runner.
  test_->setEnabled(false);
  ok_ = new QPushButton(U("OK"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(test_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(visibleOnly_, &QCheckBox::toggled, this, [this] { Refresh(); });
  // Choosing another window rebuilds the item list; FillItems ends by refreshing the status and
  // the OK button.
  connect(windowList_, &QTreeWidget::currentItemChanged, this, [this] { FillItems(); });
  connect(itemList_, &QTreeWidget::currentItemChanged, this, [this] { UpdateStatus(); });
  for (QRadioButton* r : {byTitle_, byClass_, byBoth_})
    connect(r, &QRadioButton::toggled, this, [this] { UpdateStatus(); });
  connect(invisibleToo_, &QCheckBox::toggled, this, [this] { UpdateStatus(); });
  // Only menuMode_ is connected, but because both mode radios share a group, picking either one
  // toggles menuMode_ and rebuilds the list with the other kind of item data.
  connect(menuMode_, &QRadioButton::toggled, this, [this] { FillItems(); });
  connect(operation_, &QComboBox::currentIndexChanged, this, [this] { UpdateStatus(); });
  connect(value_, &QLineEdit::textChanged, this, [this] { UpdateStatus(); });
  connect(test_, &QPushButton::clicked, this, [this] { Test(); });
  connect(ok_, &QPushButton::clicked, this, [this] { Pick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 480);
  // Runs last, once every widget exists and every signal is connected, so selecting the first
  // window also fills the item list.
  Refresh();
}

void ObjectBrowserDialog::SetTest(std::function<void(const std::string&)> test) {
  run_ = std::move(test);
  // Passing an empty function disables Test again.
  test_->setEnabled(static_cast<bool>(run_));
}

void ObjectBrowserDialog::Refresh() {
  rows_ = WindowRows(windows_, visibleOnly_->isChecked());
  FillWindowList(windowList_, rows_);
  if (!rows_.empty()) SelectWindow(0);
  // Called even though selecting a window may already have filled the items, so an empty window
  // list still leaves the item list, status and OK in step.
  FillItems();
}

void ObjectBrowserDialog::SelectWindow(int row) {
  if (row >= 0 && row < windowList_->topLevelItemCount()) windowList_->setCurrentItem(windowList_->topLevelItem(row));
}

// Out-of-range indexes are skipped level by level: if child is out of range, grand is checked
// against the top-level item's own children.
void ObjectBrowserDialog::SelectItem(int row, int child, int grand) {
  if (row < 0 || row >= itemList_->topLevelItemCount()) return;
  QTreeWidgetItem* item = itemList_->topLevelItem(row);
  if (child >= 0 && child < item->childCount()) item = item->child(child);
  if (grand >= 0 && grand < item->childCount()) item = item->child(grand);
  itemList_->setCurrentItem(item);
}

const windows::PickerRow* ObjectBrowserDialog::CurrentWindow() const {
  // No current item gives -1, which yields nullptr.
  const int i = windowList_->indexOfTopLevelItem(windowList_->currentItem());
  return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(i)] : nullptr;
}

void ObjectBrowserDialog::FillItems() {
  itemList_->clear();
  const windows::PickerRow* w = CurrentWindow();
  const bool menu = menuMode_->isChecked();
  // Menu mode uses a single column and shows tree branches for submenus; object mode shows name,
  // text and handle in a flat list.
  itemList_->setColumnCount(menu ? 1 : 3);
  itemList_->setHeaderLabels(menu ? QStringList{U("ﾒﾆｭｰ")} : QStringList{U("ｵﾌﾞｼﾞｪｸﾄ名"), U("文字列"), U("ﾊﾝﾄﾞﾙ")});
  itemList_->setRootIsDecorated(menu);
  // An operation and a value apply only to objects, so both are disabled in menu mode.
  operation_->setEnabled(!menu);
  value_->setEnabled(!menu);
  if (w && controls_) {
    if (menu) {
      // Entries with id -1 are submenus.
      std::function<void(QTreeWidgetItem*, const platform::MenuEntry&)> add = [&](QTreeWidgetItem* parent,
                                                                                  const platform::MenuEntry& e) {
        auto* item = new QTreeWidgetItem({FromCp(windows::MenuEntryText(e))});
        item->setData(0, Qt::UserRole, e.id);
        if (parent)
          parent->addChild(item);
        else
          itemList_->addTopLevelItem(item);
        for (const platform::MenuEntry& c : e.children) add(item, c);
      };
      for (const platform::MenuEntry& e : controls_->Menu(w->handle)) add(nullptr, e);
      // Expanded so every nested entry is visible without clicking.
      itemList_->expandAll();
    } else {
      for (const windows::NamedControl& n : windows::NameControls(controls_->Enumerate(w->handle))) {
        auto* item = new QTreeWidgetItem(
            {FromCp(n.name), FromCp(n.info.text), QString::fromStdString(windows::HandleText(n.info.handle))});
        // The raw name bytes are stored unconverted, so Param hands ComposeObjectParam exactly the
        // name NameControls produced rather than the displayed text.
        item->setData(0, Qt::UserRole, QByteArray::fromStdString(n.name));
        itemList_->addTopLevelItem(item);
      }
    }
  }
  UpdateStatus();
}

windows::LookupBy ObjectBrowserDialog::By() const {
  if (byClass_->isChecked()) return windows::LookupBy::Class;
  if (byBoth_->isChecked()) return windows::LookupBy::TitleAndClass;
  return windows::LookupBy::Title;
}

windows::ControlOp ObjectBrowserDialog::Op() const {
  return static_cast<windows::ControlOp>(operation_->currentData().toInt());
}

std::string ObjectBrowserDialog::Param() const {
  const windows::PickerRow* w = CurrentWindow();
  QTreeWidgetItem* item = itemList_->currentItem();
  // No window or no selected item gives an empty parameter, which disables OK.
  if (!w || !item) return {};
  const bool menu = menuMode_->isChecked();
  const windows::ControlKind& kind = windows::KindFor(By(), invisibleToo_->isChecked(), menu);
  if (menu) {
    const int id = item->data(0, Qt::UserRole).toInt();
    // Submenus carry id -1, so selecting one composes nothing and cannot be picked.
    return id >= 0 ? windows::ComposeMenuParam(kind, *w, id) : std::string();
  }
  return windows::ComposeObjectParam(kind, *w, item->data(0, Qt::UserRole).toByteArray().toStdString(), Op(),
                                     ToCp(value_->text()));
}

void ObjectBrowserDialog::UpdateStatus() {
  // The text sent encrypted is not shown.
  value_->setEchoMode(Op() == windows::ControlOp::SendEncrypted ? QLineEdit::Password : QLineEdit::Normal);
  status_->setText(FromCp(Param()));
  // OK is enabled only while the composed parameter is non-empty.
  ok_->setEnabled(!Param().empty());
}

void ObjectBrowserDialog::Test() {
  std::string param = Param();
  if (param.empty() || !run_) return;
  // A wheel test needs a rotation amount: the askWheel hook supplies it when set, otherwise an
  // input dialog does, seeded with the value field; false or Cancel abandons the test.
  if (!menuMode_->isChecked() && Op() == windows::ControlOp::Wheel) {
    std::string amount;
    if (askWheel) {
      if (!askWheel(amount)) return;
    } else {
      bool ok = false;
      const QString a =
          QInputDialog::getText(this, U("ﾎｲｰﾙ回転量の指定"), U("回転量を数値で指定(例:下に1目盛り回転は-1)"),
                                QLineEdit::Normal, value_->text(), &ok);
      if (!ok) return;
      amount = ToCp(a);
    }
    const windows::PickerRow* w = CurrentWindow();
    // The window and current item are non-null here, since a non-empty Param requires both; the
    // parameter is rebuilt with the asked amount in place of the value field's text.
    param = windows::ComposeObjectParam(windows::KindFor(By(), invisibleToo_->isChecked(), false), *w,
                                        itemList_->currentItem()->data(0, Qt::UserRole).toByteArray().toStdString(),
                                        windows::ControlOp::Wheel, amount);
  }
  // Any exception from the runner is swallowed, so a failed test leaves the dialog open and
  // unchanged.
  try {
    run_(param);
  } catch (...) {
    // A test that fails changes nothing here; the step reports it when played.
  }
}

void ObjectBrowserDialog::Pick() {
  result_ = Param();
  // An empty parameter keeps the dialog open.
  if (!result_.empty()) accept();
}

// --- the button picker ---------------------------------------------------------

ButtonPickerDialog::ButtonPickerDialog(platform::Windows* windows, platform::Controls* controls, QWidget* parent)
    : QDialog(parent), windows_(windows), controls_(controls) {
  // This dialog has no separate visibility toggle; Refresh always lists visible windows only.
  setObjectName("frmSearchButton");
  setWindowTitle(U("ﾎﾞﾀﾝ名の指定"));
  auto* root = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  windowList_ = NewList(this, {U("ﾀｲﾄﾙ"), U("ｸﾗｽ名"), U("ﾊﾝﾄﾞﾙ")});
  windowList_->setRootIsDecorated(false);
  buttonList_ = NewList(this, {U("ﾎﾞﾀﾝ名")});
  buttonList_->setRootIsDecorated(false);
  lists->addWidget(windowList_, 2);
  lists->addWidget(buttonList_, 1);
  root->addLayout(lists, 1);

  auto* forms = new QHBoxLayout;
  any_ = new QRadioButton(U("全ｳｨﾝﾄﾞｳから検索"), this);
  byTitle_ = new QRadioButton(U("ﾀｲﾄﾙ名で指定"), this);
  byClass_ = new QRadioButton(U("ｸﾗｽ名で指定"), this);
  byBoth_ = new QRadioButton(U("ﾀｲﾄﾙ&&ｸﾗｽ名で指定"), this);
  any_->setChecked(true);
  for (QRadioButton* r : {any_, byTitle_, byClass_, byBoth_}) {
    forms->addWidget(r);
    // Each form radio refreshes the status as soon as it changes.
    connect(r, &QRadioButton::toggled, this, [this] { status_->setText(FromCp(Spec())); });
  }
  forms->addStretch(1);
  root->addLayout(forms);
  status_ = new QLabel(this);
  root->addWidget(status_);

  auto* buttons = new QHBoxLayout;
  auto* refresh = new QPushButton(U("ﾘｽﾄを更新"), this);
  auto* ok = new QPushButton(U("OK"), this);
  auto* cancel = new QPushButton(U("ｷｬﾝｾﾙ"), this);
  buttons->addWidget(refresh);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);

  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(windowList_, &QTreeWidget::currentItemChanged, this, [this] { FillButtons(); });
  connect(buttonList_, &QTreeWidget::currentItemChanged, this, [this] { status_->setText(FromCp(Spec())); });
  connect(ok, &QPushButton::clicked, this, [this] { Pick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 400);
  Refresh();
}

void ButtonPickerDialog::Refresh() {
  // Always lists visible windows only, unlike the object browser's checkbox.
  rows_ = WindowRows(windows_, true);
  FillWindowList(windowList_, rows_);
  if (!rows_.empty()) SelectWindow(0);
  FillButtons();
}

void ButtonPickerDialog::SelectWindow(int row) {
  if (row >= 0 && row < windowList_->topLevelItemCount()) windowList_->setCurrentItem(windowList_->topLevelItem(row));
}

void ButtonPickerDialog::SelectButton(int row) {
  if (row >= 0 && row < buttonList_->topLevelItemCount()) buttonList_->setCurrentItem(buttonList_->topLevelItem(row));
}

const windows::PickerRow* ButtonPickerDialog::CurrentWindow() const {
  const int i = windowList_->indexOfTopLevelItem(windowList_->currentItem());
  return i >= 0 && i < static_cast<int>(rows_.size()) ? &rows_[static_cast<size_t>(i)] : nullptr;
}

void ButtonPickerDialog::FillButtons() {
  buttonList_->clear();
  buttons_.clear();
  const windows::PickerRow* w = CurrentWindow();
  if (w && controls_) {
    for (const platform::ControlInfo& c : controls_->Enumerate(w->handle)) {
      // Only button-class controls whose text is not blank after trimming are listed; buttons_
      // keeps their raw text in the same order as the list items.
      if (!windows::IsButtonClass(c.className) || text::Trim(c.text).empty()) continue;
      buttons_.push_back(c.text);
      buttonList_->addTopLevelItem(new QTreeWidgetItem({FromCp(c.text)}));
    }
  }
  status_->setText(FromCp(Spec()));
}

std::string ButtonPickerDialog::Spec() const {
  const windows::PickerRow* w = CurrentWindow();
  const int b = buttonList_->indexOfTopLevelItem(buttonList_->currentItem());
  // With no button selected, the caption is empty.
  const std::string caption = b >= 0 && b < static_cast<int>(buttons_.size()) ? buttons_[static_cast<size_t>(b)] : "";
  // No lookup radio checked falls back to AnyWindow, the default choice.
  const windows::ButtonForm form = byTitle_->isChecked()   ? windows::ButtonForm::Title
                                   : byClass_->isChecked() ? windows::ButtonForm::Class
                                   : byBoth_->isChecked()  ? windows::ButtonForm::TitleAndClass
                                                           : windows::ButtonForm::AnyWindow;
  // A static empty row stands in when no window is selected, so ComposeButtonSpec always receives
  // a row.
  static const windows::PickerRow kNone;
  return windows::ComposeButtonSpec(form, w ? *w : kNone, caption);
}

void ButtonPickerDialog::Pick() {
  result_ = Spec();
  // Accepts with whatever Spec returns, including a spec built with no window or no button
  // selected.
  accept();
}

}  // namespace kx::shell
