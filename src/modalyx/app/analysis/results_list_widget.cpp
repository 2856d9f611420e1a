/*
 * Paints the rows of a ResultsList into the viewport of a scroll area and turns mouse and key
 * input into row selections on that list. Row 0 is the header and is always drawn at the top. The
 * vertical scroll bar's value counts the data rows scrolled away, so data row FirstVisibleRow()
 * sits just below the header. MeasureColumns must run whenever texts or the font change, and
 * column 1 takes whatever width the other columns leave. The widget keeps its own anchor and
 * current row, mirrors them to the list with Select, hands finished selections to Click, and
 * Refresh pulls back a selection that the list changed itself.
 */
#include "modalyx/app/analysis/results_list_widget.hpp"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "modalyx/app/analysis/qt_support.hpp"

namespace appanalysis {

namespace {
const QColor kGridLine(0x50, 0x50, 0x50);
const QColor kFocusLine(0x90, 0x90, 0x90);
}  // namespace

ResultsListWidget::ResultsListWidget(ResultsList& list, QWidget* parent)
    : QAbstractScrollArea(parent), list_(list) {
  setObjectName("ResultsDrawGrid");
  // Strong focus lets the widget take focus from a click as well as from Tab, so the arrow and
  // page keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // There is no horizontal scrolling; PanelWidth sizes the panel so that every column fits.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  QPalette black = viewport()->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::Base, Qt::black);
  viewport()->setPalette(black);
  viewport()->setAutoFillBackground(true);
  // The viewport is never shifted by pixels, and paintEvent reads the scroll value itself, so each
  // scroll change needs a repaint.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(),
          qOverload<>(&QWidget::update));
  // Widths and the scroll range must exist before the first sizeHint or paint.
  MeasureColumns();
  UpdateScrollRange();
}

int ResultsListWidget::RowHeight() const { return fontMetrics().height() + Scaled(this, 8); }

int ResultsListWidget::CellPadding() const { return Scaled(this, 4); }

void ResultsListWidget::MeasureColumns() {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics header(bold, this);
  const QFontMetrics normal(font(), this);
  // Entries for columns the list does not have stay 0.
  contentWidths_.fill(0);
  for (int c = 0; c < list_.ColumnCount(); ++c) {
    int widest = header.horizontalAdvance(ToQt(list_.Cell(c, 0).text));
    for (int row = 1; row < list_.RowCount(); ++row)
      widest = std::max(widest, normal.horizontalAdvance(ToQt(list_.Cell(c, row).text)));
    // Padding on both sides plus one pixel for the grid line on the cell's right edge; for
    // example, a 40-pixel text with 4-pixel padding gives 49.
    contentWidths_[static_cast<std::size_t>(c)] = widest + 2 * CellPadding() + 1;
  }
}

int ResultsListWidget::PanelWidth() const {
  // Room for a scroll bar is kept, so a growing list never hides a text.
  int content = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                ColumnWidth(0) + contentWidths_[1];
  for (int c = 2; c < list_.ColumnCount(); ++c) content += ColumnWidth(c);
  return std::max(Scaled(this, list_.CircleFitColumns() ? 230 : 150), content);
}

QSize ResultsListWidget::sizeHint() const { return {PanelWidth(), RowHeight() * 12}; }

int ResultsListWidget::ColumnWidth(int column) const {
  const std::size_t c = static_cast<std::size_t>(column);
  switch (column) {
    case 0:
      return std::max(Scaled(this, 36), contentWidths_[c]);
    case 1: {
      int others = ColumnWidth(0);
      for (int k = 2; k < list_.ColumnCount(); ++k) others += ColumnWidth(k);
      // Column 1 stretches to fill the viewport. For example, a 200-pixel viewport with other
      // columns of 36 + 55 + 55 leaves 54, unless the column's texts need more.
      return std::max(contentWidths_[c], viewport()->width() - others);
    }
    default:
      return std::max(Scaled(this, 55), contentWidths_[c]);
  }
}

