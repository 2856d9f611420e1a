/*
 * Shows the rows of a ModuleBusView in a read-only table, one row per bus position and one column
 * per title in kColumnTitles. Refresh reuses existing cells, creating missing ones and setting
 * text only when it changed. Tripped rows get their last column, the watchdog, coloured red.
 */
#include "simhost/window/forms/module_bus_panel.hpp"

#include <QHeaderView>
#include <QVBoxLayout>

namespace simhost::window {

ModuleBusPanel::ModuleBusPanel(ModuleBus& bus, QWidget* parent) : QWidget(parent), view_(bus) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  table_ = new QTableWidget(this);
  table_->setObjectName("ModuleBusTable");
  table_->setColumnCount(ModuleBusView::kColumnCount);
  QStringList titles;
  for (const char* t : ModuleBusView::kColumnTitles) titles << tr(t);
  table_->setHorizontalHeaderLabels(titles);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);
  Refresh();
}

void ModuleBusPanel::Refresh() {
  const auto rows = view_.Rows();
  // The row count changes only when the number of positions does.
  if (table_->rowCount() != static_cast<int>(rows.size())) {
    table_->setRowCount(static_cast<int>(rows.size()));
  }
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ModuleBusRow& row = rows[static_cast<std::size_t>(r)];
    // This order must match kColumnTitles, or values land under the wrong heading.
    const std::string texts[ModuleBusView::kColumnCount] = {
        row.position, row.address, row.kind, row.range, row.output, row.watchdog};
    for (int c = 0; c < ModuleBusView::kColumnCount; ++c) {
      const QString text = QString::fromStdString(texts[c]);
      QTableWidgetItem* item = table_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(r, c, item);
      }
      if (item->text() != text) item->setText(text);
      // Other cells get the default brush back, so a cleared trip loses its red.
      item->setForeground(row.tripped && c == ModuleBusView::kColumnCount - 1 ? QBrush(Qt::red)
                                                                              : QBrush());
    }
  }
}

}  // namespace simhost::window
