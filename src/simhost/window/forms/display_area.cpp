/*
 * Builds the Displays page as an MDI area with one subwindow per display in the session's display
 * list, plus a side panel that edits the active display. DisplayArea keeps widgets_ in
 * display-list order. Rebuild recreates every window whenever the list reports a change;
 * AddDisplay and RemoveActive change one window and the list together. Each activation hands the
 * active widget and the shared DisplayControls to the options panel. The panel fills its controls
 * from that widget and guards its own programmatic changes with updating_, so they do not act back
 * on the display. It refreshes the channel choices and the time slider on each chunk.
 */
#include "simhost/window/forms/display_area.hpp"

#include <algorithm>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QStyle>
#include <filesystem>
#include <QVBoxLayout>
#include <cmath>

#include "plugins/runtime/suite_runtime.hpp"

namespace simhost::window {

namespace {
// Slider positions map linearly onto the run's time span: 0 is the oldest held sample and 1000 the
// newest.
constexpr int kSliderSteps = 1000;

void ShowError(const std::exception& e) {
  runtime::ShowMessage(common::MessageKind::kError, e.what());
}
}  // namespace

// --- DisplayArea ---------------------------------------------------------------------------

void DisplayArea::ShowOptions(VcDisplayWidget* widget, DisplayControls* logic) {
  // options_ is a QPointer, so calls made after the dock is destroyed do nothing.
  if (options_) options_->Show(widget, logic);
}

DisplayArea::DisplayArea(HostSession& session, DisplayOptionsPanel& options, QWidget* parent)
    : QMdiArea(parent),
      session_(session),
      options_(&options),
      logic_(session.SharedApp(), session.App().GetEngine(), session.Displays()) {
  setObjectName("DisplayArea");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Set here and cleared in the destructor, so the display list calls Rebuild only while this area
  // exists.
  session_.Displays().SetChangedHandler([this] { Rebuild(); });
  connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) {
    ShowOptions(Active(), &logic_);
  });
  Rebuild();
}

DisplayArea::~DisplayArea() {
  session_.Displays().SetChangedHandler({});
  // Detaches the panel so it keeps no pointer to a widget that is deleted together with this area.
  ShowOptions(nullptr, nullptr);
}

void DisplayArea::Rebuild() {
  // The panel lets go of the current widget before the loop below deletes it.
  ShowOptions(nullptr, nullptr);
  // The windows go first (synchronously): on a clear the displays are destroyed right after.
  for (QMdiSubWindow* window : subWindowList()) {
    removeSubWindow(window);
    delete window;
  }
  // Each widget was a child of its deleted subwindow and went with it, so only the pointers remain
  // to drop.
  widgets_.clear();
  for (std::size_t i = 0; i < session_.Displays().Count(); ++i) AddWindow(i);
  if (!widgets_.empty()) Activate(0);
}

void DisplayArea::AddWindow(std::size_t index) {
  // Shared(index) gives the widget a shared pointer to the listed display.
  auto* widget = new VcDisplayWidget(session_.Displays().Shared(index));
  const vc::ControlRecord& record = widget->Display().Record();
  widget->setObjectName(QString("Display%1").arg(index + 1));
  widget->setMinimumSize(160, 120);
  QMdiSubWindow* window = addSubWindow(widget);
  window->setWindowTitle(QString::fromStdString(record.Label()));
  const std::filesystem::path picture = vc::ControlPicturePath(record);
  // The control's picture file becomes the icon when it exists; otherwise a standard style icon is
  // used.
  const QIcon icon = !picture.empty() && std::filesystem::exists(picture)
                         ? QIcon(QString::fromStdString(picture.string()))
                         : style()->standardIcon(QStyle::SP_FileDialogContentsView);
  window->setWindowIcon(icon);
  // With delete-on-close off, closing a window only hides it, and the widget stays in widgets_.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  const QSize size = record.width > 0 && record.height > 0 ? QSize(record.width, record.height)
                                                           : QSize(420, 300);
  // A fixed 12×34 is added to the content size: a 400×300 record gives a 412×334 window.
  window->resize(size + QSize(12, 34));
  window->show();
  widgets_.push_back(widget);
}

bool DisplayArea::AddDisplay(std::size_t record) {
  try {
    // Add appends to the display list, so the new display's index is Count()-1 below.
    logic_.Add(record);
  } catch (const std::exception& e) {
    ShowError(e);
    return false;
  }
  AddWindow(session_.Displays().Count() - 1);
  Activate(widgets_.size() - 1);
  return true;
}

void DisplayArea::RemoveActive() {
  VcDisplayWidget* widget = Active();
  if (!widget) return;
  // The address is taken now because deleting the window also deletes the widget, and the display
  // must still be removed from the list afterwards.
  const vc::VcDisplay* display = &widget->Display();
  ShowOptions(nullptr, nullptr);
  for (QMdiSubWindow* window : subWindowList()) {
    if (window->widget() == widget) {
      removeSubWindow(window);
      delete window;
    }
  }
  std::erase(widgets_, widget);
  // The list entry is removed last, after the window showing it is gone.
  session_.Displays().Remove(*display);
  // Activates the last remaining display, which also hands it to the options panel.
  if (!widgets_.empty()) Activate(widgets_.size() - 1);
}

