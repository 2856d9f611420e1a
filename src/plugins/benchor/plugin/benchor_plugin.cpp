// Benchor as a host plugin: the framework's skeleton around the test-bed engine and its pages.
// The engine does the work of every notification; this file only routes them and keeps the
// status channel "TransferCount".
#include <memory>
#include <stdexcept>

#include "common/stream.hpp"
#include "engine/benchor_engine.hpp"
#include "host_folder.hpp"
#include "module_exports.hpp"
#include "pages/hardware_form.hpp"
#include "pages/setup_form.hpp"
#include "plugin.hpp"
#include "plugin/benchor_identity.hpp"

namespace benchor {
namespace {

using pluginfw::EngineRead;
using pluginfw::Operation;

// The highest engine block version ReadEngine accepts.
constexpr std::int32_t kEngineSetupVersion = 1;

pluginfw::PluginInfo BenchorInfo() {
  using pluginfw::RegistryValue;
  return {kPluginName,
          kVersionText,
          host::Guid::Parse(kPluginGuid),
          "Benchor",
          kPluginKey,
          {RegistryValue::Text("Name", kPluginName), RegistryValue::Text("Version", kVersionText),
           RegistryValue::Text("Description", "Pyrolan addon: Benchor Interface"),
           RegistryValue::Text("Vendor", "Quillon"), RegistryValue::Integer("Quillon version", 1),
           RegistryValue::Integer("TLB", 7)}};
}

class BenchorPlugin : public pluginfw::TPlugin {
 public:
  // The engine keeps its ini file in the host folder's Addons subfolder and is given the host
  // folder as well.
  BenchorPlugin()
      : TPlugin(BenchorInfo(), {pluginfw::ErrorPolicy::kLogAndSucceed, true}),
        engine_(pluginfw::HostFolder() / "Addons", pluginfw::HostFolder()) {}

  // A destructor must not throw, so a failing ini write is caught and reported.
  ~BenchorPlugin() override {
    // The engine's settings outlive the plugin object in its ini file.
    try {
      engine_.WriteIni();
    } catch (const std::exception& e) {
      Report(std::string("TPlugin.Destroy: ") + e.what());
    }
  }

  // Each host notification runs inside Guard, tagged with its operation.
  host::Result OnGetData() override {
    return Guard(Operation::kOnGetData, [&] { ReportTransfers(); });
  }
  host::Result OnStartStoring() override {
    return Guard(Operation::kOnStartStoring, [&] { ForceStatusReport(); });
  }
  // As in DoStartSetup, channels are refreshed before the statistics are reset.
  host::Result OnBeforeStartAcq(std::int32_t) override {
    return Guard(Operation::kOnBeforeStartAcq, [&] {
      engine_.RefreshChannels();
      engine_.ResetStatistics();
    });
  }
  host::Result OnBeforeStopAcq(std::int32_t) override {
    return Guard(Operation::kOnBeforeStopAcq, [&] { engine_.ResetStatistics(); });
  }
  host::Result OnTrigger(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return Guard(Operation::kOnTrigger, [&] { engine_.OnTrigger(); });
  }
  host::Result OnOleMsg(std::int32_t code, std::int32_t) override {
    return Guard(Operation::kOnOleMsg, [&] { engine_.OnOleMsg(code); });
  }
  host::Result UpdateFrame() override {
    return Guard(Operation::kUpdateFrame, [&] {
      engine_.RefreshChannels();
      // The form is reloaded only when a setup page exists and is a SetupForm.
      if (auto* form = Form()) form->Reload();
    });
  }

 protected:
  void DoInitiate() override { engine_.Initiate(App()); }
  void DoStartSetup() override {
    // Status words move through Stby on setup start, Stop on setup stop, Smes on acquisition
    // start, Stop on acquisition stop and Shws when the hardware page opens.
    engine_.SetStatusWord(kStatusStby);
    engine_.RefreshChannels();
    engine_.ResetStatistics();
    ForceStatusReport();
  }
  void DoStopSetup() override {
    engine_.SetStatusWord(kStatusStop);
    engine_.ResetStatistics();
    ForceStatusReport();
  }
  void DoStartAcq() override {
    engine_.SetStatusWord(kStatusSmes);
    ForceStatusReport();
  }
  void DoStopAcq() override { engine_.SetStatusWord(kStatusStop); }
  void DoGetSetupData() override { ReportTransfers(); }
  void Poll() override { engine_.Poll(); }

