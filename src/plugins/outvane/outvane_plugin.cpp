// Outvane as a host plugin: the framework's skeleton around TOutvane and its setup page. It
// offers no IPluginEvent, keeps its own setup layout (no framework prefix) and answers every
// failure with the failure result, reporting nothing.
#include <QPointer>
#include <memory>

#include "module_exports.hpp"
#include "outvane_engine.hpp"
#include "pages/outvane_form.hpp"
#include "plugin.hpp"

namespace outvane {
namespace {

using pluginfw::Operation;

constexpr const char* kPluginName = "TESSELAO";
constexpr const char* kVersionText = "1.05";
constexpr const char* kPluginGuid = "{298F5527-A0E0-4628-A84E-478C486A0B16}";
// Plugin channels: value channels with their own ring of 1000 values.
constexpr std::int32_t kChannelKind = 5;
constexpr std::int32_t kChannelRing = 1000;

// Name, version text, parsed GUID, display name, registry key and registry values, used both by
// the plugin object and by its factory.
pluginfw::PluginInfo OutvaneInfo() {
  using pluginfw::RegistryValue;
  return {kPluginName,
          kVersionText,
          host::Guid::Parse(kPluginGuid),
          "Outvane",
          "Software\\Quillon\\Plugins\\Outvane",
          {RegistryValue::Text("Name", kPluginName), RegistryValue::Text("Version", kVersionText),
           RegistryValue::Text("Description", "TESSEL Analog Out Plugin"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("TLB", 7)}};
}

class OutvanePlugin : public pluginfw::TPluginBase {
 public:
  OutvanePlugin() : TPluginBase(OutvaneInfo(), {pluginfw::ErrorPolicy::kReturnFailure, false}) {}

  host::Result OnGetData() override {
    // Runs on each data notification from the host, so changed outputs follow the acquisition.
    return Guard(Operation::kOnGetData, [&] { engine_.SendOutputs(); });
  }
  host::Result UpdateFrame() override {
    return Guard(Operation::kUpdateFrame, [&] {
      // Channels are reset on every frame update; entries are rebuilt from the modules only while
      // the setup page exists, and predefined values are sent each time.
      engine_.ResetPluginChannels();
      if (form_) {
        engine_.RebuildFromModules();
        form_->Refresh();
      }
      engine_.SendPredefined();
    });
  }
  host::Result SetEnabled(host::VariantBool flag) override {
    return Guard(Operation::kSetEnabled, [&] {
      enabled_ = host::FromVariantBool(flag);
      // The position count is reread here, so plugin channels created afterwards match the host's
      // current module list.
      engine_.ReadPositionCount();
      if (!enabled_) engine_.MarkChannelsUnused();
      if (form_) form_->SetPageEnabled(enabled_);
    });
  }

 protected:
  bool Enabled() const override { return enabled_; }
  void DoInitiate() override { engine_.Initiate(App()); }
  void DoStartAcq() override { engine_.StartWatchdog(); }
  void DoStopAcq() override { engine_.StopWatchdog(); }
  void CreateOwnChannels() override {
    std::vector<std::shared_ptr<host::IChannel>> channels;
    for (std::int32_t i = 0; i < engine_.PositionCount(); ++i) {
      // One own channel per module position known to the engine at this point, each with a ring of
      // kChannelRing values.
      channels.push_back(AddOwnChannel(kChannelKind, true, kChannelRing));
    }
    engine_.SetPluginChannels(std::move(channels));
  }
  void ReleaseChannels() override { engine_.ReleaseChannels(); }

  void WriteSetup(common::Stream& stream) override { engine_.Write(stream); }
  pluginfw::SetupRead ReadSetup(common::Stream& stream) override {
    try {
      engine_.Read(stream);
    } catch (...) {
      // The skeleton follows a failed read with the default setup; this one keeps what it had.
      keepAfterRefusal_ = true;
      throw;
    }
    // A loaded setup shows its channels and puts the predefined values out at once.
    engine_.ShowValuesAsChannels();
    engine_.SendPredefined();
    if (form_) form_->Refresh();
    return pluginfw::SetupRead::kAccepted;
  }
  void ResetSetup() override {
    // exchange clears the flag, so exactly one reset after a refused read is skipped.
    if (std::exchange(keepAfterRefusal_, false)) return;
    engine_.NewSetup();
    if (form_) form_->Refresh();
  }
  // A null part loads nothing beyond the plugin channels.
  void LoadNullSetup() override {}

  std::unique_ptr<QWidget> CreateSetupPage() override {
    // Read accepts an empty watchdog time; the page gets "64" in its place.
    if (engine_.Settings().WatchdogTimeHex.empty()) engine_.SetWatchdogHex("64");
    auto form = std::make_unique<pages::TSetupForm>(engine_);
    // form_ is a QPointer, so it becomes null when the page widget is destroyed, even while
    // ownership goes to the caller.
    form_ = form.get();
    return form;
  }
  void SetupPageClosing(QWidget&) override {
    // The page is gone: later frame updates no longer rebuild entries, and the edited setup takes
    // effect through the two calls below.
    form_ = nullptr;
    engine_.ShowValuesAsChannels();
    engine_.SendPredefined();
  }

 private:
  TOutvane engine_;
  QPointer<pages::TSetupForm> form_;
  bool enabled_ = false;
  bool keepAfterRefusal_ = false;
};

pluginfw::TPluginObjectFactory& Factory() {
  // Built on the first call and shared by every later call.
  static pluginfw::TPluginObjectFactory factory(
      OutvaneInfo(), pluginfw::MakeCreator<OutvanePlugin, host::IPlugin>());
  return factory;
}

}  // namespace
}  // namespace outvane

PLUGINFW_EXPORT_ENTRY_POINTS(outvane::Factory());
