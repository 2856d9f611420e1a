/*
 * Builds the Qt controls of the FRF parameter frame as a column of groups and implements
 * FrfSetupFrameView so the frame's calls reach them. Build creates every control and records each
 * in controls_ under its FrameControl key. Connect then looks the controls up by key and routes
 * their user signals to the frame's handlers, each wrapped in GuardedSlot with a handler name. The
 * widget attaches itself to the frame on construction and detaches on destruction. The last mode
 * layout is kept so its heights can be scaled again once the screen is known.
 */
#include "modalyx/app/setup/frf_setup_frame_widget.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "modalyx/app/setup/qt_support.hpp"
#include "modalyx/app/setup/setup_lists.hpp"

namespace appsetup {
namespace {

constexpr int kOverloadSectionHeight = 250;

QFrame* NewGroup(const char* name, QWidget* parent) {
  auto* group = new QFrame(parent);
  group->setObjectName(name);
  group->setFrameShape(QFrame::StyledPanel);
  group->setFrameShadow(QFrame::Raised);
  return group;
}

// Column 1 is the only stretching column, so fields take the spare width while captions and units
// keep their own.
QGridLayout* NewGrid(QWidget* owner) {
  auto* grid = new QGridLayout(owner);
  const int m = Scaled(owner, 6);
  grid->setContentsMargins(m, Scaled(owner, 4), m, Scaled(owner, 4));
  grid->setHorizontalSpacing(Scaled(owner, 6));
  grid->setVerticalSpacing(Scaled(owner, 4));
  grid->setColumnStretch(1, 1);
  return grid;
}

}  // namespace

FrfSetupFrameWidget::FrfSetupFrameWidget(TFRFSetupFrame& frame, QWidget* parent)
    : QWidget(parent), frame_(frame) {
  setObjectName("FRFSetupFrame");
  Build();
  Connect();
  frame_.SetView(this);
  ApplyModeLayout(frame_.Layout());
}

FrfSetupFrameWidget::~FrfSetupFrameWidget() { frame_.SetView(nullptr); }

void FrfSetupFrameWidget::Build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(Scaled(this, 4));

