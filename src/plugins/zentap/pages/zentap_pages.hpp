// What the plugin calls to show its pages: the setup page (ShowFrame / HideFrame), the
// hardware page (OnShowHWFrame / OnHideHWFrame), the grid repaint after new preview values,
// and the conflict resolver for loading a setup.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "chain_config_form.hpp"
#include "hw_form.hpp"
#include "module_control.hpp"
#include "page_dialogs.hpp"
#include "setup_frame.hpp"

namespace zentap::pages {

// The colour dialog and the channel setup dialog as real windows.
class QtPageDialogs : public PageDialogs {
 public:
  QtPageDialogs(ModuleControl& control, std::function<QWidget*()> owner)
      : control_(control), owner_(std::move(owner)) {}
  std::optional<std::int32_t> ChooseColor(std::int32_t color) override;
  void ChannelSetup(TES4xxChannel& channel) override;

 private:
  ModuleControl& control_;
  std::function<QWidget*()> owner_;
};

class ZentapPages {
 public:
  // `afterDiscovery` runs after the hardware page's reconnect (the host channels are made
  // again there).
  ZentapPages(TESSystem& system, const DriverBinding& driver,
              std::function<void()> afterDiscovery = {});
  ~ZentapPages();

  // Tests answer the dialogs themselves.
  void SetDialogs(PageDialogs* dialogs) { dialogs_ = dialogs ? dialogs : &qtDialogs_; }

  // ShowFrame: the setup page fills `parent`. Answers true.
  bool ShowFrame(QWidget* parent);
  bool ShowFrame(WId parent) { return ShowFrame(QWidget::find(parent)); }
  // HideFrame: takes the selected rates (with hardware present) and destroys the page.
  void HideFrame();
  bool OnShowHWFrame(QWidget* parent);
  bool OnShowHWFrame(WId parent) { return OnShowHWFrame(QWidget::find(parent)); }
  void OnHideHWFrame();
  // OnGetSetupData: the grid shows the new preview values.
  void RepaintGrid();
  // OnEvent 103 chose a fast rate: the combo follows.
  void RatesChanged();
  // For LoadSetup: the conflict resolver dialog over `mainWindow`.
  ConflictResolver Resolver(QWidget* mainWindow,
                            std::function<std::vector<std::int32_t>()> storedChains = {}) const;

  TSetupFrame* Frame() const { return frame_; }
  THWForm* HWForm() const { return hwForm_; }
  ModuleControl& Control() { return control_; }

 private:
  TESSystem& system_;
  SystemModuleControl control_;
  QtPageDialogs qtDialogs_;
  PageDialogs* dialogs_;
  QPointer<TSetupFrame> frame_;
  QPointer<THWForm> hwForm_;
};

// Keeps `child` as large as its parent.
void FillParent(QWidget* child);

}  // namespace zentap::pages
