// A plugin library for the host's loader tests: it implements the plugin table directly,
// records every call, and serves a few broken classes for the load faults.
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "common/registry_store.hpp"
#include "host/data.hpp"
#include "test_plugin_probe.hpp"

namespace simhost::testing {
namespace {

// Writes each byte as two uppercase hex digits, high nibble first, so bytes {0x01, 0x02} give
// "0102". LoadSetup logs blobs in this form.
std::string Hex(const host::ByteArray& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Test double for a complete plugin. Each notification is added to a call log through Note, and
// actions registered with When run inside the matching call. Output parameters that arrive already
// holding a value are listed, so tests can check that the host cleared them first.
class RecordingPlugin : public host::IPlugin, public host::IPluginEvent, public TestPluginProbe {
 public:
  // version_ is what GetInterfaceVersion reports; Factory passes 6 for kOldPlugin and 7 for every
  // other recording class.
  RecordingPlugin(host::Guid classId, std::int32_t version)
      : classId_(classId), version_(version) {}

  std::vector<std::string> Calls() const override { return calls_; }
  void ClearCalls() override { calls_.clear(); }
  void When(const std::string& operation, Action action) override {
    actions_.emplace_back(operation, std::move(action));
  }
  std::shared_ptr<host::IApp> App() const override { return app_; }
  void SetSavedSetup(host::SetupBlob blob) override { saved_ = std::move(blob); }
  void SetClock(bool provides, std::int64_t samples, std::vector<double> rates) override {
    providesClock_ = provides;
    clock_ = samples;
    rates_ = std::move(rates);
  }
  std::vector<std::string> UnclearedOutputs() const override { return uncleared_; }

  // The app is stored before Note runs, so actions registered for "Initiate" already see it.
  // Actions for calls before Initiate never run, because Note needs app_.
  host::Result Initiate(const std::shared_ptr<host::IApp>& app) override {
    app_ = app;
    return Note("Initiate");
  }
  host::Result OnStartAcq() override { return Note("OnStartAcq"); }
  host::Result OnStopAcq() override { return Note("OnStopAcq"); }
  host::Result OnStartStoring() override { return Note("OnStartStoring"); }
  host::Result OnStopStoring() override { return Note("OnStopStoring"); }
  host::Result OnGetData() override { return Note("OnGetData"); }
  // Does not go through Note, so it is never logged or scriptable. A non-empty incoming string is
  // recorded as uncleared.
  host::Result GetPluginGUID(std::string& guid) override {
    if (!guid.empty()) uncleared_.push_back("GetPluginGUID");
    guid = classId_.ToString();
    return host::kOk;
  }
  // The host must pass a null blob. It gets back a copy of what SetSavedSetup stored, which is
  // null until a test sets one.
  host::Result SaveSetup(host::SetupBlob& blob) override {
    if (!blob.IsNull()) uncleared_.push_back("SaveSetup");
    blob = saved_;
    return Note("SaveSetup");
  }
  host::Result LoadSetup(const host::SetupBlob& blob) override {
    // The log entry carries the blob's bytes in hex, or "null", so tests can compare what was
    // loaded with what was saved.
    return Note(blob.IsNull() ? "LoadSetup null" : "LoadSetup " + Hex(blob.Bytes()));
  }
  host::Result NewSetup() override { return Note("NewSetup"); }
  host::Result ClearChannelsInstance() override { return Note("ClearChannelsInstance"); }
  host::Result ShowFrame(host::WindowHandle, host::VariantBool& shown) override {
    // shown must arrive as 0; the answer is always true.
    if (shown != 0) uncleared_.push_back("ShowFrame");
    shown = host::kVariantTrue;
    return Note("ShowFrame");
  }
  host::Result HideFrame() override { return Note("HideFrame"); }
  host::Result UpdateFrame() override { return Note("UpdateFrame"); }
  host::Result GetEnabled(host::VariantBool& enabled) override {
    if (enabled != 0) uncleared_.push_back("GetEnabled");
    enabled = enabled_;
    return Note("GetEnabled");
  }
  // The stored value is what later GetEnabled calls return; the log shows it as a number.
  host::Result SetEnabled(host::VariantBool enabled) override {
    enabled_ = enabled;
    return Note("SetEnabled " + std::to_string(enabled));
  }
  host::Result OnOleMsg(std::int32_t code, std::int32_t a) override {
    return Note("OnOleMsg " + std::to_string(code) + " " + std::to_string(a));
  }
  host::Result OnStartSetup() override { return Note("OnStartSetup"); }
  host::Result OnStopSetup() override { return Note("OnStopSetup"); }
  host::Result OnBeforeStartAcq(std::int32_t) override { return Note("OnBeforeStartAcq"); }
  host::Result OnBeforeStopAcq(std::int32_t) override { return Note("OnBeforeStopAcq"); }
  host::Result OnRepaintFrame() override { return Note("OnRepaintFrame"); }
  host::Result OnAfterCalcMath() override { return Note("OnAfterCalcMath"); }
  host::Result OnTrigger(std::int32_t trigger, std::int32_t list, std::int32_t condition,
                         std::int32_t position) override {
    return Note("OnTrigger " + std::to_string(trigger) + " " + std::to_string(list) + " " +
                std::to_string(condition) + " " + std::to_string(position));
  }
  // Answers directly, without logging or actions, like GetPluginGUID.
  host::Result GetInterfaceVersion(std::int32_t& version) override {
    version = version_;
    return host::kOk;
  }
  host::Result OnGetSetupData() override { return Note("OnGetSetupData"); }
  host::Result OnResizeFrame(std::int32_t w, std::int32_t h) override {
    return Note("OnResizeFrame " + std::to_string(w) + " " + std::to_string(h));
  }
  // provides is written only when a clock was configured. Otherwise it keeps the value it came in
  // with, which the host should have set to 0.
  host::Result GetProvidesClock(host::VariantBool& provides) override {
    if (provides != 0) uncleared_.push_back("GetProvidesClock");
    if (providesClock_) provides = host::kVariantTrue;
    return Note("GetProvidesClock");
  }
  // The host must preset low to -1 and high to 0. The 64-bit sample count is then split into its
  // lower and upper 32 bits, so 0x100000005 gives low 5 and high 1.
  host::Result GetClockValue(std::int32_t& low, std::int32_t& high) override {
    if (low != -1 || high != 0) uncleared_.push_back("GetClockValue");
    low = static_cast<std::int32_t>(clock_ & 0xFFFFFFFF);
    high = static_cast<std::int32_t>(clock_ >> 32);
    return Note("GetClockValue");
  }
  host::Result OnShowHWFrame(host::WindowHandle, host::VariantBool& shown) override {
    shown = host::kVariantTrue;
    return Note("OnShowHWFrame");
  }
  host::Result OnHideHWFrame() override { return Note("OnHideHWFrame"); }

  // The result of Note's actions is ignored and kOk is always returned. Code 102 answers the whole
  // rate list, which is empty when no rates were set. Code 103 answers the configured rate nearest
  // to value and leaves result untouched when there are no rates.
  host::Result OnEvent(std::int32_t code, const host::Variant& value,
                       host::Variant& result) override {
    if (!result.IsNull()) uncleared_.push_back("OnEvent");
    Note("OnEvent " + std::to_string(code));
    if (code == 102) {
      host::VariantArray rates;
      for (double r : rates_) rates.emplace_back(r);
      result = host::Variant(std::move(rates));
    } else if (code == 103 && !rates_.empty()) {
      // The strict < keeps the earlier rate on a tie. With rates {1000, 2000, 5000} and value 1600
      // the distances are 600 and 400, so 2000 is chosen.
      double best = rates_.front();
      for (double r : rates_) {
        if (std::abs(r - value.AsDouble()) < std::abs(best - value.AsDouble())) best = r;
      }
      result = host::Variant(best);
    }
    return host::kOk;
  }

 private:
  // The operation is the text before the first space, so "LoadSetup 0102" runs the actions for
  // "LoadSetup". Every matching action runs in registration order, and the last one's result
  // becomes the call's result. None run until Initiate has stored an app.
  host::Result Note(const std::string& call) {
    calls_.push_back(call);
    const std::string operation = call.substr(0, call.find(' '));
    host::Result result = host::kOk;
    for (auto& [name, action] : actions_) {
      if (name == operation && app_) result = action(*app_);
    }
    return result;
  }

  host::Guid classId_;
  std::int32_t version_;
  std::shared_ptr<host::IApp> app_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, Action>> actions_;
  // Names of methods whose output parameter arrived already holding a value, one entry per
  // occurrence.
  std::vector<std::string> uncleared_;
  host::SetupBlob saved_;
  host::VariantBool enabled_ = host::kVariantTrue;
  bool providesClock_ = false;
  std::int64_t clock_ = -1;
  std::vector<double> rates_;
};

// The benchmark's plugin: per chunk it reads the newest value of every used channel and adds
// their sum to an asynchronous channel of its own.
class BenchPlugin : public host::IPlugin {
 public:
  explicit BenchPlugin(host::Guid classId) : classId_(classId) {}
  // The clock is fetched once here, and OnGetData stamps every output value with its current time,
  // so Initiate must run before any data call.
  host::Result Initiate(const std::shared_ptr<host::IApp>& app) override {
    app_ = app;
    clock_ = app->AcquisitionClock();
    return host::kOk;
  }
  host::Result GetPluginGUID(std::string& guid) override {
    guid = classId_.ToString();
    return host::kOk;
  }
  // Saves an empty but non-null blob. LoadSetup ignores the contents and rebuilds the output
  // channel through NewSetup.
  host::Result SaveSetup(host::SetupBlob& blob) override {
    blob = host::SetupBlob(host::ByteArray{});
    return host::kOk;
  }
  host::Result LoadSetup(const host::SetupBlob&) override { return NewSetup(); }
  // Each call adds a new output channel and replaces the reference to the previous one.
  host::Result NewSetup() override {
    output_ = app_->Data()->ChannelGroups(host::kPluginChannelGroup)->AddChannel(5, true, 1000);
    return host::kOk;
  }
  // Drops only this plugin's references; used_ is rebuilt by the next Rebind.
  host::Result ClearChannelsInstance() override {
    output_.reset();
    used_.clear();
    return host::kOk;
  }
  // Both a frame update and an acquisition start refresh the used-channel list, so a channel added
  // while stopped is summed from the next run on.
  host::Result UpdateFrame() override { return Rebind(); }
  host::Result OnStartAcq() override { return Rebind(); }
  host::Result ShowFrame(host::WindowHandle, host::VariantBool& shown) override {
    shown = host::kVariantFalse;
    return host::kOk;
  }
  host::Result GetEnabled(host::VariantBool& enabled) override {
    enabled = host::kVariantTrue;
    return host::kOk;
  }
  // The newest value of each channel is the slot before the write position, wrapping at the buffer
  // size: size 1000 and write position 0 read slot 999. Channels with an empty buffer or no
  // samples yet are skipped. The plugin's own output is excluded, so its sum never feeds back into
  // itself.
  host::Result OnGetData() override {
    double sum = 0;
    for (const auto& channel : used_) {
      if (channel == output_) continue;
      const std::int32_t size = channel->BufferSize();
      if (size <= 0 || channel->SampleCount() == 0) continue;
      std::int32_t newest = channel->WritePosition() - 1;
      if (newest < 0) newest += size;
      sum += channel->ValueAt(newest);
    }
    // A value is added on every chunk even when no channel contributed, giving a sum of 0.
    if (output_) output_->AddAsyncValue(sum, clock_->CurrentTime());
    return host::kOk;
  }

 private:
  // Copies the host's used-channel list into used_, so OnGetData does not query the host on every
  // chunk.
  host::Result Rebind() {
    used_.clear();
    auto list = app_->Data()->UsedChannels();
    for (std::int32_t i = 0; i < list->Count(); ++i) used_.push_back(list->Item(i));
    return host::kOk;
  }

  host::Guid classId_;
  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<host::IAcquisitionClock> clock_;
  std::shared_ptr<host::IChannel> output_;
  std::vector<std::shared_ptr<host::IChannel>> used_;
};

// Implements only the base interface, for the loader's case of an object that is not a plugin.
class NotAPlugin : public host::IInterface {};

// One factory per served class; its class id decides what CreateInstance builds.
class Factory : public host::IClassFactory {
 public:
  explicit Factory(host::Guid classId) : classId_(classId) {}
  // object is cleared first, so the failing class returns kFail with no object. Bench classes get
  // a BenchPlugin, kNotAPlugin gets an object without the plugin interface, and every other class
  // gets a RecordingPlugin.
  host::Result CreateInstance(std::shared_ptr<host::IInterface>& object) override {
    object.reset();
    if (classId_ == kFailingFactory) return host::kFail;
    if (classId_ == kNotAPlugin) {
      object = std::make_shared<NotAPlugin>();
    } else if (IsBenchPluginClass(classId_)) {
      object = std::static_pointer_cast<host::IPlugin>(std::make_shared<BenchPlugin>(classId_));
    } else {
      auto plugin = std::make_shared<RecordingPlugin>(classId_, classId_ == kOldPlugin ? 6 : 7);
      object = std::static_pointer_cast<host::IPlugin>(plugin);
    }
    return host::kOk;
  }

 private:
  host::Guid classId_;
};

// dladdr on a function defined in this library gives the path of the shared object that contains
// it. An empty string is returned when no file name is found.
std::string OwnPath() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&OwnPath), &info);
  return info.dli_fname ? info.dli_fname : "";
}