  // Gives the field columns 1 and 2 when no unit follows, or column 1 with the unit in column 2.
  // The label is collected for caption-width alignment and returned so a caller can hide its row.
  const auto caption = [this](QGridLayout* grid, int row, const char* text, QWidget* field,
                              QWidget* unit = nullptr) {
    auto* label = new QLabel(tr(text), field->parentWidget());
    label->setBuddy(field);
    captions_.push_back(label);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, unit ? 1 : 2);
    if (unit) grid->addWidget(unit, row, 2);
    return label;
  };

  // Calculation type: two panels of which one is pressed.
  auto* typeRow = new QHBoxLayout();
  typeRow->setSpacing(Scaled(this, 4));
  freeRun_ = new QPushButton(tr("&Free run"), this);
  freeRun_->setObjectName("FRFShakerPanel");
  triggered_ = new QPushButton(tr("&Triggered"), this);
  triggered_->setObjectName("FRFHammerPanel");
  // Checkable buttons with equal stretch stand for the two calculation-type panels;
  // ApplyModeLayout decides which one is pressed.
  for (auto* b : {freeRun_, triggered_}) {
    b->setCheckable(true);
    typeRow->addWidget(b, 1);
  }
  column->addLayout(typeRow);

  averageGroup_ = NewGroup("AveragePanel", this);
  auto* average = NewGrid(averageGroup_);
  auto* aveType = NewComboBox("AveTypeComboBox", kAverageModeItems, false, averageGroup_);
  auto* slope = NewComboBox("ExpSlopeBox", kExpSlopeItems, false, averageGroup_);
  caption(average, 0, "Average", aveType);
  // The slope label and combo box are kept together so ApplyModeLayout shows or hides the whole
  // row.
  slopeRow_[0] = caption(average, 1, "Exp. slope %", slope);
  slopeRow_[1] = slope;
  column->addWidget(averageGroup_);

  parameterPanel_ = NewGroup("ParameterPanel", this);
  auto* stack = new QVBoxLayout(parameterPanel_);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  freeRunGroup_ = new QWidget(parameterPanel_);
  freeRunGroup_->setObjectName("FreeRunGroup");
  auto* freeRunGrid = NewGrid(freeRunGroup_);
  auto* window = NewComboBox("FRFWinComboBox", kWindowItems, false, freeRunGroup_);
  auto* overlap = NewComboBox("FRFOverlapComboBox", kOverlapItems, true, freeRunGroup_);
  caption(freeRunGrid, 0, "Window", window);
  caption(freeRunGrid, 1, "Overlap %", overlap);
  // The stretch on the empty row below keeps the rows at the top of the fixed-height panel.
  freeRunGrid->setRowStretch(2, 1);
  triggeredGroup_ = new QWidget(parameterPanel_);
  triggeredGroup_->setObjectName("TriggeredGroup");
  auto* triggeredGrid = NewGrid(triggeredGroup_);
  auto* eWindow = NewComboBox("FRFEWinComboBox", kEWindowItems, true, triggeredGroup_);
  auto* decay = NewComboBox("FRFDecayComboBox", kDecayItems, true, triggeredGroup_);
  auto* pretrigger = NewComboBox("PretriggerComboBox", kPretriggerItems, true, triggeredGroup_);
  auto* level = new QLineEdit(triggeredGroup_);
  level->setObjectName("TriggerLevelEdit");
  auto* unit = new QLabel(triggeredGroup_);
  unit->setObjectName("PhysicalUnitLabel");
  unit->setMinimumWidth(Scaled(this, 36));
  caption(triggeredGrid, 0, "Exc. window %", eWindow);
  caption(triggeredGrid, 1, "Resp. decay %", decay);
  caption(triggeredGrid, 2, "Pretrigger %", pretrigger);
  caption(triggeredGrid, 3, "Trigger level", level, unit);
  triggeredGrid->setRowStretch(4, 1);
  // Both parameter groups sit in one panel; only the visibility set by ApplyModeLayout tells which
  // one appears.
  stack->addWidget(freeRunGroup_);
  stack->addWidget(triggeredGroup_);
  column->addWidget(parameterPanel_);

  auto* stopGroup = NewGroup("StopPanel", this);
  auto* stopRow = new QHBoxLayout(stopGroup);
  stopRow->setContentsMargins(Scaled(this, 6), Scaled(this, 4), Scaled(this, 6), Scaled(this, 4));
  stopRow->setSpacing(Scaled(this, 6));
  auto* stopAfter = new QCheckBox(tr("Stop after"), stopGroup);
  stopAfter->setObjectName("StopXAvgChkBox");
  auto* stopCount = new QLineEdit(stopGroup);
  stopCount->setObjectName("StopXAveEdit");
  stopCount->setAlignment(Qt::AlignRight);
  stopCount->setMaximumWidth(Scaled(this, 60));
  stopRow->addWidget(stopAfter);
  stopRow->addWidget(stopCount);
  stopRow->addWidget(new QLabel(tr("averages"), stopGroup));
  stopRow->addStretch(1);
  column->addWidget(stopGroup);

  autoRejectPanel_ = NewGroup("AutoRejectPanel", this);
  auto* rejectRow = new QHBoxLayout(autoRejectPanel_);
  rejectRow->setContentsMargins(Scaled(this, 6), 0, Scaled(this, 6), 0);
  auto* autoReject = new QCheckBox(tr("Auto reject on overload"), autoRejectPanel_);
  autoReject->setObjectName("AutoRejectCbox");
  rejectRow->addWidget(autoReject);
  column->addWidget(autoRejectPanel_);

  overloadSection_ = NewGroup("OverloadSection", this);
  auto* overload = NewGrid(overloadSection_);
  auto* ovlStop = new QCheckBox(tr("Stop on overload"), overloadSection_);
  ovlStop->setObjectName("OvlStopCheckBox");
  overload->addWidget(ovlStop, 0, 0, 1, 3);
  auto* title = new QLabel(tr("User overload range"), overloadSection_);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  overload->addWidget(title, 1, 0, 1, 3);
  auto* range = new QLabel(overloadSection_);
  range->setObjectName("ChRangeLabel");
  overload->addWidget(range, 2, 0, 1, 3);
  auto* userRange = new QLineEdit(overloadSection_);
  userRange->setObjectName("UsrRangeEdit");
  auto* set = new QPushButton(tr("&Set"), overloadSection_);
  set->setObjectName("UserRangeBtn");
  overload->addWidget(userRange, 3, 0, 1, 2);
  overload->addWidget(set, 3, 2);
  auto* setToAll = new QCheckBox(tr("Set to all"), overloadSection_);
  setToAll->setObjectName("RespRngChkBox");
  overload->addWidget(setToAll, 4, 0, 1, 3);
  overload->setRowStretch(5, 1);
  column->addWidget(overloadSection_);
  column->addStretch(1);
  // Fixed vertical policy keeps these rows at their own height, leaving the column's spare space
  // to the final stretch.
  for (QWidget* group :
       {static_cast<QWidget*>(stopGroup), static_cast<QWidget*>(autoRejectPanel_)}) {
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // Connect casts these entries with static_cast by key, so each key must stay mapped to the
  // widget type Connect expects.
  controls_ = {
      {FrameControl::kAveType, aveType},
      {FrameControl::kExpSlope, slope},
      {FrameControl::kWindow, window},
      {FrameControl::kOverlap, overlap},
      {FrameControl::kEWindow, eWindow},
      {FrameControl::kDecay, decay},
      {FrameControl::kPretrigger, pretrigger},
      {FrameControl::kTriggerLevel, level},
      {FrameControl::kPhysicalUnit, unit},
      {FrameControl::kOvlStop, ovlStop},
      {FrameControl::kStopAfterCheck, stopAfter},
      {FrameControl::kStopAfterCount, stopCount},
      {FrameControl::kAutoReject, autoReject},
      {FrameControl::kChannelRange, range},
      {FrameControl::kUserRange, userRange},
      {FrameControl::kUserRangeButton, set},
      {FrameControl::kSetToAll, setToAll},
  };
  // Passing 0 sets every caption to the widest caption's own width, which aligns the field columns
  // across groups.
  SetCaptionWidth(0);
}

