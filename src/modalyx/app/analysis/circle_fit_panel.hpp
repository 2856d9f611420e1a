// The circle-fit panel under the results list: the fit-point choice, the averages of natural
// frequency and loss factor over the selected rows, and the circle plot of the current row.
#pragma once

#include <QGroupBox>

#include "modalyx/app/analysis/analysis_page_logic.hpp"

class QComboBox;
class QLabel;

namespace graphs {
class GraphWidget;
}

namespace appanalysis {

class CircleFitPanel : public QGroupBox {
  Q_OBJECT
 public:
  CircleFitPanel(AnalysisPageLogic& logic, QWidget* parent = nullptr);
  ~CircleFitPanel() override;

  // New fits: the texts, the chosen count and the plot.
  void Refresh();

  QComboBox* FitPointsCombo() const { return fitPoints_; }
  QLabel* NatFreqValue() const { return natFreq_; }
  QLabel* DampingValue() const { return damping_; }
  graphs::GraphWidget* Plot() const { return plot_; }

 private:
  AnalysisPageLogic& logic_;
  QComboBox* fitPoints_ = nullptr;
  QLabel* natFreq_ = nullptr;
  QLabel* damping_ = nullptr;
  graphs::GraphWidget* plot_ = nullptr;
};

}  // namespace appanalysis
