/*
 * Builds the Qt widgets of the Anvolt pages and wires their signals to the widget-free rules in
 * page_logic. TSetupForm shows one grid row per engine slot and rebuilds every row after a change.
 * Its Setup button opens TAOChannelForm modally, which edits one slot through ChannelDialogLogic,
 * repaints TBarGraph on a timer and steps between slots. THWForm lists the cards and reports a
 * change through a callback. Most handler bodies run inside Guard, so an exception becomes a
 * reported text inside the Qt event loop, and the filling_ flags make handlers return early while
 * a form writes its own fields.
 */
#include "anvolt_forms.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QVBoxLayout>
#include <exception>

namespace anvolt::pages {
namespace {

const QColor kInactiveCaption{0x7A, 0x96, 0xDF};
const QColor kButtonFace{0xF0, 0xF0, 0xF0};
const QColor kMaroon{0x80, 0x00, 0x00};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Replaces every entry with `entries` in order and then selects `current`, so the index from
// ChannelChoiceOf, Kind or EntryOfSelected must follow that same order.
void FillCombo(QComboBox* box, const std::vector<std::string>& entries, int current) {
  box->clear();
  for (const auto& e : entries) box->addItem(Q(e));
  box->setCurrentIndex(current);
}


}  // namespace

// Unpacks the host's 0x00BBGGRR layout: the low byte is red, the next green, the third blue, and
// the top byte is ignored. For example, 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor HostColor(std::int32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Standard exceptions report their what() text and any other throw reports "unknown error", as
// "handler: text". With an empty `report` the error is dropped, and nothing is rethrown, so the
// caller carries on after a failed body.
void Guard(const ErrorReport& report, const char* handler, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    if (report) report(std::string(handler) + ": " + e.what());
  } catch (...) {
    if (report) report(std::string(handler) + ": unknown error");
  }
}

// --- VALUE cell -------------------------------------------------------------------------------

void ValueBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Bar area inset 40 px on the left for the "-10" label, 70 px on the right for "+10" and the
  // value text, and 12 px at the bottom for the "[V]" caption.
  const QRect r = rect().adjusted(40, 4, -70, -12);
  p.fillRect(rect(), Qt::black);
  p.setPen(Qt::white);
  QFont f("Arial");
  f.setPointSize(6);
  p.setFont(f);
  p.drawText(QRect(0, 0, 38, height()), Qt::AlignRight | Qt::AlignVCenter, "-10");
  p.drawText(QRect(r.right() + 2, 0, 24, height()), Qt::AlignLeft | Qt::AlignVCenter, "+10");
  p.drawText(QRect(r.left(), r.bottom(), r.width(), 12), Qt::AlignCenter, "[V]");
  p.drawRect(r);
  // The green fill grows from the left edge. The middle of the range fills half the width, and a
  // value at or below the lower limit draws no fill.
  const int fill = static_cast<int>(GridLogic::BarFraction(value_) * r.width());
  if (fill > 0) p.fillRect(QRect(r.left(), r.top(), fill, r.height()), QColor(0, 255, 0));
  // Marks the middle of the bar, the 0 V position, reaching 2 px above and below the frame.
  const int zero = r.left() + r.width() / 2;
  p.drawLine(zero, r.top() - 2, zero, r.bottom() + 2);
  p.drawText(QRect(r.right() + 26, 0, 44, height()), Qt::AlignLeft | Qt::AlignVCenter,
             Q(FormatValue(value_)));
}

// --- Output page ------------------------------------------------------------------------------