VcDisplayWidget* DisplayArea::Active() const {
  QMdiSubWindow* window = activeSubWindow();
  // With no active window, the area's current subwindow is used instead.
  if (!window && !subWindowList().isEmpty()) window = currentSubWindow();
  return window ? static_cast<VcDisplayWidget*>(window->widget()) : nullptr;
}

void DisplayArea::Activate(std::size_t index) {
  if (index >= widgets_.size()) return;
  for (QMdiSubWindow* window : subWindowList()) {
    if (window->widget() == widgets_[index]) setActiveSubWindow(window);
  }
  ShowOptions(widgets_[index], &logic_);
}

void DisplayArea::Refresh() {
  for (VcDisplayWidget* widget : widgets_) {
    if (widget->isVisible()) widget->Render();
  }
  if (options_) options_->Refresh();
}

// --- DisplayOptionsPanel -------------------------------------------------------------------

DisplayOptionsPanel::DisplayOptionsPanel(QWidget* parent) : QWidget(parent) {
  title_ = new QLabel(tr("No display"));
  title_->setStyleSheet("font-weight: bold");
  assigned_ = new QListWidget;
  assigned_->setObjectName("AssignedChannels");
  assigned_->setMaximumHeight(90);
  channelChoice_ = new QComboBox;
  channelChoice_->setObjectName("ChannelChoice");
  channelChoice_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  channelChoice_->setMinimumContentsLength(10);
  channelChoice_->setToolTip(tr("The channels marked used in the channel table"));
  assign_ = new QPushButton(tr("Assign"));
  clear_ = new QPushButton(tr("Clear"));
  clear_->setToolTip(tr("Take every channel off this display"));
  light_ = new QCheckBox(tr("Light background"));
  // Starts checked, matching a widget's default light background.
  light_->setChecked(true);
  freeze_ = new QCheckBox(tr("Freeze"));
  time_ = new QSlider(Qt::Horizontal);
  time_->setObjectName("DisplayTime");
  time_->setRange(0, kSliderSteps);
  // Starts at the right end, the newest sample.
  time_->setValue(kSliderSteps);
  timeText_ = new QLabel("\u2014");
  timeText_->setMinimumWidth(timeText_->fontMetrics().horizontalAdvance("0000.00 s"));
  follow_ = new QPushButton(tr("Live"));
  follow_->setToolTip(tr("Unfreeze and show the newest samples again"));
  controlOptions_ = new QWidget;
  controlOptions_->setObjectName("ControlOptionsHost");
  controlOptions_->setMinimumSize(174, 220);

  auto* pick = new QHBoxLayout;
  pick->addWidget(channelChoice_, 1);
  pick->addWidget(assign_);
  pick->addWidget(clear_);
  auto* timeRow = new QHBoxLayout;
  timeRow->addWidget(time_, 1);
  timeRow->addWidget(timeText_);
  timeRow->addWidget(follow_);
  auto* form = new QFormLayout;
  form->addRow(tr("Channels:"), assigned_);
  form->addRow(QString(), pick);
  form->addRow(QString(), light_);
  form->addRow(QString(), freeze_);
  form->addRow(tr("Time:"), timeRow);
  auto* optionsBox = new QGroupBox(tr("Control options"));
  auto* optionsLayout = new QVBoxLayout(optionsBox);
  optionsLayout->setContentsMargins(2, 2, 2, 2);
  auto* optionsScroll = new QScrollArea;
  optionsScroll->setFrameShape(QFrame::NoFrame);
  optionsScroll->setWidgetResizable(true);
  optionsScroll->setWidget(controlOptions_);
  optionsLayout->addWidget(optionsScroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(title_);
  layout->addLayout(form);
  layout->addWidget(optionsBox, 1);

  connect(assign_, &QPushButton::clicked, this, [this] { Assign(); });
  connect(clear_, &QPushButton::clicked, this, [this] { ClearChannels(); });
  connect(light_, &QCheckBox::toggled, this, [this](bool on) {
    // updating_ is set while Show or the Live button change the box themselves, so those changes
    // are not sent back to the display.
    if (current_ && !updating_) current_->SetLightBackground(on);
  });
  connect(freeze_, &QCheckBox::toggled, this, [this](bool on) {
    if (!current_ || updating_) return;
    current_->Display().SetFrozen(on);
    // Repaints at once so a frozen or released picture shows without waiting for the next chunk.
    current_->Render();
  });
  connect(time_, &QSlider::valueChanged, this, [this](int v) {
    if (!updating_) SliderMoved(v);
  });
  connect(follow_, &QPushButton::clicked, this, [this] {
    if (!current_) return;
    // Live undoes both Freeze and a held time. updating_ keeps the unchecking from calling
    // SetFrozen a second time.
    current_->Display().SetFrozen(false);
    current_->Display().FollowHost();
    updating_ = true;
    freeze_->setChecked(false);
    updating_ = false;
    current_->Render();
    ShowTime();
  });
  Show(nullptr, nullptr);
}

void DisplayOptionsPanel::Show(VcDisplayWidget* widget, DisplayControls* logic) {
  // Showing the same non-null widget again returns early and leaves its options in place; a null
  // widget always passes so the panel is cleared.
  if (widget == current_ && logic == logic_ && widget) return;
  // The previous widget takes its options out of controlOptions_ before the new one places its own
  // there.
  if (current_) current_->HideOptions();
  current_ = widget;
  logic_ = logic;
  const bool on = current_ != nullptr;
  for (QWidget* w : std::initializer_list<QWidget*>{assigned_, channelChoice_, assign_, clear_,
                                                    light_, freeze_, time_, follow_}) {
    w->setEnabled(on);
  }
  updating_ = true;
  title_->setText(on ? QString::fromStdString(current_->Display().Record().Label())
                     : tr("No display \u2013 add one from the Displays menu"));
  if (on) {
    light_->setChecked(current_->LightBackground());
    freeze_->setChecked(current_->Display().Frozen());
  }
  updating_ = false;
  // Emptying choices_ makes Refresh below rebuild the combo box whenever the new display has any
  // choices.
  choices_.clear();
  ShowAssigned();
  Refresh();
  if (on) current_->ShowOptions(controlOptions_);
  // A control's panel keeps its own size; the dock scrolls when it is shorter.
  const QRect used = controlOptions_->childrenRect();
  // The minimum size grows to fit the control's panel, never below 174×220, so the scroll area
  // scrolls instead of squeezing it.
  controlOptions_->setMinimumSize(std::max(174, used.right() + 1), std::max(220, used.bottom() + 1));
}

void DisplayOptionsPanel::Refresh() {
  if (!current_ || !logic_) {
    channelChoice_->clear();
    timeText_->setText("\u2014");
    return;
  }
  std::vector<std::string> choices = logic_->ChannelChoices();
  // The combo box is rebuilt only when the names changed. The user's pick is kept by its text
  // while it is still offered.
  if (choices != choices_) {
    const QString kept = channelChoice_->currentText();
    channelChoice_->clear();
    for (const std::string& name : choices) channelChoice_->addItem(QString::fromStdString(name));
    const int at = channelChoice_->findText(kept);
    if (at >= 0) channelChoice_->setCurrentIndex(at);
    choices_ = std::move(choices);
  }
  ShowTime();
}

void DisplayOptionsPanel::ShowAssigned() {
  assigned_->clear();
  if (!current_) return;
  for (const std::string& name : DisplayControls::AssignedNames(current_->Display())) {
    assigned_->addItem(QString::fromStdString(name));
  }
}

void DisplayOptionsPanel::ShowTime() {
  if (!current_ || !logic_) return;
  const auto [first, last] = logic_->TimeSpan();
  const double shown = current_->Display().DisplayTime();
  updating_ = true;
  // Maps the shown time into slider steps: a 10 to 20 s span with 17.5 s shown gives 750. An empty
  // span parks the slider at the newest end.
  if (last > first) {
    time_->setValue(static_cast<int>(std::lround((shown - first) / (last - first) * kSliderSteps)));
  } else {
    time_->setValue(kSliderSteps);
  }
  updating_ = false;
  timeText_->setText(QString::number(shown, 'f', 2) + " s");
  // Live is enabled only while the display is frozen or holds a time of its own.
  follow_->setEnabled(current_->Display().HoldsTime() || current_->Display().Frozen());
}

void DisplayOptionsPanel::Assign() {
  // A negative current index means the combo box is empty.
  if (!current_ || !logic_ || channelChoice_->currentIndex() < 0) return;
  try {
    logic_->Assign(current_->Display(), channelChoice_->currentText().toStdString());
  } catch (const std::exception& e) {
    // After a refusal, the list and the picture are still refreshed and show the unchanged
    // assignment.
    ShowError(e);
  }
  ShowAssigned();
  current_->Render();
}

void DisplayOptionsPanel::ClearChannels() {
  if (!current_) return;
  current_->Display().ClearChannels();
  ShowAssigned();
  current_->Render();
}

void DisplayOptionsPanel::SliderMoved(int value) {
  if (!current_ || !logic_) return;
  const auto [first, last] = logic_->TimeSpan();
  // Value 250 over a 10 to 20 s span asks for 12.5 s, which ShowTime clamps before moving the
  // display. The ShowTime call after it sets the slider to the time the display actually took.
  logic_->ShowTime(current_->Display(), first + (last - first) * value / kSliderSteps);
  current_->Render();
  ShowTime();
}

}  // namespace simhost::window
