// What a visual control sees of the host: the host's IApp and IData, except that the data
// object answers Frozen and DisplayPosition from the control's own display (its freeze and the
// display time the operator moved it to).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/app.hpp"
#include "host/data.hpp"

namespace simhost::vc {

// A display's time state, shared between the display and the views handed to its control
// (which may read it from any thread).
class DisplayClock {
 public:
  // Read under the mutex, so a control reading it from its own thread and the display changing it
  // never race; ControlDataView ORs it with the host's freeze.
  bool Frozen() const;
  // Takes effect on the view's next Frozen query; nothing is notified.
  void SetFrozen(bool frozen);
  // The sample the display shows; nullopt while it follows the host's display position.
  std::optional<std::int64_t> Pinned() const;
  // A value pins the display to that absolute sample index, which ControlDataView turns into a
  // position with the host's block size at query time; nullopt makes it follow the host again.
  void Pin(std::optional<std::int64_t> sample);

 private:
  // Mutable so the const getters can lock it.
  mutable std::mutex mutex_;
  // A new clock is unfrozen and pins nothing, so a fresh view answers exactly as the host's data
  // does.
  bool frozen_ = false;
  std::optional<std::int64_t> pinned_;
};

// Sample index of a (block, offset) position for blocks of `blockSize` samples, and back.
std::int64_t SampleOf(const host::BlockPosition& position, std::int32_t blockSize);
// Inverse of SampleOf for a non-negative sample and a positive block size; see the .cpp for the
// zero or negative block size case.
host::BlockPosition PositionOf(std::int64_t sample, std::int32_t blockSize);

// The IData a control sees: every call goes to the host's data unchanged, except Frozen and
// DisplayPosition, which ask the shared DisplayClock first.
class ControlDataView : public host::IData {
 public:
  // Both references are shared, so the view keeps the host's data and the clock alive for as long
  // as a control holds it. The clock is held as const because the view only reads it, while the
  // display holding the other reference changes it.
  ControlDataView(std::shared_ptr<host::IData> base, std::shared_ptr<const DisplayClock> clock)
      : base_(std::move(base)), clock_(std::move(clock)) {}


  // From here to LastPosition, every member other than Frozen and DisplayPosition forwards to the
  // host's data as is.
  double SampleRate() const override { return base_->SampleRate(); }
  std::shared_ptr<host::IChannelList> Channels() const override { return base_->Channels(); }
  std::shared_ptr<host::IChannelList> UsedChannels() const override {
    return base_->UsedChannels();
  }
  std::shared_ptr<host::IChannelList> InputChannels() const override {
    return base_->InputChannels();
  }
  std::shared_ptr<host::IChannel> DefaultChannel(std::int32_t kind, std::int32_t group,
                                                 std::int32_t index, std::int32_t a, std::int32_t b,
                                                 std::int32_t c) override {
    return base_->DefaultChannel(kind, group, index, a, b, c);
  }
  std::shared_ptr<host::IChannel> FindChannel(const host::ChannelKey& key) const override {
    return base_->FindChannel(key);
  }
  std::shared_ptr<host::IChannel> ChannelByName(const std::string& name) const override {
    return base_->ChannelByName(name);
  }
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t index) override {
    return base_->ChannelGroups(index);
  }
  void RebuildChannels() override { base_->RebuildChannels(); }
  void ChannelsChanged() override { base_->ChannelsChanged(); }
  void BeginUpdate() override { base_->BeginUpdate(); }
  void EndUpdate() override { base_->EndUpdate(); }
  host::StoredRange StoredRangeA() const override { return base_->StoredRangeA(); }
  host::StoredRange StoredRangeB() const override { return base_->StoredRangeB(); }
  bool Acquiring() const override { return base_->Acquiring(); }
  // The display's freeze, else the host's.
  bool Frozen() const override;
  // DisplayPosition uses this same host block size to convert a pinned sample, so a pinned
  // position lines up with the blocks the control reads.
  std::int32_t BlockSize() const override { return base_->BlockSize(); }
  // Not redirected: while its display is pinned or frozen, the control still sees the host's live
  // acquisition position here.
  host::BlockPosition CurrentPosition() const override { return base_->CurrentPosition(); }
  // The display's own time while it holds one, else the host's display position.
  host::BlockPosition DisplayPosition() const override;
  host::BlockPosition FirstPosition() const override { return base_->FirstPosition(); }
  host::BlockPosition LastPosition() const override { return base_->LastPosition(); }


 private:
  // The host's data object; all forwarded calls go here.
  std::shared_ptr<host::IData> base_;
  // Shared with the display, which sets the freeze and the pinned sample.
  std::shared_ptr<const DisplayClock> clock_;
};

// The IApp handed to a control: every call goes to the host's app, except Data, which returns one
// ControlDataView over the host's data as it was when this view was built.
class ControlAppView : public host::IApp {
 public:
  // base_ is declared before data_ and so is initialised first, which makes base_->Data() in
  // data_'s initialiser read the moved-in pointer; swapping the two members would call through an
  // empty pointer. The base must not be null.
  ControlAppView(std::shared_ptr<host::IApp> base, std::shared_ptr<const DisplayClock> clock)
      : base_(std::move(base)),
        data_(std::make_shared<ControlDataView>(base_->Data(), std::move(clock))) {}


