// The "Module bus" dock's logic: one row per position of the host's module bus with its
// address, kind and range, the present output and the state of its watchdog; and the module
// bus the window program's default setup carries, so a new user finds analog output modules
// fitted (and Outvane has something to drive).
#pragma once

#include <string>
#include <vector>

#include "simhost/module_bus.hpp"
#include "simhost/options.hpp"

namespace simhost::window {

struct ModuleBusRow {
  std::string position;  // "3"
  std::string address;   // "03", "FF" for position 0
  std::string kind;      // "Analog output", "Kind 2", "—" for an empty position
  std::string range;     // "4..20 mA"
  std::string output;    // "12.345 mA"
  std::string watchdog;  // "off", "armed 1.0 s (0.7 s left)", "TRIPPED (safe 4.000 mA)"
  bool tripped = false;
};

class ModuleBusView {
 public:
  static constexpr int kColumnCount = 6;
  static const char* const kColumnTitles[kColumnCount];

  explicit ModuleBusView(ModuleBus& bus) : bus_(bus) {}
  // Lets due watchdogs trip, then the rows of every position.
  std::vector<ModuleBusRow> Rows() const;
  static ModuleBusRow RowOf(const BusPositionState& state);

 private:
  ModuleBus& bus_;
};

// Eight positions; analog output modules at 1 (0..20 mA), 2 (4..20 mA, safe 4 mA) and 5
// (0..10 V).
ModuleBusConfig WindowModuleBus();
// The host options of the window program: the host's defaults with WindowModuleBus fitted.
Options WindowHostOptions();

}  // namespace simhost::window
