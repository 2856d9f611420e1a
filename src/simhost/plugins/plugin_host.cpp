/*
 * Loads plugins from registrations and fans the engine's hooks (state changes, chunks, storing,
 * triggers, setup changes) out to every plugin in load order. Every plugin method goes through
 * Call, which turns exceptions and failed results into one logged error line. The host installs
 * itself as the app's hooks when constructed and removes them in Exit. depth_ counts plugin calls
 * in progress, and posted messages are delivered only when it is zero. The clock source is the
 * first plugin that reports it provides a clock, unless the engine uses its own clock.
 */
#include "simhost/plugins/plugin_host.hpp"

#include <algorithm>
#include <limits>

#include "host/host_error.hpp"
#include "simhost/setup.hpp"

namespace simhost {

namespace {
// Counts a plugin call as in progress for as long as it runs, however it ends.
class CallDepth {
 public:
  // Copying is deleted, so each guard makes exactly one increment and one matching decrement of
  // the counter that DeliverPosted and the call-time total read.
  explicit CallDepth(std::int32_t& depth) : depth_(depth) { ++depth_; }
  ~CallDepth() { --depth_; }
  CallDepth(const CallDepth&) = delete;
  CallDepth& operator=(const CallDepth&) = delete;

 private:
  std::int32_t& depth_;
};
}  // namespace

// installed_ lets Exit run its work once: an explicit Exit followed by the destructor's Exit does
// nothing the second time.
PluginHost::PluginHost(std::shared_ptr<SimApp> app) : app_(std::move(app)) {
  app_->SetHooks(this);
  installed_ = true;
}

PluginHost::~PluginHost() { Exit(); }

// The body's exception takes precedence over its result, since result keeps kOk when the body
// throws. For example, a runtime_error("x") from Initiate logs "Plugin <label>: Initiate raised:
// x" and returns false. The elapsed time includes any nested calls.
template <class Body>
bool PluginHost::Call(HostedPlugin& p, const char* operation, Body&& body) {
  host::Result result = host::kOk;
  std::string failure;
  const auto start = std::chrono::steady_clock::now();
  {
    CallDepth depth(depth_);
    try {
      result = body(*p.plugin);
    } catch (const std::exception& error) {
      failure = std::string("raised: ") + error.what();
    } catch (...) {
      failure = "raised an exception that is no std::exception";
    }
  }
  // Only the outermost call counts, so nested calls are not counted twice.
  if (depth_ == 0) callTime_ += std::chrono::steady_clock::now() - start;
  if (failure.empty() && !host::Succeeded(result)) {
    failure = "failed with result " + ResultText(result);
  }
  if (failure.empty()) return true;
  Error(p, std::string(operation) + " " + failure);
  return false;
}

void PluginHost::Error(const HostedPlugin& p, const std::string& text) {
  app_->Log()->Error("Plugin " + p.registration.Label() + ": " + text);
}

void PluginHost::LoadFault(const Registration& r, const std::string& why) {
  app_->Log()->Error("Plugin " + r.Label() + " not loaded: " + why);
}

// If the list cannot be read, one line is logged and nothing is loaded; otherwise each record
// loads on its own, and a failing one does not stop the rest.
void PluginHost::LoadRegistered(common::RegistryStore& store) {
  std::vector<Registration> records;
  try {
    records = ReadRegistrations(store, kPluginListKey);
  } catch (const std::exception& error) {
    app_->Log()->Error(std::string("Plugin registrations cannot be read: ") + error.what());
    return;
  }
  for (const Registration& r : records) Load(r);
}

// The checks run in a fixed order: GUID, duplicate class, library path, open and create, plugin
// interface, version, reported class. Each failure logs one "not loaded" line and returns false.
// The plugin joins plugins_ only after every check passes; a failed one's object is dropped, but
// its library stays mapped.
bool PluginHost::Load(const Registration& r) {
  host::Guid classId;
  try {
    classId = host::Guid::Parse(r.guidText);
  } catch (const host::HostError&) {
    LoadFault(r, r.guidText.empty() ? "the registration has no GUID"
                                    : "the registration's GUID '" + r.guidText + "' is malformed");
    return false;
  }
  // Duplicates are detected by class ID, not by name, so the first registration of a class wins.
  for (const auto& loaded : plugins_) {
    if (loaded->classId == classId) {
      LoadFault(r, "class " + classId.ToString() + " is already loaded as " +
                       loaded->registration.Label());
      return false;
    }
  }
  if (!r.libraryPath) {
    LoadFault(r, "class " + classId.ToString() + " has no library registered");
    return false;
  }
  auto hosted = std::make_unique<HostedPlugin>();
  hosted->registration = r;
  hosted->classId = classId;
  std::shared_ptr<host::IInterface> object;
  try {
    hosted->library = &OpenServerLibrary(*r.libraryPath);
    object = CreateServerObject(*hosted->library, classId);
  } catch (const LoadError& error) {
    LoadFault(r, error.what());
    return false;
  } catch (const std::exception& error) {
    LoadFault(r, std::string("creating the object raised: ") + error.what());
    return false;
  }
  hosted->plugin = std::dynamic_pointer_cast<host::IPlugin>(object);
  if (!hosted->plugin) {
    LoadFault(r, "the object of class " + classId.ToString() + " has no plugin interface");
    return false;
  }
  // The event interface is optional and may be null; OfferedRates and ChooseRate test it before
  // use.
  hosted->events = std::dynamic_pointer_cast<host::IPluginEvent>(object);
  // The identity checks are part of loading: a fault here is the load's one error line.
  std::int32_t version = 0;
  std::string reported;
  try {
    // The guard counts these identity calls as plugin calls for DeliverPosted, but they bypass
    // Call, so they add no call time. The GUID is asked for only when the version matches, and a
    // failed answer leaves reported empty.
    CallDepth depth(depth_);
    const host::Result got = hosted->plugin->GetInterfaceVersion(version);
    if (!host::Succeeded(got)) {
      LoadFault(r, "GetInterfaceVersion failed with result " + ResultText(got));
      return false;
    }
    if (version == host::kPluginInterfaceVersion &&
        !host::Succeeded(hosted->plugin->GetPluginGUID(reported))) {
      reported.clear();
    }
  } catch (const std::exception& error) {
    LoadFault(r, std::string("asking its identity raised: ") + error.what());
    return false;
  }
  if (version != host::kPluginInterfaceVersion) {
    LoadFault(r, "interface version " + std::to_string(version) + " (this host needs " +
                     std::to_string(host::kPluginInterfaceVersion) + ")");
    return false;
  }
  // Unparsable text raises HostError and leaves sameClass false, so a malformed reported GUID and
  // a different class end in the same message.
  bool sameClass = false;
  try {
    sameClass = host::Guid::Parse(reported) == classId;
  } catch (const host::HostError&) {
  }
  if (!sameClass) {
    LoadFault(r,
              "the object reports class '" + reported + "', registered is " + classId.ToString());
    return false;
  }
  // Ids are handed out only on success, each one higher than the last, so a queued message
  // carrying a removed plugin's id finds nothing in ById.
  hosted->id = nextId_;
  ++nextId_;
  // This view is the IApp that Start passes to the plugin's Initiate; it carries the plugin's id
  // and class as the channel owner, together with the host's shared queue.
  hosted->view = std::make_shared<PluginAppView>(app_, ChannelOwner{hosted->id, classId}, queue_);
  plugins_.push_back(std::move(hosted));
  app_->Log()->Log("Plugin " + r.Label() + " " + r.version + " loaded from " + *r.libraryPath);
  return true;
}

// Matches the registration's name or key, first match in load order; the index is the one
// ShowFrame and the other frame methods take, and -1 means none.
std::int32_t PluginHost::IndexOf(const std::string& name) const {
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const Registration& r = plugins_[i]->registration;
    if (r.name == name || r.key == name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// A snapshot of raw pointers, so loops over it are unaffected when plugins_ is erased during the
// loop, as Start does.
std::vector<HostedPlugin*> PluginHost::All() const {
  std::vector<HostedPlugin*> all;
  for (const auto& p : plugins_) all.push_back(p.get());
  return all;
}

HostedPlugin* PluginHost::ById(std::int32_t id) {
  for (const auto& p : plugins_) {
    if (p->id == id) return p.get();
  }
  return nullptr;
}

// Plugins whose Initiate fails are taken out of plugins_ before the setup change, so only
// initiated plugins get LoadSetup or NewSetup.
void PluginHost::Start() {
  std::vector<std::unique_ptr<HostedPlugin>> failed;
  for (HostedPlugin* p : All()) {
    std::shared_ptr<host::IApp> view = p->view;
    if (!Call(*p, "Initiate", [&](host::IPlugin& plugin) { return plugin.Initiate(view); })) {
      Error(*p, "is not used because Initiate failed");
      auto it = std::find_if(plugins_.begin(), plugins_.end(),
                             [&](const auto& q) { return q.get() == p; });
      // Moving the owner into failed keeps the HostedPlugin alive, so p, which the snapshot still
      // holds, stays valid after the erase.
      failed.push_back(std::move(*it));
      plugins_.erase(it);
    }
  }
  // The plugins' first setup change: the parts of the host's current setup when it has any
  // (it was loaded from a file), else their new setups.
  const Setup current = app_->GetEngine().CurrentSetup();
  // The displays are rebuilt from whatever display parts it holds.
  SetupChanging();
  // When the current setup has no plugin parts, every plugin gets NewSetup; otherwise each gets
  // LoadSetup with its own part, or a null blob when it has none.
  PluginsSetupChanged(current.plugins.empty() ? nullptr : &current);
  if (displays_) displays_->RestoreDisplays(&current);
  // A failed plugin object goes last, after the others are running.
  failed.clear();
}

void PluginHost::Exit() {
  if (!installed_) return;
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    HideFrame(i);
    HideHardwareFrame(i);
  }
  // Acquisition is stopped while the hooks are still installed and before any plugin clears its
  // channels.
  if (app_->GetEngine().State() != kStateStopped) app_->Stop();
  // The displays go first: their controls may hold the plugins' channels.
  if (displays_) {
    displays_->ClearDisplays();
    displays_.reset();
  }
  // Every plugin clears its channels, and the live store drops them, before the hooks are removed
  // and the references are released.
  for (HostedPlugin* p : All()) {
    Call(*p, "ClearChannelsInstance",
         [](host::IPlugin& plugin) { return plugin.ClearChannelsInstance(); });
    app_->GetEngine().LiveStore().RemovePluginChannelsOf(p->id);
  }
  app_->SetHooks(nullptr);
  installed_ = false;
  // Messages still pending are dropped undelivered.
  while (queue_->Take()) {
  }
  // Released in load order; a plugin's destructor may still write to the log, which the host
  // keeps.
  for (auto& p : plugins_) {
    // An exception caught here is logged and the loop goes on, so every other plugin is still
    // released.
    try {
      p->plugin.reset();
      p->events.reset();
    } catch (const std::exception& error) {
      Error(*p, std::string("release raised: ") + error.what());
    }
  }
  plugins_.clear();
}

// frameShown is set before ResizeFrame because ResizeFrame does nothing for a hidden frame. A
// failed ShowFrame call or a false answer leaves the frame marked hidden. plugins_.at throws
// std::out_of_range for a bad index.
bool PluginHost::ShowFrame(std::size_t index, host::WindowHandle parent, std::int32_t width,
                           std::int32_t height) {
  HostedPlugin& p = *plugins_.at(index);
  host::VariantBool shown = host::kVariantFalse;
  if (!Call(p, "ShowFrame",
            [&](host::IPlugin& plugin) { return plugin.ShowFrame(parent, shown); }) ||
      !host::FromVariantBool(shown)) {
    return false;
  }
  p.frameShown = true;
  ResizeFrame(index, width, height);
  Call(p, "UpdateFrame", [](host::IPlugin& plugin) { return plugin.UpdateFrame(); });
  return true;
}

void PluginHost::ResizeFrame(std::size_t index, std::int32_t width, std::int32_t height) {
  HostedPlugin& p = *plugins_.at(index);
  if (!p.frameShown) return;
  Call(p, "OnResizeFrame",
       [&](host::IPlugin& plugin) { return plugin.OnResizeFrame(width, height); });
}

// The flag is cleared before the call, so the frame counts as hidden even when HideFrame fails,
// and a second hide makes no call.
void PluginHost::HideFrame(std::size_t index) {
  HostedPlugin& p = *plugins_.at(index);
  if (!p.frameShown) return;
  p.frameShown = false;
  Call(p, "HideFrame", [](host::IPlugin& plugin) { return plugin.HideFrame(); });
}

bool PluginHost::ShowHardwareFrame(std::size_t index, host::WindowHandle parent) {
  HostedPlugin& p = *plugins_.at(index);
  host::VariantBool shown = host::kVariantFalse;
  if (!Call(p, "OnShowHWFrame",
            [&](host::IPlugin& plugin) { return plugin.OnShowHWFrame(parent, shown); })) {
    return false;
  }
  // The flag follows the plugin's answer; a failed call returns before this and leaves the flag as
  // it was.
  p.hardwareFrameShown = host::FromVariantBool(shown);
  return p.hardwareFrameShown;
}

void PluginHost::HideHardwareFrame(std::size_t index) {
  HostedPlugin& p = *plugins_.at(index);
  if (!p.hardwareFrameShown) return;
  p.hardwareFrameShown = false;
  Call(p, "OnHideHWFrame", [](host::IPlugin& plugin) { return plugin.OnHideHWFrame(); });
}

// Delivery is refused inside any plugin call and while a delivery is already running, so OnOleMsg
// is never re-entered from a nested call. A message posted during OnOleMsg is taken in the same
// pass, and messages whose plugin is gone are dropped.
void PluginHost::DeliverPosted() {
  if (depth_ > 0 || delivering_) return;
  delivering_ = true;
  while (depth_ == 0) {
    const auto message = queue_->Take();
    if (!message) break;
    HostedPlugin* p = ById(message->plugin);
    if (!p) continue;  // its plugin is gone
    Call(*p, "OnOleMsg",
         [&](host::IPlugin& plugin) { return plugin.OnOleMsg(message->code, message->a); });
  }
  delivering_ = false;
}

// providesClock is refreshed in PluginsSetupChanged; when several plugins set it, the earliest
// loaded one is the source.
std::int32_t PluginHost::ClockSource() const {
  if (app_->GetEngine().HostClock()) return -1;
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    if (plugins_[i]->providesClock) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// Call supplies only the guards here; the body ignores the IPlugin it receives and asks the event
// interface. The result is empty with no clock source, no event interface, a failed answer or a
// null answer.
std::vector<double> PluginHost::OfferedRates() {
  const std::int32_t source = ClockSource();
  if (source < 0) return {};
  HostedPlugin& p = *plugins_[static_cast<std::size_t>(source)];
  if (!p.events) return {};
  host::Variant rates;
  std::vector<double> out;
  std::string fault;
  Call(p, "OnEvent(102)", [&](host::IPlugin&) {
    const host::Result r = p.events->OnEvent(102, host::Variant(), rates);
    if (host::Succeeded(r) && !rates.IsNull()) {
      for (const host::Variant& v : rates.AsArray()) out.push_back(v.AsDouble());
    }
    return r;
  });
  return out;
}

// Each plugin gets OnBeforeStopAcq when leaving the running state and OnBeforeStartAcq when
// entering it, both with argument 0, before the next plugin is called.
void PluginHost::BeforeStateChange(std::int32_t from, std::int32_t to) {
  for (HostedPlugin* p : All()) {
    if (from == kStateRunning) {
      Call(*p, "OnBeforeStopAcq", [](host::IPlugin& plugin) { return plugin.OnBeforeStopAcq(0); });
    }
    if (to == kStateRunning) {
      Call(*p, "OnBeforeStartAcq",
           [](host::IPlugin& plugin) { return plugin.OnBeforeStartAcq(0); });
    }
  }
}

// Per plugin, the order is stop acquisition, stop setup, start setup, start acquisition. For
// example, going from setup to running gives OnStopSetup and then OnStartAcq.
void PluginHost::AfterStateChange(std::int32_t from, std::int32_t to) {
  for (HostedPlugin* p : All()) {
    if (from == kStateRunning) {
      Call(*p, "OnStopAcq", [](host::IPlugin& plugin) { return plugin.OnStopAcq(); });
    }
    if (from == kStateSetup) {
      Call(*p, "OnStopSetup", [](host::IPlugin& plugin) { return plugin.OnStopSetup(); });
    }
    if (to == kStateSetup) {
      Call(*p, "OnStartSetup", [](host::IPlugin& plugin) { return plugin.OnStartSetup(); });
    }
    if (to == kStateRunning) {
      Call(*p, "OnStartAcq", [](host::IPlugin& plugin) { return plugin.OnStartAcq(); });
    }
  }
}

// Outside setup there are two passes, so every plugin's OnGetData runs before any plugin's
// OnAfterCalcMath; both passes use one snapshot.
void PluginHost::ChunkProduced(std::int32_t state) {
  const auto all = All();
  if (state == kStateSetup) {
    for (HostedPlugin* p : all) {
      Call(*p, "OnGetSetupData", [](host::IPlugin& plugin) { return plugin.OnGetSetupData(); });
    }
    return;
  }
  for (HostedPlugin* p : all) {
    Call(*p, "OnGetData", [](host::IPlugin& plugin) { return plugin.OnGetData(); });
  }
  for (HostedPlugin* p : all) {
    Call(*p, "OnAfterCalcMath", [](host::IPlugin& plugin) { return plugin.OnAfterCalcMath(); });
  }
}

void PluginHost::StoringChanged(bool storing) {
  for (HostedPlugin* p : All()) {
    if (storing) {
      Call(*p, "OnStartStoring", [](host::IPlugin& plugin) { return plugin.OnStartStoring(); });
    } else {
      Call(*p, "OnStopStoring", [](host::IPlugin& plugin) { return plugin.OnStopStoring(); });
    }
  }
}

void PluginHost::TriggerFired(const TriggerFiring& firing) {
  // Clamped only from above: for example, position 3000000000 reaches the plugins as 2147483647.
  const auto position = static_cast<std::int32_t>(
      std::min<std::int64_t>(firing.position, std::numeric_limits<std::int32_t>::max()));
  for (HostedPlugin* p : All()) {
    Call(*p, "OnTrigger", [&](host::IPlugin& plugin) {
      return plugin.OnTrigger(firing.trigger, firing.list, firing.condition, position);
    });
  }
}

// Displays are cleared first. Every plugin clears its channels before the live store removes any
// plugin's channels.
void PluginHost::SetupChanging() {
  if (displays_) displays_->ClearDisplays();
  for (HostedPlugin* p : All()) {
    Call(*p, "ClearChannelsInstance",
         [](host::IPlugin& plugin) { return plugin.ClearChannelsInstance(); });
  }
  for (HostedPlugin* p : All()) app_->GetEngine().LiveStore().RemovePluginChannelsOf(p->id);
}

// The plugins take the setup before the displays are restored from the same setup.
void PluginHost::SetupChanged(const Setup* loaded) {
  PluginsSetupChanged(loaded);
  if (displays_) displays_->RestoreDisplays(loaded);
}

void PluginHost::PluginsSetupChanged(const Setup* loaded) {
  for (HostedPlugin* p : All()) {
    const PluginPart* part = loaded ? FindPluginPart(*loaded, p->classId) : nullptr;
    if (loaded) {
      const host::SetupBlob blob = part ? part->blob : host::SetupBlob::Null();
      Call(*p, "LoadSetup", [&](host::IPlugin& plugin) { return plugin.LoadSetup(blob); });
    } else {
      Call(*p, "NewSetup", [](host::IPlugin& plugin) { return plugin.NewSetup(); });
    }
    // A plugin with no part, or under NewSetup, is enabled. providesClock ends false when
    // GetProvidesClock fails.
    const host::VariantBool enabled = host::ToVariantBool(part ? part->enabled : true);
    Call(*p, "SetEnabled", [&](host::IPlugin& plugin) { return plugin.SetEnabled(enabled); });
    host::VariantBool clock = host::kVariantFalse;
    p->providesClock =
        Call(*p, "GetProvidesClock",
             [&](host::IPlugin& plugin) { return plugin.GetProvidesClock(clock); }) &&
        host::FromVariantBool(clock);
    Call(*p, "UpdateFrame", [](host::IPlugin& plugin) { return plugin.UpdateFrame(); });
  }
}

// Merges into the setup's existing parts. A failed SaveSetup keeps the old part, a new part starts
// enabled, and enabled changes only when GetEnabled succeeds. Parts of classes that are not loaded
// are left untouched.
void PluginHost::CollectSetup(Setup& setup) {
  for (HostedPlugin* p : All()) {
    host::SetupBlob blob;
    if (!Call(*p, "SaveSetup", [&](host::IPlugin& plugin) { return plugin.SaveSetup(blob); })) {
      continue;  // the part it had stays
    }
    host::VariantBool enabled = host::kVariantFalse;
    const bool answered =
        Call(*p, "GetEnabled", [&](host::IPlugin& plugin) { return plugin.GetEnabled(enabled); });
    auto it = std::find_if(setup.plugins.begin(), setup.plugins.end(),
                           [&](const PluginPart& part) { return part.classId == p->classId; });
    if (it == setup.plugins.end()) {
      setup.plugins.push_back(PluginPart{p->classId, true, {}});
      it = setup.plugins.end() - 1;
    }
    it->blob = blob;
    if (answered) it->enabled = host::FromVariantBool(enabled);
  }
  if (displays_) displays_->CollectDisplays(setup);
}

// Returns nullopt with no clock source, and the live run position when stopped, when the call
// fails or when the combined value is negative.
std::optional<std::int64_t> PluginHost::ClockTarget() {
  const std::int32_t source = ClockSource();
  if (source < 0) return std::nullopt;
  Engine& engine = app_->GetEngine();
  const std::int64_t now = engine.LiveRun().Position();
  if (engine.State() == kStateStopped) return now;
  HostedPlugin& p = *plugins_[static_cast<std::size_t>(source)];
  std::int32_t low = -1;
  std::int32_t high = 0;
  if (!Call(p, "GetClockValue",
            [&](host::IPlugin& plugin) { return plugin.GetClockValue(low, high); })) {
    return now;
  }
  // The halves are joined as unsigned 32-bit words: for example, high 1 and low −1 give
  // 8589934591, while a high word with its top bit set makes the value negative.
  const std::int64_t value =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                static_cast<std::uint32_t>(low));
  return value < 0 ? now : value;
}

// The answer replaces the wanted rate only when OnEvent(103) succeeds and the answer is not null;
// otherwise the wanted rate comes back unchanged.
double PluginHost::ChooseRate(double wanted) {
  const std::int32_t source = ClockSource();
  if (source < 0) return wanted;
  HostedPlugin& p = *plugins_[static_cast<std::size_t>(source)];
  if (!p.events) return wanted;
  host::Variant chosen;
  double rate = wanted;
  Call(p, "OnEvent(103)", [&](host::IPlugin&) {
    const host::Result r = p.events->OnEvent(103, host::Variant(wanted), chosen);
    if (host::Succeeded(r) && !chosen.IsNull()) rate = chosen.AsDouble();
    return r;
  });
  return rate;
}

// Shown frames are repainted first; posted messages are then delivered outside any plugin call.
void PluginHost::AfterTick() {
  for (HostedPlugin* p : All()) {
    if (p->frameShown) {
      Call(*p, "OnRepaintFrame", [](host::IPlugin& plugin) { return plugin.OnRepaintFrame(); });
    }
  }
  DeliverPosted();
}

}  // namespace simhost
