// The run-time binding on the stand-in library: counted across users, refused when incomplete,
// absent without a library.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "anvolt_engine.hpp"
#include "daqmx_binding.hpp"
#include "platform/daqmx/daqmx_sim.h"

namespace anvolt {
namespace {

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DAQmxSim_Reset();
    ASSERT_EQ(DaqmxBinding::ReferenceCount(), 0);
  }
  void TearDown() override { ::unsetenv(kDaqmxFolderVariable); }
  void Use(const char* folder) { ::setenv(kDaqmxFolderVariable, folder, 1); }
};

TEST_F(BindingTest, CountedAcrossUsers) {
  Use(ANVOLT_DAQMX_DIR);
  const DaqmxApi* first = DaqmxBinding::Acquire();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DaqmxBinding::Acquire(), first);
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 2);
  DaqmxBinding::Release();
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 1);
  DaqmxBinding::Release();
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 0);
  EXPECT_THROW(DaqmxBinding::Release(), std::logic_error);
}

TEST_F(BindingTest, MissingLibraryFindsNoCard) {
  Use("/nonexistent/anvolt");
  EXPECT_EQ(DaqmxBinding::Acquire(), nullptr);
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 0);
  TAnvolt engine("/nonexistent/Anvolt.ini");
  EXPECT_EQ(engine.Device().GetCardCount(), 0);
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 0);
}

TEST_F(BindingTest, IncompleteLibraryIsRefusedWithNothingHeld) {
  Use(ANVOLT_PARTIAL_DIR);
  try {
    DaqmxBinding::Acquire();
    ADD_FAILURE() << "an incomplete library was bound";
  } catch (const BindingError& e) {
    EXPECT_NE(std::string(e.what()).find("DAQmxAddGlobalChansToTask"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 0);
  EXPECT_THROW(TAnvolt("/nonexistent/Anvolt.ini"), BindingError);
}

// Enumeration through the bound library: supported cards in list order, reset; the others
// skipped and left alone. Each engine holds the binding until it goes.
TEST_F(BindingTest, EnumeratesTheSimulatedCards) {
  Use(ANVOLT_DAQMX_DIR);
  ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6713", 8, 1), 0);
  ASSERT_EQ(DAQmxSim_AddCard("Dev2", "USB-6009", 2, 2), 0);
  ASSERT_EQ(DAQmxSim_AddCard("Dev3", "PCI-6229", 4, 3), 0);
  ASSERT_EQ(DAQmxSim_AddCard("Dev4", "Unknown-1", 4, 4), 0);
  ASSERT_EQ(DAQmxSim_AddCard("Dev5", "PCI-6221", 2, 5), 0);
  ASSERT_EQ(DAQmxSim_FailNextProductTypeRead("Dev5"), 0);
  {
    TAnvolt a("/nonexistent/Anvolt.ini");
    TAnvolt b("/nonexistent/Anvolt.ini");
    EXPECT_EQ(DaqmxBinding::ReferenceCount(), 2);
    auto& device = static_cast<TNIDevice&>(a.Device());
    ASSERT_EQ(device.GetCardCount(), 2);
    EXPECT_EQ(device.GetCardNames(), "Dev1\rDev3\r");
    EXPECT_EQ(device.Cards()[0].board.AOChannels(), 8);
    EXPECT_EQ(device.Cards()[1].board.AOChannels(), 4);
    for (auto [name, resets] : {std::pair{"Dev1", 2u}, std::pair{"Dev2", 0u}, std::pair{"Dev3", 2u},
                                std::pair{"Dev4", 0u}, std::pair{"Dev5", 1u}}) {
      std::uint32_t count = 99;
      ASSERT_EQ(DAQmxSim_GetResetCount(name, &count), 0);
      EXPECT_EQ(count, resets) << name;  // Dev5's product type failed for the first engine only
    }
    a.SelectCard(1);
    EXPECT_EQ(a.Slots().size(), 4u);
    a.Slots()[2].SetKind(kConstant);
    a.Slots()[2].SetPredefinedValue(-7.5);
    a.ComputeAndWrite();
    double volts = 0;
    ASSERT_EQ(DAQmxSim_GetOutput("Dev3", 2, &volts, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(volts, -7.5, 20.0 / 65535);
  }
  EXPECT_EQ(DaqmxBinding::ReferenceCount(), 0);
  std::uint32_t tasks = 99;
  DAQmxSim_GetTaskCount(&tasks);
  EXPECT_EQ(tasks, 0u);
}

// A card change to fewer outputs on the stand-in: slots go from the end, the old card is left at
// its safe values with no task holding it.
TEST_F(BindingTest, CardChangeLeavesTheOldCardAtItsSafeValues) {
  Use(ANVOLT_DAQMX_DIR);
  ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6259", 4, 1), 0);
  ASSERT_EQ(DAQmxSim_AddCard("Dev2", "PCI-6251", 2, 2), 0);
  TAnvolt engine("/nonexistent/Anvolt.ini");
  engine.SelectCard(0);
  ASSERT_EQ(engine.Slots().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    engine.Slots()[i].SetPredefinedValue(-1.0 - static_cast<double>(i));
  }
  engine.ComputeAndWrite();  // no sources: the outputs hold 0 V, their last value
  double before = 99;
  ASSERT_EQ(DAQmxSim_GetOutput("Dev1", 3, &before, nullptr, nullptr, nullptr), 0);
  ASSERT_NEAR(before, 0.0, 20.0 / 65535);
  engine.SelectCard(1);
  ASSERT_EQ(engine.Slots().size(), 2u);
  EXPECT_EQ(engine.Slots()[1].PredefinedValue(), -2.0);  // kept from the front
  for (int i = 0; i < 4; ++i) {
    double volts = 99;
    DAQmxTaskHandle owner = 99;
    ASSERT_EQ(DAQmxSim_GetOutput("Dev1", i, &volts, nullptr, nullptr, &owner), 0);
    EXPECT_NEAR(volts, -1.0 - i, 20.0 / 65535) << i;
    EXPECT_EQ(owner, 0u) << i;
  }
  double volts = 99;
  ASSERT_EQ(DAQmxSim_GetOutput("Dev2", 1, &volts, nullptr, nullptr, nullptr), 0);
  EXPECT_NEAR(volts, -2.0, 20.0 / 65535);
}

}  // namespace
}  // namespace anvolt
