// The rules behind the measurement-setup controls: how span and lines become the sample
// rate and block length, how the typed parameter texts are read and clamped, the estimator
// check, the channel assignment, the user overload range, the level bar of the live grid
// and the trigger call to the host. The window code moves values between its widgets and
// these functions; nothing here touches a widget.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "host/channel.hpp"
#include "modalyx/engine/frf_items.hpp"

namespace project {

inline constexpr int kMaxExcitations = 8;

// Acquisition sample rate of a frequency span: round(span · 1.28 · 2).
std::int32_t SampleRateForSpan(std::int32_t span);
// Spectral lines n of a nominal line count: round(1.28 · lines); blocks hold 2n samples.
std::int32_t LineCountForLines(std::int32_t lines);
// Length of one block in ms (with the small guard that keeps the post time positive).
double BlockTimeMs(std::int32_t lineCount, double sampleRate);

// A typed parameter text: the value to take, and whether the text could be read (an
// unreadable text turns its control's font red).
template <class T>
struct ParsedText {
  std::optional<T> value;  // empty: leave the parameter as it is
  bool readable = true;
};

ParsedText<std::int32_t> ParseSpan(std::string_view text);
// Clamped to 0 … 99; unreadable gives 0.
ParsedText<std::int32_t> ParseOverlap(std::string_view text);
// Unreadable gives 1.
ParsedText<std::int32_t> ParseResponseDecay(std::string_view text);
ParsedText<std::int32_t> ParseExcitationWindow(std::string_view text);
// Percent text → fraction, at most 0.99.
ParsedText<float> ParsePretrigger(std::string_view text);
// Either decimal separator.
ParsedText<float> ParseTriggerLevel(std::string_view text);
ParsedText<std::int32_t> ParseStopCount(std::string_view text);
ParsedText<float> ParseUserRange(std::string_view text);

// The estimator choice of the method list checked against the channel counts: H2 needs
// as many excitations as responses, otherwise H1 is taken and `warning` is set.
struct EstimatorChoice {
  engine::TFRFMethod method = engine::kH1;
  std::string warning;
};
EstimatorChoice CheckEstimator(std::string_view choice, int excitationCount, int responseCount);

inline constexpr const char* kTooFewChannelsWarning = "Please select at least two channels for FRF";
inline constexpr const char* kH2Warning =
    "H2 technique is only possible when number of excitation and response channels is "
    "equal.\rH1 will be selected instead.";
inline constexpr const char* kNoChannelSelectedWarning =
    "No channel selected. Check your settings.";

using ChannelRef = std::shared_ptr<host::IChannel>;

// The channels of `channels` whose Used flag is set, in the host's order.
std::vector<ChannelRef> UsedChannelsInOrder(const host::IChannelList& channels);

// First assignment from the host's channels: the first used channel is the only
// excitation, every further used channel a response. Empty with fewer than two.
struct ChannelAssignment {
  std::vector<ChannelRef> excitations;
  std::vector<ChannelRef> responses;
  bool Valid() const { return !excitations.empty() && !responses.empty(); }
};
ChannelAssignment InitialAssignment(const host::IChannelList& channels);

// The channel "Add" appends after `lastOfList` (the channel of the list's last entry): the
// next used channel after its position in the host's order (used or not itself), else the
// last used channel. Null when no channel is used.
ChannelRef ChannelToAdd(const host::IChannelList& channels, const ChannelRef& lastOfList);
bool CanAddExcitation(int excitationCount);
bool CanRemove(int listCount);

// User overload range of a channel entry: taken when |max| − |min| + x ≤ |max|.
struct UserRange {
  float range = 0;
  bool set = false;
};
bool CheckAndSetLimits(double rangeMin, double rangeMax, float x, UserRange& entry);

// Level bar of a channel cell of the live grid, in percent of the cell width.
struct LevelBar {
  bool computed = true;  // false: a zero span made the numbers meaningless; draw it all lime
  double level = 0;
  double userLevel = 0;
  double levelHold = 0;
  bool overload = false;           // framed red
  bool userRangeExceeded = false;  // framed yellow
};
LevelBar CalcOVL(double rangeMin, double rangeMax, double blockMin, double blockMax,
                 const UserRange& userRange, bool triggered, double previousLevelHold);

// Pre and post time of the host's triggered blocks for pretrigger fraction p.
struct TriggerWindow {
  double preMs = 0;
  double postMs = 0;
};
TriggerWindow TriggerWindowFor(double sampleRate, std::int32_t lineCount, float pretrigger);
// Hands the trigger of the first excitation channel to the host.
void SetScopeParams(host::IApp& app, const ChannelRef& firstExcitation, double sampleRate,
                    std::int32_t lineCount, float pretrigger, float level);

}  // namespace project
