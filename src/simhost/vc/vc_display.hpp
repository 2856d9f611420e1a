// One display holding one visual control: it creates the control, hands it the host
// references and the display's context, assigns channels, and drives the control's commands
// (paint, mouse, keys, options panel, draw window, setup stream). The display owns its freeze
// and its display time; the control sees them as IData.Frozen and IData.DisplayPosition.
//
// Command numbers: 0 identity (result 1), 1 paint, 2 host references, 3 offered channel,
// 4 save stream, 5 load stream, 6 draw window, 11 mouse click, 17 key press, 19 show the
// options panel, 20 hide it, 21 panel height.
#pragma once

#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/visual_control.hpp"
#include "simhost/setup.hpp"
#include "simhost/vc/control_record.hpp"
#include "simhost/vc/control_views.hpp"

class QPainter;

namespace simhost::vc {

enum Command : std::int32_t {
  kCommandIdentity = 0,
  kCommandPaint = 1,
  kCommandHost = 2,
  kCommandChannel = 3,
  kCommandSaveStream = 4,
  kCommandLoadStream = 5,
  kCommandDrawWindow = 6,
  kCommandClick = 11,
  kCommandKey = 17,
  kCommandShowOptions = 19,
  kCommandHideOptions = 20,
  kCommandOptionsHeight = 21,
};

// The context a display hands its control. Repaint may come from any thread; it calls the
// display's repaint handler (the widget queues it to the user-interface thread).
class DisplayContext : public host::IVCContext {
 public:
  std::shared_ptr<host::IChannelList> Channels() const override;
  void Repaint() override;

  void SetChannels(std::vector<std::shared_ptr<host::IChannel>> channels);
  void SetRepaintHandler(std::function<void()> handler);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<host::IChannel>> channels_;
  std::function<void()> handler_;
};

class VcDisplay {
 public:
  // Creates the control (CreateControl), checks its identity and hands it the host references.
  // Raises LoadError when the control cannot be created or does not answer its identity.
  VcDisplay(const ControlRecord& record, std::shared_ptr<host::IApp> app);
  // The same for a control created already (the record names its class and limits).
  VcDisplay(const ControlRecord& record, std::shared_ptr<host::IVisualControl> control,
            std::shared_ptr<host::IApp> app);
  // Hides a shown options panel; later Repaint requests of the control go nowhere.
  ~VcDisplay();
  VcDisplay(const VcDisplay&) = delete;
  VcDisplay& operator=(const VcDisplay&) = delete;

  const ControlRecord& Record() const { return record_; }
  host::IVisualControl& Control() { return *control_; }
  const std::shared_ptr<DisplayContext>& Context() const { return context_; }
  void SetRepaintHandler(std::function<void()> handler) {
    context_->SetRepaintHandler(std::move(handler));
  }

  // Offers a channel (command 3); appended when the control accepts it. False when the
  // control refuses it, the record's MaxParameters are reached or it is assigned already.
  bool AddChannel(const std::shared_ptr<host::IChannel>& channel);
  void ClearChannels();
  const std::vector<std::shared_ptr<host::IChannel>>& Channels() const { return channels_; }

  // Command 1 on `painter` (the device context) for `area`; the light-background flag tells
  // the control the display's background is light.
  void Paint(QPainter& painter, const QRect& area, bool lightBackground);
  void Click(std::int32_t x, std::int32_t y);
  void Key(std::int32_t character);

  // Options panel: command 19 into `parent` (true when the control showed it now), 20, 21.
  bool ShowOptions(host::WindowHandle parent);
  void HideOptions();
  bool OptionsShown() const { return optionsShown_; }
  std::int32_t OptionsHeight();

  // Command 6: the samples the control draws, as (start block, start offset, end block,
  // end offset).
  std::array<std::int32_t, 4> DrawWindow();

  // Freeze: the display keeps showing the sample it shows now (the newest one while the host
  // acquires); unfreezing returns to the host's display position.
  void SetFrozen(bool frozen);
  bool Frozen() const { return clock_->Frozen(); }
  // Moves the display time by `seconds` (negative = back), within the data's first and last
  // sample; the display then holds that time until FollowHost.
  void MoveDisplayTime(double seconds);
  void FollowHost();
  // The displayed time in seconds (sample / sample rate).
  double DisplayTime() const;
  bool HoldsTime() const { return clock_->Pinned().has_value(); }

  // The display's part of a host setup (command 4 for the stream). When the control cannot
  // give its stream, the part keeps the last stream it had (loaded or saved), so a save
  // loses nothing the setup held.
  DisplayPart Save();
  // Assigns the part's channels (by key, through command 3) and loads its stream (command 5).
  // A channel the host no longer has gives an error line and is skipped.
  void Load(const DisplayPart& part);

 private:
  // Runs one command; a failure result or an escaping exception leaves one error line in the
  // host's error list. The control's result code otherwise.
  host::Result Run(std::int32_t command, const host::Variant& parameter, host::Variant& result,
                   const char* what);
  void Error(const std::string& text);
  void Start();
  std::int64_t ShownSample() const;

  ControlRecord record_;
  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<DisplayClock> clock_ = std::make_shared<DisplayClock>();
  std::shared_ptr<ControlAppView> view_;
  std::shared_ptr<DisplayContext> context_ = std::make_shared<DisplayContext>();
  std::shared_ptr<host::IVisualControl> control_;
  std::vector<std::shared_ptr<host::IChannel>> channels_;
  host::SetupBlob stream_ = host::SetupBlob::Null();  // the last stream loaded or saved
  bool optionsShown_ = false;
};

// The displays' parts of a setup being saved (they replace the parts it had).
void CollectDisplays(const std::vector<VcDisplay*>& displays, Setup& setup);

// Builds the display of one part; null (after an error line through `app`) when its control is
// not listed in `records` or cannot be created.
std::unique_ptr<VcDisplay> RestoreDisplay(const DisplayPart& part,
                                          const std::vector<ControlRecord>& records,
                                          const std::shared_ptr<host::IApp>& app);

// Builds one display for every part of `setup` whose control is listed in `records`; a part
// whose control is missing or cannot be created gives an error line through `app` and is
// skipped.
std::vector<std::unique_ptr<VcDisplay>> RestoreDisplays(const Setup& setup,
                                                        const std::vector<ControlRecord>& records,
                                                        const std::shared_ptr<host::IApp>& app);

}  // namespace simhost::vc
