// The setup conflict resolver without widgets: the three columns of module panels, what each
// panel shows, which panels can be dragged where, the pairing buttons and the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/zentap/zentap_setup.hpp"

namespace zentap::pages {

// A module as the resolver shows it; chain -1 when it is not known.
struct ResolverModule {
  std::uint32_t type = 0;
  std::uint32_t serial = 0;
  std::int32_t chain = -1;
};

// 0: "Current modules", 1: "Assigned modules" (one slot per connected module, showing its
// stored partner), 2: "Setup modules".
enum class PanelKind : int { kCurrent = 0, kAssigned = 1, kSetup = 2 };
inline constexpr const char* kResolverColumnTitles[3] = {"Current modules", "Assigned modules",
                                                         "Setup modules"};
inline constexpr int kPanelHeight = 28;
inline constexpr int kColumnTop = 30;
inline constexpr int kChainLabelWidth = 20;
inline constexpr int kPanelLeft = 30;

struct PanelLook {
  std::string text;
  bool raised = true;
  std::uint32_t type = 0;  // picks the picture
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
struct ColumnLayout {
  std::vector<Rect> panels;          // one per module, list order
  std::vector<Rect> chainLabels;     // one per group of one chain
  std::vector<std::int32_t> chains;  // the chain index of each label
  int height = kColumnTop;           // bottom of the last panel
};
// Panels one under another from y = 30, grouped by chain, with a 20 px label left of each
// group; panels from x = 30, 40 px narrower than the column.
ColumnLayout LayoutColumn(const std::vector<std::int32_t>& chains, int columnWidth);

class ChainConfigLogic {
 public:
  ChainConfigLogic(std::vector<ResolverModule> current, std::vector<ResolverModule> setup,
                   Pairing pairing);

  int Count(PanelKind kind) const;
  PanelLook Look(PanelKind kind, int index) const;
  // The stored module paired with connected module `slot`, or -1.
  int PartnerOfSlot(int slot) const;
  const Pairing& Result() const { return pairing_; }

  bool CanDrag(PanelKind kind, int index) const;
  bool CanDrop(PanelKind from, int fromIndex, PanelKind to, int toIndex) const;
  // Carries out an allowed drop; false (nothing changed) for any other.
  bool Drop(PanelKind from, int fromIndex, PanelKind to, int toIndex);

  void AutoAssign();
  void AssignBySerial();
  void AssignByTopology();

  ColumnLayout Layout(PanelKind kind, int columnWidth) const;
  // The tallest column plus the button strip plus 10.
  int ClientHeight(int buttonStrip) const;

 private:
  bool Valid(PanelKind kind, int index) const;
  std::vector<ModuleIdentity> Identities(const std::vector<ResolverModule>& modules) const;

  std::vector<ResolverModule> current_;
  std::vector<ResolverModule> setup_;
  Pairing pairing_;  // per stored module: the connected module, or -1
};

}  // namespace zentap::pages
