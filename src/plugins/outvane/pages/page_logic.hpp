// The behaviour of Outvane's setup page without widgets: the table's texts and which cells
// may be edited, the choices, the number fields with their rules, the watchdog time field and
// the two check boxes. The Qt form only moves texts and events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "outvane_engine.hpp"

namespace outvane::pages {

enum Column : int {
  kColSlot = 0,
  kColModuleName,
  kColChannel,
  kColSource,
  kColRange,
  kColFirstPoint,
  kColSecondPoint,
  kColUnit,
  kColPredefined,
};
inline constexpr int kColumnCount = 9;
inline constexpr const char* kColumnTitles[kColumnCount] = {"Slot",
                                                            "Module Name",
                                                            "Channel",
                                                            "Source Buffer",
                                                            "Range",
                                                            "1st point[minRange]",
                                                            "2nd point[maxRange]",
                                                            "Unit",
                                                            "Predefined[RangeUnit]"};
inline constexpr int kColumnWidths[kColumnCount] = {30, 110, 165, 120, 65, 150, 150, 40, 150};
inline constexpr const char* kWatchdogBoxText = "enable Watchdog (predefined value = safe value)";
inline constexpr const char* kWatchdogFieldLabel = "Watchdog timer [s]";
inline constexpr int kWatchdogFieldLength = 4;
inline constexpr const char* kShowAsChannelsText = "Show output values as Quillon channels";
inline constexpr const char* kSendQuestion = "Send value to module?";

// How a field took its text: taken, taken after clamping (shown red), or refused (shown red,
// nothing changed).
enum class FieldResult { kTaken, kClamped, kRefused };
inline bool ShownRed(FieldResult r) { return r != FieldResult::kTaken; }

// General format, 5 significant digits.
std::string FormatNumber(double value);
// "." or "," as the decimal separator; nothing for a text that is no finite number.
std::optional<float> ParseNumber(const std::string& text);
// What the field shows as a key is typed: "," and "." become `separator`.
std::string WithDecimalSeparator(const std::string& text, char separator);
// Table height: 23 pixels per entry plus 25, at most 368.
int TableHeight(std::size_t entries);

class SetupPageLogic {
 public:
  explicit SetupPageLogic(TOutvane& engine) : engine_(engine) {}

  int RowCount() const { return static_cast<int>(engine_.Entries().size()); }
  std::string CellText(int row, int column) const;
  // Only entries that carry a module name; the channel cell not for a Constant source.
  bool Editable(int row, int column) const;

  std::vector<std::string> ChannelChoices() const { return engine_.ChannelChoices(); }
  std::vector<std::string> SourceChoices() const;
  // The channel and its unit (a chosen channel's; "-" for none).
  void ChooseChannel(int row, const std::string& name);
  // Constant sets the channel to "set predefined as constant"; leaving Constant sets " ".
  void ChooseSource(int row, const std::string& source);
  FieldResult SetFirstPoint(int row, const std::string& text);
  FieldResult SetSecondPoint(int row, const std::string& text);
  FieldResult SetPredefined(int row, const std::string& text);
  // After Enter in a predefined cell and a yes to "Send value to module?".
  void SendPredefined(int row) { engine_.SendPredefined(static_cast<std::size_t>(row)); }

  bool WatchdogEnabled() const { return engine_.Settings().WatchdogEnabled; }
  void SetWatchdogEnabled(bool on) { engine_.MutableSettings().WatchdogEnabled = on; }
  bool ShowAsChannels() const { return engine_.Settings().ShowAsChannels; }
  void SetShowAsChannels(bool on) { engine_.MutableSettings().ShowAsChannels = on; }
  // The hex time divided by 10.
  std::string WatchdogText() const;
  FieldResult SetWatchdogText(const std::string& text);

 private:
  TAOut& Entry(int row) { return engine_.MutableEntries().at(static_cast<std::size_t>(row)); }
  const TAOut& Entry(int row) const { return engine_.Entries().at(static_cast<std::size_t>(row)); }
  TOutvane& engine_;
};

}  // namespace outvane::pages
