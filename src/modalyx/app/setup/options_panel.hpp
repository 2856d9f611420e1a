// The options panel of the points-setup and Measure pages: frequency span, lines and the
// estimator above the parameter frame. The Measure page hides the method row and the
// frame's overload section.
#pragma once

#include <QWidget>

#include "modalyx/app/setup/frf_setup_frame.hpp"
#include "modalyx/app/setup/measure_setup.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace appsetup {

class FrfSetupFrameWidget;

class OptionsPanel : public QWidget, public MeasureSetupView {
  Q_OBJECT

 public:
  OptionsPanel(MeasureSetup& setup, TFRFSetupFrame& frame, QWidget* parent = nullptr);
  ~OptionsPanel() override;

  void ShowSpan(const std::string& text, bool enabled) override;
  void SetSpanRed(bool red) override;
  void SelectLines(int index) override;
  void SelectMethod(int index) override;

  void SetMethodRowVisible(bool visible);
  void SetOverloadSectionVisible(bool visible);
  // The geometry panel that the points-setup page shows below the parameters (null removes
  // it; the panel is not owned).
  void SetGeometryPanel(QWidget* panel);
  FrfSetupFrameWidget* Frame() const { return frameWidget_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ApplyHeights();

  MeasureSetup& setup_;
  QComboBox* span_ = nullptr;
  QComboBox* lines_ = nullptr;
  QComboBox* method_ = nullptr;
  QFrame* methodRow_ = nullptr;
  FrfSetupFrameWidget* frameWidget_ = nullptr;
  QVBoxLayout* geometrySlot_ = nullptr;
  QWidget* geometry_ = nullptr;
  bool methodVisible_ = true;
};

}  // namespace appsetup
