// TAnvolt: the outputs (slots), the card they go to, and what each host notification does with
// them. Free of widgets; the plugin routes notifications here and the pages edit the slots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "ao_slot.hpp"
#include "common/stream.hpp"
#include "host/app.hpp"
#include "ni_device.hpp"

namespace anvolt {

class TAnvolt {
 public:
  // The NI card device, on the process-wide binding (BindingError when it is incomplete).
  explicit TAnvolt(const std::filesystem::path& iniPath);
  // Any device (tests).
  explicit TAnvolt(std::unique_ptr<TDevice> device);
  ~TAnvolt();

  // Keeps the host, reads the stored card choice, opens the card and fits the slots to it.
  void Initiate(std::shared_ptr<host::IApp> app);
  // Destruction: the card choice back to the ini file, then the task closed (both attempted).
  void Shutdown();

  // Every slot computed from its source, then the card values written.
  void ComputeAndWrite();
  // Every slot at its safe value, written.
  void WritePredefined();
  // IData.RebuildChannels, then every source found again by its key.
  void RebuildChannels();
  void ResolveSources();
  void ReleaseChannels();
  // Every slot back to its reset values.
  void NewSetup();

  // Another card (-1: none). The old card gets its safe values before its task closes; the
  // slots follow the new output count and the new card starts at the safe values.
  void SelectCard(std::int32_t index);
  // Slots deleted from the end or appended with reset values to match the output count.
  void SyncSlots();

  // Host state the plugin keeps, so that the pages know whether outputs must rest.
  void SetAcquiring(bool on) { acquiring_ = on; }
  void SetSetupScreen(bool on) { setupScreen_ = on; }
  bool OutputsLive() const { return acquiring_ || setupScreen_; }
  // The per-output dialog closed: outside acquisition and the setup screen the outputs go back
  // to their safe values.
  void ChannelDialogClosed();

  // The device's parts and the slots (setup stream fields after the framework version).
  void Write(common::Stream& stream) const;
  // Slots reset, then min(count, slots) records read into them and the rest into a scratch
  // slot. common::StreamError on bad data.
  void Read(common::Stream& stream);

  TDevice& Device() { return *device_; }
  const TDevice& Device() const { return *device_; }
  std::vector<TAOSlot>& Slots() { return slots_; }
  const std::vector<TAOSlot>& Slots() const { return slots_; }
  const std::vector<double>& Values() const { return values_; }
  const std::shared_ptr<host::IApp>& App() const { return app_; }
  // The used channels of the host (for choosing a source by position), null before Initiate.
  std::shared_ptr<host::IChannelList> UsedChannels() const;

 private:
  void WriteCardValues();

  std::shared_ptr<host::IApp> app_;
  std::vector<TAOSlot> slots_;
  std::unique_ptr<TDevice> device_;
  std::vector<double> values_;
  bool acquiring_ = false;
  bool setupScreen_ = false;
};

}  // namespace anvolt
