/*
 * Computes the widget-free state of the conflict resolver. The constructor cleans up the incoming
 * pairing. Look and CanDrag/CanDrop read the pairing, while Drop and the three Assign methods are
 * the only members that change it. Layout and ClientHeight place the panels from each module's
 * chain index. The pairing is indexed by stored (setup) module and holds a connected-module index
 * or -1, so a connected slot's partner is found by a search (PartnerOfSlot).
 */
#include "chain_config_logic.hpp"

#include <algorithm>

namespace zentap::pages {

// A new label starts at each change of chain index, so the same chain split by another makes two
// labels. Example: chains {0,0,1}, width 200 gives labels at x 5 (y 30, height 56) and (y 86,
// height 28), 160 px wide panels at y 30, 58 and 86, and height 114.
ColumnLayout LayoutColumn(const std::vector<std::int32_t>& chains, int columnWidth) {
  ColumnLayout layout;
  int y = kColumnTop;
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (i == 0 || chains[i] != chains[i - 1]) {
      layout.chainLabels.push_back({kPanelLeft - kChainLabelWidth - 5, y, kChainLabelWidth, 0});
      layout.chains.push_back(chains[i]);
    }
    // The label opened above, or earlier for the same chain, grows by one panel per module.
    layout.chainLabels.back().height += kPanelHeight;
    layout.panels.push_back({kPanelLeft, y, std::max(columnWidth - 40, 0), kPanelHeight});
    y += kPanelHeight;
  }
  // An empty list keeps the height at kColumnTop.
  layout.height = y;
  return layout;
}

ChainConfigLogic::ChainConfigLogic(std::vector<ResolverModule> current,
                                   std::vector<ResolverModule> setup, Pairing pairing)
    : current_(std::move(current)), setup_(std::move(setup)), pairing_(std::move(pairing)) {
  // Missing entries are padded with -1 and extra ones are dropped, so there is exactly one entry
  // per stored module.
  pairing_.resize(setup_.size(), -1);
  // A partner outside the connected list, or taken twice, is no partner.
  std::vector<bool> taken(current_.size(), false);
  // The first stored module that claims a connected slot keeps it. Example: pairing {2,2,5} with
  // three connected modules becomes {2,-1,-1}.
  for (auto& p : pairing_) {
    if (p < 0 || static_cast<std::size_t>(p) >= current_.size() ||
        taken[static_cast<std::size_t>(p)]) {
      p = -1;
    } else {
      taken[static_cast<std::size_t>(p)] = true;
    }
  }
}

int ChainConfigLogic::Count(PanelKind kind) const {
  return static_cast<int>(kind == PanelKind::kSetup ? setup_.size() : current_.size());
}

bool ChainConfigLogic::Valid(PanelKind kind, int index) const {
  return index >= 0 && index < Count(kind);
}

// Returns the first stored module whose entry equals `slot`, or -1.
int ChainConfigLogic::PartnerOfSlot(int slot) const {
  for (std::size_t i = 0; i < pairing_.size(); ++i) {
    if (pairing_[i] == slot) return static_cast<int>(i);
  }
  return -1;
}

PanelLook ChainConfigLogic::Look(PanelKind kind, int index) const {
  PanelLook look;
  // An out-of-range index gets the default look: empty text, raised, type 0.
  if (!Valid(kind, index)) return look;
  const auto i = static_cast<std::size_t>(index);
  switch (kind) {
    case PanelKind::kCurrent:
      look.text = "SN:" + std::to_string(current_[i].serial);
      look.raised = true;
      look.type = current_[i].type;
      break;
    case PanelKind::kAssigned: {
      const int partner = PartnerOfSlot(index);
      look.text = partner < 0
                      ? ""
                      : "SN:" + std::to_string(setup_[static_cast<std::size_t>(partner)].serial);
      look.raised = partner >= 0;
      // The picture stays that of the connected module, and the serial is that of its partner. The
      // panel is sunken when the slot is empty.
      look.type = current_[i].type;
      break;
    }
    case PanelKind::kSetup: {
      // A paired stored module is shown as a blank, sunken panel in its own column.
      const bool paired = pairing_[i] >= 0;
      look.text = paired ? "" : "SN:" + std::to_string(setup_[i].serial);
      look.raised = !paired;
      look.type = setup_[i].type;
      break;
    }
  }
  return look;
}

