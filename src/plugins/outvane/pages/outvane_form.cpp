/*
 * Builds the setup page from an output table, a watchdog check box with its time field and a
 * show-as-channels check box, and passes every user edit to SetupPageLogic, which holds all rules
 * and state. Refresh and FillRow write the logic's texts back into the widgets. While they do,
 * filling_ is set so that the change signals they raise are not fed back as edits. Number cells
 * are checked when committed and painted red when clamped or refused. Enter in a predefined cell,
 * with an editor open or not, leads to EnterOnPredefined, which asks before sending.
 */
#include "outvane_form.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "plugins/runtime/suite_runtime.hpp"

namespace outvane::pages {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// The one colour used both to paint a cell and to recognise a painted cell in CellRed, so the two
// always agree.
const QColor kRed(Qt::red);

// The first character of the current locale's decimal point, or '.' when the locale gives none.
char LocaleSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

// Number cells: "," and "." become the locale's separator as they are typed.
class NumberDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit editor is rewritten; any other editor is returned unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // textEdited is raised only by typing, not by setText, so rewriting the text here does not
      // call this slot again. The replacement keeps the text's length, so the cursor position
      // saved before setText, which moves the cursor, can be put back at the same place.
      QObject::connect(line, &QLineEdit::textEdited, line, [line](const QString& text) {
        const int cursor = line->cursorPosition();
        line->setText(Q(WithDecimalSeparator(text.toStdString(), LocaleSeparator())));
        line->setCursorPosition(cursor);
      });
    }
    return editor;
  }
};

// Enter on a predefined cell that is not being edited asks as well.
class EnterAwareGrid : public QTableWidget {
 public:
  EnterAwareGrid(std::function<void(int)> enter, QWidget* parent)
      : QTableWidget(parent), enter_(std::move(enter)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Only outside editing: while an editor is open, Return goes to the editor and the form's
    // closeEditor handler does the asking. The key is consumed here and not passed on to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState && currentColumn() == kColPredefined &&
        currentRow() >= 0) {
      enter_(currentRow());
      return;
    }
    QTableWidget::keyPressEvent(event);
  }

 private:
  std::function<void(int)> enter_;
};

}  // namespace

TSetupForm::TSetupForm(TOutvane& engine, QWidget* parent) : QWidget(parent), logic_(engine) {
  setObjectName("TOutvaneSetupForm");
  auto* layout = new QVBoxLayout(this);
  // The grid calls back into the form with the row under the cursor. The grid is a child of the
  // form, so the captured this outlives it.
  grid_ = new EnterAwareGrid([this](int row) { EnterOnPredefined(row); }, this);
  grid_->setObjectName("GridAO");
  grid_->setColumnCount(kColumnCount);
  QStringList titles;
  for (const char* t : kColumnTitles) titles << t;
  grid_->setHorizontalHeaderLabels(titles);
  for (int c = 0; c < kColumnCount; ++c) grid_->setColumnWidth(c, kColumnWidths[c]);
  grid_->verticalHeader()->hide();
  // 23 and 25 pixels are the row and header sizes TableHeight counts with, so the fixed height set
  // in Refresh fits the rows.
  grid_->verticalHeader()->setDefaultSectionSize(23);
  grid_->horizontalHeader()->setFixedHeight(25);
  grid_->setItemDelegate(new NumberDelegate(grid_));
  // Enter in an editor closes it with SubmitModelCache, while Tab and Escape give other hints, so
  // only Enter asks. The delegate commits the data before it closes the editor, so CellEdited has
  // already stored, clamped or refused the value when the question comes.
  connect(grid_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
          [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            if (hint == QAbstractItemDelegate::SubmitModelCache &&
                grid_->currentColumn() == kColPredefined) {
              EnterOnPredefined(grid_->currentRow());
            }
          });
  // itemChanged is also raised for the items that Refresh, FillRow and CellEdited write
  // themselves; filling_ keeps those from being taken as edits.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_) CellEdited(item->row(), item->column(), item->text());
  });
  layout->addWidget(grid_);

  watchdogBox_ = new QCheckBox(kWatchdogBoxText, this);
  watchdogBox_->setObjectName("CheckBoxWatchdog");
  // setChecked in Refresh raises toggled too, hence the filling_ check.
  connect(watchdogBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) logic_.SetWatchdogEnabled(on);
  });
  watchdogField_ = new QLineEdit(this);
  watchdogField_->setObjectName("EditWatchdogTime");
  watchdogField_->setMaxLength(kWatchdogFieldLength);
  watchdogField_->setFixedWidth(60);
  // Every keystroke goes to the logic at once. The field keeps what was typed, and only its colour
  // shows whether the text was taken, clamped or refused. No filling_ check is needed, because the
  // setText in Refresh does not raise textEdited.
  connect(watchdogField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const FieldResult r = logic_.SetWatchdogText(text.toStdString());
    watchdogField_->setStyleSheet(ShownRed(r) ? "background-color: red;" : "");
  });
  showBox_ = new QCheckBox(kShowAsChannelsText, this);
  showBox_->setObjectName("CheckBoxShowAsChannels");
  connect(showBox_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) logic_.SetShowAsChannels(on);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(watchdogBox_);
  row->addSpacing(20);
  row->addWidget(new QLabel(kWatchdogFieldLabel, this));
  row->addWidget(watchdogField_);
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(showBox_);
  layout->addStretch();
  Refresh();
}

