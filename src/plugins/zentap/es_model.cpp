/*
 * Value helpers of the module model: sample rings addressed by an ever-growing sample index, and
 * measuring ranges of the ES420 thermocouple types. It also builds the range, type and low-pass
 * texts and choices that the setup pages show. The ring methods share RingIndex. The low-pass
 * choices and the default text both filter the same fixed list through ES411LowPassAllowed.
 */
#include "es_model.hpp"

#include <cstdio>

namespace zentap {
namespace {

struct ThermocoupleRange {
  std::uint32_t code;
  double minimum;
  double maximum;
};
constexpr ThermocoupleRange kThermocouples[] = {
    {'B', 250, 1820},  {'E', -200, 1000}, {'J', -210, 1200}, {'K', -200, 1372},
    {'N', -200, 1300}, {'R', -50, 1768},  {'S', -50, 1768},  {'T', -200, 400},
};

const ThermocoupleRange* FindThermocouple(std::uint32_t code) {
  for (const auto& t : kThermocouples) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

constexpr std::uint32_t kLowPassChoices[] = {4000000, 2000000, 800000, 400000, 200000, 80000,
                                             40000,   20000,   8000,   4000,   2000,   800};

// Wraps a signed sample index into [0, length), negative ones included: index -1 with length 4
// gives ((-1 % 4) + 4) % 4 = 3. length must not be 0, and every caller checks for an empty ring
// first.
std::int64_t RingIndex(std::int64_t sampleIndex, std::size_t length) {
  const auto n = static_cast<std::int64_t>(length);
  return ((sampleIndex % n) + n) % n;
}

}  // namespace

void TES4xxChannel::AllocateBuffers(std::int32_t length, bool withTimes) {
  // Lengths below 1 become 1, so after allocation the value ring is never empty. Without times the
  // time ring is emptied, and StoreTimed then stores only the value.
  if (length < 1) length = 1;
  values.assign(static_cast<std::size_t>(length), 0.0f);
  if (withTimes) {
    times.assign(static_cast<std::size_t>(length), 0.0);
  } else {
    times.clear();
  }
}

void TES4xxChannel::Store(std::int64_t sampleIndex, float value) {
  if (values.empty()) return;
  values[static_cast<std::size_t>(RingIndex(sampleIndex, values.size()))] = value;
}

void TES4xxChannel::StoreTimed(std::int64_t sampleIndex, float value, double time) {
  Store(sampleIndex, value);
  if (times.empty()) return;
  times[static_cast<std::size_t>(RingIndex(sampleIndex, times.size()))] = time;
}

float TES4xxChannel::ValueAt(std::int64_t sampleIndex) const {
  if (values.empty()) return 0.0f;
  return values[static_cast<std::size_t>(RingIndex(sampleIndex, values.size()))];
}

double TES4xxChannel::TimeAt(std::int64_t sampleIndex) const {
  if (times.empty()) return 0.0;
  return times[static_cast<std::size_t>(RingIndex(sampleIndex, times.size()))];
}

double TES420Channel::RangeMinimum() const {
  // An unknown type code gives a range of 0 to 0.
  const auto* t = FindThermocouple(thermocoupleType);
  return t ? t->minimum : 0.0;
}

double TES420Channel::RangeMaximum() const {
  const auto* t = FindThermocouple(thermocoupleType);
  return t ? t->maximum : 0.0;
}

std::string ES411RangeText(std::uint32_t rangeMv) {
  switch (rangeMv) {
    case 60000:
      return "-60  to  60 V";
    case 10000:
      return "-10  to  10 V";
    case 1000:
      return "  -1  to    1 V";
    case 100:
      return "-0,1 to 0,1 V";
    default:
      return {};
  }
}

std::string ES420TypeText(std::uint32_t typeCode) {
  const std::string degree = "\xB0";
  // Only K is described as supported. Other codes in the table are named as unsupported, and
  // unknown codes give an empty text.
  if (typeCode == 'K') return "K type (-200" + degree + "C ... +1372" + degree + "C)";
  if (FindThermocouple(typeCode)) {
    return std::string(1, static_cast<char>(typeCode)) + " type - NOT supported";
  }
  return {};
}

// A frequency is allowed between rate/65 and rate/2 Hz. At 20000 Hz the bounds are about 307.7 and
// 10000 Hz, so 4000000 down to 400000 mHz pass and 200000 does not.
bool ES411LowPassAllowed(std::uint32_t mHz, double rate) {
  const double hz = mHz / 1000.0;
  return hz >= rate / 65.0 && hz <= rate / 2.0;
}

std::vector<std::uint32_t> ES411LowPassChoices(double rate) {
  std::vector<std::uint32_t> choices;
  for (std::uint32_t f : kLowPassChoices) {
    if (ES411LowPassAllowed(f, rate)) choices.push_back(f);
  }
  return choices;
}

std::string ES411DefaultLowPassText(double rate) {
  const auto choices = ES411LowPassChoices(rate);
  if (choices.empty()) return "Default";
  char text[32];
  // %g drops trailing zeros, so at 20000 Hz the first choice of 4000000 mHz prints as Default
  // (4000).
  std::snprintf(text, sizeof text, "%g", choices.front() / 1000.0);
  return std::string("Default (") + text + ")";
}

}  // namespace zentap
