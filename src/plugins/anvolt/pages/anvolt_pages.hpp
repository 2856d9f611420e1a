// What the plugin holds to show the Anvolt pages: the output page (ShowFrame / HideFrame /
// OnRepaintFrame / OnResizeFrame) and the card page (OnShowHWFrame / OnHideHWFrame).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "anvolt_forms.hpp"

namespace anvolt::pages {

class AnvoltPages {
 public:
  // `report` gets "Handler.Name: message" for every error a page handler catches.
  AnvoltPages(TAnvolt& engine, ErrorReport report);
  ~AnvoltPages();

  // The pages without a parent (the caller owns them).
  std::unique_ptr<QWidget> CreateSetupPage();
  std::unique_ptr<QWidget> CreateHardwarePage();

  // ShowFrame: the output page in `parent` at (0, 0), visible. Answers true.
  bool ShowFrame(QWidget* parent);
  bool ShowFrame(WId parent) { return ShowFrame(QWidget::find(parent)); }
  // HideFrame: hidden, detached and destroyed.
  void HideFrame();
  // OnRepaintFrame: the VALUE column shows the present outputs.
  void OnRepaintFrame();
  void OnResizeFrame(int width, int height);
  // OnShowHWFrame: the card page fills `parent`. Answers true.
  bool OnShowHWFrame(QWidget* parent);
  bool OnShowHWFrame(WId parent) { return OnShowHWFrame(QWidget::find(parent)); }
  void OnHideHWFrame();
  // After NewSetup, LoadSetup or UpdateFrame: the shown pages take the slots and card again.
  void Refresh();

  TSetupForm* SetupForm() const { return setup_; }
  THWForm* HWForm() const { return hw_; }

 private:
  TAnvolt& engine_;
  ErrorReport report_;
  QPointer<TSetupForm> setup_;
  QPointer<THWForm> hw_;
};

}  // namespace anvolt::pages
