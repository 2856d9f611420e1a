// The hardware page's behaviour without widgets: what the page shows for the current link
// (load), switching the rig type, and writing the page's fields back (apply).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/benchor_engine.hpp"

namespace benchor {

// Notebook pages.
inline constexpr const char* kPageEmpty = "Empty";
inline constexpr const char* kPageIndiMaster = "IndiMaster";
inline constexpr const char* kPageIndiMasterOption = "IndiMasterOption";
inline constexpr const char* kPageLan = "LAN";

// Everything the page's controls hold.
struct HardwareFields {
  int rigType = -1;  // -1: no selection
  std::vector<std::string> ports;
  std::string port;
  int baudIndex = 6;
  int dataBitsIndex = 3;
  int parityIndex = 0;
  int stopBitsIndex = 0;
  std::array<std::string, 6> endChars{"a", "m", "n", "x", "s", "v"};
  // Option combos: index 1 means true ("run Scope").
  int afterStoreIndex = 1;
  int onRemoteIndex = 1;
  int onResetIndex = 1;
  std::string tcpPort = "22221";
  std::string bindAddress = "127.0.0.1";
  std::string allowedPeers;  // comma-separated
  bool writeLog = false;
  bool useQlFilename = false;
};

struct HardwareView {
  std::string notebookPage = kPageEmpty;
  bool comVisible = true;
};

class HardwarePageLogic {
 public:
  explicit HardwarePageLogic(BenchorEngine& engine) : engine_(engine) {}

  // The fields of the current link; with `withType` also the rig type.
  HardwareFields Load(bool withType) const;
  // Which notebook page and whether the COM group shows, for a rig type (-1: none).
  static HardwareView ViewFor(int rigType);
  // Selecting a type: the engine switches at once (outputs emptied, N = 120, not prepared);
  // the fields are loaded again from the new link.
  HardwareFields TypeChanged(int rigType);
  // Writes the fields into the link and the engine, then returns to local operation. A type
  // different from the engine's switches the link, now with preparing.
  void Apply(const HardwareFields& fields);

  // The log file's path shown in the check box's caption.
  std::string LogCaption() const;

 private:
  BenchorEngine& engine_;
};

// A character for an end-character edit: the first character when it is a letter, else the
// default letter.
char EndCharOf(const std::string& text, char fallback);

}  // namespace benchor
