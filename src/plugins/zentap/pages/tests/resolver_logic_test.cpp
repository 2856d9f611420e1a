// The conflict resolver's rules: what the panels show, which drags and drops are allowed and
// what they change, the three pairing buttons, and the column layout.
#include <gtest/gtest.h>

#include "plugins/zentap/pages/chain_config_logic.hpp"

namespace zentap::pages {
namespace {

// Checks the conflict resolver through one fixture with three connected and three stored modules.
// A Pairing holds, for each stored module in list order, the index of the connected module it is
// paired with, or -1. The default {2, -1, -1} pairs stored V 3 with connected V 3. The tests cover
// panel text and looks per column, every allowed and refused drag and drop with the pairing it
// leaves, the three pairing buttons in sequence, clean-up of an out-of-range pairing, and the
// pixel layout of a column.
constexpr std::uint32_t V = kTypeES411;
constexpr std::uint32_t T = kTypeES420;
using K = PanelKind;

// Connected: V 1 (chain 0), T 2 (chain 0), V 3 (chain 1). Stored: V 3, V 9, T 8.
// By serial only stored V 3 finds connected V 3.
class ZentapResolver : public ::testing::Test {
 protected:
  // Each call builds a new resolver, so every case below starts from the same pairing; the default
  // is the by-serial pairing of stored V 3 (index 0) with connected V 3 (index 2).
  ChainConfigLogic Make(Pairing pairing = {2, -1, -1}) {
    return ChainConfigLogic({{V, 1, 0}, {T, 2, 0}, {V, 3, 1}}, {{V, 3, 0}, {V, 9, 0}, {T, 8, 1}},
                            std::move(pairing));
  }
};

TEST_F(ZentapResolver, PanelsShowSerialsAndFramesByKind) {
  ChainConfigLogic r = Make();
  EXPECT_EQ(r.Count(K::kCurrent), 3);
  EXPECT_EQ(r.Count(K::kAssigned), 3);
  EXPECT_EQ(r.Count(K::kSetup), 3);
  struct Case {
    K kind;
    int index;
    const char* text;
    bool raised;
    std::uint32_t type;
  };
  // Assigned panel j shows the stored module paired with connected j, so slots 0 and 1 are blank
  // and slot 2 shows SN:3. A paired stored module is blanked in the setup column, so setup 0 is
  // blank while setup 1 and 2 stay raised.
  const Case cases[] = {
      {K::kCurrent, 0, "SN:1", true, V},  {K::kCurrent, 2, "SN:3", true, V},
      {K::kAssigned, 0, "", false, V},    {K::kAssigned, 1, "", false, T},
      {K::kAssigned, 2, "SN:3", true, V}, {K::kSetup, 0, "", false, V},
      {K::kSetup, 1, "SN:9", true, V},    {K::kSetup, 2, "SN:8", true, T},
  };
  for (const Case& c : cases) {
    const PanelLook look = r.Look(c.kind, c.index);
    // The kind and index are streamed so a failing row can be identified.
    EXPECT_EQ(look.text, c.text) << static_cast<int>(c.kind) << "/" << c.index;
    EXPECT_EQ(look.raised, c.raised) << static_cast<int>(c.kind) << "/" << c.index;
    EXPECT_EQ(look.type, c.type) << static_cast<int>(c.kind) << "/" << c.index;
  }
}

TEST_F(ZentapResolver, DragAndDropRules) {
  struct Case {
    const char* what;
    K from;
    int fromIndex;
    K to;
    int toIndex;
    bool allowed;
    Pairing after;
  };
  // Reading an `after` value: dropping stored 1 (V 9) on slot 0 writes connected index 0 into
  // entry 1, giving {2, 0, -1}. Dropping slot 2 onto its own column at slot 0 moves stored V 3
  // from connected 2 to connected 0, giving {0, -1, -1}.
  const Case cases[] = {
      {"current panels never move", K::kCurrent, 0, K::kAssigned, 0, false, {2, -1, -1}},
      {"an unpaired slot cannot be dragged", K::kAssigned, 0, K::kSetup, 1, false, {2, -1, -1}},
      {"a paired stored module cannot be dragged",
       K::kSetup,
       0,
       K::kAssigned,
       0,
       false,
       {2, -1, -1}},
      {"stored onto an unpaired slot of its type", K::kSetup, 1, K::kAssigned, 0, true, {2, 0, -1}},
      {"stored onto a slot of another type", K::kSetup, 1, K::kAssigned, 1, false, {2, -1, -1}},
      {"stored onto a paired slot", K::kSetup, 1, K::kAssigned, 2, false, {2, -1, -1}},
      {"stored T onto the T slot", K::kSetup, 2, K::kAssigned, 1, true, {2, -1, 1}},
      {"a slot back onto any stored panel dissolves",
       K::kAssigned,
       2,
       K::kSetup,
       2,
       true,
       {-1, -1, -1}},
      {"a slot's partner moves to an unpaired slot of its type",
       K::kAssigned,
       2,
       K::kAssigned,
       0,
       true,
       {0, -1, -1}},
      {"not to a slot of another type", K::kAssigned, 2, K::kAssigned, 1, false, {2, -1, -1}},
      {"not onto itself", K::kAssigned, 2, K::kAssigned, 2, false, {2, -1, -1}},
      {"stored onto stored", K::kSetup, 1, K::kSetup, 2, false, {2, -1, -1}},
      {"onto a current panel", K::kSetup, 1, K::kCurrent, 0, false, {2, -1, -1}},
      {"an index outside the column", K::kSetup, 5, K::kAssigned, 0, false, {2, -1, -1}},
  };
  for (const Case& c : cases) {
    ChainConfigLogic r = Make();
    // CanDrop must agree with Drop, and a refused Drop must leave the pairing as it was.
    EXPECT_EQ(r.CanDrop(c.from, c.fromIndex, c.to, c.toIndex), c.allowed) << c.what;
    EXPECT_EQ(r.Drop(c.from, c.fromIndex, c.to, c.toIndex), c.allowed) << c.what;
    EXPECT_EQ(r.Result(), c.after) << c.what;
  }
}

TEST_F(ZentapResolver, PairingButtons) {
  // Auto assign keeps the pair by serial and pairs the rest by type in list order.
  ChainConfigLogic r = Make();
  // Stored V 3 keeps connected 2 by serial, V 9 takes the first free V (0) and T 8 takes the only
  // T (1).
  r.AutoAssign();
  EXPECT_EQ(r.Result(), (Pairing{2, 0, 1}));
  // By topology starts over: stored V 3 takes the first connected V.
  r.AssignByTopology();
  EXPECT_EQ(r.Result(), (Pairing{0, 2, 1}));
  // By serial starts over and pairs only equal serials.
  r.AssignBySerial();
  EXPECT_EQ(r.Result(), (Pairing{2, -1, -1}));
  // A moved pair survives auto assign.
  ASSERT_TRUE(r.Drop(K::kAssigned, 2, K::kAssigned, 0));
  r.AutoAssign();
  EXPECT_EQ(r.Result(), (Pairing{0, 2, 1}));
}

TEST_F(ZentapResolver, APairingOutsideTheListsIsDropped) {
  // The 7 has no connected module, so stored 0 becomes -1. The missing third entry also reads back
  // as -1, and stored 1 keeps connected 2.
  ChainConfigLogic r = Make({7, 2});
  EXPECT_EQ(r.Result(), (Pairing{-1, 2, -1}));
}

TEST_F(ZentapResolver, ColumnsStackPanelsByChain) {
  ChainConfigLogic r = Make();
  // Panels start at x 30 and y 30, are 160 wide in a 200 wide column and are 28 high. Panel 2
  // therefore sits at 30 + 2 * 28 = 86.
  const ColumnLayout current = r.Layout(K::kCurrent, 200);
  ASSERT_EQ(current.panels.size(), 3u);
  EXPECT_EQ(current.panels[0].x, 30);
  EXPECT_EQ(current.panels[0].y, 30);
  EXPECT_EQ(current.panels[0].width, 160);
  EXPECT_EQ(current.panels[0].height, 28);
  EXPECT_EQ(current.panels[2].y, 86);
  ASSERT_EQ(current.chainLabels.size(), 2u);
  EXPECT_EQ(current.chains, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(current.chainLabels[0].y, 30);
  // A chain's label spans all of its panels: chain 0 has two panels, so 2 * 28 = 56, and chain 1
  // has one panel, so 28.
  EXPECT_EQ(current.chainLabels[0].height, 56);
  EXPECT_EQ(current.chainLabels[0].width, 20);
  EXPECT_LE(current.chainLabels[0].x + 20, 30);
  EXPECT_EQ(current.chainLabels[1].y, 86);
  EXPECT_EQ(current.chainLabels[1].height, 28);
  // 30 + 3 * 28 = 114, the bottom of the last panel.
  EXPECT_EQ(current.height, 114);

  ChainConfigLogic tall({{V, 1, 0}}, {{V, 1, 0}, {V, 2, 0}, {V, 3, 0}, {V, 4, 2}}, {0});
  // The expected height counts the four stored panels of the taller column, not the one connected
  // panel.
  EXPECT_EQ(tall.ClientHeight(40), 30 + 4 * 28 + 40 + 10);
}

}  // namespace
}  // namespace zentap::pages
