/*
 * Translates between the engine's current rig link and the flat HardwareFields the page shows.
 * Load reads serial or TCP settings according to the link's concrete type. TypeChanged switches
 * the engine's rig type without preparing and then reloads. Apply writes the fields back,
 * replacing each bad value with a default, then switches the type with preparing and returns the
 * engine to local operation.
 */
#include "pages/hardware_page_logic.hpp"

#include <sstream>

namespace benchor {

// Only the first character is checked, and it must be an ASCII letter: "7x" gives the fallback
// because '7' is tested, not 'x', and an empty text gives the fallback too.
char EndCharOf(const std::string& text, char fallback) {
  if (text.empty()) return fallback;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : fallback;
}

namespace {

// Splits a CR/LF separated list with no empty items, since runs of separators are skipped:
// "A\r\n\r\nB" gives {A, B}.
std::vector<std::string> SplitLines(const std::string& list) {
  std::vector<std::string> out;
  std::string item;
  for (char c : list) {
    if (c == '\r' || c == '\n') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

// Reverse of SplitCommas: {"a","b"} becomes "a,b", and an empty list becomes an empty string.
std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& s : items) text += (text.empty() ? "" : ",") + s;
  return text;
}

// Items are trimmed of spaces and tabs, and blank items are dropped: " a, ,b " gives {a, b}.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const auto first = item.find_first_not_of(" \t");
    const auto last = item.find_last_not_of(" \t");
    // first is npos exactly when the item is all blanks, so last is a real position whenever this
    // pushes.
    if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
  }
  return out;
}

// An index outside [0, size) takes the fallback, so a combo with no selection (-1) writes the
// default.
int ClampIndex(int index, std::size_t size, int fallback) {
  return index >= 0 && static_cast<std::size_t>(index) < size ? index : fallback;
}

}  // namespace

// Without a link, only the HardwareFields defaults come back, plus the type when asked for.
// Otherwise the link's dynamic type decides which group is filled, and the other group keeps its
// defaults.
HardwareFields HardwarePageLogic::Load(bool withType) const {
  HardwareFields f;
  RigLink* link = engine_.Link();
  if (withType) f.rigType = engine_.RigType();
  if (!link) return f;
  f.ports = SplitLines(link->GetPortList());
  f.writeLog = link->writeLog;
  f.useQlFilename = link->useQlFilename;
  if (auto* serial = dynamic_cast<SerialLink*>(link)) {
    f.port = serial->port;
    f.baudIndex = serial->baudIndex;
    f.dataBitsIndex = serial->dataBitsIndex;
    f.parityIndex = serial->parityIndex;
    f.stopBitsIndex = serial->stopBitsIndex;
    for (int i = 0; i < 6; ++i) f.endChars[static_cast<std::size_t>(i)] = std::string(1, serial->endChars[i]);
    // The option combos hold the link's booleans as index 0 or 1.
    f.afterStoreIndex = serial->inmScopeAfterStore ? 1 : 0;
    f.onRemoteIndex = serial->inmScopeOnRem ? 1 : 0;
    f.onResetIndex = serial->inmScopeOnReset ? 1 : 0;
  } else if (auto* tcp = dynamic_cast<TcpLink*>(link)) {
    f.tcpPort = std::to_string(tcp->port);
    f.bindAddress = tcp->bindAddress;
    f.allowedPeers = Join(tcp->allowedPeers);
  }
  return f;
}

// Only IndiMaster serial gets its own page. The TCP types show the LAN page and hide the COM
// group, and any other type, -1 included, shows the empty page with COM visible.
HardwareView HardwarePageLogic::ViewFor(int rigType) {
  switch (rigType) {
    case kIndiMasterRs232: return {kPageIndiMaster, true};
    case kAkRs232:
    case kPumaRs232: return {kPageEmpty, true};
    case kAkTcp:
    case kPumaTcp: return {kPageLan, false};
    default: return {kPageEmpty, true};
  }
}

HardwareFields HardwarePageLogic::TypeChanged(int rigType) {
  // A negative type, or the engine's current one, leaves the engine alone; the returned fields
  // still carry the requested type.
  if (rigType >= 0 && rigType != engine_.RigType()) engine_.SetRigType(rigType, false);
  HardwareFields f = Load(false);
  f.rigType = rigType;
  return f;
}

void HardwarePageLogic::Apply(const HardwareFields& f) {
  if (RigLink* link = engine_.Link()) {
    if (auto* serial = dynamic_cast<SerialLink*>(link)) {
      serial->port = f.port;
      serial->baudIndex = ClampIndex(f.baudIndex, BaudRates().size(), 6);
      serial->dataBitsIndex = ClampIndex(f.dataBitsIndex, DataBitsList().size(), 3);
      serial->parityIndex = ClampIndex(f.parityIndex, ParityList().size(), 0);
      serial->stopBitsIndex = ClampIndex(f.stopBitsIndex, StopBitsList().size(), 0);
      for (int i = 0; i < 6; ++i) {
        serial->endChars[i] =
            EndCharOf(f.endChars[static_cast<std::size_t>(i)], SerialLink::kDefaultEndChars[i]);
      }
      serial->inmScopeAfterStore = f.afterStoreIndex > 0;
      serial->inmScopeOnRem = f.onRemoteIndex > 0;
      serial->inmScopeOnReset = f.onResetIndex > 0;
    } else if (auto* tcp = dynamic_cast<TcpLink*>(link)) {
      // The port text must parse completely into 1..65535, so "8080x" or "70000" keeps 22221.
      // stoi's exceptions on empty or non-numeric text fall through to the same default.
      int port = 22221;
      try {
        std::size_t used = 0;
        const int value = std::stoi(f.tcpPort, &used);
        if (used == f.tcpPort.size() && value >= 1 && value <= 65535) port = value;
      } catch (const std::exception&) {
      }
      tcp->port = port;
      tcp->bindAddress = f.bindAddress.empty() ? "127.0.0.1" : f.bindAddress;
      tcp->allowedPeers = SplitCommas(f.allowedPeers);
    }
    link->writeLog = f.writeLog;
    link->useQlFilename = f.useQlFilename;
  }
  // The fields have already been written into the link present before this switch. This switch
  // passes true, unlike TypeChanged.
  if (f.rigType >= 0 && f.rigType != engine_.RigType()) engine_.SetRigType(f.rigType, true);
  engine_.ReturnToLocal();
}

std::string HardwarePageLogic::LogCaption() const {
  const RigLink* link = engine_.Link();
  // Without a link, the caption shows a fixed file name.
  const std::string path = link ? link->LogPath().string() : std::string("Benchor_Log.txt");
  return "write logfile " + path;
}

}  // namespace benchor