bool ChainConfigLogic::CanDrag(PanelKind kind, int index) const {
  if (!Valid(kind, index)) return false;
  // Current panels are never draggable, so only filled assigned slots and unpaired setup panels
  // start a drag.
  if (kind == PanelKind::kAssigned) return PartnerOfSlot(index) >= 0;
  if (kind == PanelKind::kSetup) return pairing_[static_cast<std::size_t>(index)] < 0;
  return false;
}

bool ChainConfigLogic::CanDrop(PanelKind from, int fromIndex, PanelKind to, int toIndex) const {
  if (!CanDrag(from, fromIndex) || !Valid(to, toIndex)) return false;
  // A filled slot can be dropped on any setup panel, and the drop unpairs it whichever panel it
  // lands on.
  if (to == PanelKind::kSetup) return from == PanelKind::kAssigned;
  // A slot can only receive into an empty slot whose connected module has the same type as the
  // dragged one.
  if (to != PanelKind::kAssigned || PartnerOfSlot(toIndex) >= 0) return false;
  const std::uint32_t type = from == PanelKind::kSetup
                                 ? setup_[static_cast<std::size_t>(fromIndex)].type
                                 : current_[static_cast<std::size_t>(fromIndex)].type;
  return type == current_[static_cast<std::size_t>(toIndex)].type;
}

bool ChainConfigLogic::Drop(PanelKind from, int fromIndex, PanelKind to, int toIndex) {
  if (!CanDrop(from, fromIndex, to, toIndex)) return false;
  if (to == PanelKind::kSetup) {
    // The stored module in the dragged slot loses its partner.
    pairing_[static_cast<std::size_t>(PartnerOfSlot(fromIndex))] = -1;
  } else if (from == PanelKind::kSetup) {
    pairing_[static_cast<std::size_t>(fromIndex)] = toIndex;
  } else {
    // The stored module moves from its old slot to the new empty slot.
    pairing_[static_cast<std::size_t>(PartnerOfSlot(fromIndex))] = toIndex;
  }
  return true;
}

std::vector<ModuleIdentity> ChainConfigLogic::Identities(
    const std::vector<ResolverModule>& modules) const {
  std::vector<ModuleIdentity> ids;
  for (const auto& m : modules) ids.push_back({m.type, m.serial});
  return ids;
}

void ChainConfigLogic::AutoAssign() {
  zentap::AutoAssign(Identities(setup_), Identities(current_), pairing_);
}

void ChainConfigLogic::AssignBySerial() {
  // Replaces the whole pairing with the result.
  pairing_ = PairBySerial(Identities(setup_), Identities(current_));
}

void ChainConfigLogic::AssignByTopology() {
  pairing_ = PairByTopology(Identities(setup_), Identities(current_));
}

ColumnLayout ChainConfigLogic::Layout(PanelKind kind, int columnWidth) const {
  const auto& modules = kind == PanelKind::kSetup ? setup_ : current_;
  std::vector<std::int32_t> chains;
  for (const auto& m : modules) chains.push_back(m.chain);
  return LayoutColumn(chains, columnWidth);
}

int ChainConfigLogic::ClientHeight(int buttonStrip) const {
  // The width does not affect heights, so 0 is passed. Example: 3 connected modules give 114 and 5
  // stored give 170, so a button strip of 40 yields 220.
  const int tallest =
      std::max(Layout(PanelKind::kCurrent, 0).height, Layout(PanelKind::kSetup, 0).height);
  return tallest + buttonStrip + 10;
}

}  // namespace zentap::pages
