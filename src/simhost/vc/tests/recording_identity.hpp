// Identity of the tests' recording control and the extra commands it understands.
#pragma once

#include <cstdint>

namespace simhost::vc::recorder {

inline constexpr const char* kRecorderGuid = "{6A1D2C3E-8F47-4B2A-9C1D-5E7F80A1B2C3}";
inline constexpr const char* kRecorderKey = "Software\\Quillon\\VCs\\Recorder";

inline constexpr std::int32_t kCommandLog = 100;                // result: the log, one text a line
inline constexpr std::int32_t kCommandRepaintFromWorker = 101;  // IVCContext::Repaint on a thread
inline constexpr std::int32_t kCommandSetLabel = 102;           // param: the label in the stream
inline constexpr std::int32_t kCommandFailNextSave = 103;       // the next command 4 fails

}  // namespace simhost::vc::recorder
