/*
 * Carries out the measurement setup that the options panel and the tool bar drive. MeasureSetup
 * builds, reconnects, grows and shrinks the calc's excitation and response entry lists from the
 * host's channels, and checks the estimator against their sizes. It turns span and lines into the
 * host's sample rate and the owner's axis updates. The view, when set, is only written to;
 * updating_, held by a FlagGuard, makes the change handlers ignore the echoes of those writes.
 * Span and lines changes stop the test while the Measure page is shown and start it again
 * afterwards.
 */
#include "modalyx/app/setup/measure_setup.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "common/number_format.hpp"
#include "modalyx/app/setup/flag_guard.hpp"
#include "modalyx/app/setup/setup_lists.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace appsetup {
namespace {

// A span whose sample rate round(span · 2.56) is a positive 32-bit number; zero would
// divide every frequency and time axis by zero.
bool UsableSpan(const std::optional<std::int32_t>& span) {
  // The product is computed in double, so it cannot overflow int32. Example: a span of 1000 gives
  // 2560 and is taken; any span above 838860799 gives more than INT32_MAX and is refused, as are
  // zero and negative spans.
  return span && *span > 0 &&
         *span * 2.56 <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

// The caller owns the new entry through the unique_ptr and pushes it onto ExcEntries or
// RespEntries.
std::unique_ptr<engine::TChListEntry> EntryOn(const std::shared_ptr<host::IChannel>& channel) {
  auto entry = std::make_unique<engine::TChListEntry>();
  entry->ConnectToChannel(channel);
  return entry;
}

}  // namespace

MeasureSetup::MeasureSetup(std::shared_ptr<host::IApp> app, engine::TAveFRFCalc& calc,
                           project::TFRFProject& project, TFRFGrid& grid, SetupOwner& owner,
                           common::MessageService& messages)
    : app_(std::move(app)),
      calc_(calc),
      project_(project),
      grid_(grid),
      owner_(owner),
      messages_(messages) {}

double MeasureSetup::DataSampleRate() const { return app_->Data()->SampleRate(); }

bool MeasureSetup::AssignChannels() {
  const auto data = app_->Data();
  const auto channels = data->Channels();
  // The used channels are counted before the lists are touched, so the warning path leaves calc_
  // exactly as it was.
  if (project::UsedChannelsInOrder(*channels).size() < 2) {
    messages_.Show(common::MessageKind::kWarning, project::kTooFewChannelsWarning);
    return false;
  }
  // Only when both lists are filled does the existing assignment survive. If just one of them is
  // empty, the code falls through and both are rebuilt.
  if (!calc_.ExcEntries.empty() && !calc_.RespEntries.empty()) {
    calc_.Data = data;
    calc_.ReconnectChannels();
    return true;
  }
  const auto assignment = project::InitialAssignment(*channels);
  // Spectrum items refer to the entries; they go first.
  if (calc_.Connected) calc_.DropConnections();
  calc_.ExcEntries.clear();
  calc_.RespEntries.clear();
  for (const auto& channel : assignment.excitations) calc_.ExcEntries.push_back(EntryOn(channel));
  for (const auto& channel : assignment.responses) calc_.RespEntries.push_back(EntryOn(channel));
  return true;
}

void MeasureSetup::UpdateMeasureProps() {
  FlagGuard updating(updating_);
  if (!view_) return;
  if (project_.StoredMode) {
    // In stored mode the span follows the data file's rate: fs / 2 / 1.28, so 2560 Hz gives 1000.
    // The box is disabled because the span cannot be chosen then.
    const auto span = std::lround(DataSampleRate() / 2 / 1.28);
    view_->ShowSpan(std::to_string(span), false);
  } else {
    view_->ShowSpan(std::to_string(project_.Span), true);
  }
  view_->SetSpanRed(false);
  // A project lines value that is not in kLinesItems selects nothing.
  view_->SelectLines(ItemIndex(kLinesItems, std::to_string(project_.Lines)).value_or(-1));
  const auto method = engine::FRFOptions().FRFMethod;
  // A method index past the list selects nothing rather than reading beyond kMethodItems.
  view_->SelectMethod(method < kMethodItems.size() ? method : -1);
}

// Only the host's rate changes here; the view and the owner are not told.
void MeasureSetup::SetProps() { app_->SetSampleRate(project::SampleRateForSpan(project_.Span)); }

bool MeasureSetup::AddExcButtonClick() { return AddEntry(true); }
bool MeasureSetup::RemoveExcButtonClick() { return RemoveEntry(true); }
bool MeasureSetup::AddRespButtonClick() { return AddEntry(false); }
bool MeasureSetup::RemoveRespButtonClick() { return RemoveEntry(false); }

// Only excitations have a count limit. ChannelToAdd picks the next channel after the list's last
// entry's channel, or from the start for an empty list. A refused channel returns before the
// connections are dropped, so the calc stays connected.
bool MeasureSetup::AddEntry(bool excitation) {
  auto& list = excitation ? calc_.ExcEntries : calc_.RespEntries;
  if (excitation && !project::CanAddExcitation(calc_.ExcCount())) return false;
  const auto channel = project::ChannelToAdd(*app_->Data()->Channels(),
                                             list.empty() ? nullptr : list.back()->Channel);
  if (!channel) return false;
  auto entry = EntryOn(channel);
  if (calc_.Connected) calc_.DropConnections();
  list.push_back(std::move(entry));
  ListsChanged();
  return true;
}

bool MeasureSetup::RemoveEntry(bool excitation) {
  auto& list = excitation ? calc_.ExcEntries : calc_.RespEntries;
  // CanRemove decides from the current size; removal always takes the last entry.
  if (!project::CanRemove(static_cast<int>(list.size()))) return false;
  if (calc_.Connected) calc_.DropConnections();
  list.pop_back();
  ListsChanged();
  return true;
}

// The estimator is re-checked with the current method's text, clamped to the last item when the
// stored index is out of range. A new channel count can therefore bring a warning and a switched
// method.
void MeasureSetup::ListsChanged() {
  grid_.UpdateGrid();
  HTechCBoxChange(
      kMethodItems[std::min<std::size_t>(engine::FRFOptions().FRFMethod, kMethodItems.size() - 1)]);
}

void MeasureSetup::HTechCBoxChange(std::string_view choice) {
  // Skipped while updating_ is set, which covers UpdateMeasureProps and this method's own
  // SelectMethod echo.
  if (updating_) return;
  FlagGuard updating(updating_);
  // CheckEstimator may return a method other than the one chosen; that result is stored and shown
  // back.
  const auto estimator = project::CheckEstimator(choice, calc_.ExcCount(), calc_.RespCount());
  engine::FRFOptions().FRFMethod = estimator.method;
  if (!estimator.warning.empty()) {
    messages_.Show(common::MessageKind::kWarning, estimator.warning);
  }
  if (view_) view_->SelectMethod(estimator.method);
}

bool MeasureSetup::SpanComboBoxChange(std::string_view spanText, bool fromSpanBox) {
  if (updating_) return false;
  const bool measuring = owner_.MeasurePageShown();
  if (measuring) owner_.StopTest();
  bool taken = false;
  // If parsing or the host throws, the box turns red and the test is restarted before the rethrow,
  // so it is never left stopped.
  try {
    const auto span = project::ParseSpan(spanText).value;
    if (UsableSpan(span)) {
      // The host may refuse the rate; the project keeps its span then.
      app_->SetSampleRate(project::SampleRateForSpan(*span));
      project_.Span = *span;
      taken = true;
    }
    if (view_) view_->SetSpanRed(!taken);
  } catch (...) {
    if (view_) view_->SetSpanRed(true);
    if (measuring) owner_.StartTest();
    throw;
  }
  if (measuring) owner_.StartTest();
  if (!taken) return false;
  // Only SpanComboBox itself moves the span axis; the copy on the channel-setup page does not.
  if (fromSpanBox) owner_.SpanAxisChanged(project_.Span);
  const double fs = DataSampleRate();
  if (fs > 0) {
    // The scope axis in ms is 1000 / fs × 2 × line count. For example, fs 2560 Hz and a line count
    // of 400 give 312.5 ms. The update is skipped when the host reports no positive rate.
    owner_.ScopeTimeAxisChanged(1000.0 / fs * 2 * project::LineCountForLines(project_.Lines));
  }
  owner_.ClearInfoTag();
  owner_.OfferClearAnalysis();
  return true;
}

void MeasureSetup::LinesComboBoxChange(int index) {
  // An index of -1 (nothing chosen), or any other index outside the list, is ignored.
  if (updating_ || index < 0 || index >= static_cast<int>(kLinesItems.size())) return;
  const std::int32_t lines = common::StrToInt(kLinesItems[static_cast<std::size_t>(index)]);
  // In stored mode the test is never stopped; only a live Measure page restarts it.
  const bool restart = owner_.MeasurePageShown() && !project_.StoredMode;
  if (restart) owner_.StopTest();
  project_.Lines = lines;
  if (restart) owner_.StartTest();
  const double fs = DataSampleRate();
  // This uses the same ms formula, with the parsed lines value: fs 2560 Hz and 800 give 625 ms.
  if (fs > 0) owner_.ScopeTimeAxisChanged(1000.0 / fs * 2 * lines);
  owner_.OfferClearAnalysis();
}

}  // namespace appsetup
