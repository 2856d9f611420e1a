/*
 * Shows the channel table as a QTableWidget filled from a ChannelTable and sends each cell edit
 * back to it. Reload rebuilds every item, and loading_ is raised meanwhile so that the cellChanged
 * signals fired by setItem are not taken as edits. When the table refuses an edit, its error is
 * shown and the screen reloads, which puts back the value the table keeps.
 */
#include "simhost/widgets/setup_screen.hpp"

#include <QHeaderView>
#include <QVBoxLayout>

namespace simhost {

SetupScreen::SetupScreen(Engine& engine, QWidget* parent)
    : QWidget(parent), logic_(engine), table_(new QTableWidget(this)), message_(new QLabel(this)) {
  auto* layout = new QVBoxLayout(this);
  // Uses no margins so the table fills the area the client window gives it.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  layout->addWidget(message_);
  QStringList headers;
  for (const auto& h : ChannelTable::Headers()) headers << QString::fromStdString(h);
  table_->setColumnCount(ChannelTable::kColumns);
  table_->setHorizontalHeaderLabels(headers);
  table_->horizontalHeader()->setStretchLastSection(true);
  connect(table_, &QTableWidget::cellChanged, this,
          [this](int row, int column) { CellChanged(row, column); });
  Reload();
}

void SetupScreen::Reload() {
  loading_ = true;
  table_->setRowCount(logic_.Rows());
  for (int row = 0; row < logic_.Rows(); ++row) {
    for (int column = 0; column < ChannelTable::kColumns; ++column) {
      auto* item = new QTableWidgetItem();
      if (column == ChannelTable::kUsed) {
        // The used column is a checkbox without the editable flag, so it changes only through its
        // check state.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(logic_.Used(row) ? Qt::Checked : Qt::Unchecked);
      } else {
        item->setText(QString::fromStdString(logic_.Cell(row, column)));
      }
      table_->setItem(row, column, item);
    }
  }
  loading_ = false;
}

void SetupScreen::CellChanged(int row, int column) {
  if (loading_) return;
  QTableWidgetItem* item = table_->item(row, column);
  // The checkbox travels as the text "1" or "0", so it goes through the same Edit call as the
  // other columns.
  const std::string text = column == ChannelTable::kUsed
                               ? (item->checkState() == Qt::Checked ? "1" : "0")
                               : item->text().toStdString();
  const std::string error = logic_.Edit(row, column, text);
  message_->setText(QString::fromStdString(error));
  // An empty error means the edit was taken, and the message is cleared.
  if (!error.empty()) Reload();  // show the value that stays
}

}  // namespace simhost
