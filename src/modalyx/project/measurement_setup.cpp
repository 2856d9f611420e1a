/*
 * Turns span and line counts into sample rate, block length and trigger window, and reads typed
 * parameter texts into ParsedText values through helpers that catch the conversion error. It also
 * holds the channel-list rules for the estimator, the first assignment, adding and removing. The
 * overload bar works from a channel's range limits and a block's extremes. SetScopeParams hands
 * the host a trigger window computed from the same block time.
 */
#include "modalyx/project/measurement_setup.hpp"

#include <algorithm>
#include <cmath>

#include "common/number_format.hpp"

namespace project {

std::int32_t SampleRateForSpan(std::int32_t span) {
  // For example, span 2000 gives 2000 · 1.28 · 2 = 5120 samples per second.
  return static_cast<std::int32_t>(std::nearbyint(span * 1.28 * 2));
}

std::int32_t LineCountForLines(std::int32_t lines) {
  // For example, 200 lines give 256.
  return static_cast<std::int32_t>(std::nearbyint(1.28 * lines));
}

double BlockTimeMs(std::int32_t lineCount, double sampleRate) {
  // For example, 256 lines at 5120 Hz give 2 · 256 / 5120 s = 100 ms, plus 1e-6.
  return 2.0 * lineCount / sampleRate * 1000.0 + 1e-6;
}

namespace {

std::optional<std::int32_t> ReadInt(std::string_view text) {
  try {
    return common::StrToInt(text);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

std::optional<double> ReadFloat(std::string_view text) {
  try {
    return common::StrToFloatP(text);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

// Marks the text unreadable. A fallback, when given, is still applied; without one the parameter
// is left as it is.
template <class T>
ParsedText<T> Unreadable(std::optional<T> fallback = std::nullopt) {
  return ParsedText<T>{fallback, false};
}

}  // namespace

ParsedText<std::int32_t> ParseSpan(std::string_view text) {
  const auto v = ReadInt(text);
  return v ? ParsedText<std::int32_t>{v} : Unreadable<std::int32_t>();
}

ParsedText<std::int32_t> ParseOverlap(std::string_view text) {
  const auto v = ReadInt(text);
  // An unreadable overlap still resets the parameter to 0.
  if (!v) return Unreadable<std::int32_t>(0);
  return {std::clamp(*v, 0, 99)};
}

ParsedText<std::int32_t> ParseResponseDecay(std::string_view text) {
  const auto v = ReadInt(text);
  return v ? ParsedText<std::int32_t>{v} : Unreadable<std::int32_t>(1);
}

ParsedText<std::int32_t> ParseExcitationWindow(std::string_view text) {
  const auto v = ReadInt(text);
  return v ? ParsedText<std::int32_t>{v} : Unreadable<std::int32_t>();
}

ParsedText<float> ParsePretrigger(std::string_view text) {
  const auto v = ReadFloat(text);
  if (!v) return Unreadable<float>();
  // Percent becomes a fraction: "25" gives 0.25, and "150" is capped at 0.99.
  return {std::min(static_cast<float>(*v / 100.0), 0.99f)};
}

ParsedText<float> ParseTriggerLevel(std::string_view text) {
  const auto v = ReadFloat(text);
  return v ? ParsedText<float>{static_cast<float>(*v)} : Unreadable<float>();
}

ParsedText<std::int32_t> ParseStopCount(std::string_view text) {
  const auto v = ReadInt(text);
  return v ? ParsedText<std::int32_t>{v} : Unreadable<std::int32_t>();
}

ParsedText<float> ParseUserRange(std::string_view text) {
  const auto v = ReadFloat(text);
  return v ? ParsedText<float>{static_cast<float>(*v)} : Unreadable<float>();
}

EstimatorChoice CheckEstimator(std::string_view choice, int excitationCount, int responseCount) {
  // Hv is taken whatever the counts. Any text other than "Hv" or "H2" gives H1 without a warning.
  if (choice == "Hv") return {engine::kHv, {}};
  if (choice == "H2") {
    if (excitationCount == responseCount) return {engine::kH2, {}};
    return {engine::kH1, kH2Warning};
  }
  return {engine::kH1, {}};
}

std::vector<ChannelRef> UsedChannelsInOrder(const host::IChannelList& channels) {
  std::vector<ChannelRef> used;
  for (std::int32_t i = 0; i < channels.Count(); ++i) {
    auto channel = channels.Item(i);
    if (channel && channel->Used()) used.push_back(std::move(channel));
  }
  return used;
}

ChannelAssignment InitialAssignment(const host::IChannelList& channels) {
  const auto used = UsedChannelsInOrder(channels);
  // Fewer than two used channels give an empty assignment, whose Valid() is false.
  if (used.size() < 2) return {};
  ChannelAssignment assignment;
  assignment.excitations.push_back(used.front());
  assignment.responses.assign(used.begin() + 1, used.end());
  return assignment;
}

ChannelRef ChannelToAdd(const host::IChannelList& channels, const ChannelRef& lastOfList) {
  ChannelRef lastUsed;
  ChannelRef next;
  bool afterLast = false;
  for (std::int32_t i = 0; i < channels.Count(); ++i) {
    auto channel = channels.Item(i);
    if (!channel) continue;
    // The check stands before the key match, so only a channel after the matched one can be
    // picked. With A used, B unused and last of the list, C used and D used, the result is C. With
    // no match, or nothing used after it, the result is lastUsed, here D.
    if (afterLast && !next && channel->Used()) next = channel;
    if (channel->Used()) lastUsed = channel;
    // The position counts even when the last entry's channel is no longer used.
    if (lastOfList && channel->Key() == lastOfList->Key()) afterLast = true;
  }
  return next ? next : lastUsed;
}

// CanRemove below allows removal only while the list keeps at least one entry afterwards.
bool CanAddExcitation(int excitationCount) { return excitationCount < kMaxExcitations; }

bool CanRemove(int listCount) { return listCount >= 2; }

bool CheckAndSetLimits(double rangeMin, double rangeMax, float x, UserRange& entry) {
  entry = UserRange{};
  // The test reduces to x ≤ |rangeMin| whatever rangeMax is; for a range of −10 … 10, x up to 10
  // is taken. A rejected x leaves the reset entry, with range 0 and not set.
  if (std::abs(rangeMax) - std::abs(rangeMin) + x <= std::abs(rangeMax)) {
    entry.range = x;
    entry.set = true;
  }
  return entry.set;
}

LevelBar CalcOVL(double rangeMin, double rangeMax, double blockMin, double blockMax,
                 const UserRange& userRange, bool triggered, double previousLevelHold) {
  LevelBar bar;
  // d is the offset of an asymmetric range. For −10 … 10, d = 0 and both spans are 10, so a block
  // peaking at 8 with a low of −5 gives max(80, 50) = 80 %.
  const double d = std::abs(rangeMax) - std::abs(rangeMin);
  const double upperSpan = rangeMax - d;
  const double lowerSpan = d - rangeMin;
  // A zero span would divide by zero, so the bar carries the previous hold unchanged.
  if (upperSpan == 0 || lowerSpan == 0) {
    bar.computed = false;
    bar.levelHold = previousLevelHold;
    return bar;
  }
  bar.level = std::max((blockMax - d) * 100 / upperSpan, (d - blockMin) * 100 / lowerSpan);
  bar.userLevel = userRange.range * 100 / upperSpan;
  // A triggered block resets the hold, so the held level restarts from the current block.
  const double hold = triggered ? 0 : previousLevelHold;
  bar.levelHold = std::max(bar.level, hold);
  // Over 99 % in either the current or the held level counts as overload.
  bar.overload = bar.level > 99 || bar.levelHold > 99;
  bar.userRangeExceeded = userRange.set && bar.levelHold > bar.userLevel;
  return bar;
}

TriggerWindow TriggerWindowFor(double sampleRate, std::int32_t lineCount, float pretrigger) {
  const double t = BlockTimeMs(lineCount, sampleRate);
  // For example, a 100 ms block with pretrigger 0.25 gives pre −25 ms and post 75 ms.
  return {-t * pretrigger, t * (1 - pretrigger)};
}

void SetScopeParams(host::IApp& app, const ChannelRef& firstExcitation, double sampleRate,
                    std::int32_t lineCount, float pretrigger, float level) {
  // Without an excitation channel nothing is sent to the host.
  if (!firstExcitation) return;
  const auto window = TriggerWindowFor(sampleRate, lineCount, pretrigger);
  app.SetTrigger(window.preMs, window.postMs, firstExcitation, level);
}

}  // namespace project
