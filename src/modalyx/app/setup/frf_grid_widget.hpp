// The channel grid on screen: a table view over TFRFGrid with its own painting (colours,
// bold captions, the FRF cells' subscripts). Setup mode has in-place editors — a pick list of
// the host's used channels on channel-name cells, a line edit on point-label cells; arrows
// move, F2 or Enter edits, Escape cancels. Live mode has no editors: item cells are drawn
// raised or sunken (shown in the chosen display), channel cells carry their level bar, and a
// click toggles the item.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableView>

#include "modalyx/app/setup/frf_grid.hpp"

namespace appsetup {

class FrfGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit FrfGridModel(TFRFGrid& grid, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Takes the grid's counts (true when they changed) or repaints every cell.
  bool Refresh();
  TFRFGrid& Grid() const { return grid_; }

 private:
  TFRFGrid& grid_;
  int rows_ = 0;
  int cols_ = 0;
};

class FrfGridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit FrfGridDelegate(TFRFGrid& grid, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  void PaintLive(QPainter* painter, const QStyleOptionViewItem& option, const GridCell& cell,
                 int col, int row) const;

  TFRFGrid& grid_;
};

// The pick list of a channel-name cell; a choice made in its drop-down ends the edit.
class PickListEditor : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  void hidePopup() override;

 signals:
  void popupClosed();

 private:
  bool popupShown_ = false;
};

class FrfGridWidget : public QTableView, public FrfGridView {
  Q_OBJECT

 public:
  explicit FrfGridWidget(TFRFGrid& grid, QWidget* parent = nullptr);
  ~FrfGridWidget() override;

  void GridChanged() override;
  TFRFGrid& Grid() const { return grid_; }
  // Width of the panel that holds the live grid: every column and 30 pixels more (96 dpi).
  int LiveWidth() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ApplySizes();

  TFRFGrid& grid_;
  FrfGridModel* model_;
  bool syncing_ = false;
};

}  // namespace appsetup