TSetupForm::TSetupForm(TAnvolt& engine, ErrorReport report, QWidget* parent)
    : QWidget(parent), engine_(engine), report_(std::move(report)) {
  setWindowFlag(Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // The background colour comes from the host-format constant, converted by HostColor.
  pal.setColor(QPalette::Window, HostColor(kSetupBackground));
  setPalette(pal);
  auto* layout = new QVBoxLayout(this);
  header_ = new QLabel("Analog Out", this);
  grid_ = new QTableWidget(this);
  grid_->setColumnCount(kColumnCount);
  QStringList titles;
  // Titles and widths are parallel arrays indexed by the Column enum, so a new column needs an
  // entry in both.
  for (int c = 0; c < kColumnCount; ++c) {
    titles << kColumnTitles[c];
    grid_->setColumnWidth(c, kColumnWidths[c]);
  }
  grid_->setHorizontalHeaderLabels(titles);
  grid_->horizontalHeader()->setFixedHeight(kTitleRowHeight);
  grid_->horizontalHeader()->setStyleSheet(
      QString("QHeaderView::section { background-color: %1; color: white; font-family: Arial; "
              "font-size: 6pt; }")
          .arg(kInactiveCaption.name()));
  grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  grid_->verticalHeader()->setVisible(false);
  grid_->verticalHeader()->setDefaultSectionSize(kDataRowHeight);
  // Items are never edited in place. The channel and source cells get a drop-down from OpenEditor
  // instead.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(header_);
  layout->addWidget(grid_, 1);
  // A click puts a combo box over an editable cell and opens its list at once. OpenEditor returns
  // null for any other cell, which then does nothing.
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    Guard(report_, "TTCustomSlotsGrid.MouseUp", [&] {
      if (auto* box = OpenEditor(row, column)) box->showPopup();
    });
  });
  // The default Setup action runs the dialog modally, then tells the engine it closed and rebuilds
  // the rows, because Prev and Next let the dialog edit other slots too. An invalid slot makes the
  // dialog constructor throw, and the Setup button's Guard reports it.
  openDialog = [this](std::size_t slot) {
    TAOChannelForm dialog(engine_, slot, report_, this);
    dialog.exec();
    engine_.ChannelDialogClosed();
    Rebuild();
  };
  Rebuild();
}

void TSetupForm::Rebuild() {
  const auto& slotList = engine_.Slots();
  // With no slots, RowCount still gives one row.
  const int rows = GridLogic::RowCount(slotList.size());
  // Dropping the rows also drops open editors and cell buttons (deleted later, so a button
  // may rebuild the grid from its own click).
  grid_->setRowCount(0);
  grid_->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    grid_->setRowHeight(row, kDataRowHeight);
    // The single row of an empty slot list gets no items or widgets, so it stays blank.
    if (static_cast<std::size_t>(row) >= slotList.size()) continue;
    const TAOSlot& slot = slotList[row];
    grid_->setItem(row, kColSlot, new QTableWidgetItem(QString::number(row)));

    auto* onOff = new QPushButton(Q(GridLogic::OnOffText(slot)));
    onOff->setCheckable(true);
    // The checked state and colour follow Used(). The click flips the slot and rebuilds, so the
    // button never keeps a state of its own.
    onOff->setChecked(slot.Used());
    onOff->setStyleSheet(QString("background-color: %1;")
                             .arg((slot.Used() ? kInactiveCaption : kButtonFace).name()));
    // The lambda captures the row index, not the slot. Toggle looks the slot up again with at(),
    // so a list that shrank meanwhile throws out_of_range, which Guard reports.
    connect(onOff, &QPushButton::clicked, this, [this, row] {
      Guard(report_, "TTCustomSlotsGrid.MouseUp", [&] { Toggle(row); });
    });
    grid_->setCellWidget(row, kColOnOff, onOff);

    auto* name = new QTableWidgetItem(Q(GridLogic::ChannelText(slot)));
    name->setBackground(Qt::black);
    // The channel name is drawn in the source channel's host colour, or in yellow when there is no
    // source.
    name->setForeground(slot.SourceChannel() ? HostColor(slot.SourceChannel()->Color())
                                             : QColor(Qt::yellow));
    grid_->setItem(row, kColChannel, name);
    auto* source = new QTableWidgetItem(Q(GridLogic::SourceText(slot)));
    source->setBackground(Qt::black);
    source->setForeground(Qt::yellow);
    grid_->setItem(row, kColSource, source);

    // RepaintValues later finds this bar with qobject_cast on the VALUE column.
    auto* bar = new ValueBar;
    bar->SetValue(slot.OutputValue());
    grid_->setCellWidget(row, kColValue, bar);

    auto* setup = new QPushButton("Setup");
    connect(setup, &QPushButton::clicked, this, [this, row] {
      Guard(report_, "TTCustomSlotsGrid.MouseUp", [&] {
        // openDialog is public and may be replaced or emptied. When it is empty, Setup does
        // nothing.
        if (openDialog) openDialog(row);
      });
    });
    grid_->setCellWidget(row, kColSetup, setup);
  }
}

