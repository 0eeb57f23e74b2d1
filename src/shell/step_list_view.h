// One step list of the main window: a model over the document's lines and a
// view that draws each record as the list always has (red for a condition,
// silver when commented out, inverted colours on grey when selected).
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

namespace kx::shell {

class StepListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit StepListModel(std::vector<std::string>* lines, QObject* parent = nullptr)
      : QAbstractListModel(parent), lines_(lines) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The lines changed under the model. Until then the model keeps showing
  // the old number of rows (rows that are gone read as empty lines).
  void Reload();
  // True when the lines no longer have the number of rows shown.
  bool OutOfStep() const { return count_ != static_cast<int>(lines_->size()); }
  // Line `row`, or an empty line for a row that is gone.
  const std::string& Line(int row) const;

 private:
  std::vector<std::string>* lines_;
  int count_ = 0;
};

class StepLineDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The width every list scrolls over horizontally, in pixels.
inline constexpr int kListScrollExtent = 4800;

class StepListView : public QListView {
  Q_OBJECT
 public:
  explicit StepListView(QWidget* parent = nullptr);
  // Selected rows, ascending.
  std::vector<int> SelectedRows() const;
  // Selects exactly `row` (nothing for -1) and makes it current.
  void SelectOnly(int row);
  void SelectRows(const std::vector<int>& rows);
  // Rows that fit in the view: height div item height - 2.
  int VisibleLineCount() const;

 signals:
  // A line was dropped: `from` onto `target` (-1 = below all lines), copied with Ctrl.
  void lineDropped(int from, int target, bool copy);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  int TargetAt(const QPoint& p) const;
  QPoint pressPos_;
  int dragRow_ = -1;
  bool dragging_ = false;
  int markerY_ = -1;  // the insertion marker while dragging
};

}  // namespace kx::shell
