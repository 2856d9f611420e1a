// The results list on screen: a black grid with a fixed header row, painted from the cells
// of ResultsList. A click or a drag selects a range of rows, Shift extends it, the arrow and
// page keys move it; each finished selection shows the selected results in the graph.
#pragma once

#include <QAbstractScrollArea>
#include <array>

#include "modalyx/app/analysis/results_list.hpp"

namespace appanalysis {

class ResultsListWidget : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ResultsListWidget(ResultsList& list, QWidget* parent = nullptr);

  // The logic's rows, cells or selection changed.
  void Refresh();
  // Width of the list panel: 150 pixels at 96 dpi, 230 with the circle-fit columns, wider
  // when the texts need more.
  int PanelWidth() const;
  int RowHeight() const;
  // Grid row at a viewport position (0 = header), −1 below the last row.
  int RowAt(int y) const;
  // Viewport rectangle of a grid row; empty when the row is scrolled out of view.
  QRect RowRect(int row) const;
  int ColumnLeft(int column) const;
  int ColumnWidth(int column) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int FirstVisibleRow() const;
  int VisibleRows() const;
  void UpdateScrollRange();
  void EnsureVisible(int row);
  void SelectTo(int row, bool extend);
  void ShowSelection();
  // Widest text of every column (header in bold) plus its padding.
  void MeasureColumns();
  int CellPadding() const;

  ResultsList& list_;
  int anchor_ = 1;
  int current_ = 1;
  bool dragging_ = false;
  std::array<int, 4> contentWidths_{};
};

}  // namespace appanalysis
