// Plugin hosting: loads the registered plugin libraries, gives each plugin its own view of
// the host objects, and calls the plugins' notifications in the order docs/simhost.md lists.
//
// The host object (SimApp) knows nothing of plugins; a PluginHost installs itself as the
// host's hooks and removes itself again when it exits. A host without a PluginHost (the
// measurement program's in-process host) loads no plugins.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/registry_store.hpp"
#include "host/plugin.hpp"
#include "simhost/app.hpp"
#include "simhost/host_hooks.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/message_queue.hpp"
#include "simhost/plugins/plugin_views.hpp"
#include "simhost/plugins/registration.hpp"

namespace simhost {

// The displays the plugin host carries beside its plugins (simhost/vc's DisplayHost): their
// setup parts travel with the host's setups. The plugin host calls it at fixed places of its
// call order (docs/simhost.md, "Call order"), so the host itself knows nothing of displays.
class DisplayCarrier {
 public:
  virtual ~DisplayCarrier() = default;
  // Destroys every display: at a setup change before the plugins' ClearChannelsInstance, and at
  // exit before the plugins are released.
  virtual void ClearDisplays() = 0;
  // Rebuilds the displays from the setup's display parts after the plugins loaded theirs (so a
  // display finds the plugins' channels again); null (a new setup) leaves none.
  virtual void RestoreDisplays(const Setup* loaded) = 0;
  // Writes the display parts of a setup being saved, after the plugins wrote theirs.
  virtual void CollectDisplays(Setup& setup) = 0;
};

struct HostedPlugin {
  std::int32_t id = 0;  // 1, 2, … in load order; owner of the plugin's channels
  Registration registration;
  host::Guid classId;
  const ServerLibrary* library = nullptr;
  std::shared_ptr<host::IPlugin> plugin;
  std::shared_ptr<host::IPluginEvent> events;  // null when the plugin does not offer it
  std::shared_ptr<PluginAppView> view;
  bool providesClock = false;
  bool frameShown = false;
  bool hardwareFrameShown = false;
};

class PluginHost : public HostHooks {
 public:
  explicit PluginHost(std::shared_ptr<SimApp> app);
  ~PluginHost() override;
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads every plugin registered in `store`; each one that cannot be hosted leaves one line
  // in the error list and the others load.
  void LoadRegistered(common::RegistryStore& store);
  // Loads one registration; false (after its error line) when it cannot be hosted.
  bool Load(const Registration& registration);
  // The displays this host carries from now on (null: none). Set it before Start, so the
  // first setup change rebuilds the displays of the host's current setup.
  void SetDisplays(std::shared_ptr<DisplayCarrier> displays) {
    displays_ = std::move(displays);
  }
  const std::shared_ptr<DisplayCarrier>& Displays() const { return displays_; }

  // Initiate for every loaded plugin, then a setup change from the host's current setup.
  void Start();
  // Hides shown pages, stops acquisition, destroys the displays, ClearChannelsInstance, drops
  // the plugins' channels and releases the plugins (and the displays object); undelivered commands are discarded. The libraries stay mapped.
  void Exit();

  std::size_t Count() const { return plugins_.size(); }
  const HostedPlugin& At(std::size_t index) const { return *plugins_.at(index); }
  // Index of the plugin with this registration name or key; -1 when none.
  std::int32_t IndexOf(const std::string& name) const;

  // Pages: ShowFrame, OnResizeFrame, UpdateFrame; HideFrame; the hardware page.
  bool ShowFrame(std::size_t index, host::WindowHandle parent, std::int32_t width,
                 std::int32_t height);
  void ResizeFrame(std::size_t index, std::int32_t width, std::int32_t height);
  void HideFrame(std::size_t index);
  bool ShowHardwareFrame(std::size_t index, host::WindowHandle parent);
  void HideHardwareFrame(std::size_t index);

  // Delivers the posted commands in posting order, each to the plugin that posted it; does
  // nothing while a plugin call is in progress (the commands wait).
  void DeliverPosted();
  const std::shared_ptr<MessageQueue>& Queue() const { return queue_; }

  // The plugin that drives the acquisition clock (-1 when the host's own clock runs) and the
  // rates it offers (OnEvent 102).
  std::int32_t ClockSource() const;
  std::vector<double> OfferedRates();

  // Wall time spent inside plugin calls so far (a slow plugin shows here).
  std::chrono::nanoseconds CallTime() const { return callTime_; }

  // HostHooks.
  void BeforeStateChange(std::int32_t from, std::int32_t to) override;
  void AfterStateChange(std::int32_t from, std::int32_t to) override;
  void ChunkProduced(std::int32_t state) override;
  void StoringChanged(bool storing) override;
  void TriggerFired(const TriggerFiring& firing) override;
  void SetupChanging() override;
  void SetupChanged(const Setup* loaded) override;
  void CollectSetup(Setup& setup) override;
  bool Busy() const override { return depth_ > 0; }
  std::optional<std::int64_t> ClockTarget() override;
  double ChooseRate(double wanted) override;
  void AfterTick() override;

 private:
  // Runs one plugin call: counts it as in progress, turns a failure result or an escaping
  // exception into an error line. True when the call succeeded.
  template <class Body>
  bool Call(HostedPlugin& plugin, const char* operation, Body&& body);
  void Error(const HostedPlugin& plugin, const std::string& text);
  void LoadFault(const Registration& registration, const std::string& why);
  // The plugins' part of a setup change: LoadSetup (or NewSetup for null) and what follows.
  void PluginsSetupChanged(const Setup* loaded);
  HostedPlugin* ById(std::int32_t id);
  // Every plugin in load order (a list copy, so a call may not invalidate the walk).
  std::vector<HostedPlugin*> All() const;

  std::shared_ptr<SimApp> app_;
  std::shared_ptr<MessageQueue> queue_ = std::make_shared<MessageQueue>();
  std::shared_ptr<DisplayCarrier> displays_;
  std::vector<std::unique_ptr<HostedPlugin>> plugins_;
  std::int32_t depth_ = 0;
  std::chrono::nanoseconds callTime_{0};
  std::int32_t nextId_ = 1;
  bool delivering_ = false;
  bool installed_ = false;
};

}  // namespace simhost
