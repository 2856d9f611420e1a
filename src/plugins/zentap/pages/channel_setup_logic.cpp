/*
 * Turns an ES4xx channel into editable text fields and back. Validators and converters check and
 * parse the numeric texts. Load picks the model by dynamic_cast and fills model-specific fields,
 * including the low-pass list for the control's fast rate. Accept stops the control and applies
 * the model settings, some of them to every sibling channel of the same model. It then stores the
 * name, limits and factors, and finally applies chain configs and restarts the preview.
 */
#include "channel_setup_logic.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "page_texts.hpp"

namespace zentap::pages {

// The optional from ParseNumber converts to bool, so any number passes.
bool MinMaxValid(const std::string& text) { return text == kAutomatic || ParseNumber(text); }

bool FactorValid(const std::string& text) { return ParseNumber(text).has_value(); }

bool SupplyVoltageValid(const std::string& text) {
  const auto v = ParseNumber(text);
  // Accepts 0, or 3.5 to 15 volts.
  return v && (*v == 0 || (*v >= 3.5 && *v <= 15));
}

bool ES420LowPassValid(const std::string& text) {
  if (text == kDefault) return true;
  const auto v = ParseNumber(text);
  return v && (*v == 0 || (*v >= 50 && *v <= 5000));
}

std::uint32_t SupplyVoltageMv(const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v) return 0;
  // Volts become rounded millivolts: "12" gives 12000, while "20" or unparsable text gives 0.
  const double mV = std::round(*v * 1000);
  return mV >= 3500 && mV <= 15000 ? static_cast<std::uint32_t>(mV) : 0;
}

// The text is already in millihertz: "120" gives 120, while "40", kDefault or unparsable text
// gives 0.
std::uint32_t ES420LowPassMHz(const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v) return 0;
  const double mHz = std::round(*v);
  return mHz >= 50 && mHz <= 5000 ? static_cast<std::uint32_t>(mHz) : 0;
}

std::vector<std::string> RangeItems() {
  std::vector<std::string> items;
  for (std::uint32_t r : kRangeValues) items.push_back(ES411RangeText(r));
  return items;
}

std::vector<std::string> ThermocoupleItems() {
  std::vector<std::string> items;
  for (std::uint32_t t : kThermocoupleCodes) items.push_back(ES420TypeText(t));
  return items;
}

namespace {

template <class List, class Value>
int IndexIn(const List& list, Value value) {
  const auto it = std::find(std::begin(list), std::end(list), value);
  // Returns -1 when the value is absent, including for an empty list.
  return it == std::end(list) ? -1 : static_cast<int>(it - std::begin(list));
}

std::string LimitText(bool automatic, double value) {
  return automatic ? std::string(kAutomatic) : GeneralText(value, 5);
}

}  // namespace

ChannelSetupFields ChannelSetupLogic::Load() const {
  ChannelSetupFields f;
  const TES4xxChannel& c = channel_;
  f.name = c.name;
  f.description = c.description;
  f.unit = c.unit;
  f.color = c.color;
  f.minimum = LimitText(c.minimumAutomatic, c.manualMinimum);
  f.maximum = LimitText(c.maximumAutomatic, c.manualMaximum);
  f.k = GeneralText(c.k, 5);
  f.n = GeneralText(c.n, 5);
  if (const auto* v = dynamic_cast<const TES411Channel*>(&c)) {
    f.rangeIndex = IndexIn(kRangeValues, v->rangeMv);
    // Millivolts are shown in volts: 12000 gives "12".
    f.supplyVoltage = GeneralText(v->sensorMv / 1000.0, 15);
    f.firFilter = v->firFilter;
    f.aaFilter = v->aaFilter;
    const double rate = control_.FastRate();
    const auto choices = ES411LowPassChoices(rate);
    // Item 0 is the default entry, which stands for the value 0, followed by each choice shown in
    // Hz (2500 mHz as "2.5"). Items and values stay index-aligned.
    if (!choices.empty()) {
      f.lowPassItems.push_back(ES411DefaultLowPassText(rate));
      f.lowPassValues.push_back(0);
      for (std::uint32_t mHz : choices) {
        f.lowPassItems.push_back(GeneralText(mHz / 1000.0, 15));
        f.lowPassValues.push_back(mHz);
      }
    }
    // With no choices at this rate both lists are empty and the index is -1.
    f.lowPassIndex = IndexIn(f.lowPassValues, v->lowPassMHz);
  } else if (const auto* t = dynamic_cast<const TES420Channel*>(&c)) {
    f.thermocoupleIndex = IndexIn(kThermocoupleCodes, t->thermocoupleType);
    // A stored 0 is shown as kDefault.
    f.lowPassMilliHertz =
        t->lowPassMHz == 0 ? std::string(kDefault) : std::to_string(t->lowPassMHz);
  }
  return f;
}