// Updates only the existing bars, without a rebuild, so open editors and buttons survive. Rows
// whose VALUE cell holds no ValueBar, such as the blank row, are skipped.
void TSetupForm::RepaintValues() {
  const auto& slotList = engine_.Slots();
  for (std::size_t i = 0; i < slotList.size(); ++i) {
    if (auto* bar = qobject_cast<ValueBar*>(grid_->cellWidget(static_cast<int>(i), kColValue))) {
      bar->SetValue(slotList[i].OutputValue());
    }
  }
}

void TSetupForm::Toggle(std::size_t slot) {
  // An index past the list throws out_of_range. After the flip, the rebuild redraws the button
  // text and colour from the new state.
  TAOSlot& s = engine_.Slots().at(slot);
  s.SetUsed(!s.Used());
  Rebuild();
}

QComboBox* TSetupForm::OpenEditor(int row, int column) {
  // Rejects columns other than channel and source, and rows without a slot, including the blank
  // row.
  if (!GridLogic::Editable(column, row, engine_.Slots().size())) return nullptr;
  const TAOSlot& slot = engine_.Slots()[row];
  auto* box = new QComboBox;
  box->setMaxVisibleItems(kDropDownRows);
  box->setStyleSheet("QComboBox, QComboBox QAbstractItemView { color: yellow; background: black; }");
  if (column == kColChannel) {
    // Entry 0 is "None" and entry i is used channel i - 1, the same mapping ChooseChannel applies
    // in CommitEditor.
    const auto used = engine_.UsedChannels();
    FillCombo(box, ChannelChoices(used.get()), ChannelChoiceOf(slot, used.get()));
  } else {
    // Source entries are indexed by the slot's Kind value.
    FillCombo(box, SourceTexts(), slot.Kind());
  }
  // activated fires only for a user choice, not for the selection made by FillCombo above.
  connect(box, &QComboBox::activated, this, [this, row, column](int entry) {
    Guard(report_, "TTCustomSlotsGrid.MouseUp", [&] { CommitEditor(row, column, entry); });
  });
  // The combo box covers the cell's item text until the next Rebuild removes it.
  grid_->setCellWidget(row, column, box);
  return box;
}

void TSetupForm::CommitEditor(int row, int column, int entry) {
  TAOSlot& slot = engine_.Slots().at(row);
  if (column == kColChannel) {
    // The used list is fetched again, and `entry` is read against it, so it has to match the list
    // shown when the editor opened. An entry past its end throws before the rebuild is scheduled,
    // and the editor stays in the cell.
    const auto used = engine_.UsedChannels();
    ChooseChannel(slot, used.get(), entry);
  } else {
    // The entry index is stored directly as the slot's kind.
    slot.SetKind(entry);
  }
  // The editor is replaced by the cell's text on the next event-loop turn.
  QTimer::singleShot(0, this, [this] { Rebuild(); });
}

// --- Bar graph --------------------------------------------------------------------------------

TBarGraph::TBarGraph(ChannelDialogLogic& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
  // Leaves room for the two titles and the 100 px axis drawn in paintEvent.
  setMinimumSize(220, 150);
}

// Input value that scales to the upper output limit, with the source unit. BottomInput does the
// same for the lower limit.
QString TBarGraph::TopInput() const { return Q(logic_.InputForText(kOutputLimit)); }
QString TBarGraph::BottomInput() const { return Q(logic_.InputForText(-kOutputLimit)); }
// Input value that corresponds to the slot's present output.
QString TBarGraph::PresentInput() const {
  return Q(logic_.InputForText(logic_.Slot().OutputValue()));
}
QString TBarGraph::Output() const { return Q(logic_.OutputText()); }

void TBarGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The 0 V mark sits 8 px below the centre, which leaves room for the titles in the top 14 px.
  const int mid = height() / 2 + 8;
  const int x = width() / 2;
  p.drawText(QRect(0, 0, x, 14), Qt::AlignCenter, "Input value");
  p.drawText(QRect(x, 0, width() - x, 14), Qt::AlignCenter, "Scaled value");
  p.drawLine(x, mid - 50, x, mid + 50);
  // Ticks at +10, 0 and -10 V are placed by BarOffset. The 0 V tick has an empty label, so no text
  // is drawn for it.
  for (const auto& [v, label] : {std::pair{10, "+10 V"}, {0, ""}, {-10, "-10 V"}}) {
    const int y = mid - ChannelDialogLogic::BarOffset(v);
    p.drawLine(x - 4, y, x + 4, y);
    if (*label) p.drawText(x + 6, y + 4, label);
  }
  // Inputs for the two output limits, right-aligned left of the axis, near its top and bottom
  // ends.
  p.drawText(QRect(0, mid - 56, x - 8, 12), Qt::AlignRight, TopInput());
  p.drawText(QRect(0, mid + 44, x - 8, 12), Qt::AlignRight, BottomInput());
  // Marker for the present output, clamped to the limits by BarOffset, with its input on the left
  // and the output voltage on the right.
  const int y = mid - ChannelDialogLogic::BarOffset(logic_.Slot().OutputValue());
  p.setPen(kMaroon);
  p.fillRect(QRect(x - 6, y - 1, 12, 3), kMaroon);
  p.drawText(QRect(0, y - 6, x - 8, 12), Qt::AlignRight, PresentInput());
  p.setPen(Qt::black);
  p.drawText(QRect(x + 50, y - 6, width() - x - 50, 12), Qt::AlignLeft, Output());
}

// --- Per-output dialog ------------------------------------------------------------------------

