// DAQ lists of the simulated driver: record layout, timing from the module clock, overrun,
// gaps, start latency and the driver clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "rig.hpp"

namespace es400::testing {
namespace {

using Daq = Rig;

// Runs DAQ lists of the simulated driver through the Rig fixture and checks the words they return.
// Each test builds lists on the fixture's ES411 or ES420, starts them, moves world time with
// ES4xxSim_Advance (stepped, except where a test switches it off) and drains the records. Each
// record is a microsecond stamp from the module clock followed by one raw value per listed channel
// in list order. Periods are passed in 100 ns ticks, while stamps and world time are in
// microseconds. k2To32 is the point where 32-bit stamps and the driver clock wrap.
constexpr std::uint64_t k2To32 = 1ull << 32;

// The list orders v2 before v0, so each record reads stamp, v2, v0 regardless of channel index.
TEST_F(Daq, RecordsHoldStampAndRawValuesInListOrderAtThePeriod) {
  const ES4xxHandle v0 = channel(es411, 0), v2 = channel(es411, 2);
  constantSignal(v0, 1500000.0);  // 1.5 V in uV
  constantSignal(v2, -250000.0);
  const ES4xxHandle list = makeList(es411, {v2, v0}, 10000);  // 1 ms
  ES4xxSim_Advance(777);                                      // start at world 777 us
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(10000);

  // Records fall on the start and on every 1 ms after it, endpoint included: 10 ms of running
  // gives 11 records of 3 words, stamps 777 to 10777.
  const std::vector<std::uint32_t> data = drain(list);
  ASSERT_EQ(data.size(), 11u * 3u);  // records at 0, 1, ..., 10 ms after the start
  for (std::size_t r = 0; r < 11; ++r) {
    EXPECT_EQ(data[3 * r], 777u + 1000u * r);
    EXPECT_EQ(static_cast<std::int32_t>(data[3 * r + 1]), -250000);
    EXPECT_EQ(static_cast<std::int32_t>(data[3 * r + 2]), 1500000);
  }
  // At world 11776 the next record, due at 11777, is not made yet; one more microsecond makes
  // exactly one record.
  ES4xxSim_Advance(999);
  EXPECT_TRUE(drain(list).empty()) << "no record before the next period is due";
  ES4xxSim_Advance(1);
  EXPECT_EQ(drain(list).size(), 3u);

  // Eight bytes cannot hold one 12-byte record, so the call fails instead of copying part of a
  // record.
  std::uint32_t small[2], bytes = 99;
  EXPECT_EQ(ES4xx_DAQListGetData(list, sizeof small, &bytes, small), ES4XX_ERR_BUFFER_TOO_SMALL);
}

// Period 200000 is 20 ms; 100 ms gives records at 0, 20, ..., 100 ms, six in all.
TEST_F(Daq, GetDataMovesOnlyWholeRecords) {
  const ES4xxHandle list = makeList(es420, {channel(es420, 0), channel(es420, 7)}, 200000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(100000);  // 6 records at 50 Hz
  std::uint32_t buffer[8] = {}, bytes = 0;
  // 28 bytes fit two 12-byte records; the partial third is left queued, and buffer[3] is the stamp
  // of the second record.
  ASSERT_EQ(ES4xx_DAQListGetData(list, 7 * 4, &bytes, buffer), ES4XX_OK);
  EXPECT_EQ(bytes, 2u * 3u * 4u);
  EXPECT_EQ(buffer[3], 20000u);
  EXPECT_EQ(stamps(drain(list), 3), (std::vector<std::uint32_t>{40000, 60000, 80000, 100000}));
}

TEST_F(Daq, ModuleClockDriftStretchesTheStamps) {
  ASSERT_EQ(ES4xxSim_SetClockDrift(es411, 100.0), ES4XX_OK);
  // Period 1000 is 100 us; 2,000,000 bytes hold more than the 100,011 records of 8 bytes, so
  // nothing overruns.
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 1000, 2'000'000);  // 10 kHz
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(10'000'000);  // 10 s of world time

  const std::vector<std::uint32_t> s = stamps(drain(list), 2);
  // +100 ppm: the module has counted 10.001 s, one record per 100 us of module time.
  ASSERT_EQ(s.size(), 100'011u);
  EXPECT_EQ(s.back(), 10'001'000u);
  for (std::size_t i = 1; i < s.size(); ++i) ASSERT_EQ(s[i] - s[i - 1], 100u) << i;
  EXPECT_EQ(ES4xxSim_ModuleTime(es411), 10'001'000u);
  std::uint32_t clock = 0;
  ASSERT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
  EXPECT_EQ(clock, 10'000'000u) << "the driver clock is world time";
  // Drift cannot change while the module has a running list.
  EXPECT_EQ(ES4xxSim_SetClockDrift(es411, 0.0), ES4XX_ERR_BUSY);
}

TEST_F(Daq, StampsWrapAt2To32Microseconds) {
  // Module time starts 250 us before the wrap; six records at 100 us steps cross it, and 2^32 -
  // 250 + 300 wraps to 50.
  ASSERT_EQ(ES4xxSim_SetModuleTime(es411, k2To32 - 250), ES4XX_OK);
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 1000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(500);
  EXPECT_EQ(stamps(drain(list), 2),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(k2To32 - 250),
                                        static_cast<std::uint32_t>(k2To32 - 150),
                                        static_cast<std::uint32_t>(k2To32 - 50), 50, 150, 250}));
}

// The driver clock is the low 32 bits of world time: 2^32 - 5 + 12 reads 7, while
// ES4xxSim_WorldTime keeps 2^32 + 7.
TEST_F(Daq, GetClockIsWorldTimeWrappingAt2To32) {
  std::uint32_t clock = 1;
  ASSERT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
  EXPECT_EQ(clock, 0u);
  ASSERT_EQ(ES4xxSim_SetWorldTime(k2To32 - 5), ES4XX_OK);
  ASSERT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
  EXPECT_EQ(clock, k2To32 - 5);
  ES4xxSim_Advance(12);
  ASSERT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
  EXPECT_EQ(clock, 7u);
  EXPECT_EQ(ES4xxSim_WorldTime(), k2To32 + 7);
  EXPECT_EQ(ES4xx_GetClock(nullptr), ES4XX_ERR_NULL_POINTER);
}

// Outside stepped mode world time follows the steady clock, so a 3 ms sleep moves it by at least
// 3000 us.
TEST_F(Daq, RealTimeClockMovesOnItsOwn) {
  ES4xxSim_SetStepped(false);
  std::uint32_t first = 0, second = 0;
  ASSERT_EQ(ES4xx_GetClock(&first), ES4XX_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  ASSERT_EQ(ES4xx_GetClock(&second), ES4XX_OK);
  EXPECT_GE(second - first, 3000u);
}

TEST_F(Daq, FullBufferDropsTheOldestOrTheNewestRecordsByMode) {
  struct Case {
    std::uint32_t mode;
    std::vector<std::uint32_t> kept;
  };
  for (const Case& c : {Case{ES4XX_BUFFER_KEEP_NEWEST, {500, 600, 700, 800, 900}},
                        Case{ES4XX_BUFFER_KEEP_OLDEST, {0, 100, 200, 300, 400}}}) {
    SCOPED_TRACE(c.mode);
    // 47 bytes hold 5 whole 8-byte records; with 100 us periods, 900 us makes the 10 records from
    // 0 to 900.
    ES4xxHandle lists[1] = {makeList(es411, {channel(es411, 1)}, 1000, 5 * 8 + 7, c.mode)};
    ASSERT_EQ(ES4xx_StartDAQLists(1, lists), ES4XX_OK);
    // KEEP_NEWEST discards 0 to 400 and KEEP_OLDEST discards 500 to 900; either way 5 records
    // count as overruns.
    ES4xxSim_Advance(900);  // 10 records made, room for 5
    EXPECT_EQ(stamps(drain(lists[0]), 2), c.kept);
    EXPECT_EQ(ES4xxSim_OverrunCount(lists[0]), 5u);
    ES4xxSim_Advance(100);
    EXPECT_EQ(stamps(drain(lists[0]), 2), std::vector<std::uint32_t>{1000})
        << "reading made room again";
    // Deleting the list and rewinding world time lets the next case start from stamp 0.
    ASSERT_EQ(ES4xx_DeleteDAQList(lists[0]), ES4XX_OK);
    ASSERT_EQ(ES4xxSim_SetWorldTime(0), ES4XX_OK);
  }
}

TEST_F(Daq, LongIdleKeepsOnlyTheNewestBufferFull) {
  // 24 bytes hold three 8-byte records.
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 1000, 3 * 8);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  // At 100 us per record an hour makes 36,000,001 records, 0 through 3,600,000,000 us, all below
  // 2^32, so the stamps do not wrap.
  ES4xxSim_Advance(3'600'000'000ull);  // an hour at 10 kHz
  EXPECT_EQ(stamps(drain(list), 2),
            (std::vector<std::uint32_t>{static_cast<std::uint32_t>(3'599'999'800ull),
                                        static_cast<std::uint32_t>(3'599'999'900ull),
                                        static_cast<std::uint32_t>(3'600'000'000ull)}));
  EXPECT_EQ(ES4xxSim_OverrunCount(list), 36'000'001u - 3u);
}

// Records at 0, 10 and 20 ms come before the drop; the two dropped are 30 and 40 ms, after which
// 50 and 60 ms follow with their true stamps.
TEST_F(Daq, DroppedRecordsLeaveAGapInTheStamps) {
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 100000);  // 10 ms
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(20000);
  ASSERT_EQ(ES4xxSim_DropRecords(es411, 2), ES4XX_OK);
  ES4xxSim_Advance(40000);
  EXPECT_EQ(stamps(drain(list), 2), (std::vector<std::uint32_t>{0, 10000, 20000, 50000, 60000}));
}

// The ES420 waits 2500 us and starts at module time 1,000,000, while the ES411 has no latency and
// starts at 0.
TEST_F(Daq, EachModuleStartsAfterItsLatency) {
  ASSERT_EQ(ES4xxSim_SetStartLatency(es420, 2500), ES4XX_OK);
  ASSERT_EQ(ES4xxSim_SetModuleTime(es420, 1'000'000), ES4XX_OK);
  const ES4xxHandle fast = makeList(es411, {channel(es411, 0)}, 10000);
  const ES4xxHandle slow = makeList(es420, {channel(es420, 0)}, 200000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(2499);
  EXPECT_EQ(stamps(drain(fast), 2), (std::vector<std::uint32_t>{0, 1000, 2000}));
  EXPECT_TRUE(drain(slow).empty());
  ES4xxSim_Advance(1);
  // The first ES420 stamp is its module time when world time reaches 2500 us: 1,000,000 + 2500.
  EXPECT_EQ(stamps(drain(slow), 2), std::vector<std::uint32_t>{1'002'500});
}

// Raw values are microvolts for the ES411 and millidegrees Celsius for the ES420, clipped to the
// configured range or thermocouple limit.
TEST_F(Daq, SignalsAreRawUnitsClippedToTheModuleRange) {
  const ES4xxHandle v0 = channel(es411, 0), t0 = channel(es420, 0), t1 = channel(es420, 1);
  ASSERT_EQ(ES411_SetMeasurementRange(v0, 100), ES4XX_OK);
  constantSignal(v0, 5'000'000.0);  // 5 V on the 100 mV range
  constantSignal(t0, 2'000'000.0);  // 2000 degrees Celsius, above type K
  ES4xxSimSignal ramp{};
  ramp.offset = 20000.0;
  ramp.slopePerSecond = 1000.0;  // 1 degree per second
  ASSERT_EQ(ES4xxSim_SetSignal(t1, &ramp), ES4XX_OK);
  // A 1 Hz period over 2 s gives records at 0, 1 and 2 s: 2 words each for volts, 3 for temps.
  const ES4xxHandle volts = makeList(es411, {v0}, 10000000);  // 1 Hz
  const ES4xxHandle temps = makeList(es420, {t0, t1}, 10000000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(2'000'000);
  const auto v = drain(volts);
  const auto t = drain(temps);
  ASSERT_EQ(v.size(), 3u * 2u);
  ASSERT_EQ(t.size(), 3u * 3u);
  // 5 V clips to the 100 mV range, reading 100000 uV.
  EXPECT_EQ(static_cast<std::int32_t>(v[1]), 100000);
  // t[1] is t0 in the first record, clipped to 1372000 for type K; t[2], t[5] and t[8] are t1 at
  // 0, 1 and 2 s on the 1000-per-second ramp from 20000.
  EXPECT_EQ(static_cast<std::int32_t>(t[1]), 1372000);
  EXPECT_EQ(static_cast<std::int32_t>(t[2]), 20000);
  EXPECT_EQ(static_cast<std::int32_t>(t[5]), 21000);
  EXPECT_EQ(static_cast<std::int32_t>(t[8]), 22000);
}

// A 1 V, 10 Hz sine with 1000 uV of noise; the same seed must give identical words and another
// seed different ones.
TEST_F(Daq, SineAndSeededNoiseAreReproducible) {
  auto run = [this](std::uint64_t seed) {
    SetUp();
    ES4xxSimSignal s{};
    s.amplitude = 1'000'000.0;
    s.frequencyHz = 10.0;
    s.noiseAmplitude = 1000.0;
    s.noiseSeed = seed;
    EXPECT_EQ(ES4xxSim_SetSignal(channel(es411, 3), &s), ES4XX_OK);
    const ES4xxHandle list = makeList(es411, {channel(es411, 3)}, 10000);
    EXPECT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
    ES4xxSim_Advance(100'000);
    return drain(list);
  };
  const auto a = run(1), b = run(1), c = run(2);
  // 100 ms at 1 ms gives 101 records of stamp plus value.
  ASSERT_EQ(a.size(), 101u * 2u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  for (std::size_t r = 0; r < 101; ++r) {
    const double t = a[2 * r] / 1e6;
    const double expected = 1e6 * std::sin(2 * 3.141592653589793 * 10.0 * t);
    // Each value may differ from the pure sine at its stamp by the noise amplitude plus half a
    // unit of rounding.
    EXPECT_NEAR(static_cast<std::int32_t>(a[2 * r + 1]), expected, 1000.5) << r;
  }
}

TEST_F(Daq, StartStopAndRestart) {
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 10000);
  std::uint32_t status = 9;
  ASSERT_EQ(ES4xx_DAQListGetStatus(list, &status), ES4XX_OK);
  EXPECT_EQ(status, ES4XX_DAQ_STOPPED);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ASSERT_EQ(ES4xx_DAQListGetStatus(list, &status), ES4XX_OK);
  EXPECT_EQ(status, ES4XX_DAQ_RUNNING);
  ES4xxSim_Advance(2000);
  // Stopping at world 2 ms keeps the three records already made; the 5 ms after the stop add none.
  ASSERT_EQ(ES4xx_StopChainDAQLists(chain), ES4XX_OK);
  ES4xxSim_Advance(5000);
  EXPECT_EQ(stamps(drain(list), 2), (std::vector<std::uint32_t>{0, 1000, 2000}))
      << "records made before the stop stay readable, none after";

  ES4xxSim_Advance(3000);  // world 10 ms
  // A restart counts records from the new start time, so stamps begin at 10000 rather than
  // continuing the old sequence.
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  ES4xxSim_Advance(1000);
  EXPECT_EQ(stamps(drain(list), 2), (std::vector<std::uint32_t>{10000, 11000}));
  ASSERT_EQ(ES4xx_DeleteDAQList(list), ES4XX_OK);  // deleting a running list stops it
  std::uint32_t count = 7;
  ASSERT_EQ(ES4xx_GetDeviceDAQLists(es411, &count, nullptr), ES4XX_OK);
  EXPECT_EQ(count, 0u);
}

// Checks that list building refuses invalid periods, foreign or duplicate channels and bad buffer
// settings, and that a refused call leaves the list unchanged.
TEST_F(Daq, ListBuildingErrors) {
  ES4xxHandle list = 0, second = 0, third = 0;
  ASSERT_EQ(ES4xx_CreateDAQList(es411, &list), ES4XX_OK);
  std::uint32_t period = 0, count = 0;
  ASSERT_EQ(ES4xx_DAQListGetSamplePeriod(list, &period), ES4XX_OK);
  // The default period is the ES411's fastest, 1000 ticks or 100 us; 1234 is not in its period
  // table.
  EXPECT_EQ(period, 1000u) << "a new list has the fastest period";
  EXPECT_EQ(ES4xx_DAQListSetSamplePeriod(list, 1234), ES4XX_ERR_INVALID_VALUE);
  EXPECT_EQ(ES4xx_DAQListSetSamplePeriod(list, 2000), ES4XX_OK);
  EXPECT_EQ(ES4xx_DAQListAddChannel(list, channel(es420, 0)), ES4XX_ERR_FOREIGN_CHANNEL);
  EXPECT_EQ(ES4xx_DAQListAddChannel(list, channel(es411, 3)), ES4XX_OK);
  EXPECT_EQ(ES4xx_DAQListAddChannel(list, channel(es411, 3)), ES4XX_ERR_CHANNEL_IN_LIST);
  EXPECT_EQ(ES4xx_DAQListAddChannel(list, channel(es411, 1)), ES4XX_OK);
  EXPECT_EQ(ES4xx_DAQListRemoveChannel(list, channel(es411, 2)), ES4XX_ERR_CHANNEL_NOT_IN_LIST);
  EXPECT_EQ(ES4xx_DAQListRemoveChannel(list, channel(es411, 3)), ES4XX_OK);
  ES4xxHandle channels[2] = {};
  count = 2;
  ASSERT_EQ(ES4xx_DAQListGetChannels(list, &count, channels), ES4XX_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(channels[0], channel(es411, 1));
  // Each of these three mode, notify and fifth-argument combinations on a 100-byte buffer is
  // refused.
  for (auto [mode, notify, r1] :
       {std::tuple{2u, 0u, 0u}, std::tuple{1u, 101u, 0u}, std::tuple{1u, 50u, 1u}})
    EXPECT_EQ(ES4xx_DAQListSetBuffer(list, 100, mode, notify, r1, 0), ES4XX_ERR_INVALID_VALUE);

  std::uint32_t max = 0;
  ASSERT_EQ(ES4xx_GetDeviceMaxDAQLists(es411, &max), ES4XX_OK);
  ASSERT_EQ(max, 2u);
  // The second list reaches the limit of two, so a third is refused.
  ASSERT_EQ(ES4xx_CreateDAQList(es411, &second), ES4XX_OK);
  EXPECT_EQ(ES4xx_CreateDAQList(es411, &third), ES4XX_ERR_LIMIT);
  ES4xxHandle unknown = 0x40000999u;
  EXPECT_EQ(ES4xx_StartDAQLists(1, &unknown), ES4XX_ERR_INVALID_HANDLE);
  // count is reused here to hold the list status.
  ASSERT_EQ(ES4xx_DAQListGetStatus(list, &count), ES4XX_OK);
  EXPECT_EQ(count, ES4XX_DAQ_STOPPED) << "a bad handle starts nothing";
}

// A start request covering an unplugged module reports DISCONNECTED but still starts the lists of
// the reachable module.
TEST_F(Daq, StartingWithAnUnpluggedModuleStartsTheOthers) {
  ES4xxHandle lists[2] = {makeList(es411, {channel(es411, 0)}, 10000),
                          makeList(es420, {channel(es420, 0)}, 200000)};
  ASSERT_EQ(ES4xxSim_UnplugModule(es420), ES4XX_OK);
  EXPECT_EQ(ES4xx_StartDAQLists(2, lists), ES4XX_ERR_DISCONNECTED);
  std::uint32_t status = 0;
  ASSERT_EQ(ES4xx_DAQListGetStatus(lists[0], &status), ES4XX_OK);
  EXPECT_EQ(status, ES4XX_DAQ_RUNNING);
}

TEST_F(Daq, CallDelaysAdvanceSteppedTimeWithSeededLongOnes) {
  // Every call costs 100 us or, with chance 0.1, 20000 us of stepped world time, drawn from the
  // seeded generator.
  auto delays = [](std::uint64_t seed) {
    ES4xxSim_SetCallDelay(100, 20000, 0.1, seed);
    std::vector<std::uint64_t> out;
    std::uint32_t clock = 0;
    for (int i = 0; i < 200; ++i) {
      const std::uint64_t before = ES4xxSim_WorldTime();
      EXPECT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
      out.push_back(ES4xxSim_WorldTime() - before);
      EXPECT_EQ(clock, static_cast<std::uint32_t>(ES4xxSim_WorldTime()))
          << "the clock is read after the delay";
    }
    return out;
  };
  // The same seed repeats the same delays; every delay is one of the two values, and about 20 of
  // 200 should be long.
  const auto a = delays(5), b = delays(5);
  EXPECT_EQ(a, b);
  const auto longOnes = std::count(a.begin(), a.end(), 20000u);
  EXPECT_EQ(std::count(a.begin(), a.end(), 100u) + longOnes, 200);
  EXPECT_GT(longOnes, 0);
  EXPECT_LT(longOnes, 60);
  // With zero delays a driver call leaves world time where it was.
  ES4xxSim_SetCallDelay(0, 0, 0.0, 0);
  const std::uint64_t before = ES4xxSim_WorldTime();
  std::uint32_t clock = 0;
  ASSERT_EQ(ES4xx_GetClock(&clock), ES4XX_OK);
  EXPECT_EQ(ES4xxSim_WorldTime(), before);
}

// One thread advances world time 2000 times by 100 us while this one drains; the records at 0 to
// 200000 us must all arrive once, in order, 2001 in all.
TEST_F(Daq, SteppingFromAnotherThreadLosesNoRecords) {
  const ES4xxHandle list = makeList(es411, {channel(es411, 0)}, 1000);
  ASSERT_EQ(ES4xx_StartDAQLists(0, nullptr), ES4XX_OK);
  std::atomic<bool> done{false};
  std::thread stepper([&] {
    for (int i = 0; i < 2000; ++i) ES4xxSim_Advance(100);
    done = true;
  });
  std::vector<std::uint32_t> all;
  while (!done) {
    const auto part = drain(list);
    all.insert(all.end(), part.begin(), part.end());
  }
  stepper.join();
  const auto rest = drain(list);
  all.insert(all.end(), rest.begin(), rest.end());
  const auto s = stamps(all, 2);
  ASSERT_EQ(s.size(), 2001u);
  for (std::size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i], 100u * i);
}

}  // namespace
}  // namespace es400::testing
