// The host's folder, holding "Addons/" (installation settings of the plugins) and "Setups/":
// $SUITE_HOST_FOLDER, else "measurement-suite/host" in the user's data folder.
#pragma once

#include <filesystem>
#include <string>

namespace pluginfw {

std::filesystem::path HostFolder();
// HostFolder()/Addons/<plugin>.ini
std::filesystem::path AddonIniPath(const std::string& pluginName);

}  // namespace pluginfw