void FrfSetupFrameWidget::Connect() {
  const auto combo = [this](FrameControl c) { return static_cast<QComboBox*>(controls_.at(c)); };
  const auto edit = [this](FrameControl c) { return static_cast<QLineEdit*>(controls_.at(c)); };
  const auto check = [this](FrameControl c) { return static_cast<QCheckBox*>(controls_.at(c)); };
  TFRFSetupFrame& f = frame_;

  // Tags 0 and 1 match the free-run and triggered values that CalcTypeClick accepts.
  connect(freeRun_, &QPushButton::clicked, this, [&f] {
    GuardedSlot("FRFCalcFrameUnit.FRFShakerPanelClick", [&] { f.CalcTypeClick(0); });
  });
  connect(triggered_, &QPushButton::clicked, this, [&f] {
    GuardedSlot("FRFCalcFrameUnit.FRFHammerPanelClick", [&] { f.CalcTypeClick(1); });
  });
  // activated is emitted only for user choices, not for setCurrentIndex, so the view's own updates
  // do not reach these handlers.
  connect(combo(FrameControl::kAveType), &QComboBox::activated, this, [&f](int i) {
    GuardedSlot("FRFCalcFrameUnit.AveTypeComboBoxChange", [&] { f.AveTypeComboBoxChange(i); });
  });
  connect(combo(FrameControl::kExpSlope), &QComboBox::activated, this, [&f](int i) {
    GuardedSlot("FRFCalcFrameUnit.ExpSlopeBoxChange", [&] { f.ExpSlopeBoxChange(i); });
  });
  connect(combo(FrameControl::kWindow), &QComboBox::activated, this, [&f](int i) {
    GuardedSlot("FRFCalcFrameUnit.FRFWinComboBoxChange", [&] { f.FRFWinComboBoxChange(i); });
  });
  OnTextCommitted(combo(FrameControl::kOverlap), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.FRFOverlapComboBoxChange",
                [&] { f.FRFOverlapComboBoxChange(FromQt(t)); });
  });
  OnTextCommitted(combo(FrameControl::kEWindow), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.FRFEWinComboBoxChange",
                [&] { f.FRFEWinComboBoxChange(FromQt(t)); });
  });
  OnTextCommitted(combo(FrameControl::kDecay), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.FRFDecayComboBoxChange",
                [&] { f.FRFDecayComboBoxChange(FromQt(t)); });
  });
  OnTextCommitted(combo(FrameControl::kPretrigger), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.PretriggerComboBoxChange",
                [&] { f.PretriggerComboBoxChange(FromQt(t)); });
  });
  OnTextCommitted(edit(FrameControl::kTriggerLevel), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.TriggerLevelEditChange",
                [&] { f.TriggerLevelEditChange(FromQt(t)); });
  });
  OnTextCommitted(edit(FrameControl::kStopAfterCount), this, [&f](const QString& t) {
    GuardedSlot("FRFCalcFrameUnit.StopXAveEditChange", [&] { f.StopXAveEditChange(FromQt(t)); });
  });
  connect(check(FrameControl::kOvlStop), &QCheckBox::clicked, this, [&f](bool on) {
    GuardedSlot("FRFCalcFrameUnit.OvlStopCheckBoxClick", [&] { f.OvlStopCheckBoxClick(on); });
  });
  connect(check(FrameControl::kStopAfterCheck), &QCheckBox::clicked, this, [&f](bool on) {
    GuardedSlot("FRFCalcFrameUnit.StopXAvgChkBoxClick", [&] { f.StopXAvgChkBoxClick(on); });
  });
  connect(check(FrameControl::kAutoReject), &QCheckBox::clicked, this, [&f](bool on) {
    GuardedSlot("FRFCalcFrameUnit.AutoRejectCboxClick", [&] { f.AutoRejectCboxClick(on); });
  });
  auto* userRange = edit(FrameControl::kUserRange);
  auto* setToAll = check(FrameControl::kSetToAll);
  // The lambda reads the edit text and checkbox state when it runs, so the button and the Return
  // key both use their current values.
  const auto setRange = [&f, userRange, setToAll] {
    GuardedSlot("FRFCalcFrameUnit.UserRangeBtnClick",
                [&] { f.UserRangeBtnClick(FromQt(userRange->text()), setToAll->isChecked()); });
  };
  connect(static_cast<QPushButton*>(controls_.at(FrameControl::kUserRangeButton)),
          &QPushButton::clicked, this, setRange);
  connect(userRange, &QLineEdit::returnPressed, this, setRange);
}

