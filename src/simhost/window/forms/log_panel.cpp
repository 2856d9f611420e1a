/*
 * Mirrors the two row lists of a LogView, the log and the errors, into two list widgets, appending
 * only new rows on each Refresh. Each item keeps time+text under Qt::UserRole, and Fill compares
 * the first item's key with the view's first row to notice lines dropped at the front, rebuilding
 * the list then. ShowCounter marks errors seen while the Errors tab is on screen and writes the
 * unseen count into that tab's caption. Clear empties the view and both lists together.
 */
#include "simhost/window/forms/log_panel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace simhost::window {

LogPanel::LogPanel(LogView& view, QWidget* parent) : QWidget(parent), view_(view) {
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  log_ = new QListWidget;
  log_->setObjectName("LogList");
  errors_ = new QListWidget;
  errors_->setObjectName("ErrorList");
  for (QListWidget* list : {log_, errors_}) {
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  tabs_->addTab(log_, tr("Log"));
  tabs_->addTab(errors_, tr("Errors"));
  clear_ = new QPushButton(tr("Clear"));
  clear_->setToolTip(tr("Empty the log and the error list"));
  tabs_->setCornerWidget(clear_, Qt::TopRightCorner);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int) { ShowCounter(); });
  connect(clear_, &QPushButton::clicked, this, [this] {
    view_.Clear();
    log_->clear();
    errors_->clear();
    ShowCounter();
  });
  Refresh();
}

void LogPanel::Fill(QListWidget* list, LogKind kind) {
  const auto& rows = view_.Rows(kind);
  // Rows only grow between refreshes, except when the full log dropped its oldest lines.
  if (static_cast<std::size_t>(list->count()) > rows.size()) list->clear();
  std::size_t first = static_cast<std::size_t>(list->count());
  // Same count but a different first row means old lines left the front: with 100 items, 10
  // dropped and 10 added, the count matches yet the keys differ, so the list is refilled from row
  // 0.
  if (first > 0 && list->item(0)->data(Qt::UserRole).toString() !=
                       QString::fromStdString(rows[0].time + rows[0].text)) {
    list->clear();
    first = 0;
  }
  // The list follows new lines only if the user is at the last row or has none selected.
  const bool atEnd = list->count() == 0 || list->currentRow() < 0 ||
                     list->currentRow() == list->count() - 1;
  for (std::size_t i = first; i < rows.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(rows[i].time + "  " + rows[i].text));
    item->setData(Qt::UserRole, QString::fromStdString(rows[i].time + rows[i].text));
    list->addItem(item);
  }
  if (atEnd && rows.size() > first) list->scrollToBottom();
}

void LogPanel::Refresh() {
  // With nothing new the lists are kept, but the counter still updates; empty lists are always
  // filled.
  if (!view_.Refresh() && log_->count() + errors_->count() > 0) {
    ShowCounter();
    return;
  }
  Fill(log_, LogKind::kLog);
  Fill(errors_, LogKind::kError);
  ShowCounter();
}

QString LogPanel::ErrorsCaption() const {
  const std::size_t unseen = view_.UnseenErrors();
  return unseen == 0 ? tr("Errors") : tr("Errors (%1)").arg(unseen);
}

void LogPanel::ShowCounter() {
  // An Errors tab in view counts as seen, but only while the dock itself is on screen.
  if (tabs_->currentWidget() == errors_ && isVisible()) view_.MarkErrorsSeen();
  // Tab 1 is the Errors tab.
  tabs_->setTabText(1, ErrorsCaption());
}

}  // namespace simhost::window
