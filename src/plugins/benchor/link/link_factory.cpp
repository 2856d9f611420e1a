/*
 * Supplies the serial link's settings lists, each built once on first use and returned by
 * reference, and maps a rig type to its link class. Types 0, 1 and 4 get a SerialLink, 2 and 3 a
 * TcpLink, and any other type gets null.
 */
#include "link/rig_link.hpp"

namespace benchor {

// Index 6 is "9600", the default baud index that SerialLink falls back to.
const std::vector<std::string>& BaudRates() {
  static const std::vector<std::string> list = {
      "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
      "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
  return list;
}

const std::vector<std::string>& DataBitsList() {
  static const std::vector<std::string> list = {"5", "6", "7", "8"};
  return list;
}

const std::vector<std::string>& ParityList() {
  static const std::vector<std::string> list = {"None", "Odd", "Even", "Mark", "Space"};
  return list;
}

const std::vector<std::string>& StopBitsList() {
  static const std::vector<std::string> list = {"1", "1.5", "2"};
  return list;
}

std::unique_ptr<RigLink> MakeLink(int rigType, const std::filesystem::path& logPath) {
  switch (rigType) {
    case 0:  // IndiMaster RS-232
    case 1:  // AK RS-232
    case 4:  // Puma Open AK RS-232
      return std::make_unique<SerialLink>(logPath);
    case 2:  // AK TCP/IP
    case 3:  // Puma Open AK TCP/IP
      return std::make_unique<TcpLink>(logPath);
    default:
      return nullptr;
  }
}

}  // namespace benchor
