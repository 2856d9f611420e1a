/*
 * Wraps one visual control in a display. The constructors check the control's identity and hand it
 * a ControlAppView and a DisplayContext; after that every command goes through Run, which turns
 * failure results and exceptions into error lines on the app. Channels live in the display's own
 * list and are copied into the context whenever they change, so the control reads a snapshot taken
 * under the context's mutex. Display time comes from the shared DisplayClock, where a pinned
 * sample overrides the host's display position. Save and Load carry channel keys and the setup
 * stream, and the restore functions build displays from setup parts and drop the parts that fail.
 */
#include "simhost/vc/vc_display.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "host/host_error.hpp"
#include "simhost/plugins/library_loader.hpp"

namespace simhost::vc {
namespace {

// Fixed snapshot of channels handed to the control. Item throws HostError for an index outside 0
// .. Count()-1; for an empty list the message reads "0 .. -1".
class ChannelList : public host::IChannelList {
 public:
  explicit ChannelList(std::vector<std::shared_ptr<host::IChannel>> channels)
      : channels_(std::move(channels)) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(channels_.size()); }
  std::shared_ptr<host::IChannel> Item(std::int32_t index) const override {
    if (index < 0 || index >= Count()) {
      throw host::HostError("channel index " + std::to_string(index) + " outside 0 .. " +
                            std::to_string(Count() - 1));
    }
    return channels_[static_cast<std::size_t>(index)];
  }

 private:
  std::vector<std::shared_ptr<host::IChannel>> channels_;
};

}  // namespace

std::shared_ptr<host::IChannelList> DisplayContext::Channels() const {
  std::lock_guard lock(mutex_);
  // Copies the vector under the lock, so a later SetChannels never changes a list the control
  // already holds.
  return std::make_shared<ChannelList>(channels_);
}

void DisplayContext::Repaint() {
  std::lock_guard lock(mutex_);
  // The handler runs with the lock held, so it must not call back into this context, because
  // std::mutex is not recursive. An empty handler, as set by the destructor, makes this a no-op.
  if (handler_) handler_();
}

void DisplayContext::SetChannels(std::vector<std::shared_ptr<host::IChannel>> channels) {
  std::lock_guard lock(mutex_);
  channels_ = std::move(channels);
}

void DisplayContext::SetRepaintHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

VcDisplay::VcDisplay(const ControlRecord& record, std::shared_ptr<host::IApp> app)
    : VcDisplay(record, CreateControl(record), std::move(app)) {}

VcDisplay::VcDisplay(const ControlRecord& record, std::shared_ptr<host::IVisualControl> control,
                     std::shared_ptr<host::IApp> app)
    : record_(record), app_(std::move(app)), control_(std::move(control)) {
  if (!control_) throw LoadError("no visual control for " + record_.Label());
  // Built in the body from app_ and the default-initialised clock_, so the control's view shares
  // the display's freeze and pin.
  view_ = std::make_shared<ControlAppView>(app_, clock_);
  // Runs last because it needs control_, view_ and context_ in place.
  Start();
}

VcDisplay::~VcDisplay() {
  // Cleared first, so a Repaint the control makes through a context it still holds reaches no
  // widget.
  context_->SetRepaintHandler({});
  if (optionsShown_) HideOptions();
}

void VcDisplay::Start() {
  host::Variant identity;
  const host::Result r = control_->ProcessCommand(kCommandIdentity, host::Variant(), identity);
  bool answered = false;
  try {
    // A result other than kOk, an identity other than 1, or a non-integer identity (AsInt throws)
    // all count as not answering.
    answered = r == host::kOk && identity.AsInt() == 1;
  } catch (const host::HostError&) {
  }
  if (!answered) {
    throw LoadError("visual control '" + record_.Label() + "' does not answer its identity");
  }
  host::Variant ignored;
  // Parameter is the array [view, context]. A failure here only leaves an error line, and
  // construction still succeeds.
  Run(kCommandHost,
      host::Variant(host::VariantArray{host::Variant(std::shared_ptr<host::IInterface>(view_)),
                                       host::Variant(std::shared_ptr<host::IInterface>(context_))}),
      ignored, "taking the host references");
}

void VcDisplay::Error(const std::string& text) {
  if (app_) app_->AddErrorMessage("Visual control '" + record_.Label() + "': " + text);
}

host::Result VcDisplay::Run(std::int32_t command, const host::Variant& parameter,
                            host::Variant& result, const char* what) {
  // Exceptions become kFail with one error line. Success codes other than kOk, such as kFalse,
  // pass through unchanged.
  host::Result r = host::kFail;
  try {
    r = control_->ProcessCommand(command, parameter, result);
  } catch (const std::exception& error) {
    Error(std::string(what) + " failed: " + error.what());
    return host::kFail;
  } catch (...) {
    Error(std::string(what) + " failed");
    return host::kFail;
  }
  if (!host::Succeeded(r)) Error(std::string(what) + " failed with " + ResultText(r));
  return r;
}

