// A small simulated rig for the driver tests: one chain with an ES411 and an ES420, scanned,
// with the world clock stepped by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "es400_driver.h"
#include "es400_sim.h"

namespace es400::testing {

class Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    ES4xxSim_Reset();
    ES4xxSim_SetStepped(true);
    ASSERT_EQ(ES4xxSim_SetWorldTime(0), ES4XX_OK);
    chain = ES4xxSim_AddChain("10.0.0.7");
    es411 = ES4xxSim_AddModule(chain, ES4XX_TYPE_ES411, 411042);
    es420 = ES4xxSim_AddModule(chain, ES4XX_TYPE_ES420, 420042);
    ASSERT_NE(es411, 0u);
    ASSERT_NE(es420, 0u);
    ASSERT_EQ(ES4xx_FindHardware(), ES4XX_OK);
  }
  void TearDown() override { ES4xxSim_LoadDefaultRig(); }

  ES4xxHandle channel(ES4xxHandle device, std::uint32_t index) {
    return ES4xxSim_ChannelHandle(device, index);
  }

  static void constantSignal(ES4xxHandle channel, double raw) {
    ES4xxSimSignal s{};
    s.offset = raw;
    ASSERT_EQ(ES4xxSim_SetSignal(channel, &s), ES4XX_OK);
  }

  // A stopped list on `device` with the given channels and period.
  ES4xxHandle makeList(ES4xxHandle device, std::vector<ES4xxHandle> channels, std::uint32_t period,
                       std::uint32_t bufferBytes = 1u << 20,
                       std::uint32_t mode = ES4XX_BUFFER_KEEP_NEWEST) {
    ES4xxHandle list = 0;
    EXPECT_EQ(ES4xx_CreateDAQList(device, &list), ES4XX_OK);
    EXPECT_EQ(ES4xx_DAQListSetSamplePeriod(list, period), ES4XX_OK);
    EXPECT_EQ(ES4xx_DAQListSetBuffer(list, bufferBytes, mode, bufferBytes / 2, 0, 0), ES4XX_OK);
    for (ES4xxHandle c : channels) EXPECT_EQ(ES4xx_DAQListAddChannel(list, c), ES4XX_OK);
    return list;
  }

  // Every pending record of the list, as 32-bit words.
  static std::vector<std::uint32_t> drain(ES4xxHandle list) {
    std::vector<std::uint32_t> all;
    std::vector<std::uint32_t> buffer(4096);
    for (;;) {
      std::uint32_t bytes = 0;
      EXPECT_EQ(ES4xx_DAQListGetData(list, static_cast<std::uint32_t>(buffer.size() * 4), &bytes,
                                     buffer.data()),
                ES4XX_OK);
      if (bytes == 0) return all;
      all.insert(all.end(), buffer.begin(), buffer.begin() + bytes / 4);
    }
  }

  // Time stamps (first word of each record of `words` words).
  static std::vector<std::uint32_t> stamps(const std::vector<std::uint32_t>& data,
                                           std::size_t words) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + words <= data.size(); i += words) out.push_back(data[i]);
    return out;
  }

  ES4xxHandle chain = 0, es411 = 0, es420 = 0;
};

}  // namespace es400::testing
