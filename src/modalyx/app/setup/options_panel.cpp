/*
 * Builds the options panel as one column: the span and lines panel, the method row, the parameter
 * frame widget, and a slot for an outside geometry panel. While it lives, the panel serves as
 * MeasureSetup's view. User commits on the three combo boxes go through GuardedSlot into
 * MeasureSetup, which writes back through ShowSpan, SetSpanRed, SelectLines and SelectMethod. The
 * panel's captions and the frame's share one width, so both caption columns line up.
 */
#include "modalyx/app/setup/options_panel.hpp"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "modalyx/app/setup/frf_setup_frame_widget.hpp"
#include "modalyx/app/setup/qt_support.hpp"
#include "modalyx/app/setup/setup_lists.hpp"

namespace appsetup {
namespace {

// The height is unscaled; ApplyHeights passes it through Scaled each time it runs.
constexpr int kMethodRowHeight = 45;

// Runs a span or lines change with the window's painting held back until it is done.
template <class Body>
void WithWindowUpdateLock(QWidget* widget, Body&& body) {
  QWidget* window = widget->window();
  // The previous state is restored rather than forced on, so an inner lock leaves an outer one in
  // place. The window then repaints once after the whole change instead of after each step.
  const bool enabled = window->updatesEnabled();
  window->setUpdatesEnabled(false);
  body();
  window->setUpdatesEnabled(enabled);
}

}  // namespace

OptionsPanel::OptionsPanel(MeasureSetup& setup, TFRFSetupFrame& frame, QWidget* parent)
    : QWidget(parent), setup_(setup) {
  setObjectName("OptionsPanel");
  auto* column = new QVBoxLayout(this);
  const int m = Scaled(this, 6);
  column->setContentsMargins(m, m, m, m);
  column->setSpacing(Scaled(this, 4));

  auto* spanPanel = new QFrame(this);
  spanPanel->setObjectName("SpanPanel");
  spanPanel->setFrameShape(QFrame::StyledPanel);
  spanPanel->setFrameShadow(QFrame::Raised);
  auto* spanGrid = new QGridLayout(spanPanel);
  spanGrid->setContentsMargins(m, Scaled(this, 4), m, Scaled(this, 4));
  spanGrid->setHorizontalSpacing(m);
  spanGrid->setVerticalSpacing(Scaled(this, 4));
  spanGrid->setColumnStretch(1, 1);
  // Only the span box is editable; lines and method accept list items only.
  span_ = NewComboBox("SpanComboBox", kSpanItems, true, spanPanel);
  lines_ = NewComboBox("LinesComboBox", kLinesItems, false, spanPanel);
  auto* spanLabel = new QLabel(tr("Frequency span"), spanPanel);
  spanLabel->setBuddy(span_);
  auto* linesLabel = new QLabel(tr("Lines"), spanPanel);
  linesLabel->setBuddy(lines_);
  spanGrid->addWidget(spanLabel, 0, 0);
  spanGrid->addWidget(span_, 0, 1);
  spanGrid->addWidget(new QLabel(tr("Hz"), spanPanel), 0, 2);
  spanGrid->addWidget(linesLabel, 1, 0);
  spanGrid->addWidget(lines_, 1, 1);
  column->addWidget(spanPanel);

  methodRow_ = new QFrame(this);
  methodRow_->setObjectName("MethodRow");
  methodRow_->setFrameShape(QFrame::StyledPanel);
  methodRow_->setFrameShadow(QFrame::Raised);
  auto* methodGrid = new QGridLayout(methodRow_);
  methodGrid->setContentsMargins(m, 0, m, 0);
  methodGrid->setHorizontalSpacing(m);
  methodGrid->setColumnStretch(1, 1);
  method_ = NewComboBox("HTechCBox", kMethodItems, false, methodRow_);
  auto* methodLabel = new QLabel(tr("Method"), methodRow_);
  methodLabel->setBuddy(method_);
  methodGrid->addWidget(methodLabel, 0, 0);
  methodGrid->addWidget(method_, 0, 1, 1, 2);
  column->addWidget(methodRow_);

  frameWidget_ = new FrfSetupFrameWidget(frame, this);
  column->addWidget(frameWidget_);

  geometrySlot_ = new QVBoxLayout();
  geometrySlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(geometrySlot_, 1);

  // One caption column for the panel's own rows and the frame's.
  int captionWidth = frameWidget_->CaptionWidth();
  // Example: frame captions 120 px wide and "Frequency span" 95 px give 120 to every caption.
  for (const QLabel* label : {spanLabel, linesLabel, methodLabel}) {
    captionWidth = std::max(captionWidth, label->sizeHint().width());
  }
  for (QLabel* label : {spanLabel, linesLabel, methodLabel}) label->setFixedWidth(captionWidth);
  frameWidget_->SetCaptionWidth(captionWidth);

  // The span reacts to committed text, meaning a list choice or finished typing. Lines and method
  // react to activated only, which fires for user choices and not for setCurrentIndex calls from
  // SelectLines or SelectMethod.
  OnTextCommitted(span_, this, [this](const QString&) {
    GuardedSlot("MainForm.SpanComboBoxChange", [&] {
      WithWindowUpdateLock(this,
                           [&] { setup_.SpanComboBoxChange(FromQt(span_->currentText()), true); });
    });
  });
  connect(lines_, &QComboBox::activated, this, [this](int index) {
    GuardedSlot("MainForm.LinesComboBoxChange",
                [&] { WithWindowUpdateLock(this, [&] { setup_.LinesComboBoxChange(index); }); });
  });
  // The item text is passed; HTechCBoxChange may select a different method back.
  connect(method_, &QComboBox::activated, this, [this](int) {
    GuardedSlot("MainForm.HTechCBoxChange",
                [&] { setup_.HTechCBoxChange(FromQt(method_->currentText())); });
  });

  // Registered after every control exists, because MeasureSetup may write to the view from now on;
  // the destructor unregisters it.
  setup_.SetView(this);
  ApplyHeights();
}

OptionsPanel::~OptionsPanel() { setup_.SetView(nullptr); }

void OptionsPanel::ShowSpan(const std::string& text, bool enabled) {
  ShowComboText(span_, ToQt(text));
  span_->setEnabled(enabled);
}

void OptionsPanel::SetSpanRed(bool red) { MarkRed(span_, red); }

void OptionsPanel::SelectLines(int index) { lines_->setCurrentIndex(index); }

void OptionsPanel::SelectMethod(int index) { method_->setCurrentIndex(index); }

void OptionsPanel::SetMethodRowVisible(bool visible) {
  methodVisible_ = visible;
  ApplyHeights();
}

void OptionsPanel::SetOverloadSectionVisible(bool visible) {
  frameWidget_->SetOverloadSectionVisible(visible);
}

void OptionsPanel::SetGeometryPanel(QWidget* panel) {
  if (geometry_) {
    // The old panel is taken out and unparented, so deleting this panel never deletes it; the
    // caller keeps ownership.
    geometrySlot_->removeWidget(geometry_);
    geometry_->setParent(nullptr);
  }
  geometry_ = panel;
  if (panel) geometrySlot_->addWidget(panel);
}

void OptionsPanel::ApplyHeights() {
  // Runs from the constructor, SetMethodRowVisible and showEvent, so visibility and the scaled
  // height are reapplied together each time.
  methodRow_->setVisible(methodVisible_);
  methodRow_->setFixedHeight(Scaled(this, kMethodRowHeight));
}

void OptionsPanel::showEvent(QShowEvent* event) {
  ApplyHeights();  // the screen, and with it the resolution, is known now
  QWidget::showEvent(event);
}

}  // namespace appsetup
