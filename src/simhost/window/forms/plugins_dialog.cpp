/*
 * Shows the session's plugin list in an eight-column table and turns the user's check-box clicks
 * and button presses into calls on that PluginList. A Load or Enabled toggle, a registration and
 * an unregistration each call the list, show any std::exception as an error message, and then
 * rebuild the whole table through Reload, which refreshes the list first. Each row's registration
 * key is kept in the Name cell's Qt::UserRole data, and the toggle handler, RowOf and the
 * unregister command all read it from there. The filling_ flag, set for the length of Reload,
 * keeps the item changes made while filling from being taken as user edits.
 */
#include "simhost/window/forms/plugins_dialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "plugins/runtime/suite_runtime.hpp"

namespace simhost::window {

namespace {

// A read-only cell: it can be selected but not edited. The full text is also the tooltip, so cells
// in the columns capped at 300 px still show all of it.
QTableWidgetItem* TextItem(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setToolTip(QString::fromStdString(text));
  return item;
}

// A check-box cell with no text. A user toggle emits itemChanged, which ItemChanged handles.
QTableWidgetItem* CheckItem(bool checked) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

PluginsDialog::PluginsDialog(HostSession& session, FileChooser& files, QWidget* parent)
    : QDialog(parent), session_(session), files_(files) {
  setWindowTitle(tr("Plugins"));
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName("PluginTable");
  table_->setHorizontalHeaderLabels({tr("Name"), tr("Version"), tr("Vendor"), tr("State"),
                                     tr("Load"), tr("Enabled"), tr("Library"),
                                     tr("Description")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setWordWrap(false);
  register_ = new QPushButton(tr("Register library\u2026"));
  unregister_ = new QPushButton(tr("Unregister"));
  note_ = new QLabel(tr("\"Load\" takes effect at the next start of the program."));
  note_->setWordWrap(true);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(register_);
  buttons->addWidget(unregister_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addWidget(note_);
  layout->addLayout(buttons);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(register_, &QPushButton::clicked, this, [this] { RegisterLibrary(); });
  connect(unregister_, &QPushButton::clicked, this, [this] { UnregisterSelected(); });
  // itemChanged also fires for every setItem inside Reload; ItemChanged ignores those through
  // filling_.
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) { ItemChanged(i); });
  connect(table_, &QTableWidget::itemSelectionChanged, this,
          [this] { unregister_->setEnabled(!table_->selectedItems().isEmpty()); });
  // Fills the table and sets the Unregister button's state before the dialog is first shown.
  Reload();
  resize(920, 320);
}

void PluginsDialog::Reload() {
  filling_ = true;
  session_.PluginRows().Refresh();
  const auto& rows = session_.PluginRows().Rows();
  // setItem replaces any earlier item in a cell, so a rebuild needs no clearing first. The table
  // owns the new items.
  table_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const PluginRow& row = rows[static_cast<std::size_t>(r)];
    // A plugin without a name shows its key instead. The key itself goes into UserRole so that
    // lookups never depend on the label shown.
    table_->setItem(r, kName, TextItem(row.name.empty() ? row.key : row.name));
    table_->item(r, kName)->setData(Qt::UserRole, QString::fromStdString(row.key));
    table_->setItem(r, kVersion, TextItem(row.version));
    table_->setItem(r, kVendor, TextItem(row.vendor));
    auto* state = TextItem(row.StateText());
    // Failed plugins get red State text so they stand out.
    if (row.state == PluginState::kFailed) state->setForeground(QColor(0xC0, 0x20, 0x20));
    table_->setItem(r, kState, state);
    table_->setItem(r, kLoad, CheckItem(row.load));
    table_->setItem(r, kEnabled, CheckItem(row.enabled));
    table_->setItem(r, kLibrary, TextItem(row.libraryPath.empty() ? "(none)" : row.libraryPath));
    table_->setItem(r, kDescription, TextItem(row.description));
  }
  table_->resizeColumnsToContents();
  // After fitting to contents, Library and State are capped at 300 px so that a long path or
  // failure text does not push Description off screen. The tooltip still shows the full text.
  for (int c : {kLibrary, kState}) {
    if (table_->columnWidth(c) > 300) table_->setColumnWidth(c, 300);
  }
  // The button follows the selection as it stands after the rebuild.
  unregister_->setEnabled(!table_->selectedItems().isEmpty());
  // Cleared only after every setItem, so none of the fill's itemChanged signals reach the list.
  filling_ = false;
}

// A linear scan over the Name cells' keys; -1 when no row carries the key.
int PluginsDialog::RowOf(const QString& key) const {
  for (int r = 0; r < table_->rowCount(); ++r) {
    if (table_->item(r, kName)->data(Qt::UserRole).toString() == key) return r;
  }
  return -1;
}

void PluginsDialog::ItemChanged(QTableWidgetItem* item) {
  // Fill-time changes and changes in the text columns are ignored; only the two check-box columns
  // reach the list.
  if (filling_ || (item->column() != kLoad && item->column() != kEnabled)) return;
  const std::string key =
      table_->item(item->row(), kName)->data(Qt::UserRole).toString().toStdString();
  const bool on = item->checkState() == Qt::Checked;
  try {
    PluginList& list = session_.PluginRows();
    if (item->column() == kLoad) {
      list.SetLoad(key, on);
    } else {
      list.SetEnabled(key, on);
      // An Enabled toggle is also applied at once to the running plugins. A Load toggle is only
      // recorded, for the next program start.
      list.ApplyEnabledNow(session_.Plugins(), *session_.App().Log(), key);
    }
  } catch (const std::exception& e) {
    runtime::ShowMessage(common::MessageKind::kError, e.what());
  }
  // Reloads after a failure too, so a check box the list refused goes back to the stored state.
  // Reloading from inside the itemChanged handler is safe because filling_ blocks re-entry.
  Reload();
}

void PluginsDialog::RegisterLibrary() {
  const auto file = files_.OpenFile("Register library", "Plugin library|*.so", "");
  // Cancelling the file dialog leaves the list and the table untouched.
  if (!file) return;
  try {
    session_.PluginRows().RegisterLibrary(*file);
  } catch (const std::exception& e) {
    runtime::ShowMessage(common::MessageKind::kError, e.what());
  }
  Reload();
}

void PluginsDialog::UnregisterSelected() {
  const auto selected = table_->selectedItems();
  if (selected.isEmpty()) return;
  // With single selection, every selected item lies in the one selected row.
  const int row = selected.first()->row();
  const QString key = table_->item(row, kName)->data(Qt::UserRole).toString();
  // The question uses the name as shown, but the key read above is what gets unregistered.
  const auto answer = runtime::ShowMessage(
      common::MessageKind::kConfirmation,
      "Unregister " + table_->item(row, kName)->text().toStdString() +
          "? A loaded plugin stays loaded until the program ends.",
      common::MessageButtons::kYesNo);
  // Any answer other than Yes cancels.
  if (answer != common::MessageAnswer::kYes) return;
  try {
    session_.PluginRows().Unregister(key.toStdString());
  } catch (const std::exception& e) {
    runtime::ShowMessage(common::MessageKind::kError, e.what());
  }
  Reload();
}

}  // namespace simhost::window
