// The hardware-setup dialog: sample rate and the lab's signal sources, and with hosted plugins
// one page per plugin (their hardware pages) and the rates a plugin master clock offers.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <vector>

#include "simhost/channel_table.hpp"

namespace simhost {

class PluginHost;

class HardwareDialog : public QDialog {
 public:
  // `plugins` (may be null) are the hosted plugins whose hardware pages the dialog shows.
  explicit HardwareDialog(Engine& engine, PluginHost* plugins = nullptr,
                          QWidget* parent = nullptr);
  // Applies the fields; false (with the reason shown) when the engine refused them.
  bool Apply();
  QComboBox* SampleRate() const { return rate_; }
  QComboBox* Excitation() const { return excitation_; }
  QDoubleSpinBox* HammerHeight() const { return hammerHeight_; }
  QString Message() const { return message_->text(); }
  // With hosted plugins: the host's own page ("Host"), then one tab per plugin in load order;
  // null without plugins.
  QTabWidget* PluginPages() const { return pages_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void done(int result) override;
  // OnShowHWFrame for every plugin into its tab when the dialog opens; OnHideHWFrame (the
  // plugin applies and destroys its page) when it closes, whichever button closed it.
  void ShowPluginPages();
  void HidePluginPages();
  // With a plugin master clock the rates are the ones it offers.
  void OfferClockRates();

  Engine& engine_;
  QComboBox* rate_;
  QComboBox* excitation_;
  QDoubleSpinBox* hammerHeight_;
  QDoubleSpinBox* hammerInterval_;
  QDoubleSpinBox* shakerRms_;
  QDoubleSpinBox* rpm_;
  QSpinBox* seed_;
  QLabel* message_;
  PluginHost* plugins_;
  QTabWidget* pages_ = nullptr;
  std::vector<QWidget*> pageHolders_;
  bool pagesShown_ = false;
};

}  // namespace simhost
