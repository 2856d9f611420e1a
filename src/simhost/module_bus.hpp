// The host's module bus: its positions, the modules fitted there (simulated analog output
// modules), the bus's own clock on which the modules' watchdogs run, and a log of every command
// with its reply. IApp::SendModuleCommand and IApp::Modules are served from here
// (docs/simhost.md, "Module bus").
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "simhost/analog_output_module.hpp"
#include "simhost/module_bus_config.hpp"

namespace simhost {

// The clock the bus's watchdogs run on, in seconds; independent of acquisition.
class BusClock {
 public:
  virtual ~BusClock() = default;
  virtual double Now() const = 0;
};

// Moves only when stepped: the tests' clock and the bus's default.
class SteppedBusClock : public BusClock {
 public:
  double Now() const override { return now_; }
  void Step(double seconds) { now_ += seconds; }
  void Set(double seconds) { now_ = seconds; }

 private:
  double now_ = 0;
};

// Wall time since the clock was made: the window program's clock.
class WallBusClock : public BusClock {
 public:
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// One command on the wire: bus time, the command without its carriage return, the timeout
// argument and the reply as the module gave it (empty when none answered).
struct BusLogEntry {
  double time = 0;
  std::string command;
  std::int32_t timeout = 0;
  std::string reply;
  friend bool operator==(const BusLogEntry&, const BusLogEntry&) = default;
};

// What the window program and tests read of one position.
struct BusPositionState {
  std::int32_t position = 0;
  bool installed = false;
  std::int16_t kind = 0;
  std::int16_t rangeCode = 0;
  std::string address;
  double output = 0;
  double safeValue = 0;
  bool armed = false;
  bool tripped = false;
  std::int32_t watchdogTenths = 0;
  double remaining = 0;  // seconds left before an armed watchdog trips
  bool silent = false;
};

class ModuleBus {
 public:
  // The log keeps the newest entries only.
  static constexpr std::size_t kLogLimit = 4096;
  static constexpr std::int32_t kMaxPositions = 255;

  ModuleBus();

  // Raises HostError for positions outside 0 … 255, a module outside the positions or given
  // twice, a kind outside 0 … 32767, or an analog output module with an unknown range code or
  // a safe value outside its range.
  static void Validate(const ModuleBusConfig& config);
  // Validates, then fits the modules anew (fresh state, outputs at their safe values).
  void Configure(const ModuleBusConfig& config);
  ModuleBusConfig Config() const;

  // Splits `text` at carriage returns like a line bus: every terminated part is one command,
  // delivered in order; answers the replies one after the other. A part without its carriage
  // return is logged but reaches no module.
  std::string Send(const std::string& text, std::int32_t timeout);

  void SetClock(std::shared_ptr<BusClock> clock);
  const std::shared_ptr<BusClock>& Clock() const { return clock_; }
  // The default clock, or null when another one was set.
  SteppedBusClock* Stepped() const { return stepped_.get(); }
  // Steps the stepped clock (nothing with another clock) and lets due watchdogs trip.
  void Step(double seconds);
  double Now() const { return clock_->Now(); }
  // Lets every watchdog whose time ran out trip (reads do it too).
  void Poll();

  std::vector<BusLogEntry> Log() const;
  void ClearLog();

  std::int32_t Positions() const;
  std::vector<BusPositionState> States() const;
  BusPositionState State(std::int32_t position) const;

  // Faults a test can make: a module that no longer answers or acts (its watchdog runs on),
  // a module whose replies are cut after `characters` (−1: whole).
  void SetSilent(std::int32_t position, bool silent);
  void SetReplyLimit(std::int32_t position, std::int32_t characters);

  std::shared_ptr<host::IModuleList> List() const;

 private:
  class PositionObject;
  class ListObject;
  struct Slot {
    FittedModule fitted;
    std::unique_ptr<AnalogOutputModule> module;  // analog output modules only
    bool silent = false;
    std::int32_t replyLimit = -1;
  };

  std::string Deliver(const std::string& command, double now);
  void UpdateAll(double now);
  BusPositionState StateOf(std::int32_t position, double now) const;
  const Slot* Find(std::int32_t position) const;
  Slot* Find(std::int32_t position);

  mutable std::mutex mutex_;
  ModuleBusConfig config_;
  std::vector<Slot> slots_;
  std::shared_ptr<SteppedBusClock> stepped_;
  std::shared_ptr<BusClock> clock_;
  std::deque<BusLogEntry> log_;
  std::shared_ptr<ListObject> list_;
};

}  // namespace simhost
