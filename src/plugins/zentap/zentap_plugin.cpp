// Zentap as a host plugin: the framework's skeleton around ZentapEngine. Failures become
// failure results without being logged; the setup uses Zentap's own layout.
#include <memory>

#include "module_exports.hpp"
#include "pages/zentap_pages.hpp"
#include "plugin.hpp"
#include "zentap_engine.hpp"

namespace zentap {
namespace {

using pluginfw::Operation;

// These names and this version text go into both the plugin info and its registry values.
constexpr const char* kPluginName = "Zentap";
constexpr const char* kVersionText = "1.03";
constexpr const char* kPluginGuid = "{BC7652FC-F494-4298-A287-EA70DA84D842}";

// The same info is given to the plugin object and to its factory.
pluginfw::PluginInfo ZentapInfo() {
  using pluginfw::RegistryValue;
  return {kPluginName,
          kVersionText,
          host::Guid::Parse(kPluginGuid),
          "TLB",
          "Software\\Quillon\\Plugins\\ETAS",
          {RegistryValue::Text("Name", kPluginName), RegistryValue::Text("Version", kVersionText),
           RegistryValue::Text("Description", "Zentap"), RegistryValue::Text("Vendor", "Quillon"),
           RegistryValue::Integer("Quillon version", 1)}};
}

// The plugin implements HostChannelSink privately, so the engine creates its channels through the
// skeleton's own channel methods. engine_ is declared before pages_ because pages_ takes
// references to the engine's system and driver during construction.
class ZentapPlugin : public pluginfw::TPlugin, private HostChannelSink {
 public:
  // With kReturnFailure, an exception raised inside Guard turns into a failure result.
  ZentapPlugin()
      : TPlugin(ZentapInfo(), {pluginfw::ErrorPolicy::kReturnFailure, false}),
        pages_(engine_.System(), engine_.Driver(), [this] { engine_.CreateHostChannels(); }) {
    // The engine keeps a raw pointer to this object, and the plugin owns the engine, so the sink
    // lives at least as long as the engine does.
    engine_.SetChannelSink(this);
    // Stored modules that do not match the connected ones are paired by the user.
    engine_.SetConflictResolver(pages_.Resolver(nullptr));
  }

  host::Result OnGetData() override {
    return Guard(Operation::kOnGetData, [&] { engine_.GetData(); });
  }
  host::Result SetEnabled(host::VariantBool enabled) override {
    return Guard(Operation::kSetEnabled, [&] { engine_.SetEnabled(enabled != 0); });
  }
  // Each query rebuilds the clock objects and rediscovers the modules, which recreates the host
  // channels.
  host::Result GetProvidesClock(host::VariantBool& provides) override {
    return Guard(Operation::kGetProvidesClock,
                 [&] { provides = host::ToVariantBool(engine_.ProvidesClock()); });
  }
  // low and high are both input and output, following the engine's ClockValue protocol.
  host::Result GetClockValue(std::int32_t& low, std::int32_t& high) override {
    return Guard(Operation::kGetClockValue, [&] { engine_.ClockValue(low, high); });
  }

 protected:
  void DoInitiate() override { engine_.Initiate(App(), DriverBinding::DefaultFolder()); }
  void DoStartSetup() override { engine_.StartSetup(); }
  void DoStopSetup() override { engine_.StopSetup(); }
  void DoStartAcq() override { engine_.StartAcq(); }
  void DoStopAcq() override { engine_.StopAcq(); }
  // The grid repaints from the extremes that GetSetupData left in the channels.
  void DoGetSetupData() override {
    engine_.GetSetupData();
    pages_.RepaintGrid();
  }
  bool Enabled() const override { return engine_.Enabled(); }

  void CreateOwnChannels() override { engine_.CreateHostChannels(); }
  // Drops only the engine's references; the channels themselves stay in the host.
  void ReleaseChannels() override { engine_.ReleaseHostChannels(); }

  void WriteSetup(common::Stream& stream) override { engine_.WriteSetup(stream); }
  // Returns kAccepted only when the engine returns normally; a SetupError leaves this method after
  // the defaults have been loaded.
  pluginfw::SetupRead ReadSetup(common::Stream& stream) override {
    engine_.ReadSetup(stream);
    return pluginfw::SetupRead::kAccepted;
  }
  // Rediscovers the modules but does not rebuild the host channels.
  void ResetSetup() override { engine_.System().Discover(); }

  void DoEvent(std::int32_t code, const host::Variant& value, host::Variant& result) override {
    engine_.Event(code, value, result);
    // Code 103 is kEventChooseRate, and the pages are refreshed after the engine has chosen the
    // rate.
    if (code == 103) pages_.RatesChanged();
  }

  // The pages fill a holder the skeleton places in the host's window and sizes with it.
  std::unique_ptr<QWidget> CreateSetupPage() override {
    auto holder = std::make_unique<QWidget>();
    pages_.ShowFrame(holder.get());
    return holder;
  }
  void SetupPageClosing(QWidget&) override { pages_.HideFrame(); }
  std::unique_ptr<QWidget> CreateHardwarePage() override {
    auto holder = std::make_unique<QWidget>();
    pages_.OnShowHWFrame(holder.get());
    return holder;
  }
  void HardwarePageClosing(QWidget&) override { pages_.OnHideHWFrame(); }

 private:
  // HostChannelSink: the skeleton's own channels.
  std::shared_ptr<host::IChannel> Add(bool async) override { return AddOwnChannel(5, async, -1); }
  void RemoveAll() override { RemoveOwnChannels(); }

  ZentapEngine engine_;
  pages::ZentapPages pages_;
};

// A function-local static, created the first time an entry point asks for it.
pluginfw::TPluginObjectFactory& Factory() {
  static pluginfw::TPluginObjectFactory factory(
      ZentapInfo(), pluginfw::MakeCreator<ZentapPlugin, host::IPlugin>());
  return factory;
}

}  // namespace
}  // namespace zentap

PLUGINFW_EXPORT_ENTRY_POINTS(zentap::Factory());