const char kListKey[] = "Software\\Quillon\\Plugins\\SimhostTestPlugin";

// Class key of the recording plugin, the only class this library writes to the registry store.
std::string ServerKey() {
  return "Software\\Classes\\CLSID\\" + kRecordingPlugin.ToString() + "\\InprocServer32";
}

}  // namespace
}  // namespace simhost::testing

using namespace simhost::testing;

extern "C" {

// Writes the recording plugin's class key and its plugin-list entry. The class key's default value
// is this library's path, plus a threading model. Any std::exception from the store becomes kFail.
__attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  try {
    common::RegistryStore store(common::RegistryStore::DefaultFolder());
    auto server = store.OpenKey("HKEY_LOCAL_MACHINE", ServerKey(), true);
    server->WriteString("", OwnPath());
    server->WriteString("ThreadingModel", "Apartment");
    auto record = store.OpenKey("HKEY_LOCAL_MACHINE", kListKey, true);
    record->WriteString("GUID", kRecordingPlugin.ToString());
    record->WriteString("Name", "TestPlugin");
    record->WriteString("Version", "1.00");
    record->WriteString("Description", "Host loader test plugin");
    record->WriteString("Vendor", "Quillon");
    record->WriteInteger("TLB", 7);
    return host::kOk;
  } catch (const std::exception&) {
    return host::kFail;
  }
}

