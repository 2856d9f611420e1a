// The control's class identifier, for the library and for the tests that look for its record.
#pragma once

namespace gyrobal::vc {

inline constexpr const char* kGyrobalGuid = "{03B846A5-A9E5-4EC8-8DDE-A06DDCE2A604}";

}  // namespace gyrobal::vc