bool VcDisplay::AddChannel(const std::shared_ptr<host::IChannel>& channel) {
  if (!channel) return false;
  // A maxParameters of zero or less means no limit. With 2 and two channels held, a third is
  // refused before the control is asked.
  if (record_.maxParameters > 0 &&
      channels_.size() >= static_cast<std::size_t>(record_.maxParameters)) {
    return false;
  }
  const auto key = channel->Key();
  // Duplicates are found by Key, not by pointer identity.
  for (const auto& c : channels_) {
    if (c->Key() == key) return false;
  }
  host::Variant accepted;
  if (!host::Succeeded(Run(kCommandChannel,
                           host::Variant(host::VariantArray{host::Variant(
                               std::shared_ptr<host::IInterface>(channel))}),
                           accepted, "offering a channel"))) {
    return false;
  }
  bool yes = false;
  try {
    // A result that is not a bool counts as a refusal.
    yes = accepted.AsBool();
  } catch (const host::HostError&) {
  }
  if (!yes) return false;
  channels_.push_back(channel);
  // The context is updated only after acceptance, so the control's list never holds a refused
  // channel.
  context_->SetChannels(channels_);
  return true;
}

void VcDisplay::ClearChannels() {
  channels_.clear();
  context_->SetChannels({});
}

void VcDisplay::Paint(QPainter& painter, const QRect& area, bool lightBackground) {
  // Eight entries: [0] device context, [1..4] left, top, left+width, top+height, [5] and [6] left
  // at zero, [7] light flag. A rect at (10,20) sized 100x50 gives 10, 20, 110, 70.
  host::VariantArray p(8, host::Variant(std::int32_t{0}));
  p[0] = host::Variant(host::DeviceContext{&painter});
  p[1] = std::int32_t{area.left()};
  p[2] = std::int32_t{area.top()};
  p[3] = std::int32_t{area.left() + area.width()};
  p[4] = std::int32_t{area.top() + area.height()};
  p[7] = lightBackground;
  host::Variant ignored;
  // Saving and restoring undoes any pen, brush, clip or transform changes the control makes.
  painter.save();
  Run(kCommandPaint, host::Variant(std::move(p)), ignored, "painting");
  painter.restore();
}

void VcDisplay::Click(std::int32_t x, std::int32_t y) {
  host::Variant ignored;
  // The first two entries stay zero, followed by x and y.
  Run(kCommandClick,
      host::Variant(host::VariantArray{std::int32_t{0}, std::int32_t{0}, x, y}), ignored,
      "a mouse click");
}

void VcDisplay::Key(std::int32_t character) {
  host::Variant ignored;
  Run(kCommandKey, host::Variant(host::VariantArray{character}), ignored, "a key press");
}

bool VcDisplay::ShowOptions(host::WindowHandle parent) {
  host::Variant ignored;
  const host::Result r =
      Run(kCommandShowOptions,
          host::Variant(host::VariantArray{static_cast<std::int64_t>(parent)}), ignored,
          "showing the options panel");
  // kFalse also marks the panel as shown, so the destructor still hides it. Only kOk returns true.
  if (r == host::kOk || r == host::kFalse) optionsShown_ = true;  // kFalse: shown already
  return r == host::kOk;
}

void VcDisplay::HideOptions() {
  host::Variant ignored;
  Run(kCommandHideOptions, host::Variant(), ignored, "hiding the options panel");
  // Cleared even when the command fails.
  optionsShown_ = false;
}

std::int32_t VcDisplay::OptionsHeight() {
  // Preset to [0], so a control that succeeds without filling the result yields 0. A missing or
  // non-integer element gives an error line and 0.
  host::Variant result(host::VariantArray{std::int32_t{0}});
  if (!host::Succeeded(Run(kCommandOptionsHeight, host::Variant(), result,
                           "asking the options panel height"))) {
    return 0;
  }
  try {
    return result.AsArray().at(0).AsInt();
  } catch (const std::exception&) {
    Error("the options panel height is no number");
    return 0;
  }
}

std::array<std::int32_t, 4> VcDisplay::DrawWindow() {
  // Preset to four zeros. On failure, or when any element is missing or not an integer, the whole
  // result is zeros.
  host::Variant result(host::VariantArray(4, host::Variant(std::int32_t{0})));
  std::array<std::int32_t, 4> out{};
  if (!host::Succeeded(Run(kCommandDrawWindow, host::Variant(), result, "asking the draw window")))
    return out;
  try {
    for (std::size_t i = 0; i < 4; ++i) out[i] = result.AsArray().at(i).AsInt();
  } catch (const std::exception&) {
    Error("the draw window holds no four numbers");
    return {};
  }
  return out;
}

std::int64_t VcDisplay::ShownSample() const {
  // A pinned sample wins; otherwise the sample is derived from the host's display position and
  // block size.
  if (const auto pinned = clock_->Pinned()) return *pinned;
  const auto data = app_->Data();
  return SampleOf(data->DisplayPosition(), data->BlockSize());
}

