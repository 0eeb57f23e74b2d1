/*
 * Provides a one-combination key box and a dialog for assigning keys to functions. ShortcutEdit
 * keeps the text it was given until the first real key press. After that, Text reports the
 * recorded combination in portable form, or "" once Backspace or Delete has cleared it.
 * ShortcutKeysDialog shows only the visible rows and records each row's original index in
 * indexes_, in tree order. It keeps each row's key text in the UserRole data of column 1. Choose
 * loads a row into the key box and remembers it in chosen_; Update writes the box back into that
 * row; Keys returns (index, key text) pairs for all listed rows.
 */
#include "shell/dialogs/shortcut_keys_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/qt_text.h"
#include "text/cp932.h"

namespace kx::shell {

ShortcutEdit::ShortcutEdit(QWidget* parent) : QKeySequenceEdit(parent) {
  // Wide enough for a long combination such as "Ctrl+Shift+Alt+PgDown", plus a margin.
  setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Shift+Alt+PgDown")) + 16);
  if (auto* line = findChild<QLineEdit*>()) line->setPlaceholderText(QString());
}

// Returns an empty sequence for blank text, for more than one combination, for an unknown key, or
// for text that does not survive a round trip. For example, "ctrl+x" round-trips to "Ctrl+X"
// regardless of case and is accepted, while "Ctrl+X, Ctrl+C" counts 2 and is refused.
QKeySequence ShortcutEdit::Parse(const std::string& text) {
  const QString t = FromCp(text).trimmed();
  if (t.isEmpty()) return {};
  const QKeySequence seq = QKeySequence::fromString(t, QKeySequence::PortableText);
  if (seq.count() != 1 || seq[0].key() == Qt::Key_unknown) return {};
  // Unknown words do not survive the way back to text.
  if (seq.toString(QKeySequence::PortableText).compare(t, Qt::CaseInsensitive) != 0) return {};
  return seq;
}

std::string ShortcutEdit::TextOf(const QKeySequence& seq) {
  if (seq.isEmpty()) return {};
  // Only the first combination is reported, even if the sequence holds more.
  return text::ToCp932(QKeySequence(seq[0]).toString(QKeySequence::PortableText).toStdString());
}

void ShortcutEdit::SetText(const std::string& text) {
  // The given text is kept exactly as given, so an untouched box returns it through Text even when
  // Parse refused it.
  given_ = text;
  touched_ = false;
  const QKeySequence seq = Parse(text);
  setKeySequence(seq);
  if (auto* line = findChild<QLineEdit*>()) {
    line->setPlaceholderText(QString());
    // Unparsable text is still shown, trimmed, so the user sees what is stored; the first key
    // press removes it.
    if (seq.isEmpty()) line->setText(FromCp(text::Trim(text)));
  }
}

std::string ShortcutEdit::Text() const {
  return touched_ ? TextOf(keySequence()) : given_;
}

bool ShortcutEdit::event(QEvent* e) {
  // The base box records Tab as a key; here it moves the focus, as in every
  // other box of a dialog.
  if (e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    // Shift is not in the mask, so Shift+Tab also moves the focus, while Ctrl+Tab or Alt+Tab is
    // recorded as a key.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return QWidget::event(e);
  }
  return QKeySequenceEdit::event(e);
}

void ShortcutEdit::keyPressEvent(QKeyEvent* e) {
  // A modifier alone is no key yet (the base box would empty itself on it):
  // the Shift of Shift+Tab leaves the box as it was.
  switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      e->accept();
      return;
    default:
      break;
  }
  if (!touched_) {
    touched_ = true;
    // A given text that names no combination leaves the box.
    if (auto* line = findChild<QLineEdit*>(); line && keySequence().isEmpty()) line->clear();
  }
  // Only the bare key clears: Text then returns "" because touched_ is set. Ctrl+Delete and
  // similar are recorded as combinations.
  if ((e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) && e->modifiers() == Qt::NoModifier) {
    clear();
    e->accept();
    emit editingFinished();
    return;
  }
  QKeySequenceEdit::keyPressEvent(e);
  // One combination only: the first key ends the input (the base box would
  // wait for up to three more).
  const QKeySequence seq = keySequence();
  if (!seq.isEmpty()) {
    setKeySequence(QKeySequence(seq[0]));
    // Shown without the base box's mark of an unfinished sequence.
    if (auto* line = findChild<QLineEdit*>()) line->setText(QKeySequence(seq[0]).toString(QKeySequence::NativeText));
    // Emitted once per accepted combination, just as after a clear.
    emit editingFinished();
  }
}