TAOChannelForm::TAOChannelForm(TAnvolt& engine, std::size_t slot, ErrorReport report,
                               QWidget* parent)
    : QDialog(parent), engine_(engine), logic_(engine, slot), report_(std::move(report)) {
  setFixedSize(581, 394);
  auto* root = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  // Stretch 3 against 2 gives the fields three fifths of the width and the graph two fifths.
  root->addLayout(left, 3);

  auto* general = new QGroupBox(" General ", this);
  auto* g = new QGridLayout(general);
  cbChannel = new QComboBox(general);
  cbSource = new QComboBox(general);
  edPredefined = new QLineEdit(general);
  g->addWidget(new QLabel("Channel name"), 0, 0);
  g->addWidget(cbChannel, 0, 1);
  g->addWidget(new QLabel("Source buffer"), 1, 0);
  g->addWidget(cbSource, 1, 1);
  g->addWidget(new QLabel("Predefined value"), 2, 0);
  g->addWidget(edPredefined, 2, 1);
  g->addWidget(new QLabel("V"), 2, 2);
  left->addWidget(general);

  auto* scaling = new QGroupBox(" Scaling ", this);
  auto* sl = new QVBoxLayout(scaling);
  pcScaling = new QTabWidget(scaling);
  auto* points = new QWidget;
  auto* pg = new QGridLayout(points);
  edX1 = new QLineEdit, edY1 = new QLineEdit, edX2 = new QLineEdit, edY2 = new QLineEdit;
  int r = 0;
  // Both point rows use one layout: input field, unit label, "equals", output field and "V".
  // Indices 0 and 1 of unitLabels are these rows, and index 2, added below, is the k row.
  // RefreshUnits relies on that order.
  for (auto [title, in, out] : {std::tuple{" First point", edX1, edY1},
                                std::tuple{" Second point ", edX2, edY2}}) {
    pg->addWidget(new QLabel(title), r, 0);
    pg->addWidget(in, r, 1);
    auto* unit = new QLabel;
    unitLabels << unit;
    pg->addWidget(unit, r, 2);
    pg->addWidget(new QLabel("equals"), r, 3);
    pg->addWidget(out, r, 4);
    pg->addWidget(new QLabel("V"), r, 5);
    ++r;
  }
  auto* function = new QWidget;
  auto* fg = new QGridLayout(function);
  edK = new QLineEdit, edN = new QLineEdit;
  fg->addWidget(new QLabel("Scale (k factor)"), 0, 0);
  fg->addWidget(edK, 0, 1);
  auto* kUnit = new QLabel;
  unitLabels << kUnit;
  fg->addWidget(kUnit, 0, 2);
  fg->addWidget(new QLabel("Offset (n factor)"), 1, 0);
  fg->addWidget(edN, 1, 1);
  fg->addWidget(new QLabel("V"), 1, 2);
  fg->addWidget(new QLabel("Output = k * Input value + n"), 2, 0, 1, 3);
  // Tab 0 edits the scaling by two points and tab 1 by k and n, both on the same slot.
  pcScaling->addTab(points, "by two points");
  pcScaling->addTab(function, "by function");
  sl->addWidget(pcScaling);
  left->addWidget(scaling);

  auto* buttons = new QHBoxLayout;
  btnPrev = new QPushButton("< <"), btnNext = new QPushButton("> >"), btnOk = new QPushButton("&Ok");
  buttons->addWidget(btnPrev);
  buttons->addWidget(btnNext);
  buttons->addStretch();
  buttons->addWidget(btnOk);
  left->addLayout(buttons);

  auto* right = new QVBoxLayout;
  root->addLayout(right, 2);
  graph = new TBarGraph(logic_, this);
  right->addWidget(graph, 1);
  auto* timePanel = new QGroupBox(this);
  auto* tl = new QHBoxLayout(timePanel);
  tl->addWidget(new QLabel("CALC"));
  tl->addWidget(new QLabel("TIME"));
  rbFast = new QRadioButton("0.1"), rbSlow = new QRadioButton("1");
  // Fast is checked by default, matching the 100 ms interval set below.
  rbFast->setChecked(true);
  tl->addWidget(rbFast);
  tl->addWidget(rbSlow);
  tl->addWidget(new QLabel("sec"));
  right->addWidget(timePanel);

  Timer1 = new QTimer(this);
  // TimerInterval(0) is 100 ms and TimerInterval(1) is 1000 ms. The radio buttons switch between
  // them while the timer runs.
  Timer1->setInterval(ChannelDialogLogic::TimerInterval(0));
  // Each tick has the engine compute and write, then repaints the graph, for as long as the dialog
  // exists.
  connect(Timer1, &QTimer::timeout, this, [this] {
    Guard(report_, "TAOChannelForm.Timer1Timer", [&] { Tick(); });
  });
  connect(rbSlow, &QRadioButton::toggled, this, [this](bool slow) {
    Timer1->setInterval(ChannelDialogLogic::TimerInterval(slow ? 1 : 0));
  });

  // Choosing a channel changes the source unit, so the unit labels and the graph are refreshed.
  connect(cbChannel, &QComboBox::activated, this, [this](int entry) {
    if (filling_) return;
    Guard(report_, "TAOChannelForm.cbChannelChange", [&] {
      const auto used = engine_.UsedChannels();
      ChooseChannel(logic_.Slot(), used.get(), entry);
      RefreshUnits();
    });
  });
  connect(cbSource, &QComboBox::activated, this, [this](int entry) {
    if (filling_) return;
    Guard(report_, "TAOChannelForm.cbSourceChange", [&] { logic_.Slot().SetKind(entry); });
  });
  FieldEdited(edPredefined, "TAOChannelForm.edPredefinedChange",
              [this](const std::string& t) { return logic_.SetPredefined(t); });
  int which = 0;
  // `which` runs from 0 to 3 in the order x1, y1, x2, y2 that SetPointField expects.
  for (QLineEdit* e : {edX1, edY1, edX2, edY2}) {
    FieldEdited(e, "TAOChannelForm.edPointChange",
                [this, which](const std::string& t) { return logic_.SetPointField(which, t); });
    ++which;
  }
  FieldEdited(edK, "TAOChannelForm.edKChange",
              [this](const std::string& t) { return logic_.SetK(t); });
  FieldEdited(edN, "TAOChannelForm.edNChange",
              [this](const std::string& t) { return logic_.SetN(t); });
  // Switching tab reads every field back from the slot.
  connect(pcScaling, &QTabWidget::currentChanged, this, [this] {
    Guard(report_, "TAOChannelForm.pcScalingChange", [&] { Fill(); });
  });
  // Prev and Next move the logic to the neighbouring slot, bounded by CanGoPrevious and CanGoNext.
  // Fill then shows that slot and updates which buttons are enabled.
  connect(btnPrev, &QPushButton::clicked, this, [this] {
    Guard(report_, "TAOChannelForm.btnPrevClick", [&] { logic_.Previous(); Fill(); });
  });
  connect(btnNext, &QPushButton::clicked, this, [this] {
    Guard(report_, "TAOChannelForm.btnNextClick", [&] { logic_.Next(); Fill(); });
  });
  // Ok only closes the dialog, because every edit was already applied to the slot as it was typed.
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  // The fields are filled before the timer starts ticking.
  Fill();
  Timer1->start();
}

