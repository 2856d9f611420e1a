/*
 * Turns the Displays area's requests into calls on the display host and the engine, and reports
 * each refusal as a DisplayError with a readable reason. Adding a display wraps any exception
 * thrown while creating a VcDisplay. Channel assignment looks the name up in the active store
 * before offering the channel to the display. The time slider's span comes from the active run's
 * position and ring capacity, divided by the active sample rate.
 */
#include "simhost/window/display_controls.hpp"

#include <algorithm>

namespace simhost::window {

std::vector<std::string> DisplayControls::ControlCaptions() const {
  std::vector<std::string> captions;
  for (const vc::ControlRecord& r : displays_.Records()) {
    captions.push_back(r.registration.version.empty() ? r.Label()
                                                      : r.Label() + " " + r.registration.version);
  }
  return captions;
}

vc::VcDisplay& DisplayControls::Add(std::size_t record) {
  if (record >= displays_.Records().size()) throw DisplayError("No such visual control");
  const vc::ControlRecord& r = displays_.Records()[record];
  try {
    // Any exception from building the display or adding it to the host is rethrown as a
    // DisplayError that names the control.
    return displays_.Add(std::make_unique<vc::VcDisplay>(r, app_));
  } catch (const std::exception& e) {
    throw DisplayError("Visual control '" + r.Label() + "' cannot be placed: " + e.what());
  }
}

std::vector<std::string> DisplayControls::ChannelChoices() const {
  std::vector<std::string> names;
  for (const auto& channel : engine_.ActiveStore().Used()) names.push_back(channel->Name());
  return names;
}

void DisplayControls::Assign(vc::VcDisplay& display, const std::string& name) {
  const auto channel = engine_.ActiveStore().ByName(name);
  if (!channel) throw DisplayError("No channel '" + name + "'");
  if (!display.AddChannel(channel)) {
    throw DisplayError("The display does not take channel '" + name +
                       "' (assigned already, not suitable, or the display is full)");
  }
}

std::vector<std::string> DisplayControls::AssignedNames(const vc::VcDisplay& display) {
  std::vector<std::string> names;
  for (const auto& channel : display.Channels()) names.push_back(channel->Name());
  return names;
}

std::pair<double, double> DisplayControls::TimeSpan() const {
  const double rate = engine_.ActiveSampleRate();
  const Acquisition& run = engine_.ActiveRun();
  // A zero, negative or NaN rate gives an empty span, so the divisions below never use it.
  if (!(rate > 0)) return {0, 0};
  const std::int64_t end = run.Position();
  // The ring holds at most Capacity samples ending at Position: position 10000 and capacity 4000
  // give samples 6000 to 9999, so 6000/rate to 9999/rate seconds.
  const std::int64_t begin = std::max<std::int64_t>(0, end - run.Capacity());
  return {static_cast<double>(begin) / rate, static_cast<double>(std::max<std::int64_t>(end - 1, 0)) / rate};
}

void DisplayControls::ShowTime(vc::VcDisplay& display, double seconds) {
  const auto [first, last] = TimeSpan();
  const double target = std::clamp(seconds, first, last);
  // The display moves by a relative offset, so the clamped target minus the current display time
  // is passed.
  display.MoveDisplayTime(target - display.DisplayTime());
}

}  // namespace simhost::window
