/*
 * Draws one step list and lets the user drag a line within it. StepListModel shows the lines it
 * points at as rows, turning each CP932 line into UTF-8 for display, and its row count changes
 * only on Reload. StepLineDelegate paints each row in the colour document::LineColorOf picks and
 * gives every row the same wide width, which sets the horizontal scroll range. StepListView adds
 * selection helpers and a one-line drag: a press arms it, a move past the drag distance draws an
 * insertion marker, and the release emits lineDropped instead of going to QListView.
 */
#include "shell/step_list_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "document/step_record.h"
#include "text/cp932.h"

namespace kx::shell {

int StepListModel::rowCount(const QModelIndex& parent) const {
  // Rows come from count_, not from the live list, so the view never sees rows appear or vanish
  // between Reload calls.
  return parent.isValid() ? 0 : count_;
}

const std::string& StepListModel::Line(int row) const {
  // A function-local static gives callers a reference that stays valid for rows that are gone.
  static const std::string empty;
  // The bound is the live list size, not count_, so a row the view still shows after the list
  // shrank reads as empty instead of indexing past the end.
  return row >= 0 && row < static_cast<int>(lines_->size()) ? (*lines_)[static_cast<size_t>(row)] : empty;
}

QVariant StepListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Lines are held as CP932; the view needs Unicode, so every read converts through UTF-8.
  if (role == Qt::DisplayRole) return QString::fromStdString(text::ToUtf8(Line(index.row())));
  return {};
}

void StepListModel::Reload() {
  // A model reset is the only way count_ changes, so the view rebuilds its rows and drops its
  // selection against the new count.
  beginResetModel();
  count_ = static_cast<int>(lines_->size());
  endResetModel();
}

void StepLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const StepListModel*>(index.model());
  QColor fg;
  switch (document::LineColorOf(model->Line(index.row()))) {
    case document::LineColor::Red:
      fg = QColor(255, 0, 0);
      break;
    case document::LineColor::Silver:
      fg = QColor(0xC0, 0xC0, 0xC0);
      break;
    default:
      fg = QColor(0, 0, 0);
      break;
  }
  QColor bg(255, 255, 255);
  if (option.state & QStyle::State_Selected) {
    bg = QColor(0x80, 0x80, 0x80);
    // Selected rows invert each channel on a grey fill: red (255,0,0) becomes (0,255,255), silver
    // 0xC0 becomes 0x3F, black becomes white.
    fg = QColor(255 - fg.red(), 255 - fg.green(), 255 - fg.blue());
  }
  // This runs after the selection branch, so a disabled list (the window disables all three while
  // playing) always paints in the palette's disabled colour, selected or not.
  if (!(option.state & QStyle::State_Enabled)) fg = option.palette.color(QPalette::Disabled, QPalette::WindowText);
  painter->save();
  painter->fillRect(option.rect, bg);
  painter->setPen(fg);
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize StepLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The width is fixed at kListScrollExtent, and with uniform item sizes that width is what the
  // horizontal scroll bar covers.
  return QSize(kListScrollExtent, QFontMetrics(option.font).height());
}

StepListView::StepListView(QWidget* parent) : QListView(parent) {
  // Every row has the same height, so the view can size rows from one item instead of measuring
  // each line.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemDelegate(new StepLineDelegate(this));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
}

std::vector<int> StepListView::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  // Selected indexes can repeat a row, so after sorting, duplicates are removed.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void StepListView::SelectOnly(int row) {
  SelectRows(row >= 0 ? std::vector<int>{row} : std::vector<int>{});
}

void StepListView::SelectRows(const std::vector<int>& rows) {
  QItemSelection sel;
  QModelIndex last;
  for (int r : rows) {
    QModelIndex i = model()->index(r, 0);
    // Rows outside the model are skipped, so a stale or -1 row selects nothing instead of failing.
    if (!i.isValid()) continue;
    sel.select(i, i);
    last = i;
  }
  selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  if (last.isValid()) {
    // NoUpdate moves the current index to the last valid row without touching the selection just
    // made, and the view scrolls to it.
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    scrollTo(last);
  }
}

int StepListView::VisibleLineCount() const {
  int h = sizeHintForRow(0);
  // When row 0 gives no positive height, the font height is used; max(1, h) keeps the division off
  // zero. For example, a 300-pixel viewport with 15-pixel rows gives 300/15 - 2 = 18.
  if (h <= 0) h = QFontMetrics(font()).height();
  return viewport()->height() / std::max(1, h) - 2;
}

int StepListView::TargetAt(const QPoint& p) const {
  // x is forced to 0 so only the vertical position counts. A point below the last row gives the
  // last row, and an empty list gives -1.
  QModelIndex i = indexAt(QPoint(0, p.y()));
  if (i.isValid()) return i.row();
  return model()->rowCount() - 1;
}

void StepListView::mousePressEvent(QMouseEvent* e) {
  // The base handler runs first, so the selection checked below already includes this press.
  QListView::mousePressEvent(e);
  dragging_ = false;
  dragRow_ = -1;
  if (e->button() == Qt::LeftButton && !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
    std::vector<int> rows = SelectedRows();
    QModelIndex i = indexAt(e->position().toPoint());
    // The drag is armed only for a plain left press on a row that is then the single selected row;
    // Shift and Ctrl presses keep their normal selection meaning.
    if (rows.size() == 1 && i.isValid() && i.row() == rows[0]) {
      dragRow_ = rows[0];
      pressPos_ = e->position().toPoint();
    }
  }
}

void StepListView::mouseMoveEvent(QMouseEvent* e) {
  if (dragRow_ < 0 || !(e->buttons() & Qt::LeftButton)) {
    QListView::mouseMoveEvent(e);
    return;
  }
  QPoint p = e->position().toPoint();
  // The move is swallowed before the drag distance is reached, so the selection does not stretch
  // while a drag may still start.
  if (!dragging_ && (p - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  int target = TargetAt(p);
  QRect r = visualRect(model()->index(target, 0));
  // The marker goes above a target that lies before the dragged row and below any other one;
  // dragging row 2 onto row 5 draws it under row 5, and onto row 0 draws it over row 0.
  int y = target < dragRow_ ? r.top() : r.bottom() - 1;
  if (y != markerY_) {
    markerY_ = y;
    viewport()->update();
  }
}

void StepListView::mouseReleaseEvent(QMouseEvent* e) {
  if (dragging_ && e->button() == Qt::LeftButton) {
    int target = TargetAt(e->position().toPoint());
    int from = dragRow_;
    // Ctrl held at release, not at press, decides between copy and move.
    bool copy = e->modifiers() & Qt::ControlModifier;
    dragging_ = false;
    dragRow_ = -1;
    markerY_ = -1;
    viewport()->update();
    // The drag state is cleared before emitting, so a slot that reloads the model finds no marker
    // or armed row left.
    emit lineDropped(from, target, copy);
    return;
  }
  dragRow_ = -1;
  QListView::mouseReleaseEvent(e);
}

void StepListView::paintEvent(QPaintEvent* e) {
  // The marker is painted after the items so it lies on top of them: a two-pixel black bar across
  // the viewport.
  QListView::paintEvent(e);
  if (markerY_ < 0) return;
  QPainter p(viewport());
  p.fillRect(QRect(0, markerY_, viewport()->width(), 2), Qt::black);
}

}  // namespace kx::shell
