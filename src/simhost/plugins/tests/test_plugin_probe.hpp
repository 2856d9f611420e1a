// What the loader tests see of their test plugin library, beyond the plugin table: its call
// record and switches that make it misbehave or act inside a notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/guid.hpp"
#include "host/plugin.hpp"
#include "host/variant.hpp"

namespace simhost::testing {

// Classes the test library serves. Only the recording plugin registers itself.
inline const host::Guid kRecordingPlugin =
    host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F01}");
inline const host::Guid kSecondPlugin = host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F02}");
inline const host::Guid kNotAPlugin = host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F03}");
inline const host::Guid kOldPlugin = host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F04}");
inline const host::Guid kFailingFactory =
    host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F05}");
// The benchmark's plugin; classes kBenchPlugin with the last byte 0x10 … 0x1F are further
// instances of it (one class can be loaded once).
inline const host::Guid kBenchPlugin = host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F10}");
inline host::Guid BenchPluginClass(int n) {
  host::Guid g = kBenchPlugin;
  g.data4[7] = static_cast<std::uint8_t>(0x10 + n);
  return g;
}
inline bool IsBenchPluginClass(const host::Guid& g) {
  host::Guid base = g;
  base.data4[7] = kBenchPlugin.data4[7];
  return base == kBenchPlugin && g.data4[7] >= 0x10 && g.data4[7] <= 0x1F;
}
inline const host::Guid kUnservedClass =
    host::Guid::Parse("{5E1D7A01-3C4B-4F10-9A21-6B7C8D9E0F99}");

inline constexpr char kTestPluginKey[] = "SimhostTestPlugin";

class TestPluginProbe : public host::IInterface {
 public:
  // Every call in order: the operation's name, then its arguments ("OnOleMsg 3 0",
  // "LoadSetup null", "LoadSetup 0102", "SetEnabled -1", "OnResizeFrame 300 200").
  virtual std::vector<std::string> Calls() const = 0;
  virtual void ClearCalls() = 0;
  // Runs `action` with the plugin's IApp inside each later call of `operation`; its result is
  // the call's result (an exception escapes the call).
  using Action = std::function<host::Result(host::IApp&)>;
  virtual void When(const std::string& operation, Action action) = 0;
  virtual std::shared_ptr<host::IApp> App() const = 0;
  // What SaveSetup answers.
  virtual void SetSavedSetup(host::SetupBlob blob) = 0;
  // GetProvidesClock's answer and GetClockValue's value; OnEvent 102/103 offer and pick
  // from `rates` (the nearest).
  virtual void SetClock(bool provides, std::int64_t samples, std::vector<double> rates) = 0;
  // Output parameters that arrived holding a value (the host must clear them first).
  virtual std::vector<std::string> UnclearedOutputs() const = 0;
};

}  // namespace simhost::testing