int ResultsListWidget::ColumnLeft(int column) const {
  int x = 0;
  for (int c = 0; c < column; ++c) x += ColumnWidth(c);
  return x;
}

// A scroll value of 0 shows data row 1 first.
int ResultsListWidget::FirstVisibleRow() const { return 1 + verticalScrollBar()->value(); }

int ResultsListWidget::VisibleRows() const {
  // The header row is taken off the height, and at least one row is always counted. For example, a
  // height of 130 with 26-pixel rows gives (130 − 26) / 26 = 4.
  return std::max(1, (viewport()->height() - RowHeight()) / RowHeight());
}

int ResultsListWidget::RowAt(int y) const {
  if (y < 0) return -1;
  if (y < RowHeight()) return 0;
  // For example, with 20-pixel rows and a scroll value of 3, y = 45 gives 4 + 25 / 20 = row 5. A y
  // below the viewport still maps to a later row if the list has one.
  const int row = FirstVisibleRow() + (y - RowHeight()) / RowHeight();
  return row < list_.RowCount() ? row : -1;
}

QRect ResultsListWidget::RowRect(int row) const {
  const int h = RowHeight();
  if (row == 0) return {0, 0, viewport()->width(), h};
  const int first = FirstVisibleRow();
  if (row < first || row >= list_.RowCount()) return {};
  const QRect r(0, h + (row - first) * h, viewport()->width(), h);
  // A row that is only partly in view keeps its rectangle; a row starting at or below the bottom
  // edge gets an empty one.
  return r.top() < viewport()->height() ? r : QRect();
}

void ResultsListWidget::UpdateScrollRange() {
  const int dataRows = list_.RowCount() - 1;
  // The maximum value lets the last page fill the viewport and is 0 when all rows fit. For
  // example, 20 data rows with 8 visible give a range of 0 to 12.
  verticalScrollBar()->setRange(0, std::max(0, dataRows - VisibleRows()));
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setSingleStep(1);
}

void ResultsListWidget::EnsureVisible(int row) {
  const int first = FirstVisibleRow();
  // The value row − 1 makes the row the first one visible, and row − VisibleRows makes it the last
  // one. For example, with 5 rows visible, row 12 sets the value to 7, which shows rows 8 to 12.
  if (row < first)
    verticalScrollBar()->setValue(row - 1);
  else if (row >= first + VisibleRows())
    verticalScrollBar()->setValue(row - VisibleRows());
}

void ResultsListWidget::Refresh() {
  MeasureColumns();
  // Follow a selection the logic made (entering the page selects the last row).
  const int top = std::min(anchor_, current_), bottom = std::max(anchor_, current_);
  // A mismatch means the list changed the selection on its own, so the widget adopts it.
  if (top != list_.SelTop() || bottom != list_.SelBottom() || current_ != list_.CurrentRow()) {
    current_ = list_.CurrentRow();
    // The anchor is put at the end opposite the current row, so a later Shift extension keeps that
    // end fixed.
    anchor_ = current_ == list_.SelTop() ? list_.SelBottom() : list_.SelTop();
    // The range is updated first because QScrollBar clamps setValue to its current range.
    UpdateScrollRange();
    EnsureVisible(current_);
  } else {
    UpdateScrollRange();
  }
  // PanelWidth, and with it sizeHint, depends on the new column widths.
  updateGeometry();
  viewport()->update();
}

