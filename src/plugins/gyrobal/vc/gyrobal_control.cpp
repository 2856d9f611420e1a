/*
 * GyrobalControl binds a BalancingProcedure to a host view. Paint reads the channels and builds a
 * DisplayList through BuildPage, and clicks and keys are mapped back onto the procedure through
 * the stored hit areas and an edit focus. With an InstanceLink, the link callback only queues the
 * changed field and asks for a repaint. ProcessLinkEvents later drains that queue, reads the
 * shared record and applies each field. Local changes are written into the shared record, and
 * measure and reset are flipped there instead of acting directly when instances are linked. The
 * options panel and the stored setup read and write the same procedure state and control flags.
 */
#include "gyrobal_control.hpp"

#include <algorithm>
#include <cctype>

#include "suite_runtime.hpp"

namespace gyrobal::vc {
namespace {

constexpr const char* kResetQuestion = "All values will be deleted. Are you sure?";
constexpr const char* kLinkQuestion =
    "If your trial weights on different instances were different, enabling link option will "
    "equal them. Are you shure you want to do that?";
constexpr const char* kUnlinkQuestion =
    "If you unlink trial weights, you should not link them back later. Are you shure you want to "
    "do that?";

// Only Yes counts as agreement. No, Cancel and any other answer refuse.
bool Yes(common::MessageAnswer answer) { return answer == common::MessageAnswer::kYes; }

}  // namespace

// After each procedure update the trace is extended with the current vector(s), as long as tracing
// is on. If the link cannot be opened the reason is logged and the control runs without it.
GyrobalControl::GyrobalControl(ControlHooks hooks, bool useLink) : hooks_(std::move(hooks)) {
  procedure_.SetUpdateListener([this] { AfterUpdate(); });
  if (!useLink) return;
  std::string why;
  link_ = InstanceLink::Open(&why);
  if (!link_) {
    if (hooks_.log) hooks_.log("Gyrobal works alone: " + why);
    return;
  }
  // The callback only records the field under queueMutex_ and requests a repaint. Applying the
  // field is left to ProcessLinkEvents.
  link_->Start([this](SharedField field) {
    {
      std::lock_guard<std::mutex> guard(queueMutex_);
      queue_.push_back(field);
    }
    Repaint();
  });
}

GyrobalControl::~GyrobalControl() {
  // A running measurement is ended by pressing MEASURE again before the link is closed.
  if (procedure_.State().Measuring) procedure_.PressMeasure();
  link_.reset();
}

void GyrobalControl::SetChannels(const ControlChannels* channels) {
  channels_ = channels;
  // channels_ is also handed to the page builder on each Paint.
  procedure_.SetChannelSource(channels);
}

void GyrobalControl::Repaint() const {
  if (hooks_.repaint) hooks_.repaint();
}
void GyrobalControl::RefreshPanel() const {
  if (hooks_.refreshPanel) hooks_.refreshPanel();
}

void GyrobalControl::AfterUpdate() {
  if (!traceCurrent_) return;
  if (procedure_.State().DualPlane) {
    trace_.AppendPair(procedure_.CurrentVector(0), procedure_.CurrentVector(1));
  } else {
    trace_.Append(procedure_.CurrentVector(0));
  }
}

// --- the link --------------------------------------------------------------------------------

int GyrobalControl::ProcessLinkEvents() {
  // The queue is swapped out under the lock, so the lock is held only briefly and fields queued
  // while applying go into the fresh queue. Each event reads the record at the moment it is
  // processed. The returned count includes events whose value was refused.
  if (!link_) return 0;
  std::deque<SharedField> events;
  {
    std::lock_guard<std::mutex> guard(queueMutex_);
    events.swap(queue_);
  }
  for (SharedField field : events) {
    try {
      Apply(field, link_->Read());
    } catch (const std::exception&) {
      // A value this procedure refuses is skipped; the next change of the field comes again.
    }
  }
  return static_cast<int>(events.size());
}

// Settings owned by the procedure are forwarded to it. kLinkInstances and kLinkTrialWeights return
// without Repaint, and unreadable masses, seconds or steps return with nothing changed.
void GyrobalControl::Apply(SharedField field, const SharedBytes& record) {
  switch (field) {
    case SharedField::kMeasureToggle:
      procedure_.ToggleMeasure();
      break;
    case SharedField::kResetToggle:
      ResetHere();
      break;
    case SharedField::kPlaneMode: {
      const bool dual = ReadDualPlane(record);
      // SetDualPlane resets the procedure, so it is called only when the mode actually differs.
      if (dual != procedure_.State().DualPlane) procedure_.SetDualPlane(dual);
      break;
    }
    case SharedField::kShowNames:
      showNames_ = ReadFlag(record, field);
      RefreshPanel();
      break;
    case SharedField::kTraceCurrent:
      traceCurrent_ = ReadFlag(record, field);
      trace_.Clear();
      RefreshPanel();
      break;
    case SharedField::kUseTrialWeight:
      procedure_.SetUseTrialWeight(ReadFlag(record, field));
      break;
    case SharedField::kLeaveTrialWeight:
      procedure_.SetLeaveTrialWeight(ReadFlag(record, field));
      RefreshPanel();
      break;
    case SharedField::kLinkInstances:
      linkInstances_ = ReadFlag(record, field);
      RefreshPanel();
      return;
    case SharedField::kLinkTrialWeights:
      // ShareMasses is called before the flag changes. It tests the flag stored in the shared
      // record, not linkTrialWeights_.
      ShareMasses();
      linkTrialWeights_ = ReadFlag(record, field);
      RefreshPanel();
      return;
    case SharedField::kTrialMasses: {
      const auto m1 = ReadMass(record, 1);
      const auto m2 = ReadMass(record, 2);
      if (!m1 || !m2) return;
      procedure_.SetTrialMasses(*m1, *m2);
      break;
    }
    case SharedField::kAutoStopSeconds: {
      const auto seconds = ReadSeconds(record);
      if (!seconds) return;
      procedure_.SetAutoStopSeconds(*seconds);
      RefreshPanel();
      break;
    }
    case SharedField::kStep: {
      const auto step = ReadStep(record);
      if (!step) return;
      // Any open edit focus is dropped before the step changes.
      focus_ = 0;
      procedure_.SetStep(*step);
      break;
    }
  }
  Repaint();
}

void GyrobalControl::ShareFlag(SharedField field, bool value) {
  if (link_) link_->Write([&](SharedBytes& b) { WriteFlag(b, field, value); });
}
void GyrobalControl::ShareStep() {
  if (link_) link_->Write([&](SharedBytes& b) { WriteStep(b, procedure_.State().Step); });
}
// The plane-mode flag is always written as the negation of DualPlane, both here and in ShareAll
// and ResetHere. It is read back through ReadDualPlane.
void GyrobalControl::ShareMode() { ShareFlag(SharedField::kPlaneMode, !procedure_.State().DualPlane); }
// The masses are written only while the shared record says trial weights are linked. The check
// runs inside the same Write that stores them.
void GyrobalControl::ShareMasses() {
  if (!link_) return;
  link_->Write([&](SharedBytes& b) {
    if (!ReadFlag(b, SharedField::kLinkTrialWeights)) return;
    WriteMass(b, 1, procedure_.State().TrialMass1);
    WriteMass(b, 2, procedure_.State().TrialMass2);
  });
}

// Writes every shared setting in one Write. Masses are included only when this instance links
// trial weights. It is used after a setup is loaded.
void GyrobalControl::ShareAll() {
  if (!link_) return;
  const ProcedureState& s = procedure_.State();
  link_->Write([&](SharedBytes& b) {
    WriteFlag(b, SharedField::kPlaneMode, !s.DualPlane);
    WriteStep(b, s.Step);
    WriteFlag(b, SharedField::kShowNames, showNames_);
    WriteFlag(b, SharedField::kTraceCurrent, traceCurrent_);
    WriteFlag(b, SharedField::kUseTrialWeight, s.UseTrialWeight);
    WriteFlag(b, SharedField::kLeaveTrialWeight, s.LeaveTrialWeight);
    WriteSeconds(b, s.AutoStopSeconds);
    WriteFlag(b, SharedField::kLinkInstances, linkInstances_);
    WriteFlag(b, SharedField::kLinkTrialWeights, linkTrialWeights_);
    if (linkTrialWeights_) {
      WriteMass(b, 1, s.TrialMass1);
      WriteMass(b, 2, s.TrialMass2);
    }
  });
}

// Only the instance that created the link writes the post-reset trial-weight choice and plane mode
// back, so a reset flipped to all instances gets a single writer.
void GyrobalControl::ResetHere() {
  procedure_.Reset();
  focus_ = 0;
  if (link_ && link_->Creator()) {
    const ProcedureState& s = procedure_.State();
    link_->Write([&](SharedBytes& b) {
      WriteFlag(b, SharedField::kUseTrialWeight, s.UseTrialWeight);
      WriteFlag(b, SharedField::kPlaneMode, !s.DualPlane);
    });
  }
}

// --- paint and input -------------------------------------------------------------------------

DisplayList GyrobalControl::Paint(const PixelRect& area, double scale, bool light) {
  procedure_.ReadChannels();
  // Channels are read on every paint, so measuring advances with repaints. stopCounter_ counts 0
  // to 21 and wraps while measuring (the 22nd paint gives 0 again) and is 0 otherwise.
  stopCounter_ = procedure_.State().Measuring ? (stopCounter_ + 1) % 22 : 0;
  PaintView view;
  view.area = area;
  // A scale of zero or below falls back to 1.0.
  view.scale = scale > 0 ? scale : 1.0;
  view.light = light;
  view.acquiring = procedure_.Acquiring();
  view.showNames = showNames_;
  view.stopCounter = stopCounter_;
  view.focus = focus_;
  view.focusColumn = focusColumn_;
  view.trace = &trace_;
  view.channels = channels_;
  DisplayList list = BuildPage(procedure_, view, plotScale_);
  // The hit areas are kept so that Click can test positions against what was last painted.
  hits_ = list.hits;
  return list;
}

void GyrobalControl::Measure() {
  // With linked instances the shared toggle is flipped, and each instance toggles when it
  // processes kMeasureToggle. Otherwise MEASURE is pressed here directly.
  if (link_ && linkInstances_) {
    link_->Flip(SharedField::kMeasureToggle);
  } else {
    procedure_.PressMeasure();
  }
}

// Any click clears the focus. The first hit area containing the point wins, in the order BuildPage
// produced them. The table is refreshed and repainted even when nothing was hit.
void GyrobalControl::Click(int x, int y) {
  focus_ = 0;
  const auto hit = std::find_if(hits_.begin(), hits_.end(),
                                [&](const HitArea& h) { return h.rect.Contains(x, y); });
  if (hit != hits_.end()) {
    const bool dual = procedure_.State().DualPlane;
    switch (hit->kind) {
      case HitKind::kEntryField:
        focus_ = hit->parameter;
        // Typed digits replace the old text, except in dual-plane fields 1 and 2, where they are
        // appended.
        replace_ = !(dual && (focus_ == 1 || focus_ == 2));
        break;
      case HitKind::kUseTrialWeight:
      case HitKind::kUseKnownValues: {
        const bool use = hit->kind == HitKind::kUseTrialWeight;
        procedure_.SetUseTrialWeight(use);
        ShareFlag(SharedField::kUseTrialWeight, use);
        break;
      }
      case HitKind::kBack:
        if (!procedure_.BackNeedsConfirmation() ||
            Yes(runtime::ShowMessage(common::MessageKind::kConfirmation, procedure_.BackWarning(),
                                     common::MessageButtons::kYesNo))) {
          // The step is shared only when Back or Next actually moved.
          if (procedure_.Back()) ShareStep();
        }
        break;
      case HitKind::kNext:
        if (procedure_.Next()) ShareStep();
        break;
      case HitKind::kMeasure:
        Measure();
        break;
      case HitKind::kTableCell:
        // Focus 3 means a cell of the last run row, at column focusColumn_.
        focus_ = 3;
        focusColumn_ = hit->parameter;
        replace_ = true;
        break;
      case HitKind::kSinglePlane:
      case HitKind::kDualPlane:
        procedure_.SetDualPlane(hit->kind == HitKind::kDualPlane);
        ShareMode();
        break;
    }
  }
  procedure_.RefreshTable();
  Repaint();
}

std::string GyrobalControl::FocusedText() const {
  if (focus_ == 3) {
    const RunTable& t = procedure_.Table();
    // Returns empty when there is only the header row or the column lies outside the table.
    if (t.Rows() < 2 || focusColumn_ >= t.Columns()) return {};
    return t.Text(t.LastRow(), focusColumn_);
  }
  // Any other focus number is taken as an EntryField.
  return procedure_.EntryText(static_cast<EntryField>(focus_));
}

// A value the procedure refuses is dropped without changing focus. replace_ is cleared only after
// a successful edit, so the first digit replaces the text and later digits append.
void GyrobalControl::TypeInto(const std::string& text) {
  try {
    if (focus_ == 3) {
      procedure_.TypeRunValue(focusColumn_, text);
    } else {
      const auto field = static_cast<EntryField>(focus_);
      procedure_.TypeEntry(field, text);
      if (field == EntryField::kTrialMass1 || field == EntryField::kTrialMass2) ShareMasses();
    }
  } catch (const std::exception&) {
    return;  // not on this page, or no number: nothing changes
  }
  replace_ = false;
  Repaint();
}

void GyrobalControl::Key(int code) {
  // Keys do nothing in analyse mode or without a focused field.
  if (!procedure_.Acquiring() || focus_ == 0) return;
  // Enter (13) ends editing. Backspace (8) removes the last character.
  if (code == 13) {
    focus_ = 0;
    replace_ = false;
    Repaint();
    return;
  }
  std::string text = FocusedText();
  const char separator = procedure_.Numbers().Separator();
  if (code == 8) {
    if (!text.empty()) text.pop_back();
  } else if (code >= '0' && code <= '9') {
    // For example, with text "1", replace_ set and key '5', the text becomes "5". After a
    // successful edit, pressing '5' again gives "55".
    text = replace_ ? std::string(1, static_cast<char>(code)) : text + static_cast<char>(code);
  } else if (code == static_cast<unsigned char>(separator)) {
    if (text.find(separator) != std::string::npos) return;
    if (!text.empty()) text += separator;
  } else {
    return;
  }
  TypeInto(text);
}

// --- options panel ---------------------------------------------------------------------------

PanelState GyrobalControl::Panel() const {
  const ProcedureState& s = procedure_.State();
  PanelState p;
  p.showNames = showNames_;
  p.traceCurrent = traceCurrent_;
  for (int plane = 0; plane < 2; ++plane) {
    p.divide[plane] = s.DivideEnabled[plane];
    p.divideCount[plane] = s.DivideCount[plane];
  }
  p.divide2Enabled = s.DualPlane;
  p.leaveTrialWeight = s.LeaveTrialWeight;
  const bool acquiring = procedure_.Acquiring();
  // The leave-trial-weight option is offered only while acquiring, in single plane, at step 3, the
  // first correction.
  p.leaveEnabled = acquiring && !s.DualPlane && s.Step == 3;
  p.resetEnabled = acquiring;
  p.autoStopSeconds = s.AutoStopSeconds;
  p.linkInstances = linkInstances_;
  p.linkTrialWeights = linkTrialWeights_;
  return p;
}

void GyrobalControl::AskResetAll() {
  if (!Yes(runtime::ShowMessage(common::MessageKind::kConfirmation, kResetQuestion,
                                common::MessageButtons::kYesNo))) {
    return;
  }
  // With a link, the reset is flipped for every instance and applied through ProcessLinkEvents.
  // Without one it happens here at once.
  if (link_) {
    link_->Flip(SharedField::kResetToggle);
  } else {
    ResetHere();
    Repaint();
  }
}

void GyrobalControl::SetShowNames(bool on) {
  showNames_ = on;
  if (link_) {
    // Both display flags are written in one Write.
    link_->Write([&](SharedBytes& b) {
      WriteFlag(b, SharedField::kShowNames, showNames_);
      WriteFlag(b, SharedField::kTraceCurrent, traceCurrent_);
    });
  }
  Repaint();
}

void GyrobalControl::SetTraceCurrent(bool on) {
  traceCurrent_ = on;
  trace_.Clear();
  ShareFlag(SharedField::kTraceCurrent, on);
  Repaint();
}

void GyrobalControl::SetDivide(int plane, bool enabled, int count) {
  // Planes other than 0 and 1 are ignored, and counts below 3 are raised to 3: a count of 2
  // becomes 3.
  if (plane < 0 || plane > 1) return;
  procedure_.SetDivide(plane, enabled, std::max(count, 3));
  Repaint();
}

void GyrobalControl::SetLeaveTrialWeight(bool leave) {
  procedure_.SetLeaveTrialWeight(leave);
  ShareFlag(SharedField::kLeaveTrialWeight, leave);
  Repaint();
}

void GyrobalControl::SetAutoStopText(const std::string& text) {
  double seconds = 0;
  // Text that is not a number gives 0 seconds, and negative numbers are clamped to 0: "-4" gives
  // 0. The result is shared whether or not instances are linked.
  if (procedure_.Numbers().IsNumber(text)) seconds = std::max(0.0, procedure_.Numbers().Parse(text));
  procedure_.SetAutoStopSeconds(seconds);
  if (link_) link_->Write([&](SharedBytes& b) { WriteSeconds(b, seconds); });
  Repaint();
}

void GyrobalControl::SetLinkInstances(bool on) {
  linkInstances_ = on;
  ShareFlag(SharedField::kLinkInstances, on);
}

// Only Yes changes the flag. No and Cancel return false, so the caller can tell nothing changed.
bool GyrobalControl::ChangeLinkTrialWeights(bool on) {
  const auto answer = runtime::ShowMessage(common::MessageKind::kConfirmation,
                                           on ? kLinkQuestion : kUnlinkQuestion,
                                           common::MessageButtons::kYesNoCancel);
  if (!Yes(answer)) return false;
  linkTrialWeights_ = on;
  ShareFlag(SharedField::kLinkTrialWeights, on);
  return true;
}

// --- stored setup ----------------------------------------------------------------------------

std::vector<std::uint8_t> GyrobalControl::SaveSetup() const {
  ControlSetup setup;
  setup.procedure = procedure_.Stored();
  setup.showNames = showNames_;
  setup.traceCurrent = traceCurrent_;
  setup.linkTrialWeights = linkTrialWeights_;
  setup.linkInstances = linkInstances_;
  return WriteSetupStream(setup);
}

// A setup from a newer version is reported to the user and rethrown. Other read errors propagate
// without a message.
void GyrobalControl::LoadSetup(const std::vector<std::uint8_t>& bytes) {
  ControlSetup setup;
  try {
    setup = ReadSetupStream(bytes);
  } catch (const NewerSetupVersion& newer) {
    runtime::ShowMessage(common::MessageKind::kError, newer.what());
    throw;
  }
  // The setup is restored before any control flag changes. The optional link flags are applied
  // only when the stream holds them.
  procedure_.Restore(setup.procedure);  // checks everything before it changes anything
  focus_ = 0;
  if (setup.traceCurrent != traceCurrent_) trace_.Clear();
  showNames_ = setup.showNames;
  traceCurrent_ = setup.traceCurrent;
  if (setup.linkTrialWeights) linkTrialWeights_ = *setup.linkTrialWeights;
  if (setup.linkInstances) linkInstances_ = *setup.linkInstances;
  // Linked instances get the loaded state through ShareAll.
  ShareAll();
  RefreshPanel();
  Repaint();
}

}  // namespace gyrobal::vc
