// Shared fixtures of the host tests: small setups and an event recorder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/app_events.hpp"
#include "simhost/app.hpp"
#include "simhost/setup.hpp"

namespace simhost::testing {

class EventRecorder : public host::IAppEvents {
 public:
  void Invoke(std::int32_t id, const std::vector<std::string>& arguments) override {
    ids.push_back(id);
    if (!arguments.empty()) texts.push_back(arguments[0]);
  }
  std::int64_t CountOf(std::int32_t id) const { return std::count(ids.begin(), ids.end(), id); }
  std::vector<std::int32_t> ids;
  std::vector<std::string> texts;
};

inline ChannelProperties MakeChannel(std::int32_t index, const std::string& name,
                                     const std::string& source, double range = 1e9) {
  ChannelProperties p;
  p.key = MakeChannelKey(1, index);
  p.name = name;
  p.source = source;
  p.rangeMin = -range;
  p.rangeMax = range;
  p.used = true;
  return p;
}

// Channels whose samples tell their own sample index: "Count" = n, "Offset" = 1e6 + n,
// "Saw" rises by 1 per sample and restarts every `sawPeriod` samples.
inline Setup RampSetup(double rate = 1000, std::int64_t sawPeriod = 300) {
  Setup s;
  s.sampleRate = rate;
  s.channels = {MakeChannel(0, "Count", "ramp step=1"),
                MakeChannel(1, "Offset", "ramp step=1 offset=1000000"),
                MakeChannel(2, "Saw", "ramp step=1 period=" + std::to_string(sawPeriod))};
  return s;
}

inline std::shared_ptr<SimApp> MakeApp(const Setup& setup, double historySeconds = 10) {
  Options options;
  options.defaultSetup = setup;
  options.historySeconds = historySeconds;
  return CreateApp(options);
}

inline std::shared_ptr<host::IChannel> ChannelNamed(host::IApp& app, const std::string& name) {
  auto channel = app.Data()->ChannelByName(name);
  if (!channel) throw std::runtime_error("no channel " + name);
  return channel;
}

}  // namespace simhost::testing
