// Anvolt as a host plugin: the framework's skeleton around TAnvolt. Card failures inside the
// data and page notifications are reported and answered with success; around acquisition and
// the setup screen they are the notification's failure result.
#include <memory>

#include "anvolt_engine.hpp"
#include "host_folder.hpp"
#include "module_exports.hpp"
#include "pages/anvolt_pages.hpp"
#include "plugin.hpp"
#include "plugins/runtime/suite_runtime.hpp"

namespace anvolt {
namespace {

using pluginfw::Operation;

constexpr const char* kPluginName = "Anvolt";
constexpr const char* kVersionText = "1.03";
constexpr const char* kPluginGuid = "{0272D302-635A-4E6B-A3C0-D71A3F7092E0}";

pluginfw::PluginInfo AnvoltInfo() {
  using pluginfw::RegistryValue;
  return {kPluginName,
          kVersionText,
          host::Guid::Parse(kPluginGuid),
          "Anvolt",
          "Software\\Quillon\\Plugins\\Anvolt",
          {RegistryValue::Text("Name", kPluginName), RegistryValue::Text("Version", kVersionText),
           RegistryValue::Text("Description", "Pyrolan addon: Analog out"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("Quillon version", 1),
           RegistryValue::Integer("TLB", 7)}};
}

class AnvoltPlugin : public pluginfw::TPlugin {
 public:
  // Logging and success is the policy for every operation PolicyFor does not list. The engine gets
  // the ini path derived from the plugin name, and a BindingError from its construction ends the
  // plugin's construction.
  AnvoltPlugin()
      : TPlugin(AnvoltInfo(), {pluginfw::ErrorPolicy::kLogAndSucceed, false}),
        engine_(pluginfw::AddonIniPath(kPluginName)) {}

  ~AnvoltPlugin() override {
    // Shutdown can throw, and a destructor must not let that out, so the failure is only reported.
    try {
      engine_.Shutdown();
    } catch (const std::exception& e) {
      Report(std::string("TPlugin.Destroy: ") + e.what());
    }
  }

  host::Result OnGetData() override {
    // Each data notification computes every slot and writes the card; a card failure is logged and
    // answered with success.
    return Guard(Operation::kOnGetData, [&] { engine_.ComputeAndWrite(); });
  }
  host::Result OnBeforeStartAcq(std::int32_t) override {
    // The acquiring flag is set first, the sources are found again in the rebuilt channel list,
    // and the card rests at its safe values before acquisition starts. Any failure here is the
    // notification's failure result.
    return Guard(Operation::kOnBeforeStartAcq, [&] {
      engine_.SetAcquiring(true);
      engine_.RebuildChannels();
      engine_.WritePredefined();
    });
  }
  host::Result OnBeforeStopAcq(std::int32_t) override {
    // The card goes back to its safe values here; the acquiring flag is cleared later, in
    // DoStopAcq.
    return Guard(Operation::kOnBeforeStopAcq, [&] { engine_.WritePredefined(); });
  }
  host::Result UpdateFrame() override {
    return Guard(Operation::kUpdateFrame, [&] {
      // Sources are found again before the pages refresh, so the pages show the current bindings.
      engine_.RebuildChannels();
      pages_.Refresh();
    });
  }

  TAnvolt& Engine() { return engine_; }

 protected:
  // The notifications around acquisition and the setup screen fail outright; all others log the
  // failure and succeed.
  pluginfw::ErrorPolicy PolicyFor(Operation op) const override {
    switch (op) {
      case Operation::kOnBeforeStartAcq:
      case Operation::kOnBeforeStopAcq:
      case Operation::kOnStartSetup:
      case Operation::kOnStopSetup:
        return pluginfw::ErrorPolicy::kReturnFailure;
      default:
        return pluginfw::ErrorPolicy::kLogAndSucceed;
    }
  }

  void DoInitiate() override { engine_.Initiate(App()); }
  void DoStopAcq() override { engine_.SetAcquiring(false); }
  void DoStartSetup() override {
    // The flag is set before the write, so OutputsLive is already true for the pages.
    engine_.SetSetupScreen(true);
    engine_.WritePredefined();
  }
  void DoStopSetup() override {
    engine_.SetSetupScreen(false);
    engine_.WritePredefined();
  }
  void DoGetSetupData() override { engine_.ComputeAndWrite(); }
  void ReleaseChannels() override { engine_.ReleaseChannels(); }

  void WriteEngine(common::Stream& stream) override { engine_.Write(stream); }
  // The framework version is read and not judged; any fault in the rest is "Setup file error"
  // and the default setup.
  pluginfw::SetupRead ReadSetup(common::Stream& stream) override {
    try {
      // The framework version is consumed and not checked.
      common::ReadInt32(stream);
      engine_.Read(stream);
    } catch (const std::exception&) {
      runtime::ShowMessage(common::MessageKind::kError, "Setup file error");
      // A failed read can leave the slots partly filled, so the whole setup is reset. The setup is
      // accepted either way.
      engine_.NewSetup();
    }
    pages_.Refresh();
    return pluginfw::SetupRead::kAccepted;
  }
  void ResetSetup() override {
    engine_.NewSetup();
    pages_.Refresh();
  }

  // The pages live in holders the skeleton places in the host's windows; a holder hands its
  // size on to the page inside it.
  std::unique_ptr<QWidget> CreateSetupPage() override {
    auto holder = std::make_unique<PageHolder>(
        [this](int width, int height) { pages_.OnResizeFrame(width, height); });
    // The pages get a pointer to the holder before ownership passes to the caller.
    pages_.ShowFrame(holder.get());
    return holder;
  }
  void SetupPageClosing(QWidget&) override { pages_.HideFrame(); }
  void RepaintSetupPage(QWidget&) override { pages_.OnRepaintFrame(); }
  std::unique_ptr<QWidget> CreateHardwarePage() override {
    auto holder = std::make_unique<QWidget>();
    pages_.OnShowHWFrame(holder.get());
    return holder;
  }
  void HardwarePageClosing(QWidget&) override { pages_.OnHideHWFrame(); }

 private:
  class PageHolder : public QWidget {
   public:
    explicit PageHolder(std::function<void(int, int)> resized) : resized_(std::move(resized)) {}

   protected:
    void resizeEvent(QResizeEvent* event) override {
      // The base handler runs first, then the pages get the new size.
      QWidget::resizeEvent(event);
      resized_(width(), height());
    }

   private:
    std::function<void(int, int)> resized_;
  };

  // Declared before pages_, so it is built before pages_ takes a reference to it.
  TAnvolt engine_;
  // Destroyed before the engine it shows.
  pages::AnvoltPages pages_{engine_, [this](const std::string& message) { Report(message); }};
};

pluginfw::TPluginObjectFactory& Factory() {
  // Built on the first call with the same info the plugin itself uses.
  static pluginfw::TPluginObjectFactory factory(
      AnvoltInfo(), pluginfw::MakeCreator<AnvoltPlugin, host::IPlugin>());
  return factory;
}

}  // namespace
}  // namespace anvolt

PLUGINFW_EXPORT_ENTRY_POINTS(anvolt::Factory());