// Unregistered keys give null, and the setters below then do nothing, because qobject_cast of null
// yields null.
QWidget* FrfSetupFrameWidget::Control(FrameControl control) const {
  const auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

// Dispatches on the widget's type; a key that names a check box or button is ignored here.
void FrfSetupFrameWidget::SetText(FrameControl control, const std::string& text) {
  QWidget* w = Control(control);
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    ShowComboText(combo, ToQt(text));
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(ToQt(text));
    // Puts the cursor at the start, so a long value shows its beginning rather than its end.
    edit->setCursorPosition(0);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(ToQt(text));
  }
}

void FrfSetupFrameWidget::SetIndex(FrameControl control, int index) {
  // Qt treats -1 as no current item, which is how Initiate shows a value the list does not have.
  if (auto* combo = qobject_cast<QComboBox*>(Control(control))) combo->setCurrentIndex(index);
}

void FrfSetupFrameWidget::SetChecked(FrameControl control, bool checked) {
  if (auto* check = qobject_cast<QCheckBox*>(Control(control))) check->setChecked(checked);
}

void FrfSetupFrameWidget::SetRed(FrameControl control, bool red) { MarkRed(Control(control), red); }

void FrfSetupFrameWidget::SetEnabled(FrameControl control, bool enabled) {
  if (QWidget* w = Control(control)) w->setEnabled(enabled);
}

void FrfSetupFrameWidget::ApplyModeLayout(const ModeLayout& layout) {
  layout_ = layout;
  // Both buttons are set explicitly so exactly one stays pressed, even after a click has toggled
  // one of them.
  freeRun_->setChecked(!layout.triggered);
  triggered_->setChecked(layout.triggered);
  freeRunGroup_->setVisible(layout.freeRunGroupVisible);
  triggeredGroup_->setVisible(layout.triggeredGroupVisible);
  for (QWidget* w : slopeRow_) w->setVisible(layout.slopeVisible);
  autoRejectPanel_->setVisible(layout.autoRejectVisible);
  ApplyHeights();
}

// The stored layout heights are in 96-dpi units and are scaled for this widget on every call,
// including from showEvent.
void FrfSetupFrameWidget::ApplyHeights() {
  parameterPanel_->setFixedHeight(Scaled(this, layout_.parameterGroupHeight));
  averageGroup_->setFixedHeight(Scaled(this, layout_.averageGroupHeight));
  autoRejectPanel_->setFixedHeight(Scaled(this, kAutoRejectPanelHeight));
  overloadSection_->setVisible(overloadVisible_);
  overloadSection_->setFixedHeight(Scaled(this, kOverloadSectionHeight));
}

void FrfSetupFrameWidget::SetOverloadSectionVisible(bool visible) {
  overloadVisible_ = visible;
  ApplyHeights();
}

int FrfSetupFrameWidget::CaptionWidth() const {
  int width = 0;
  for (const QLabel* label : captions_) width = std::max(width, label->sizeHint().width());
  return width;
}

void FrfSetupFrameWidget::SetCaptionWidth(int width) {
  // A requested width never shrinks the captions below the widest one: asking for 80 when a
  // caption needs 95 gives 95 to all.
  width = std::max(width, CaptionWidth());
  for (QLabel* label : captions_) label->setFixedWidth(width);
}

void FrfSetupFrameWidget::showEvent(QShowEvent* event) {
  ApplyHeights();  // the screen, and with it the resolution, is known now
  QWidget::showEvent(event);
}

}  // namespace appsetup
