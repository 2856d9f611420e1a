// The Displays area's logic: placing a display with one of the registered visual controls,
// the channels a display may be given, and the time slider over the ring of the run shown.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "simhost/engine.hpp"
#include "simhost/vc/display_host.hpp"

namespace simhost::window {

class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DisplayControls {
 public:
  DisplayControls(std::shared_ptr<host::IApp> app, Engine& engine, vc::DisplayHost& displays)
      : app_(std::move(app)), engine_(engine), displays_(displays) {}

  // Captions of the registered controls ("Name Version"), in record order.
  std::vector<std::string> ControlCaptions() const;
  // A new display with the record-th control, last in the setup. Raises DisplayError with the
  // reason when the control cannot be created.
  vc::VcDisplay& Add(std::size_t record);

  // The channels a display may be given now: the used channels the host serves, by name.
  std::vector<std::string> ChannelChoices() const;
  // Offers the named channel; raises DisplayError when there is no such channel or the
  // control refused it (full, or it is assigned already).
  void Assign(vc::VcDisplay& display, const std::string& channel);
  static std::vector<std::string> AssignedNames(const vc::VcDisplay& display);

  // The times the slider spans: the oldest and newest sample held by the run shown (seconds);
  // equal when nothing is held.
  std::pair<double, double> TimeSpan() const;
  // Moves the display to `seconds` (clamped to the span); it holds that time until it follows
  // the host again.
  void ShowTime(vc::VcDisplay& display, double seconds);

 private:
  std::shared_ptr<host::IApp> app_;
  Engine& engine_;
  vc::DisplayHost& displays_;
};

}  // namespace simhost::window
