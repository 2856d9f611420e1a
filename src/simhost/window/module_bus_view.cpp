/*
 * Turns each position of the host's module bus into the display strings of one dock row, in the
 * order the bus reports its states, and builds the default bus the window program fits. RowOf
 * fills more fields as a position proves to be fitted and then an analog output, so an early
 * return leaves the later fields empty.
 */
#include "simhost/window/module_bus_view.hpp"

#include <cstdio>

namespace simhost::window {

const char* const ModuleBusView::kColumnTitles[kColumnCount] = {"Position", "Address", "Kind",
                                                                "Range",    "Output",  "Watchdog"};

namespace {

std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

ModuleBusRow ModuleBusView::RowOf(const BusPositionState& s) {
  ModuleBusRow row;
  row.position = std::to_string(s.position);
  row.address = s.address;
  // An empty position shows only its number, its address and a dash; range, output and watchdog
  // stay empty and tripped stays false.
  if (!s.installed) {
    row.kind = "\u2014";
    return row;
  }
  if (s.kind != kModuleKindAnalogOutput) {
    row.kind = "Kind " + std::to_string(s.kind);
    return row;
  }
  row.kind = "Analog output";
  double low = 0, high = 0;
  const char* range = "?";
  RangeOfCode(s.rangeCode, low, high, &range);
  row.range = range;
  // Range code '2' is labelled in volts; every other code gets mA.
  const std::string unit = s.rangeCode == '2' ? " V" : " mA";
  row.output = Fixed(s.output, 3) + unit;
  row.tripped = s.tripped;
  if (s.tripped) {
    row.watchdog = "TRIPPED (safe " + Fixed(s.safeValue, 3) + unit + ")";
  } else if (s.armed) {
    // The watchdog time is kept in tenths of a second, so 10 prints as "armed 1.0 s".
    row.watchdog =
        "armed " + Fixed(s.watchdogTenths / 10.0, 1) + " s (" + Fixed(s.remaining, 1) + " s left)";
  } else {
    row.watchdog = "off";
  }
  if (s.silent) row.watchdog += ", silent";
  return row;
}

std::vector<ModuleBusRow> ModuleBusView::Rows() const {
  std::vector<ModuleBusRow> rows;
  for (const BusPositionState& s : bus_.States()) rows.push_back(RowOf(s));
  return rows;
}

ModuleBusConfig WindowModuleBus() {
  ModuleBusConfig bus;
  bus.positions = 8;
  bus.modules = {{1, kModuleKindAnalogOutput, '0', 0},
                 {2, kModuleKindAnalogOutput, '1', 4},
                 {5, kModuleKindAnalogOutput, '2', 0}};
  return bus;
}

Options WindowHostOptions() {
  Options options;
  options.defaultSetup.moduleBus = WindowModuleBus();
  return options;
}

}  // namespace simhost::window
