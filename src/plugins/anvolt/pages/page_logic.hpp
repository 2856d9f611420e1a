// The behaviour of the Anvolt pages without widgets: the texts of the output grid, the choice
// lists, number fields, the per-output dialog's editing rules and the card page's choices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anvolt_engine.hpp"

namespace anvolt::pages {

// Output grid columns.
enum Column : int { kColSlot = 0, kColOnOff, kColChannel, kColSource, kColValue, kColSetup };
inline constexpr int kColumnCount = 6;
inline constexpr const char* kColumnTitles[kColumnCount] = {
    "SLOT", "ON/OFF", "CHANNEL NAME", "SOURCE BUFFER", "VALUE", "SETUP"};
inline constexpr int kColumnWidths[kColumnCount] = {30, 70, 230, 120, 280, 60};
inline constexpr int kTitleRowHeight = 20;
inline constexpr int kDataRowHeight = 30;
inline constexpr int kDropDownRows = 15;
inline constexpr const char* kNone = "None";

// Colours as the host stores them (0x00BBGGRR).
inline constexpr std::int32_t kSetupBackground = 13352377;

// "%g"-like text with 6 significant digits, at most 2 decimals.
std::string FormatValue(double value);
// "." and "," taken as the decimal separator; anything that is not a whole number gives none.
std::optional<double> ParseNumber(const std::string& text);

std::vector<std::string> SourceTexts();
// "None" followed by the names of the used channels.
std::vector<std::string> ChannelChoices(const host::IChannelList* used);
// The entry of `slot`'s source in ChannelChoices (0: none or not among the used channels).
int ChannelChoiceOf(const TAOSlot& slot, const host::IChannelList* used);
// Entry 0 clears the source, entry i chooses used channel i - 1. std::out_of_range otherwise.
void ChooseChannel(TAOSlot& slot, const host::IChannelList* used, int entry);

// --- Output grid ------------------------------------------------------------------------------
struct GridLogic {
  static int RowCount(std::size_t slotCount) { return slotCount == 0 ? 1 : static_cast<int>(slotCount); }
  // Only the channel and source cells of existing slotCount open an editor.
  static bool Editable(int column, int row, std::size_t slotCount);
  static std::string OnOffText(const TAOSlot& slot) { return slot.Used() ? "Used" : "Unused"; }
  static std::string ChannelText(const TAOSlot& slot);
  static std::string SourceText(const TAOSlot& slot);
  // Fill of the value bar over -10 … +10 V, 0 … 1.
  static double BarFraction(double volts);
};

// --- Per-output dialog ------------------------------------------------------------------------
struct DialogFields {
  std::string x1, y1, x2, y2, k, n, predefined;
};

class ChannelDialogLogic {
 public:
  ChannelDialogLogic(TAnvolt& engine, std::size_t slot);

  std::size_t SlotIndex() const { return slot_; }
  TAOSlot& Slot() { return engine_.Slots().at(slot_); }
  bool CanGoPrevious() const { return slot_ > 0; }
  bool CanGoNext() const { return slot_ + 1 < engine_.Slots().size(); }
  void Previous();
  void Next();

  DialogFields Fields() const;
  std::string SourceUnit() const;     // "-" without a source
  std::string KUnit() const { return "V / " + SourceUnit(); }

  // A field text that is no number changes nothing and answers false.
  bool SetPointField(int which, const std::string& text);  // 0 x1, 1 y1, 2 x2, 3 y2
  bool SetK(const std::string& text);
  bool SetN(const std::string& text);
  bool SetPredefined(const std::string& text);
  // Timer: 0 → 100 ms, 1 → 1000 ms.
  static int TimerInterval(int choice) { return choice == 1 ? 1000 : 100; }

  // Bar graph texts: the inputs for +10 V, -10 V and the present output, and the output.
  std::string InputForText(double volts) const;
  std::string OutputText() const;
  // Pixels above the 0 V mark (5 per volt).
  static int BarOffset(double volts);

 private:
  TAnvolt& engine_;
  std::size_t slot_;
};

// --- Card page --------------------------------------------------------------------------------
struct CardPageLogic {
  // "None" followed by the card names.
  static std::vector<std::string> Entries(const TDevice& device);
  static int EntryOfSelected(const TDevice& device) { return device.GetSelectedCard() + 1; }
  // Selects card entry - 1 and fits the slotCount to it.
  static void Choose(TAnvolt& engine, int entry);
  static bool CountVisible(const TDevice& device) { return device.GetSelectedCard() >= 0; }
  static std::string CountText(const TDevice& device) {
    return std::to_string(device.GetAOChannelCount());
  }
};

}  // namespace anvolt::pages
