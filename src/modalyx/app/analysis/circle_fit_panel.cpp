/*
 * Builds the circle-fit group box: a fit-point combo filled from modal::kFitPointChoices, two
 * value labels for the averages, and a GraphWidget that draws the logic's circle plot. These are
 * laid out in a two-column grid, with the plot spanning the last row. Picking a count calls the
 * logic's SetFitCount inside GuardedSlot. Refresh then copies the logic's count, texts and plot
 * back into the widgets. The plot's graph object stays with the logic.
 */
#include "modalyx/app/analysis/circle_fit_panel.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "modalyx/app/analysis/qt_support.hpp"
#include "modalyx/graphs/graph_widget.hpp"

namespace appanalysis {

namespace {
// Value labels are right-aligned and can be selected with the mouse, so an average can be copied.
QLabel* ValueLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}
}  // namespace

CircleFitPanel::CircleFitPanel(AnalysisPageLogic& logic, QWidget* parent)
    : QGroupBox("Circle-fit (selected channels)", parent), logic_(logic) {
  setObjectName("CircleFitPanel");
  fitPoints_ = new QComboBox(this);
  fitPoints_->setObjectName("MCircleFitCbox");
  // The item texts are the same strings SetFitCount checks against, so toInt of any item gives an
  // offered count.
  for (const char* choice : modal::kFitPointChoices) fitPoints_->addItem(choice);
  fitPoints_->setToolTip("Number of FRF lines around the peak the circle is fitted to");
  auto* fitLabel = new QLabel("Fit &points:", this);
  fitLabel->setObjectName("FitPointsLabel");
  fitLabel->setBuddy(fitPoints_);

  auto* natFreqLabel = new QLabel("Natural freq.:", this);
  natFreqLabel->setObjectName("NatFreqLabel");
  natFreq_ = ValueLabel("NatFreqValue", this);
  auto* dampingLabel = new QLabel("Struct. damping:", this);
  dampingLabel->setObjectName("DampingLabel");
  damping_ = ValueLabel("DampingValue", this);
  damping_->setToolTip("Loss factor, averaged over the selected rows with a fit");
  natFreq_->setToolTip("Averaged over the selected rows with a fit");

  plot_ = new graphs::GraphWidget(logic_.CircleFit().Plot(), this);
  plot_->setObjectName("ModCircGraph");
  plot_->setFocusPolicy(Qt::NoFocus);
  plot_->setMinimumHeight(Scaled(this, 150));
  plot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  plot_->setToolTip("Circle fit of the current row: fit points green, resonance point red");

  auto* grid = new QGridLayout(this);
  const int gap = Scaled(this, 4);
  grid->setContentsMargins(gap, gap, gap, gap);
  grid->setHorizontalSpacing(Scaled(this, 6));
  grid->setVerticalSpacing(gap);
  grid->addWidget(fitLabel, 0, 0);
  grid->addWidget(fitPoints_, 0, 1);
  grid->addWidget(natFreqLabel, 1, 0);
  grid->addWidget(natFreq_, 1, 1);
  grid->addWidget(dampingLabel, 2, 0);
  grid->addWidget(damping_, 2, 1);
  grid->addWidget(plot_, 3, 0, 1, 2);
  // Column 1 and row 3 take any extra space, so the values widen and the plot grows with the
  // panel.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);

  // activated fires only on a pick by the user, even when the same item is picked again.
  connect(fitPoints_, &QComboBox::activated, this, [this](int index) {
    GuardedSlot("MainForm.MCircleFitCboxChange",
                [&] { logic_.SetFitCount(fitPoints_->itemText(index).toInt()); });
    // A refused count leaves the one in use shown.
    Refresh();
  });
  // Shows the logic's count and averages from the start.
  Refresh();
}

CircleFitPanel::~CircleFitPanel() {
  // The plot's graph belongs to the logic; the window lets go of it first.
  delete plot_;
}

void CircleFitPanel::Refresh() {
  const CircleFitLogic& fit = logic_.CircleFit();
  // findText gives −1 for a count not in the list. setCurrentIndex does not emit activated, so
  // this cannot call SetFitCount again.
  const int index = fitPoints_->findText(QString::number(fit.FitCount()));
  if (index >= 0 && index != fitPoints_->currentIndex()) fitPoints_->setCurrentIndex(index);
  const std::string& natFreq = fit.NatFreqText();
  // The unit is added only to a non-empty text, so a missing average leaves the label blank.
  natFreq_->setText(natFreq.empty() ? QString() : ToQt(natFreq) + " Hz");
  damping_->setText(ToQt(fit.DampingText()));
  // Redraws the plot after the logic may have moved its Index.
  plot_->Invalidate();
}

}  // namespace appanalysis