// Removes the list entry and the whole class key that DllRegisterServer created; an exception
// gives kFail.
__attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
  try {
    common::RegistryStore store(common::RegistryStore::DefaultFolder());
    store.DeleteKey("HKEY_LOCAL_MACHINE", kListKey);
    store.DeleteKey("HKEY_LOCAL_MACHINE",
                    "Software\\Classes\\CLSID\\" + kRecordingPlugin.ToString());
    return host::kOk;
  } catch (const std::exception&) {
    return host::kFail;
  }
}

// Factories are function-local statics, created on the first call and handed out as plain pointers
// that the caller does not own. A null output pointer gives kFail and nothing is written.
// Otherwise *factory is nulled before any other check, so every failure leaves it null.
__attribute__((visibility("default"))) std::int32_t DllGetClassObject(
    const host::Guid* classId, const host::Guid* iid, host::IClassFactory** factory) {
  static const host::Guid kIidClassFactory =
      host::Guid::Parse("{00000001-0000-0000-C000-000000000046}");
  if (!factory) return host::kFail;
  *factory = nullptr;
  if (!classId || !iid) return host::kFail;
  // Only the class-factory interface id is accepted; any other id gives kNoInterface.
  if (!(*iid == kIidClassFactory)) return host::kNoInterface;
  static Factory recording(kRecordingPlugin), second(kSecondPlugin), notPlugin(kNotAPlugin),
      old(kOldPlugin), failing(kFailingFactory);
  // Sixteen bench factories, one for each class from BenchPluginClass(0) to BenchPluginClass(15).
  static std::vector<Factory> benches = [] {
    std::vector<Factory> all;
    for (int n = 0; n < 16; ++n) all.emplace_back(BenchPluginClass(n));
    return all;
  }();
  if (*classId == kRecordingPlugin) *factory = &recording;
  if (*classId == kSecondPlugin) *factory = &second;
  if (*classId == kNotAPlugin) *factory = &notPlugin;
  if (*classId == kOldPlugin) *factory = &old;
  if (*classId == kFailingFactory) *factory = &failing;
  // IsBenchPluginClass ensures the last byte is 0x10..0x1F, so the index is 0..15; last byte 0x13
  // selects benches[3].
  if (IsBenchPluginClass(*classId)) *factory = &benches[classId->data4[7] - 0x10];
  // Classes not matched above, such as kUnservedClass, get kClassNotAvailable.
  return *factory ? host::kOk : host::kClassNotAvailable;
}

// Always answers false, so a host that asks before unloading keeps the library loaded, along with
// the static factories it handed out.
__attribute__((visibility("default"))) std::int32_t DllCanUnloadNow() { return host::kFalse; }
}