void VcDisplay::SetFrozen(bool frozen) {
  // Unchanged state is a no-op, so freezing twice does not re-pin a later sample. Unfreezing also
  // drops any pin set by MoveDisplayTime.
  if (frozen == clock_->Frozen()) return;
  if (frozen) {
    clock_->Pin(ShownSample());
  } else {
    clock_->Pin(std::nullopt);
  }
  clock_->SetFrozen(frozen);
  context_->Repaint();
}

void VcDisplay::MoveDisplayTime(double seconds) {
  const auto data = app_->Data();
  const std::int32_t blockSize = data->BlockSize();
  const double rate = data->SampleRate();
  const std::int64_t first = SampleOf(data->FirstPosition(), blockSize);
  const std::int64_t last = SampleOf(data->LastPosition(), blockSize);
  // Rounded to whole samples: 0.5 s at 1000 Hz is 500. The upper bound max(first, last) keeps
  // std::clamp's low bound at or below its high bound when last precedes first.
  const auto step = static_cast<std::int64_t>(std::llround(seconds * rate));
  clock_->Pin(std::clamp(ShownSample() + step, first, std::max(first, last)));
  context_->Repaint();
}

void VcDisplay::FollowHost() {
  clock_->SetFrozen(false);
  clock_->Pin(std::nullopt);
  context_->Repaint();
}

double VcDisplay::DisplayTime() const {
  const double rate = app_->Data()->SampleRate();
  // A zero or negative rate gives 0.0 instead of dividing.
  return rate > 0 ? static_cast<double>(ShownSample()) / rate : 0.0;
}

DisplayPart VcDisplay::Save() {
  DisplayPart part;
  part.control = record_.classId;
  for (const auto& c : channels_) part.channels.push_back(c->Key());
  host::Variant stream;
  // Defaults to the last stream held. It is replaced only when command 4 succeeds and yields null
  // (saved as a Null blob) or bytes.
  part.stream = stream_;
  if (host::Succeeded(Run(kCommandSaveStream, host::Variant(), stream, "saving its setup"))) {
    try {
      part.stream = stream.IsNull() ? host::SetupBlob::Null() : host::SetupBlob(stream.AsBytes());
      stream_ = part.stream;
    } catch (const host::HostError&) {
      Error("its setup stream is no byte array");
    }
  }
  return part;
}

void VcDisplay::Load(const DisplayPart& part) {
  // Starts from an empty list. AddChannel can still refuse a found channel because of the limit, a
  // duplicate key, or the control.
  ClearChannels();
  const auto data = app_->Data();
  for (const host::ChannelKey& key : part.channels) {
    auto channel = data->FindChannel(key);
    if (!channel) {
      Error("channel " + key.ToHex() + " is not in the setup");
      continue;
    }
    if (!AddChannel(channel)) Error("channel '" + channel->Name() + "' was not taken");
  }
  // Kept even if command 5 fails, so a later Save whose stream command fails still writes this
  // stream.
  stream_ = part.stream;
  if (!part.stream.IsNull()) {
    host::Variant ignored;
    Run(kCommandLoadStream, host::Variant(part.stream.Bytes()), ignored, "loading its setup");
  }
  context_->Repaint();
}

void CollectDisplays(const std::vector<VcDisplay*>& displays, Setup& setup) {
  // Replaces the setup's parts, in the order of `displays`.
  setup.displays.clear();
  for (VcDisplay* d : displays) setup.displays.push_back(d->Save());
}

std::unique_ptr<VcDisplay> RestoreDisplay(const DisplayPart& part,
                                          const std::vector<ControlRecord>& records,
                                          const std::shared_ptr<host::IApp>& app) {
  const ControlRecord* record = FindControl(records, part.control);
  if (!record) {
    app->AddErrorMessage("Visual control " + part.control.ToString() + " is not registered");
    return nullptr;
  }
  try {
    // Catches the constructor's LoadError and anything Load throws. Load reports command failures
    // itself through Run.
    auto display = std::make_unique<VcDisplay>(*record, app);
    display->Load(part);
    return display;
  } catch (const std::exception& error) {
    app->AddErrorMessage("Visual control '" + record->Label() + "': " + error.what());
    return nullptr;
  }
}

std::vector<std::unique_ptr<VcDisplay>> RestoreDisplays(const Setup& setup,
                                                        const std::vector<ControlRecord>& records,
                                                        const std::shared_ptr<host::IApp>& app) {
  std::vector<std::unique_ptr<VcDisplay>> out;
  for (const DisplayPart& part : setup.displays) {
    // Failed parts are dropped, so `out` can be shorter than setup.displays and its indices need
    // not match.
    if (auto display = RestoreDisplay(part, records, app)) out.push_back(std::move(display));
  }
  return out;
}

}  // namespace simhost::vc