ShortcutKeysDialog::ShortcutKeysDialog(const std::vector<ShortcutRow>& rows, QWidget* parent) : QDialog(parent) {
  setObjectName("ShortcutKeysDialog");
  setWindowTitle(U("ｼｮｰﾄｶｯﾄｷｰの設定(設定したい機能名をﾀﾞﾌﾞﾙｸﾘｯｸ)"));
  auto* root = new QVBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({U("機能"), U("割り当てｷｰ")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const ShortcutRow& r : rows) {
    // Hidden rows get no tree item, so tree row i always matches indexes_[i], which Keys relies
    // on.
    if (!r.visible) continue;
    indexes_.push_back(r.index);
    new QTreeWidgetItem(list_, {FromCp(r.caption), FromCp(r.key)});
    // The key is kept as raw bytes beside the displayed text, so Choose and Keys read back exactly
    // the text that was given or updated.
    list_->topLevelItem(list_->topLevelItemCount() - 1)->setData(1, Qt::UserRole, QByteArray::fromStdString(r.key));
  }
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->setMinimumSize(420, 360);
  // A current row exists from the start, so Enter can choose it without a click first.
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  root->addWidget(list_, 1);

  function_ = new QLabel(U("機能："), this);
  root->addWidget(function_);
  auto* row = new QHBoxLayout;
  key_ = new ShortcutEdit(this);
  // The key box and "更新" stay disabled until Choose enables them for a row.
  key_->setEnabled(false);
  row->addWidget(key_, 1);
  update_ = new QPushButton(U("更新(&R)"), this);
  update_->setEnabled(false);
  row->addWidget(update_);
  root->addLayout(row);

  auto* box = new QDialogButtonBox(this);
  box->addButton(U("閉じる"), QDialogButtonBox::AcceptRole);
  root->addWidget(box);

  // Double click, or Enter on the current row (see eventFilter).
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { Choose(list_->indexOfTopLevelItem(item)); });
  list_->installEventFilter(this);
  connect(update_, &QPushButton::clicked, this, [this] { Update(); });
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

bool ShortcutKeysDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter chooses the row instead of reaching the dialog's button.
  if (watched == list_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (list_->currentItem()) Choose(list_->indexOfTopLevelItem(list_->currentItem()));
      // The key is swallowed even when no row is current, so Enter never reaches "閉じる".
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShortcutKeysDialog::Choose(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return;
  chosen_ = row;
  list_->setCurrentItem(item);
  function_->setText(U("機能：") + item->text(0));
  // SetText resets the box to untouched, so Update without a key press writes the row's key back
  // unchanged.
  key_->SetText(item->data(1, Qt::UserRole).toByteArray().toStdString());
  key_->setEnabled(true);
  update_->setEnabled(true);
  key_->setFocus();
}

void ShortcutKeysDialog::Update() {
  // topLevelItem gives null for a row out of range, so an Update without a valid chosen row
  // changes nothing.
  QTreeWidgetItem* item = list_->topLevelItem(chosen_);
  if (!item) return;
  const std::string key = key_->Text();
  item->setText(1, FromCp(key));
  item->setData(1, Qt::UserRole, QByteArray::fromStdString(key));
  // Set on every Update, even when the key did not change.
  updated_ = true;
}

std::vector<std::pair<int, std::string>> ShortcutKeysDialog::Keys() const {
  std::vector<std::pair<int, std::string>> keys;
  // Every listed row is returned, changed or not, paired with its original index.
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    keys.emplace_back(indexes_[static_cast<size_t>(i)],
                      list_->topLevelItem(i)->data(1, Qt::UserRole).toByteArray().toStdString());
  return keys;
}

}  // namespace kx::shell
