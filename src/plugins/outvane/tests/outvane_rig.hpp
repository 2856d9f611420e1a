// The core of Outvane on the replacement host: a SimApp whose module bus carries analog output
// modules, the engine initiated on it with its plugin channels, and a source channel whose
// values a test sets one by one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outvane_engine.hpp"
#include "simhost/app.hpp"
#include "simhost/setup.hpp"

namespace outvane::testing {

// Positions 0 … 11; analog outputs at 0 (0..20 mA), 2 (0..10 V) and 10 (4..20 mA).
inline simhost::ModuleBusConfig ThreeModules() {
  simhost::ModuleBusConfig c;
  c.positions = 12;
  c.modules = {{0, 5, '0', 0}, {2, 5, '2', 0}, {10, 5, '1', 4}};
  return c;
}

class Rig {
 public:
  explicit Rig(simhost::ModuleBusConfig bus = ThreeModules(), bool pluginChannels = true) {
    simhost::Options options;
    options.defaultSetup.moduleBus = std::move(bus);
    app = simhost::CreateApp(options);
    auto group = app->Data()->ChannelGroups(host::kPluginChannelGroup);
    source = group->AddChannel(5, true, 100);
    source->SetName("Src");
    source->SetUnit("bar");
    source->SetUsed(true);
    engine.Initiate(app);
    std::vector<std::shared_ptr<host::IChannel>> channels;
    for (int i = 0; pluginChannels && i < engine.PositionCount(); ++i) {
      channels.push_back(group->AddChannel(5, true, 1000));
    }
    engine.SetPluginChannels(channels);
  }

  simhost::ModuleBus& Bus() { return app->Bus(); }
  // An entry for module `n` taking "Src" 1:1 in its range.
  TAOut Entry(std::int32_t n, std::int32_t code) {
    TAOut e = NewEntry(n, code, 0);
    e.ChannelName = "Src";
    e.MinRange = RangeOf(code)->bottom;
    e.MaxRange = RangeOf(code)->top;
    return e;
  }
  void Feed(double value) {
    time += 0.1;
    source->AddAsyncValue(value, time);
  }
  // The commands on the wire since the last call.
  std::vector<std::string> Wire() {
    std::vector<std::string> out;
    for (const auto& e : Bus().Log()) out.push_back(e.command);
    Bus().ClearLog();
    return out;
  }

  std::shared_ptr<simhost::SimApp> app;
  std::shared_ptr<host::IChannel> source;
  TOutvane engine;
  double time = 0;
};

}  // namespace outvane::testing
