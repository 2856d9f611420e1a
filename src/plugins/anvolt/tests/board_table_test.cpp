// The board table offers exactly the supported models, with their output counts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board_props.hpp"

namespace anvolt {
namespace {

// The models expected to offer output, each with its AOChannels count. Any table row not named
// here must report OffersOutput false, and each one named must report exactly this count.
const std::map<std::string, int> kOffered = {
    {"PCI-6703", 16},         {"PCI-6733", 8},      {"PCI-6052E", 2}, {"DAQCard-6036E", 2},
    {"PCI-6221", 2},          {"DAQCard-6062E", 2}, {"PXI-6221", 2},  {"PCI-6070E", 2},
    {"PCI-6221 (37-pin)", 2}, {"PCI-6071E", 2},     {"PCI-6229", 4},  {"PCI-MIO-16E-1", 2},
    {"PXI-6229", 4},          {"PCI-MIO-16E-4", 2}, {"PCI-6251", 2},  {"PCI-6031E", 2},
    {"PXI-6251", 2},          {"PCIe-6251", 2},     {"PCI-6259", 4},  {"PCIe-6259", 4},
    {"PXI-6259", 4},          {"PCI-6281", 2},      {"PXI-6281", 2},  {"PCI-6255", 2},
    {"PXI-6289", 4},          {"PCI-6225", 2},      {"PCI-6713", 8},  {"PXI-6225", 2},
    {"PCI-6731", 4}};

// The whole table is walked once. A model seen twice fails its insert into the set, and the map of
// offering rows must equal kOffered exactly. An extra or missing offering model, or a changed
// count, therefore fails the test.
TEST(BoardTable, OffersExactlyTheSupportedModelsWithTheirOutputCounts) {
  // 75 rows in all, so most rows are in the table but offer no output.
  ASSERT_EQ(BoardTable().size(), 75u);
  std::map<std::string, int> offered;
  std::set<std::string> models;
  for (const TMXBoardProps& row : BoardTable()) {
    EXPECT_TRUE(models.insert(row.model).second) << "twice: " << row.model;
    if (row.OffersOutput()) offered[row.model] = row.AOChannels();
  }
  EXPECT_EQ(offered, kOffered);
}

// FindBoard's result tests as a bool and dereferences to an index into BoardTable. Lower case, a
// trailing space, a prefix and the empty string all miss, so a model must match character for
// character.
TEST(BoardTable, ModelsAreComparedExactly) {
  ASSERT_TRUE(FindBoard("PCI-6221 (37-pin)"));
  EXPECT_EQ(BoardTable()[*FindBoard("PCI-6221 (37-pin)")].AOChannels(), 2);
  EXPECT_TRUE(FindBoard("DAQPad-6015(BNC)"));
  EXPECT_FALSE(FindBoard("pci-6221"));
  EXPECT_FALSE(FindBoard("PCI-6221 "));
  EXPECT_FALSE(FindBoard("PCI-622"));
  EXPECT_FALSE(FindBoard(""));
}

}  // namespace
}  // namespace anvolt
