/*
 * Backs the setup screen's channel table and the hardware dialog by reading and writing the live
 * store's input channels and the engine's current setup. Each table row is an index into
 * LiveStore().Inputs(), so rows follow that vector's order. Cell renders one property as text, and
 * Edit parses text back into a copy of the properties; it calls SetProperties only after every
 * check has passed, so a refused edit leaves the channel untouched. The hardware functions copy a
 * subset of the setup into HardwareSettings and back, applying the whole changed setup in one
 * ApplySetup call.
 */
#include "simhost/channel_table.hpp"

#include <sstream>

#include "host/host_error.hpp"
#include "simhost/engine.hpp"

namespace simhost {
namespace {

// Uses the stream's default precision of six significant digits, so 0.1234567 shows as 0.123457,
// and a cell that is read and typed back can lose digits.
std::string Number(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Accepts only text that stod consumes completely. "1.5" passes, while "1.5V" and "2 " fail on the
// length check. Empty or out-of-range text throws and yields false. Leading blanks are skipped, so
// " 2" passes.
bool ParseNumber(const std::string& text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

const std::vector<std::string>& ChannelTable::Headers() {
  static const std::vector<std::string> headers = {"Used", "Name", "Unit", "Min", "Max", "Source"};
  return headers;
}

std::int32_t ChannelTable::Rows() const {
  return static_cast<std::int32_t>(engine_.LiveStore().Inputs().size());
}

bool ChannelTable::Used(std::int32_t row) const {
  // at() throws std::out_of_range for a row outside the input list.
  return engine_.LiveStore().Inputs().at(static_cast<std::size_t>(row))->Used();
}

std::string ChannelTable::Cell(std::int32_t row, std::int32_t column) const {
  const ChannelProperties& p =
      engine_.LiveStore().Inputs().at(static_cast<std::size_t>(row))->Properties();
  switch (column) {
    case kUsed:
      return p.used ? "1" : "0";
    case kName:
      return p.name;
    case kUnit:
      return p.unit;
    case kRangeMin:
      return Number(p.rangeMin);
    case kRangeMax:
      return Number(p.rangeMax);
    case kSource:
      return p.source;
    default:
      // An unknown column reads as empty text rather than raising an error.
      return "";
  }
}

std::string ChannelTable::Edit(std::int32_t row, std::int32_t column, const std::string& text) {
  // The change reaches the channel only through the SetProperties call at the end; every early
  // return leaves it as it was.
  auto& channel = *engine_.LiveStore().Inputs().at(static_cast<std::size_t>(row));
  ChannelProperties p = channel.Properties();
  double value = 0;
  switch (column) {
    case kUsed:
      // Only the exact texts "0" and "1" are taken.
      if (text != "0" && text != "1") return "Used is 0 or 1";
      p.used = text == "1";
      break;
    case kName:
      p.name = text;
      break;
    case kUnit:
      p.unit = text;
      break;
    case kRangeMin:
    case kRangeMax:
      if (!ParseNumber(text, value)) return "'" + text + "' is not a number";
      (column == kRangeMin ? p.rangeMin : p.rangeMax) = value;
      if (!(p.rangeMin < p.rangeMax)) return "The range needs minimum < maximum";
      break;
    case kSource:
      try {
        // Called only to validate the text; its result is discarded.
        ParseSourceSpec(text);
      } catch (const host::HostError& error) {
        return error.what();
      }
      p.source = text;
      break;
    default:
      return "No such column";
  }
  channel.SetProperties(p);
  return "";
}

HardwareSettings ReadHardwareSettings(const Engine& engine) {
  const Setup s = engine.CurrentSetup();
  HardwareSettings h;
  h.sampleRate = s.sampleRate;
  h.excitation = s.lab.modal.excitation;
  h.hammerHeight = s.lab.modal.hammer.height;
  h.hammerIntervalS = s.lab.modal.hammer.intervalS;
  h.shakerRms = s.lab.modal.shaker.rms;
  h.rotorRpm = s.lab.rotor.rpm;
  h.seed = s.lab.seed;
  return h;
}

void ApplyHardwareSettings(Engine& engine, const HardwareSettings& h) {
  Setup s = engine.CurrentSetup();
  // The negated comparisons also reject NaN. The check runs before the copy is changed, so a
  // refusal leaves the engine as it was.
  if (!(h.hammerHeight >= 0) || !(h.shakerRms >= 0)) {
    throw host::HostError("Force levels must not be negative");
  }
  s.sampleRate = h.sampleRate;
  s.lab.modal.excitation = h.excitation;
  s.lab.modal.hammer.height = h.hammerHeight;
  s.lab.modal.hammer.intervalS = h.hammerIntervalS;
  s.lab.modal.shaker.rms = h.shakerRms;
  s.lab.rotor.rpm = h.rotorRpm;
  s.lab.seed = h.seed;
  // The whole modified setup goes to the engine in a single call.
  engine.ApplySetup(s);
}

}  // namespace simhost