void ResultsListWidget::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QRect all = viewport()->rect();
  p.fillRect(all, Qt::black);
  const int h = RowHeight();
  const int pad = CellPadding();
  const QFont normal = font();
  QFont bold = normal;
  bold.setBold(true);
  auto drawRow = [&](int row, int y) {
    for (int c = 0; c < list_.ColumnCount(); ++c) {
      const ListCell cell = list_.Cell(c, row);
      const QRect r(ColumnLeft(c), y, ColumnWidth(c), h);
      p.fillRect(r, ToQColor(cell.background));
      p.setFont(cell.header ? bold : normal);
      p.setPen(ToQColor(cell.foreground));
      // The columns are as wide as their texts; the clip only guards the neighbours.
      p.setClipRect(r);
      // Columns from 2 on are right-aligned. The right inset skips the one-pixel grid line.
      p.drawText(r.adjusted(pad, 0, -pad - 1, 0),
                 Qt::AlignVCenter | (c >= 2 ? Qt::AlignRight : Qt::AlignLeft), ToQt(cell.text));
      p.setClipping(false);
      p.setPen(kGridLine);
      p.drawLine(r.right(), r.top(), r.right(), r.bottom());
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
  };
  int y = h;
  // Rows are drawn from the first visible row until the viewport is full, including a partly
  // visible last row.
  for (int row = FirstVisibleRow(); row < list_.RowCount() && y < all.height(); ++row, y += h)
    drawRow(row, y);
  // The header stays at y 0 whatever the scroll position.
  drawRow(0, 0);
  if (hasFocus()) {
    const QRect r = RowRect(current_);
    if (!r.isEmpty()) {
      p.setPen(QPen(kFocusLine, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
}

void ResultsListWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of visible rows, and with it the scroll range, follows the height.
  UpdateScrollRange();
}

void ResultsListWidget::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font changes both the row height and the text widths.
  if (event->type() == QEvent::FontChange) {
    MeasureColumns();
    UpdateScrollRange();
    updateGeometry();
  }
}

void ResultsListWidget::SelectTo(int row, bool extend) {
  // Only data rows can be selected; the header, row 0, never is.
  row = std::clamp(row, 1, list_.RowCount() - 1);
  // Without extend the selection collapses to the one row.
  if (!extend) anchor_ = row;
  current_ = row;
  // The anchor and the current row are passed in that order, so the first may be greater than the
  // second.
  list_.Select(anchor_, current_);
  EnsureVisible(current_);
  viewport()->update();
}

void ResultsListWidget::ShowSelection() {
  GuardedSlot("MainForm.ResultsDrawGridClick", [this] { list_.Click(ClickSource::kList); });
}

void ResultsListWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int row = RowAt(event->position().toPoint().y());
  // Clicks on the header or below the last row are ignored.
  if (row < 1) return;
  GuardedSlot("MainForm.ResultsDrawGridMouseDown", [&] {
    SelectTo(row, event->modifiers() & Qt::ShiftModifier);
    // Dragging is set inside the same slot, after SelectTo.
    dragging_ = true;
  });
}

void ResultsListWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int y = event->position().toPoint().y();
  int row = RowAt(y);
  // Dragging above the data selects the row just above the first visible one, so EnsureVisible
  // scrolls up one row on each move. Dragging below the last row selects the last row.
  if (y < RowHeight())
    row = FirstVisibleRow() - 1;
  else if (row < 0)
    row = list_.RowCount() - 1;
  GuardedSlot("MainForm.ResultsDrawGridMouseMove", [&] { SelectTo(row, true); });
}

void ResultsListWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // A drag shows its selection only on release, not on each move.
  ShowSelection();
}

void ResultsListWidget::keyPressEvent(QKeyEvent* event) {
  // Steps start from the current row; SelectTo clamps any overshoot, such as Page Up near the top.
  int row = current_;
  switch (event->key()) {
    case Qt::Key_Up:
      row -= 1;
      break;
    case Qt::Key_Down:
      row += 1;
      break;
    case Qt::Key_PageUp:
      row -= VisibleRows();
      break;
    case Qt::Key_PageDown:
      row += VisibleRows();
      break;
    case Qt::Key_Home:
      row = 1;
      break;
    case Qt::Key_End:
      row = list_.RowCount() - 1;
      break;
    default:
      // Other keys go to the base class and leave the selection unchanged.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  GuardedSlot("MainForm.ResultsDrawGridKeyDown",
              [&] { SelectTo(row, event->modifiers() & Qt::ShiftModifier); });
  // A key shows its selection at once, unlike a drag.
  ShowSelection();
}

}  // namespace appanalysis