void ChannelSetupLogic::AcceptES411(TES411Channel& c, const ChannelSetupFields& f) {
  // Always set; an invalid or "0" text sends 0.
  control_.SetSensorVoltage(c, SupplyVoltageMv(f.supplyVoltage));
  if (f.rangeIndex >= 0 && f.rangeIndex < static_cast<int>(std::size(kRangeValues))) {
    control_.SetRange(c, kRangeValues[f.rangeIndex]);
  }
  // Runs `each` on the other ES411 channels of the same device, and on none when there is no
  // device.
  const auto others = [&](auto&& each) {
    for (TES4xxChannel* o : c.device ? c.device->channels : std::vector<TES4xxChannel*>{}) {
      if (o == &c) continue;
      if (auto* v = dynamic_cast<TES411Channel*>(o)) each(*v);
    }
  };
  // Without an entry to read (no low-pass choice at this rate) the low-pass stays as it is.
  if (f.lowPassIndex >= 0 && static_cast<std::size_t>(f.lowPassIndex) < f.lowPassValues.size()) {
    const std::uint32_t mHz = f.lowPassValues[static_cast<std::size_t>(f.lowPassIndex)];
    control_.SetLowPass(c, mHz);
    others([&](TES411Channel& o) { control_.SetLowPass(o, mHz); });
  }
  // The anti-aliasing filter only affects this channel, while the FIR setting goes to every ES411
  // sibling.
  control_.SetAAFilter(c, f.aaFilter);
  control_.SetFIRFilter(c, f.firFilter);
  others([&](TES411Channel& o) { control_.SetFIRFilter(o, f.firFilter); });
}

void ChannelSetupLogic::AcceptES420(TES420Channel& c, const ChannelSetupFields& f) {
  if (f.thermocoupleIndex >= 0 &&
      f.thermocoupleIndex < static_cast<int>(std::size(kThermocoupleCodes))) {
    control_.SetThermocoupleType(c, kThermocoupleCodes[f.thermocoupleIndex]);
  }
  const std::uint32_t mHz = ES420LowPassMHz(f.lowPassMilliHertz);
  // The low-pass goes to this channel and to every ES420 sibling.
  control_.SetLowPass(c, mHz);
  for (TES4xxChannel* o : c.device ? c.device->channels : std::vector<TES4xxChannel*>{}) {
    if (o == &c) continue;
    if (auto* t = dynamic_cast<TES420Channel*>(o)) control_.SetLowPass(*t, mHz);
  }
}

void ChannelSetupLogic::Accept(const ChannelSetupFields& f) {
  // Stopped before any setting changes, and restarted by StartPreview at the end.
  control_.Stop();
  TES4xxChannel& c = channel_;
  if (auto* v = dynamic_cast<TES411Channel*>(&c)) {
    AcceptES411(*v, f);
  } else if (auto* t = dynamic_cast<TES420Channel*>(&c)) {
    AcceptES420(*t, f);
  }

  control_.SetChannelName(c, f.name);
  c.unit = f.unit;
  c.color = f.color;
  c.description = f.description;

  const auto minimum = ParseNumber(f.minimum);
  const auto maximum = ParseNumber(f.maximum);
  // Text that is not a number, such as kAutomatic, makes the limit automatic and keeps the old
  // manual value.
  c.minimumAutomatic = !minimum;
  if (minimum) c.manualMinimum = *minimum;
  c.maximumAutomatic = !maximum;
  if (maximum) c.manualMaximum = *maximum;
  const double shownMinimum = c.ShownMinimum();
  const double shownMaximum = c.ShownMaximum();
  // Example: manual minimum 10 and maximum 5 become minimum 5 and maximum 10, both manual. Equal
  // limits make both automatic.
  if (shownMinimum > shownMaximum) {
    // The shown limits change places; an automatic one becomes manual at its value.
    c.manualMinimum = shownMaximum;
    c.manualMaximum = shownMinimum;
    c.minimumAutomatic = false;
    c.maximumAutomatic = false;
  } else if (shownMinimum == shownMaximum) {
    c.minimumAutomatic = true;
    c.maximumAutomatic = true;
  }

  // Unparsable factor text leaves the old factor in place.
  if (const auto k = ParseNumber(f.k)) c.k = *k;
  if (const auto n = ParseNumber(f.n)) c.n = *n;

  control_.ApplyChainConfigs();
  control_.StartPreview();
}

}  // namespace zentap::pages