void TAOChannelForm::FieldEdited(QLineEdit* field, const char* handler,
                                 const std::function<bool(const std::string&)>& apply) {
  // textEdited fires only for typing, so the setText calls in Fill never reach `apply`. The lambda
  // keeps its own copies of `field`, `handler` and `apply`.
  connect(field, &QLineEdit::textEdited, this, [this, field, handler, apply] {
    if (filling_) return;
    Guard(report_, handler, [&] {
      // A text that is no number leaves the slot as it is.
      apply(field->text().toStdString());
      graph->update();
    });
  });
}

void TAOChannelForm::RefreshUnits() {
  const QString unit = Q(logic_.SourceUnit());
  // Indices 0 and 1 are the point-row units and 2 is the k unit.
  for (int i = 0; i < 2; ++i) unitLabels[i]->setText(unit);
  unitLabels[2]->setText(Q(logic_.KUnit()));
  graph->update();
}

void TAOChannelForm::Fill() {
  // Stays set for the whole refill, so the activated and textEdited handlers return early.
  filling_ = true;
  const auto used = engine_.UsedChannels();
  FillCombo(cbChannel, ChannelChoices(used.get()), ChannelChoiceOf(logic_.Slot(), used.get()));
  FillCombo(cbSource, SourceTexts(), logic_.Slot().Kind());
  const DialogFields f = logic_.Fields();
  edPredefined->setText(Q(f.predefined));
  edX1->setText(Q(f.x1));
  edY1->setText(Q(f.y1));
  edX2->setText(Q(f.x2));
  edY2->setText(Q(f.y2));
  edK->setText(Q(f.k));
  edN->setText(Q(f.n));
  // The buttons are disabled at the first and last slot.
  btnPrev->setEnabled(logic_.CanGoPrevious());
  btnNext->setEnabled(logic_.CanGoNext());
  RefreshUnits();
  filling_ = false;
}

void TAOChannelForm::Tick() {
  engine_.ComputeAndWrite();
  graph->update();
}

// --- Card page --------------------------------------------------------------------------------

THWForm::THWForm(TAnvolt& engine, ErrorReport report, std::function<void()> afterChange,
                 QWidget* parent)
    : QWidget(parent), engine_(engine), report_(std::move(report)),
      afterChange_(std::move(afterChange)) {
  setWindowFlag(Qt::FramelessWindowHint);
  auto* layout = new QGridLayout(this);
  cbCards = new QComboBox(this);
  lbCountTitle = new QLabel("AO Channels: ", this);
  lbCount = new QLabel(this);
  layout->addWidget(new QLabel("NI Cards:", this), 0, 0);
  layout->addWidget(cbCards, 0, 1);
  layout->addWidget(lbCountTitle, 1, 0);
  layout->addWidget(lbCount, 1, 1);
  // The spare row and column stretch keep the controls packed at the top left.
  layout->setRowStretch(2, 1);
  layout->setColumnStretch(2, 1);
  // currentIndexChanged also fires for the clear and select in FillCombo, which is why filling_ is
  // checked. A value of -1 arrives when the list is emptied.
  connect(cbCards, &QComboBox::currentIndexChanged, this, [this](int entry) {
    if (filling_ || entry < 0) return;
    Guard(report_, "THWForm.cbCardsChange", [&] {
      // Entry 0 selects no card, and an entry beyond the card count throws and is reported. The
      // callback runs only after a successful choice.
      CardPageLogic::Choose(engine_, entry);
      if (afterChange_) afterChange_();
    });
    // Runs even after a failed choice, so the list goes back to the device's actual selection.
    Fill();
  });
  Fill();
}

void THWForm::Fill() {
  filling_ = true;
  // The selected card shows as its index + 1, so no selection (-1) shows "None".
  FillCombo(cbCards, CardPageLogic::Entries(engine_.Device()),
            CardPageLogic::EntryOfSelected(engine_.Device()));
  // The channel count and its title are shown only while a card is selected.
  const bool visible = CardPageLogic::CountVisible(engine_.Device());
  lbCountTitle->setVisible(visible);
  lbCount->setVisible(visible);
  lbCount->setText(Q(CardPageLogic::CountText(engine_.Device())));
  filling_ = false;
}

}  // namespace anvolt::pages
