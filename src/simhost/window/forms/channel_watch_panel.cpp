/*
 * Shows a ChannelWatch as a Qt table with a small scope drawn below it. The panel owns the watch,
 * and the model and scope read from it directly. The panel's Refresh calls ChannelWatch::Refresh,
 * then tells the model either to reset or only to signal changed values. Choosing a table row sets
 * the watch's scope channel, and ScopeView reads that channel's samples and range from the watch
 * on every paint.
 */
#include "simhost/window/forms/channel_watch_panel.hpp"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace simhost::window {

int WatchModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, one per watch row.
  return parent.isValid() ? 0 : static_cast<int>(watch_.Rows().size());
}

int WatchModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant WatchModel::data(const QModelIndex& index, int role) const {
  // An index past the watch's current rows yields nothing.
  if (!index.isValid() || index.row() >= static_cast<int>(watch_.Rows().size())) return {};
  const WatchRow& row = watch_.Rows()[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole) {
    // Only the newest-value column is right-aligned; the other columns keep the view's default
    // alignment.
    return index.column() == kNewest ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
  }
  if (role == Qt::ToolTipRole && index.column() == kName) {
    return row.plugin ? QStringLiteral("Plugin channel") : QStringLiteral("Input channel");
  }
  if (role == Qt::ToolTipRole && index.column() == kReduced) {
    return QString::fromStdString(row.reduced);
  }
  // Every other role yields nothing, so from here on only display text is built.
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kName: return QString::fromStdString(row.name);
    case kUnit: return QString::fromStdString(row.unit);
    case kUsed: return row.used ? QStringLiteral("yes") : QStringLiteral("no");
    case kNewest: return QString::fromStdString(row.newest);
    case kReduced: return QString::fromStdString(row.reduced);
    // Async shows "yes" only when true; otherwise the cell stays empty.
    case kAsync: return row.async ? QStringLiteral("yes") : QString();
    default: return {};
  }
}

QVariant WatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The order must follow the Column enum, because `section` indexes this array directly.
  static const char* const kHeaders[] = {"Name", "Unit", "Used", "Async", "Newest", "Last chunk"};
  return section >= 0 && section < kColumns ? QString(kHeaders[section]) : QVariant();
}

void WatchModel::Refreshed(bool rowsChanged) {
  // A reset drops the view's selection and current index; ChannelWatchPanel::Refresh restores them
  // afterwards.
  if (rowsChanged) {
    beginResetModel();
    endResetModel();
  } else if (!watch_.Rows().empty()) {
    // Covers the columns from kUsed to kReduced in enum order, which include every value
    // ReadValues rewrites. Name and unit change only together with a reset. The empty check keeps
    // the last row index from becoming -1.
    emit dataChanged(index(0, kUsed), index(rowCount({}) - 1, kReduced), {Qt::DisplayRole});
  }
}

ScopeView::ScopeView(ChannelWatch& watch, QWidget* parent) : QWidget(parent), watch_(watch) {
  setMinimumHeight(80);
  // paintEvent fills the whole area itself, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScopeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect();
  painter.fillRect(area, palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  // The number of pixel columns inside the one-pixel border, never less than one.
  const int columns = std::max(1, area.width() - 2);
  // Two samples per pixel column at most: the newest few seconds of a fast channel are drawn
  // as a min/max band per column.
  const std::vector<float> samples = watch_.ScopeSamples(columns * 8);
  // The hint tells apart two cases: no channel chosen, and a chosen channel that holds no samples
  // yet.
  if (samples.empty()) {
    painter.setPen(palette().placeholderText().color());
    painter.drawText(area, Qt::AlignCenter,
                     watch_.ScopeRow() < 0 ? tr("Choose a channel in the table")
                                           : tr("No samples yet"));
    return;
  }
  auto [low, high] = watch_.ScopeRange();
  // An empty or inverted display range falls back to the samples' own extent. A flat signal gets a
  // span of 1 so that y never divides by zero: all samples at 3.0 give the range 3 to 4.
  if (!(high > low)) {
    const auto [mn, mx] = std::minmax_element(samples.begin(), samples.end());
    low = *mn;
    high = *mx > *mn ? *mx : *mn + 1;
  }
  const double top = area.top() + 2, height = area.height() - 4;
  // Maps a value to a y inside a 2-pixel margin, with `high` at the top. Values outside the range
  // are clamped to the edges.
  auto y = [&](float v) {
    return top + height * (1.0 - (std::clamp(v, low, high) - low) / (high - low));
  };
  QPainterPath path;
  const std::size_t n = samples.size();
  for (int c = 0; c < columns; ++c) {
    // Column c covers the samples from n*c/columns up to n*(c+1)/columns: 500 samples over 100
    // columns give 5 per column. When there are fewer samples than columns, an empty slice is
    // widened to one sample.
    const std::size_t a = n * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
    std::size_t b = n * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns);
    if (b <= a) b = a + 1;
    if (a >= n) break;
    const auto [mn, mx] = std::minmax_element(samples.begin() + static_cast<long>(a),
                                              samples.begin() + static_cast<long>(std::min(b, n)));
    const double x = area.left() + 1 + c;
    // Each column adds a vertical stroke from its maximum down to its minimum, joined to the
    // previous column's minimum, so the path traces the min/max band from left to right.
    if (c == 0) path.moveTo(x, y(*mx));
    path.lineTo(x, y(*mx));
    path.lineTo(x, y(*mn));
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette().highlight().color(), 1));
  painter.drawPath(path);
}

ChannelWatchPanel::ChannelWatchPanel(Engine& engine, QWidget* parent)
    : QWidget(parent), watch_(engine) {
  model_ = new WatchModel(watch_, this);
  table_ = new QTableView(this);
  table_->setObjectName("ChannelWatchTable");
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  // Widths from the font, so that values fit at every scale: a name, a unit, "yes", a value
  // of %.5g; the last chunk's record takes the rest.
  const QFontMetrics metrics = table_->fontMetrics();
  const int pad = 14;
  table_->setColumnWidth(WatchModel::kName, metrics.horizontalAdvance("Phase 1WW") + pad);
  table_->setColumnWidth(WatchModel::kUnit, metrics.horizontalAdvance("m/s^2") + pad);
  table_->setColumnWidth(WatchModel::kUsed, metrics.horizontalAdvance("Used") + pad);
  table_->setColumnWidth(WatchModel::kAsync, metrics.horizontalAdvance("Async") + pad);
  table_->setColumnWidth(WatchModel::kNewest, metrics.horizontalAdvance("-1.2345e-05") + pad);
  scope_ = new ScopeView(watch_, this);
  scope_->setObjectName("ChannelScope");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(table_, 1);
  layout->addWidget(scope_);
  // The current row, not the selection, drives the scope; an invalid current index clears the
  // scope's channel.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            watch_.ChooseScope(current.isValid() ? current.row() : -1);
            scope_->update();
          });
  // Fills the table and scope once, before the first chunk's refresh.
  Refresh();
}

void ChannelWatchPanel::Refresh() {
  const bool changed = watch_.Refresh();
  model_->Refreshed(changed);
  if (changed) {
    // A reset clears the selection quietly; the scope keeps its channel and the table's
    // current row goes back to it.
    const int row = watch_.ScopeRow();
    if (row >= 0) table_->selectRow(row);
  }
  // The scope repaints on every refresh so it shows the newest samples, even when the rows did not
  // change.
  scope_->update();
}

}  // namespace simhost::window
