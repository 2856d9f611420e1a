// Identities of the test plugin and the test visual control, and the event codes through which
// the tests steer the test plugin's engine (faults, values, questions).
#pragma once

#include <cstdint>

namespace pluginfw::testing {

inline constexpr const char* kTestPluginGuid = "{EEBC0A5C-6C61-4433-9066-163031FFA0A8}";
inline constexpr const char* kTestPluginKey = "Software\\Quillon\\Plugins\\Test";
inline constexpr const char* kTestVCGuid = "{552BB8BF-33A6-4A33-A6E5-3D97989B459F}";
inline constexpr const char* kTestVCKey = "Software\\Quillon\\VCs\\TestVC";

// IPluginEvent codes the test plugin understands.
enum TestEvent : std::int32_t {
  // value: array {operation name, with message (bool)}; the next body of that operation fails
  // once: with a std::runtime_error "fault in <operation>", or with a failure of no message.
  kEventArmFault = 1,
  kEventSetLabel = 2,    // value: text
  kEventSetReentry = 3,  // value: bool; a poll then runs the timers again from inside itself
  kEventQuery = 4,       // result: array {label, threshold, polls}
  kEventAsk = 5,         // value: question text; result: the answer of the message box
  // value: a setup file name; the next OnGetData asks the host to load it (a host operation
  // called from inside a notification, which the host may refuse with its error).
  kEventLoadSetupInGetData = 6,
};

// Operation the engine's poll is counted on: its own status channel.
inline constexpr const char* kStatusChannelName = "TestPolls";

}  // namespace pluginfw::testing