  // Returns the same view each time, so a control that compares or keeps the data object always
  // sees one object; the host's data object is taken once, at construction.
  std::shared_ptr<host::IData> Data() override { return data_; }
  host::HostVersion GetVersion() const override { return base_->GetVersion(); }
  std::string VersionString() const override { return base_->VersionString(); }
  void Initialize() override { base_->Initialize(); }
  void SetClientPath(const std::string& folder) override { base_->SetClientPath(folder); }
  host::WindowHandle ParentWindow() const override { return base_->ParentWindow(); }
  void SetParentWindow(host::WindowHandle window) override { base_->SetParentWindow(window); }
  std::int32_t Top() const override { return base_->Top(); }
  void SetTop(std::int32_t value) override { base_->SetTop(value); }
  std::int32_t Left() const override { return base_->Left(); }
  void SetLeft(std::int32_t value) override { base_->SetLeft(value); }
  std::int32_t Width() const override { return base_->Width(); }
  void SetWidth(std::int32_t value) override { base_->SetWidth(value); }
  std::int32_t Height() const override { return base_->Height(); }
  void SetHeight(std::int32_t value) override { base_->SetHeight(value); }
  bool SetupScreenVisible() const override { return base_->SetupScreenVisible(); }
  void SetSetupScreenVisible(bool visible) override { base_->SetSetupScreenVisible(visible); }
  void ShowHardwareSetup(bool modal) override { base_->ShowHardwareSetup(modal); }
  bool StartupOptionA() const override { return base_->StartupOptionA(); }
  void SetStartupOptionA(bool value) override { base_->SetStartupOptionA(value); }
  bool StartupOptionB() const override { return base_->StartupOptionB(); }
  void SetStartupOptionB(bool value) override { base_->SetStartupOptionB(value); }
  std::int32_t RunMode() const override { return base_->RunMode(); }
  void SetRunMode(std::int32_t mode) override { base_->SetRunMode(mode); }
  void StartSetup() override { base_->StartSetup(); }
  void Stop() override { base_->Stop(); }
  bool StoreMode() const override { return base_->StoreMode(); }
  void SetStoreMode(bool value) override { base_->SetStoreMode(value); }
  void StartStoring(const std::string& path) override { base_->StartStoring(path); }
  double SampleRate() const override { return base_->SampleRate(); }
  void SetSampleRate(double rate) override { base_->SetSampleRate(rate); }
  void SetTrigger(double preMs, double postMs, const std::shared_ptr<host::IChannel>& channel,
                  float level) override {
    base_->SetTrigger(preMs, postMs, channel, level);
  }
  bool Triggered() const override { return base_->Triggered(); }
  void SetTriggered(bool value) override { base_->SetTriggered(value); }
  std::shared_ptr<host::ITrigger> Trigger() override { return base_->Trigger(); }
  std::int32_t TriggerMode() const override { return base_->TriggerMode(); }
  void SetTriggerMode(std::int32_t mode) override { base_->SetTriggerMode(mode); }
  std::shared_ptr<host::IAcquisition> Acquisition() override { return base_->Acquisition(); }
  std::shared_ptr<host::IAcquisitionClock> AcquisitionClock() override {
    return base_->AcquisitionClock();
  }
  std::shared_ptr<host::IClockSettings> ClockSettings() override { return base_->ClockSettings(); }
  host::FileNameSettings GetFileNameSettings() const override {
    return base_->GetFileNameSettings();
  }
  void SetFileNameSettings(const host::FileNameSettings& settings) override {
    base_->SetFileNameSettings(settings);
  }
  std::int32_t AppMode() const override { return base_->AppMode(); }
  bool IsSetupMode() const override { return base_->IsSetupMode(); }
  std::string DataPath() const override { return base_->DataPath(); }
  std::int32_t RefreshInterval() const override { return base_->RefreshInterval(); }
  void Refresh() override { base_->Refresh(); }
  void LoadSetup(const std::string& path) override { base_->LoadSetup(path); }
  void SaveSetup(const std::string& path) override { base_->SaveSetup(path); }
  void NewSetup() override { base_->NewSetup(); }
  void OpenDataFile(const std::string& path) override { base_->OpenDataFile(path); }
  void CloseDataFile() override { base_->CloseDataFile(); }
  std::shared_ptr<host::IReplay> Replay() override { return base_->Replay(); }
  void ReplayTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1,
                       std::int64_t a2) override {
    base_->ReplayTriggered(b1, b2, a1, a2);
  }
  bool NextTriggeredBlock() override { return base_->NextTriggeredBlock(); }
  // Log and error messages go straight to the host's lists, where the tests read them back through
  // ErrorMessages.
  void AddLogMessage(const std::string& text) override { base_->AddLogMessage(text); }
  void AddErrorMessage(const std::string& text) override { base_->AddErrorMessage(text); }
  void PostOleMsg(std::int32_t code, std::int32_t a, std::int32_t b) override {
    base_->PostOleMsg(code, a, b);
  }
  std::string SendModuleCommand(const std::string& command, std::int32_t timeoutMs) override {
    return base_->SendModuleCommand(command, timeoutMs);
  }
  std::shared_ptr<host::IModuleList> Modules() override { return base_->Modules(); }
  // Event sinks register with the host itself, so the returned cookie is the host's and Unadvise
  // must use the same cookie through this view or the host.
  std::int32_t Advise(const std::shared_ptr<host::IAppEvents>& sink) override {
    return base_->Advise(sink);
  }
  void Unadvise(std::int32_t cookie) override { base_->Unadvise(cookie); }


 private:
  // Every member except Data forwards here.
  std::shared_ptr<host::IApp> base_;
  // Built once in the constructor over the host's data and the display's clock.
  std::shared_ptr<ControlDataView> data_;
};

}  // namespace simhost::vc
