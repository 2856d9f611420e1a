// TOutvane: the output entries of the Tessel analog output modules and the plugin settings,
// and what the plugin does with them: rebuilding the entries from the host's module list,
// sending changed outputs during acquisition, the predefined (safe) values, the host watchdog,
// the plugin channels that show the values sent, and the setup stream. No Qt in here.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ao_entry.hpp"
#include "common/stream.hpp"
#include "host/app.hpp"

namespace outvane {

struct OutvaneSettings {
  std::string WatchdogTimeHex = "64";
  bool WatchdogEnabled = false;
  bool ShowAsChannels = false;
  double HeartbeatInterval = 2.5;
  double LastHeartbeat = 0;
};

// How the watchdog time field took a text.
enum class WatchdogField { kTaken, kClamped, kNotWholeNumber };

class TOutvane {
 public:
  TOutvane();

  // --- Host --------------------------------------------------------------------------------
  void Initiate(std::shared_ptr<host::IApp> app);
  // Re-reads the number of module positions from the host's module list.
  void ReadPositionCount();
  std::int32_t PositionCount() const { return positions_; }

  // --- Plugin channels (one per module position) ---------------------------------------------
  void SetPluginChannels(std::vector<std::shared_ptr<host::IChannel>> channels);
  // "AO dummy <n>", not used, no unit or comment, colour 0.
  void ResetPluginChannels();
  void MarkChannelsUnused();
  void ReleaseChannels() { channels_.clear(); }
  const std::vector<std::shared_ptr<host::IChannel>>& PluginChannels() const { return channels_; }

  // --- Setup -------------------------------------------------------------------------------
  // Default settings and one placeholder entry.
  void NewSetup();
  void Write(common::Stream& stream) const;
  // Reads and checks the whole stream first; raises std::runtime_error and changes nothing
  // when it is short or malformed, has a module number outside 0 … 255 or a watchdog time
  // that is neither empty nor two hex digits.
  void Read(common::Stream& stream);

  // --- Entries -----------------------------------------------------------------------------
  const std::vector<TAOut>& Entries() const { return entries_; }
  std::vector<TAOut>& MutableEntries() { return entries_; }
  const OutvaneSettings& Settings() const { return settings_; }
  OutvaneSettings& MutableSettings() { return settings_; }
  // Sets the watchdog time text and lets the heartbeat interval follow it (a quarter of it).
  void SetWatchdogHex(const std::string& hex);
  // The watchdog time field's text: whole seconds n, clamped into 1 … 25.
  WatchdogField SetWatchdogSeconds(const std::string& text);
  // Whole seconds the watchdog time holds (the field's text); 0 when it holds none.
  int WatchdogSeconds() const;
  // " " followed by the names of the host's used channels.
  std::vector<std::string> ChannelChoices() const;
  // A channel's unit from the host ("" when there is no such channel).
  std::string UnitOfChannel(const std::string& name) const;

  // Rebuilds the entries from the host's module positions, merging what the old entries held.
  void RebuildFromModules();

  // --- Module traffic ----------------------------------------------------------------------
  // Sends every changed output (under the plugin's lock) and the heartbeat.
  void SendOutputs();
  // Status check and reset, the predefined value and (with the watchdog) "take as safe value",
  // for every configured entry; the next output of each is sent whatever it is.
  void SendPredefined();
  void SendPredefined(std::size_t index);
  // Start or stop of acquisition: arms or disarms the modules' watchdogs.
  void StartWatchdog();
  void StopWatchdog();
  // The values sent, shown as plugin channels (when that option is on).
  void ShowValuesAsChannels();

 private:
  std::string Send(const std::string& command);
  void ResetStatusIfTripped(std::int32_t moduleNumber);
  void ArmOrDisarm(bool arm);
  void Heartbeat();
  bool SourceValue(const TAOut& entry, host::IChannel& channel, float& x) const;
  std::int64_t HostColorAt(std::int32_t index) const;

  std::shared_ptr<host::IApp> app_;
  std::int32_t positions_ = 0;
  std::vector<TAOut> entries_;
  OutvaneSettings settings_;
  std::vector<std::shared_ptr<host::IChannel>> channels_;
  std::mutex lock_;
};

}  // namespace outvane
