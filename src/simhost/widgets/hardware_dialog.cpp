/*
 * Builds the hardware-setup dialog from the engine's current settings, writes the edited fields
 * back to the engine on OK, and puts each hosted plugin's own hardware page in a tab. The
 * constructor only makes empty holder widgets. The plugin pages go into them on the first show
 * that the program asks for, and at that point the rate list may also be swapped for the plugin
 * clock's offered rates. Closing by any button goes through done, which applies the fields on OK
 * (and stays open if the engine refuses) and then hides the plugin pages. pagesShown_ pairs each
 * show with one hide.
 */
#include "simhost/widgets/hardware_dialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "host/host_error.hpp"
#include "simhost/plugins/plugin_host.hpp"

namespace simhost {
namespace {

// The range is set before the value, so the value is clamped to this range rather than to the spin
// box's default one.
QDoubleSpinBox* Spin(double minimum, double maximum, double value, QWidget* parent) {
  auto* box = new QDoubleSpinBox(parent);
  box->setRange(minimum, maximum);
  box->setDecimals(3);
  box->setValue(value);
  return box;
}

}  // namespace

HardwareDialog::HardwareDialog(Engine& engine, PluginHost* plugins, QWidget* parent)
    : QDialog(parent), engine_(engine), message_(new QLabel(this)), plugins_(plugins) {
  setWindowTitle("Hardware setup");
  const HardwareSettings h = ReadHardwareSettings(engine);
  rate_ = new QComboBox(this);
  // The box is editable so that any rate can be typed; Apply parses the text, not the chosen item.
  rate_->setEditable(true);
  for (const char* r : {"256", "512", "1280", "2560", "5120", "12800", "25600", "51200"})
    rate_->addItem(r);
  // setEditText shows the engine's rate even when it is none of the listed items, e.g. 1000.
  rate_->setEditText(QString::number(h.sampleRate));
  excitation_ = new QComboBox(this);
  excitation_->addItems({"hammer", "shaker"});
  // An excitation name that matches neither item leaves the first item, hammer, selected.
  excitation_->setCurrentText(QString::fromStdString(h.excitation));
  hammerHeight_ = Spin(0, 1e6, h.hammerHeight, this);
  hammerInterval_ = Spin(0.01, 1e4, h.hammerIntervalS, this);
  shakerRms_ = Spin(0, 1e6, h.shakerRms, this);
  rpm_ = Spin(0, 1e6, h.rotorRpm, this);
  seed_ = new QSpinBox(this);
  seed_->setRange(0, 2147483647);
  // The box holds an int, so the 64-bit seed is cast down here and cast back in Apply.
  seed_->setValue(static_cast<int>(h.seed));
  auto* hostPage = new QWidget(this);
  hostPage->setObjectName("HostHardwarePage");
  auto* form = new QFormLayout(hostPage);
  form->addRow("Sample rate [1/s]", rate_);
  form->addRow("Excitation", excitation_);
  form->addRow("Hammer force [N]", hammerHeight_);
  form->addRow("Time between hits [s]", hammerInterval_);
  form->addRow("Shaker force rms [N]", shakerRms_);
  form->addRow("Rotor speed [rpm]", rpm_);
  form->addRow("Seed", seed_);
  auto* layout = new QVBoxLayout(this);
  // Tabs appear only when there are plugins; otherwise the host page sits in the dialog directly
  // and pages_ stays null.
  if (plugins_ && plugins_->Count() > 0) {
    // The host's own page first, then one tab per plugin hardware page.
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PluginHardwarePages");
    pages_->addTab(hostPage, "Host");
    for (std::size_t i = 0; i < plugins_->Count(); ++i) {
      auto* holder = new QWidget(pages_);
      holder->setObjectName(QString::fromStdString("HardwarePage_" +
                                                   plugins_->At(i).registration.name));
      // This is a floor size for the empty holder; ShowPluginPages enlarges it to the plugin
      // page's size hint.
      holder->setMinimumSize(360, 240);
      pages_->addTab(holder, QString::fromStdString(plugins_->At(i).registration.Label()));
      // Holder i belongs to plugin i, and ShowPluginPages and HidePluginPages rely on that
      // pairing.
      pageHolders_.push_back(holder);
    }
    layout->addWidget(pages_);
  } else {
    layout->addWidget(hostPage);
  }
  message_->setWordWrap(true);
  layout->addWidget(message_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

bool HardwareDialog::Apply() {
  HardwareSettings h;
  bool ok = false;
  h.sampleRate = rate_->currentText().toDouble(&ok);
  if (!ok) {
    message_->setText("The sample rate is not a number");
    return false;
  }
  h.excitation = excitation_->currentText().toStdString();
  h.hammerHeight = hammerHeight_->value();
  h.hammerIntervalS = hammerInterval_->value();
  h.shakerRms = shakerRms_->value();
  h.rotorRpm = rpm_->value();
  h.seed = static_cast<std::uint64_t>(seed_->value());
  try {
    // The engine may refuse the values by throwing HostError; its text becomes the message, and
    // done keeps the dialog open.
    ApplyHardwareSettings(engine_, h);
  } catch (const host::HostError& error) {
    message_->setText(QString::fromUtf8(error.what()));
    return false;
  }
  // Clears the reason left by an earlier refused attempt.
  message_->clear();
  return true;
}

void HardwareDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, e.g. restoring from minimized; only a show the
  // program asks for refreshes the rates and pages.
  if (event->spontaneous()) return;
  OfferClockRates();
  ShowPluginPages();
}

void HardwareDialog::ShowPluginPages() {
  if (!plugins_ || pagesShown_) return;
  pagesShown_ = true;
  for (std::size_t i = 0; i < pageHolders_.size() && i < plugins_->Count(); ++i) {
    // The plugin finds its parent by the window handle, so the holder needs a native one.
    QWidget* holder = pageHolders_[i];
    plugins_->ShowHardwareFrame(i, static_cast<host::WindowHandle>(holder->winId()));
    // The holder grows to what the plugin's page asks for, so nothing of it is cut off.
    for (QWidget* page : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // expandedTo takes the larger width and the larger height separately, e.g. 360x240 and a
      // 500x200 hint give 500x240.
      holder->setMinimumSize(holder->minimumSize().expandedTo(page->sizeHint()));
    }
  }
  // Grows the dialog to fit the enlarged holders.
  adjustSize();
}

void HardwareDialog::HidePluginPages() {
  if (!plugins_ || !pagesShown_) return;
  pagesShown_ = false;
  for (std::size_t i = 0; i < pageHolders_.size() && i < plugins_->Count(); ++i) {
    plugins_->HideHardwareFrame(i);
  }
}

void HardwareDialog::OfferClockRates() {
  // A negative ClockSource value or an empty offer keeps the fixed rate list.
  if (!plugins_ || plugins_->ClockSource() < 0) return;
  const std::vector<double> rates = plugins_->OfferedRates();
  if (rates.empty()) return;
  // The running rate is read before clear() and set again afterwards, so the field still shows it
  // even when the plugin does not offer it.
  const QString current = QString::number(engine_.SampleRate());
  rate_->clear();
  for (double rate : rates) rate_->addItem(QString::number(rate));
  rate_->setEditText(current);
}

void HardwareDialog::done(int result) {
  // Cancel skips Apply; after a refused OK the plugin pages also stay shown.
  if (result == QDialog::Accepted && !Apply()) return;  // stays open with the reason shown
  HidePluginPages();
  QDialog::done(result);
}

}  // namespace simhost
