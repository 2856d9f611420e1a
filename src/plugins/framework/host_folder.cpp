/*
 * Finds the host's folder: a non-empty SUITE_HOST_FOLDER wins, and an empty one counts as unset.
 * Otherwise it uses the Qt generic data location, and it throws when even that is empty.
 */
#include "host_folder.hpp"

#include <QStandardPaths>
#include <cstdlib>
#include <stdexcept>

namespace pluginfw {

std::filesystem::path HostFolder() {
  const char* folder = std::getenv("SUITE_HOST_FOLDER");
  if (folder != nullptr && *folder != '\0') return folder;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) {
    throw std::runtime_error("Neither SUITE_HOST_FOLDER nor a user data folder is available");
  }
  return std::filesystem::path(data.toStdString()) / "measurement-suite" / "host";
}

// Nothing is created or checked on disk; the path may not exist yet.
std::filesystem::path AddonIniPath(const std::string& pluginName) {
  return HostFolder() / "Addons" / (pluginName + ".ini");
}

}  // namespace pluginfw