  void CreateOwnChannels() override {
    auto channel = AddOwnChannel(5, true, -1);
    channel->SetName("TransferCount");
    channel->SetUnit("-");
    channel->SetDescription("to Benchor");
    channel->SetUsed(true);
    channel->SetFlag(1, true);
    // Flag 2 is cleared only when the host's version text passes VersionPasses; otherwise it keeps
    // its default.
    if (VersionPasses(Host().VersionString())) channel->SetFlag(2, false);
  }
  void ReleaseChannels() override { engine_.ReleaseChannels(); }

  void WriteEngine(common::Stream& stream) override { engine_.Write(stream); }
  EngineRead ReadEngine(common::Stream& stream) override {
    const std::int64_t start = stream.Position();
    // The version field is only peeked. A newer version returns with the stream already past it;
    // otherwise the stream is rewound so engine_.Read sees the version itself.
    if (common::ReadInt32(stream) > kEngineSetupVersion) return EngineRead::kNewerVersion;
    stream.Seek(start);
    if (!engine_.Read(stream)) {
      // A block the engine cannot read is reported to the caller as a stream error.
      throw common::StreamError("The Benchor part of the setup is damaged or newer");
    }
    return EngineRead::kAccepted;
  }
  void ResetSetup() override { engine_.SetDefaults(); }

  void RepaintSetupPage(QWidget& page) override {
    if (auto* form = dynamic_cast<SetupForm*>(&page)) form->Repaint();
  }
  std::unique_ptr<QWidget> CreateSetupPage() override {
    return std::make_unique<SetupForm>(engine_, Reporter());
  }
  std::unique_ptr<QWidget> CreateHardwarePage() override {
    engine_.SetStatusWord(kStatusShws);
    // The link is reopened before the form loads its fields.
    engine_.ReopenLink();
    auto page = std::make_unique<HardwareForm>(engine_, Reporter());
    page->LoadWithType();
    return page;
  }
  void HardwarePageClosing(QWidget& page) override {
    // The page's fields are applied first. The link is then reopened and logs the start line, and
    // the ini is written after both.
    static_cast<HardwareForm&>(page).Apply();
    engine_.ReopenLink();
    if (RigLink* link = engine_.Link()) link->Log(kStartLogLine);
    engine_.WriteIni();
    // Resetting each output's channel makes Value and ChannelColour treat the output as unbound
    // until channels are bound again.
    for (ChannelOut& out : engine_.Outputs()) out.channel.reset();
    engine_.SetStatusWord(kStatusStop);
  }

 private:
  // Null when there is no setup page or it is not a SetupForm.
  SetupForm* Form() const { return dynamic_cast<SetupForm*>(SetupPage()); }
  PageErrorReport Reporter() {
    return [this](const std::string& message) { Report(message); };
  }
  void ReportTransfers() { ReportStatus(engine_.TransferCount()); }

  BenchorEngine engine_;
};

pluginfw::TPluginObjectFactory& Factory() {
  // A function-local static is built on the first call, and C++ makes that initialisation
  // thread-safe.
  static pluginfw::TPluginObjectFactory factory(
      BenchorInfo(), pluginfw::MakeCreator<BenchorPlugin, host::IPlugin>());
  return factory;
}

}  // namespace

// The host's version text passes when it names 6.5 and is a release candidate ("RC" from the
// third character on), not a beta, or a beta after build 27.
bool VersionPasses(const std::string& version) {
  // Trace: "6.5 RC1" passes through the RC test, "6.5b30" passes because 30 > 27, "6.5b12" fails,
  // "6.5 beta" fails (no digit after b) and "6.5.0" passes (no b).
  if (version.find("6.5") == std::string::npos) return false;
  const auto rc = version.find("RC");
  // "RC" found at position 0 or 1 does not count.
  if (rc != std::string::npos && rc >= 2) return true;
  // The first 'b' anywhere in the text is taken as the beta marker.
  const auto b = version.find('b');
  if (b == std::string::npos) return true;
  std::size_t end = b + 1;
  while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
  if (end == b + 1) return false;
  return std::stol(version.substr(b + 1, end - b - 1)) > 27;
}

}  // namespace benchor

// The host's entry points are served from the single factory above.
PLUGINFW_EXPORT_ENTRY_POINTS(benchor::Factory());