void TSetupForm::Refresh() {
  // Held for the whole rebuild, so that none of the signals raised by the writes below reach the
  // logic.
  filling_ = true;
  const int rows = logic_.RowCount();
  grid_->clearContents();
  grid_->setRowCount(rows);
  for (int r = 0; r < rows; ++r) FillRow(r);
  // The rows' height, plus the frame and the horizontal scroll bar the nine columns need.
  grid_->setFixedHeight(TableHeight(static_cast<std::size_t>(rows)) + 2 * grid_->frameWidth() +
                        grid_->horizontalScrollBar()->sizeHint().height());
  watchdogBox_->setChecked(logic_.WatchdogEnabled());
  showBox_->setChecked(logic_.ShowAsChannels());
  watchdogField_->setText(Q(logic_.WatchdogText()));
  // A refresh also clears any red left by an earlier rejected watchdog text.
  watchdogField_->setStyleSheet("");
  filling_ = false;
}

void TSetupForm::FillRow(int row) {
  for (int c = 0; c < kColumnCount; ++c) {
    // A combo box from an earlier fill is dropped first. A cell that is no longer a choice, such
    // as the channel after Constant was chosen, then shows its plain item.
    grid_->removeCellWidget(row, c);
    auto* item = new QTableWidgetItem(Q(logic_.CellText(row, c)));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const bool numeric = c == kColFirstPoint || c == kColSecondPoint || c == kColPredefined;
    // Only the two points and the predefined value are typed in, and only where the logic allows
    // it. The channel and source cells are edited through the combo boxes laid over them.
    if (numeric && logic_.Editable(row, c)) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    if (c == kColSlot) item->setBackground(palette().button());  // the fixed column
    grid_->setItem(row, c, item);
  }
  // The choice cells.
  const auto choice = [this, row](int column, const std::vector<std::string>& entries,
                                  auto choose) {
    // A cell the logic does not allow gets no combo box and shows only its item's text.
    if (!logic_.Editable(row, column)) return;
    auto* box = new QComboBox;
    for (const auto& e : entries) box->addItem(Q(e));
    // findText gives -1 for a text that is not among the entries, which leaves the box without a
    // current entry.
    box->setCurrentIndex(box->findText(Q(logic_.CellText(row, column))));
    // textActivated is raised only by a user's choice. The whole row is filled again afterwards
    // because a choice can change other cells: a source can change the channel and whether it is
    // editable, and a channel changes its unit. filling_ keeps the new items from being taken as
    // edits.
    connect(box, &QComboBox::textActivated, this, [this, row, choose](const QString& text) {
      choose(row, text.toStdString());
      filling_ = true;
      FillRow(row);
      filling_ = false;
    });
    grid_->setCellWidget(row, column, box);
  };
  choice(kColChannel, logic_.ChannelChoices(),
         [this](int r, const std::string& t) { logic_.ChooseChannel(r, t); });
  choice(kColSource, logic_.SourceChoices(),
         [this](int r, const std::string& t) { logic_.ChooseSource(r, t); });
}

void TSetupForm::CellEdited(int row, int column, const QString& text) {
  // Columns other than the three number columns are not edited by text, and they return without
  // painting.
  FieldResult r = FieldResult::kRefused;
  switch (column) {
    case kColFirstPoint:
      r = logic_.SetFirstPoint(row, text.toStdString());
      break;
    case kColSecondPoint:
      r = logic_.SetSecondPoint(row, text.toStdString());
      break;
    case kColPredefined:
      r = logic_.SetPredefined(row, text.toStdString());
      break;
    default:
      return;
  }
  // Setting the clamped text raises itemChanged again; filling_ keeps it from running CellEdited a
  // second time.
  filling_ = true;
  // A clamped value shows what was taken; a refused one keeps what was typed.
  if (r == FieldResult::kClamped)
    grid_->item(row, column)->setText(Q(logic_.CellText(row, column)));
  Paint(row, column, r);
  filling_ = false;
}

void TSetupForm::Paint(int row, int column, FieldResult result) {
  QTableWidgetItem* item = grid_->item(row, column);
  if (ShownRed(result)) {
    item->setBackground(kRed);
  } else {
    // An empty brush puts back the default background, which CellRed then reads as not red.
    item->setBackground(QBrush());
  }
}

bool TSetupForm::CellRed(int row, int column) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  // True only for a solid kRed brush as Paint sets it; a missing item reads as not red.
  return item && item->background().color() == kRed && item->background().style() != Qt::NoBrush;
}

// Matches the style sheet that the watchdog field's textEdited handler sets.
bool TSetupForm::WatchdogFieldRed() const { return watchdogField_->styleSheet().contains("red"); }

void TSetupForm::EnterOnPredefined(int row) {
  // Rows without a module, or outside the list, neither ask nor send.
  if (!logic_.Editable(row, kColPredefined)) return;
  const auto answer = runtime::ShowMessage(common::MessageKind::kConfirmation, kSendQuestion,
                                           common::MessageButtons::kYesNo);
  // Only a yes sends; any other answer leaves the module unchanged.
  if (answer == common::MessageAnswer::kYes) logic_.SendPredefined(row);
}

}  // namespace outvane::pages
