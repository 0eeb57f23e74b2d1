/*
 * Edits the tray launcher's menu file as a tree, together with the hotkey that pops the menu up.
 * LauncherDialog reads and parses the file once in its constructor, turning each entry into a tree
 * item that keeps its caption and file as raw bytes in item data; the buttons then change only the
 * tree. Add and edit go through RunEntry, which runs LauncherEntryDialog with the warning,
 * chooseMacroFile and runEntryDialog hooks handed down. Confirm walks the tree back into nested
 * entries, replaces the file, and only after a successful write updates Entries, HotkeyOn and
 * Hotkey.
 */
#include "shell/dialogs/launcher_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "io/files.h"
#include "shell/dialogs/data_dialogs.h"
#include "shell/dialogs/shortcut_keys_dialog.h"
#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {
namespace {

// A tab or line break inside a name or path would change the file's
// nesting or lines; they cannot be typed but can be pasted.
std::string OneLine(std::string s) {
  // Example: "a\tb\r\n" becomes "ab"; every other byte is kept.
  std::erase_if(s, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
  return s;
}

// The caption and file are kept as raw CP932 bytes in these roles, apart from the display text, so
// reading an entry back does not go through a QString conversion.
constexpr int kCaptionRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;

}  // namespace

// ---------------------------------------------------------------------------
// The entry dialog

LauncherEntryDialog::LauncherEntryDialog(const document::LauncherEntry& entry, QWidget* parent) : QDialog(parent) {
  setObjectName("LauncherEntryDialog");
  setWindowTitle(U("ﾒﾆｭｰ内容"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  name_ = new QLineEdit(FromCp(entry.caption), this);
  file_ = new QLineEdit(FromCp(entry.file), this);
  file_->setMinimumWidth(360);
  auto* nameLabel = new QLabel(U("表示名(&N)："), this);
  auto* fileLabel = new QLabel(U("ﾏｸﾛﾌｧｲﾙ(&F)："), this);
  // Buddies let the &N and &F mnemonics move focus to the boxes.
  nameLabel->setBuddy(name_);
  fileLabel->setBuddy(file_);
  auto* browse = new QPushButton(U("参照(&B)..."), this);
  grid->addWidget(nameLabel, 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(fileLabel, 1, 0);
  grid->addWidget(file_, 1, 1);
  grid->addWidget(browse, 1, 2);
  root->addLayout(grid);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(U("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  root->addWidget(box);

  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  // OK closes only when Confirm succeeds; a refused entry keeps the dialog open with focus on the
  // box at fault.
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LauncherEntryDialog::Browse() {
  const QString current = file_->text();
  // The chooseMacroFile hook, when set, replaces the file dialog; either way an empty result
  // leaves the box unchanged.
  const QString chosen = chooseMacroFile
                             ? chooseMacroFile(current)
                             : QFileDialog::getOpenFileName(this, QString(), current, U("Kestrix ﾌｧｲﾙ (*.ksx *.ksxu)"));
  if (!chosen.isEmpty()) file_->setText(chosen);
}

bool LauncherEntryDialog::Confirm() {
  // Tabs and line breaks are removed before the blank check, so a name made only of pasted line
  // breaks is refused too.
  const std::string name = OneLine(ToCp(name_->text()));
  if (text::Trim(name).empty()) {
    form::Warn(this, warning, KS("表示名を設定してください。") + "\r\n");
    name_->setFocus();
    return false;
  }
  if (form::Warn(this, warning, form::PathRefusal(file_->text()))) {
    file_->setFocus();
    return false;
  }
  // result_ changes only on success, so Result is the last confirmed entry.
  result_.caption = name;
  result_.file = OneLine(ToCp(file_->text()));
  return true;
}

// ---------------------------------------------------------------------------
// The launcher settings

LauncherDialog::LauncherDialog(const std::filesystem::path& launchFile, bool hotkeyOn, const std::string& hotkey,
                               QWidget* parent)
    : QDialog(parent), file_(launchFile), hotkeyOn_(hotkeyOn), hotkey_(hotkey) {
  setObjectName("LauncherDialog");
  setWindowTitle(U("ﾄﾚｲﾗﾝﾁｬｰ設定"));
  auto* root = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setMinimumSize(360, 300);
  middle->addWidget(tree_, 1);
  auto* buttons = new QVBoxLayout;
  auto* add = new QPushButton(U("新規ﾒﾆｭｰの追加(&A)"), this);
  submenu_ = new QPushButton(U("ｻﾌﾞﾒﾆｭｰの追加(&S)"), this);
  edit_ = new QPushButton(U("編集(&E)"), this);
  up_ = new QPushButton(U("上へ移動(&U)"), this);
  down_ = new QPushButton(U("下へ移動(&D)"), this);
  delete_ = new QPushButton(U("削除(&D)"), this);
  for (QPushButton* b : {add, submenu_, edit_, up_, down_, delete_}) buttons->addWidget(b);
  buttons->addStretch(1);
  middle->addLayout(buttons);
  root->addLayout(middle, 1);

  hotkeyCheck_ = new QCheckBox(U("ﾎｯﾄｷｰでﾄﾚｲﾗﾝﾁｬｰのﾒﾆｭｰをﾎﾟｯﾌﾟｱｯﾌﾟする"), this);
  hotkeyBox_ = new ShortcutEdit(this);
  root->addWidget(hotkeyCheck_);
  auto* keyRow = new QHBoxLayout;
  keyRow->setContentsMargins(24, 0, 0, 0);
  keyRow->addWidget(hotkeyBox_);
  keyRow->addStretch(1);
  root->addLayout(keyRow);

  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = box->addButton(U("&OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  box->addButton(U("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  root->addWidget(box);

  std::string bytes;
  // Only Read fills the tree; a result other than Read or Failed, such as a missing file, shows an
  // empty menu that Confirm may still write.
  const io::ReadResult read = io::ReadAll(file_, bytes);
  // A file that is there but cannot be read is never replaced by the empty
  // tree shown for it.
  unreadable_ = read == io::ReadResult::Failed;
  if (read == io::ReadResult::Read) {
    // Depth-first, parents before children, as the file lists them.
    std::vector<std::pair<QTreeWidgetItem*, const document::LauncherEntry*>> pending;
    const std::vector<document::LauncherEntry> entries = document::ParseLauncherFile(bytes);
    // Top-level entries are pushed in reverse so the stack pops them in file order. Example:
    // entries A (children B, C) and D push D, A; popping A pushes C, B, so items are made in the
    // order A, B, C, D.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.emplace_back(nullptr, &*it);
    while (!pending.empty()) {
      auto [parentItem, e] = pending.back();
      pending.pop_back();
      // Each item is created and attached before its children are pushed, so a child always finds
      // its parent item.
      QTreeWidgetItem* item = NewItem(*e);
      if (parentItem)
        parentItem->addChild(item);
      else
        tree_->addTopLevelItem(item);
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) pending.emplace_back(item, &*it);
    }
  }
  tree_->expandAll();
  // The first top-level entry starts as current so the editing buttons are enabled at once.
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  hotkeyCheck_->setChecked(hotkeyOn);
  hotkeyBox_->SetText(hotkey);
  UpdateEnabled();

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateEnabled(); });
  connect(hotkeyCheck_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(add, &QPushButton::clicked, this, [this] { AddMenu(); });
  connect(submenu_, &QPushButton::clicked, this, [this] { AddSubmenu(); });
  connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
  connect(up_, &QPushButton::clicked, this, [this] { MoveUp(); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveDown(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    if (Confirm()) accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LauncherDialog::UpdateEnabled() {
  const bool current = tree_->currentItem() != nullptr;
  // Add stays enabled; the other buttons need a current item, and the hotkey box follows the check
  // box.
  for (QPushButton* b : {submenu_, edit_, up_, down_, delete_}) b->setEnabled(current);
  hotkeyBox_->setEnabled(hotkeyCheck_->isChecked());
}

void LauncherDialog::SetEntry(QTreeWidgetItem* item, const document::LauncherEntry& e) {
  // The display text comes from LauncherLineText, while the roles hold the fields themselves.
  item->setText(0, FromCp(document::LauncherLineText(e)));
  item->setData(0, kCaptionRole, QByteArray::fromStdString(e.caption));
  item->setData(0, kFileRole, QByteArray::fromStdString(e.file));
}

QTreeWidgetItem* LauncherDialog::NewItem(const document::LauncherEntry& e) {
  auto* item = new QTreeWidgetItem;
  SetEntry(item, e);
  return item;
}

document::LauncherEntry LauncherDialog::EntryOf(const QTreeWidgetItem* item) const {
  // Children are not read; Confirm rebuilds them from the child items.
  document::LauncherEntry e;
  e.caption = item->data(0, kCaptionRole).toByteArray().toStdString();
  e.file = item->data(0, kFileRole).toByteArray().toStdString();
  return e;
}

bool LauncherDialog::RunEntry(document::LauncherEntry& entry) {
  LauncherEntryDialog d(entry, this);
  d.warning = warning;
  d.chooseMacroFile = chooseMacroFile;
  // runEntryDialog replaces the modal exec; entry is overwritten only when the dialog was
  // confirmed.
  const bool ok = runEntryDialog ? runEntryDialog(d) : d.exec() == QDialog::Accepted;
  if (ok) entry = d.Result();
  return ok;
}

void LauncherDialog::AddMenu() {
  document::LauncherEntry e;
  if (!RunEntry(e)) return;
  QTreeWidgetItem* item = NewItem(e);
  // New menus go to the end of the top level whatever is selected.
  tree_->addTopLevelItem(item);
  tree_->setCurrentItem(item);
}

void LauncherDialog::AddSubmenu() {
  QTreeWidgetItem* parent = tree_->currentItem();
  if (!parent) return;
  document::LauncherEntry e;
  if (!RunEntry(e)) return;
  QTreeWidgetItem* item = NewItem(e);
  // The new entry becomes the last child of the current item, which is expanded to show it.
  parent->addChild(item);
  parent->setExpanded(true);
  tree_->setCurrentItem(item);
}

void LauncherDialog::Edit() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  document::LauncherEntry e = EntryOf(item);
  // SetEntry changes only the text and roles, so the item keeps its children.
  if (RunEntry(e)) SetEntry(item, e);
}

void LauncherDialog::Move(int by) {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  // Moves stay within the item's own parent, or within the top level.
  QTreeWidgetItem* parent = item->parent();
  const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
  const int at = parent ? parent->indexOfChild(item) : tree_->indexOfTopLevelItem(item);
  const int to = at + by;
  // At either end the move does nothing: index 0 with by -1 gives -1.
  if (to < 0 || to >= count) return;
  if (parent) {
    // After the take the row has count - 1 items, so inserting at to puts the item exactly at its
    // target index; example: at 1, by 1 in three rows ends at index 2.
    parent->takeChild(at);
    parent->insertChild(to, item);
  } else {
    tree_->takeTopLevelItem(at);
    tree_->insertTopLevelItem(to, item);
  }
  // Taking an entry out folds it; the tree is shown fully expanded.
  std::vector<QTreeWidgetItem*> fold = {item};
  while (!fold.empty()) {
    QTreeWidgetItem* i = fold.back();
    fold.pop_back();
    i->setExpanded(true);
    for (int c = 0; c < i->childCount(); ++c) fold.push_back(i->child(c));
  }
  tree_->setCurrentItem(item);
}

void LauncherDialog::MoveUp() {
  Move(-1);
}
void LauncherDialog::MoveDown() {
  Move(1);
}

void LauncherDialog::Delete() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  delete item;  // with its children
  // UpdateEnabled disables the buttons when no current item is left.
  UpdateEnabled();
}

void LauncherDialog::Say(const std::string& cp932) {
  form::Warn(this, warning, cp932);
}

bool LauncherDialog::Confirm() {
  if (unreadable_) {
    // A file that failed to read when the dialog opened is not written over; the dialog stays open
    // after the warning.
    Say(text::ToCp932(file_.string()) + KS("を読み込めませんでした。") + "\r\n");
    return false;
  }
  std::vector<document::LauncherEntry> entries;
  entries.reserve(static_cast<size_t>(tree_->topLevelItemCount()));
  // Depth-first with an explicit stack: an item and the list its entry goes
  // to (reserved in full, so the lists do not move while being filled).
  std::vector<std::pair<const QTreeWidgetItem*, std::vector<document::LauncherEntry>*>> pending;
  // Top-level items are pushed in reverse so entries is filled in tree order.
  for (int i = tree_->topLevelItemCount() - 1; i >= 0; --i) pending.emplace_back(tree_->topLevelItem(i), &entries);
  while (!pending.empty()) {
    auto [item, list] = pending.back();
    pending.pop_back();
    // EntryOf gives an entry without children; they are appended to its children vector as its
    // child items are popped.
    list->push_back(EntryOf(item));
    // children points into list's last element, which does not move because list was reserved to
    // its final size before filling.
    std::vector<document::LauncherEntry>* children = &list->back().children;
    children->reserve(static_cast<size_t>(item->childCount()));
    for (int i = item->childCount() - 1; i >= 0; --i) pending.emplace_back(item->child(i), children);
  }
  // On a failed write the results keep their previous values and the dialog stays open.
  if (!io::ReplaceFile(file_, document::ComposeLauncherFile(entries))) {
    Say(text::ToCp932(file_.string()) + KS("に書き込めませんでした。") + "\r\n");
    return false;
  }
  // The results change only after a successful write.
  entries_ = std::move(entries);
  hotkeyOn_ = hotkeyCheck_->isChecked();
  hotkey_ = hotkeyBox_->Text();
  return true;
}

}  // namespace kx::shell
