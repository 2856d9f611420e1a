// The parameter frame on screen. Every control carries the object name the rest of the
// program and the tests find it by; the widget only moves texts and clicks between the
// controls and TFRFSetupFrame.
#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "modalyx/app/setup/frf_setup_frame.hpp"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace appsetup {

class FrfSetupFrameWidget : public QWidget, public FrfSetupFrameView {
  Q_OBJECT

 public:
  explicit FrfSetupFrameWidget(TFRFSetupFrame& frame, QWidget* parent = nullptr);
  ~FrfSetupFrameWidget() override;

  void SetText(FrameControl control, const std::string& text) override;
  void SetIndex(FrameControl control, int index) override;
  void SetChecked(FrameControl control, bool checked) override;
  void SetRed(FrameControl control, bool red) override;
  void SetEnabled(FrameControl control, bool enabled) override;
  void ApplyModeLayout(const ModeLayout& layout) override;

  // The Measure page hides the overload section (stop on overload, user overload range).
  void SetOverloadSectionVisible(bool visible);
  // Width of the caption column, so that the options panel can align its own captions.
  int CaptionWidth() const;
  void SetCaptionWidth(int width);
  QWidget* Control(FrameControl control) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Build();
  void Connect();
  void ApplyHeights();

  TFRFSetupFrame& frame_;
  std::map<FrameControl, QWidget*> controls_;
  std::vector<QLabel*> captions_;
  QPushButton* freeRun_ = nullptr;
  QPushButton* triggered_ = nullptr;
  QFrame* averageGroup_ = nullptr;
  QWidget* slopeRow_[2] = {nullptr, nullptr};
  QFrame* parameterPanel_ = nullptr;
  QWidget* freeRunGroup_ = nullptr;
  QWidget* triggeredGroup_ = nullptr;
  QFrame* autoRejectPanel_ = nullptr;
  QFrame* overloadSection_ = nullptr;
  ModeLayout layout_;
  bool overloadVisible_ = true;
};

}  // namespace appsetup
