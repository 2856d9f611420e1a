// Benchor's identity as a host plugin.
#pragma once

#include <string>

namespace benchor {

inline constexpr const char* kPluginName = "Benchor";
inline constexpr const char* kPluginGuid = "{1A219CA0-9403-4CCF-953E-73EE14F226F0}";
inline constexpr const char* kPluginKey = "Software\\Quillon\\Plugins\\Benchor";

// The version test on the host's version text that decides the status channel's third flag.
bool VersionPasses(const std::string& version);

}  // namespace benchor
