/*
 * Tests the links between block-math items and their data sources. It covers kind checks that
 * refuse mismatched sources and value kinds, buffer allocation by item kind, the real FFT item's
 * pump cycle over fake host blocks, pump settings passed on to the host, and how channel-list
 * entries read their labels. FFTRig connects a fake signal's host connection to a
 * TIChannelConnection, adds that connection to a TRealFFT and sizes the item's buffers. Tests
 * queue prepared blocks on the fake and call Calculate. Each call fetches one block, windows and
 * transforms it, and ends the pump cycle, leaving the connection empty again.
 */
#include "modalyx/engine/connections.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "engine_fakes.hpp"
#include "modalyx/engine/ch_list_entry.hpp"
#include "modalyx/engine/engine_error.hpp"
#include "modalyx/engine/fft.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/engine/windows.hpp"
#include "report_capture.hpp"

namespace engine {
namespace {

using testing::FakeBlockConnection;
using testing::FakeSignal;
using testing::ReportOf;

// A TRealFFT of n lines reading one fake channel.
struct FFTRig {
  FakeSignal signal{"1X+", 1};
  std::shared_ptr<TIChannelConnection> connection = std::make_shared<TIChannelConnection>();
  TRealFFT item;

  // The order matters: the channel connection is bound to the host before the item gets it, and
  // the buffers are sized and cleared last.
  explicit FFTRig(std::int32_t n) {
    connection->ConnectToSource(std::shared_ptr<host::IInterface>(signal.connection));
    item.AddConnection(connection);
    // n is the number of spectral lines; the tests below feed and expect 2n samples per block.
    item.SetBufLength(n);
    item.Clear();
  }
  // Queues a block on the fake host connection; each later fetch hands out the next queued block.
  void Push(std::vector<float> block) { signal.connection->blocks.push_back(std::move(block)); }
};

// A fixed seed keeps the block identical across runs and test cases.
std::vector<float> Noise(std::size_t len, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist;
  std::vector<float> v(len);
  for (auto& x : v) x = dist(gen);
  return v;
}

// Every mismatch must throw EngineError with the text "Not implemented". The lambda records a
// failure when nothing is thrown.
TEST(Connections, WrongSourcesAndValueKindsRaiseNotImplemented) {
  TRealFFT complexItem;
  TBlockMathItem realItem;
  // Marked as a real item so that a complex connection refuses it while a real connection accepts
  // it.
  realItem.ItemKind = kRealItem;
  realItem.SetBufLength(4);
  auto expectNotImplemented = [](auto&& f) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
      EXPECT_STREQ(e.what(), "Not implemented");
    }
  };
  TComplexBlockConnection complexConn;
  expectNotImplemented([&] { complexConn.ConnectToSource(&realItem); });
  expectNotImplemented([&] { complexConn.GetSingleValueAt(0); });
  TRealBlockConnection realConn;
  expectNotImplemented([&] { realConn.ConnectToSource(&complexItem); });
  expectNotImplemented([&] { realConn.GetComplexValueAt(0); });
  TIChannelConnection channelConn;
  expectNotImplemented([&] { channelConn.ConnectToSource(&complexItem); });
  expectNotImplemented([&] { TConnection().GetIntValueAt(0); });

  // Matching kinds connect. Values are read straight from the item's RealBuffer, and index 4 of a
  // 4-value buffer throws out_of_range.
  realConn.ConnectToSource(&realItem);
  realItem.RealBuffer[3] = 2.5f;
  EXPECT_EQ(realConn.GetNumValues(), 4);
  EXPECT_FLOAT_EQ(realConn.GetSingleValueAt(3), 2.5f);
  EXPECT_THROW(realConn.GetSingleValueAt(4), std::out_of_range);
  // Passing a fake host channel object as the source is refused with EngineError.
  EXPECT_THROW(channelConn.ConnectToSource(std::make_shared<host::testing::FakeChannel>("a", 1)),
               EngineError);
}

TEST(Connections, SetBufLengthKeepsBuffersForTheSameLengthAndAllocatesOnlyTheKindsBuffer) {
  TRealFFT item;
  item.SetBufLength(8);
  // A TRealFFT is a complex item, so only ComplexBuffer is allocated.
  ASSERT_NE(item.ComplexBuffer, nullptr);
  EXPECT_EQ(item.RealBuffer, nullptr);
  // The complex buffer must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(item.ComplexBuffer) % 16, 0u);
  item.ComplexBuffer[16] = {7, 8};  // 2n+1 complex values are held
  TComplex* before = item.ComplexBuffer;
  // Asking for the same length again keeps both the pointer and the contents.
  item.SetBufLength(8);
  EXPECT_EQ(item.ComplexBuffer, before);
  EXPECT_EQ(item.ComplexBuffer[16], (TComplex{7, 8}));
  // A length of zero releases the buffer and leaves a null pointer.
  item.SetBufLength(0);
  EXPECT_EQ(item.ComplexBuffer, nullptr);
}

// With no block queued, Calculate returns false. Prepared stays false, and BlockMax keeps the
// -3.4e38 that Clear set.
TEST(RealFFT, NoBlockAvailableEndsThePumpAndChangesNothing) {
  FFTRig rig(8);
  EXPECT_FALSE(rig.item.Calculate());
  EXPECT_EQ(rig.connection->NumValues, 0);
  EXPECT_EQ(rig.connection->Data, nullptr);
  EXPECT_FALSE(rig.item.Prepared);
  EXPECT_FLOAT_EQ(rig.item.BlockMax, -3.4e38f);
}

// 32 samples of 1.5 give a DC line of 32 * 1.5 = 48 and zero imaginary parts, and TimeData keeps
// the raw samples.
TEST(RealFFT, ConstantBlockGivesDcLineAndExtremes) {
  FFTRig rig(16);
  rig.Push(std::vector<float>(32, 1.5f));
  ASSERT_TRUE(rig.item.Calculate());
  EXPECT_EQ(rig.connection->NumValues, 0);  // the pump cycle was closed
  EXPECT_TRUE(rig.item.Prepared);
  EXPECT_FLOAT_EQ(rig.item.BlockMin, 1.5f);
  EXPECT_FLOAT_EQ(rig.item.BlockMax, 1.5f);
  EXPECT_FLOAT_EQ(rig.item.ComplexBuffer[0].re, 32 * 1.5f);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(rig.item.ComplexBuffer[k].im, 0.0f, 1e-5);
  EXPECT_EQ(rig.item.TimeData, std::vector<float>(32, 1.5f));
}

TEST(RealFFT, SpectrumIsTheGainScaledConjugateOfTheWindowedTransform) {
  struct Case {
    std::uint8_t type;
    // effectiveParam is the parameter the reference window is built with. For the exponential
    // window, a WindowParam of 0 behaves like 1.
    std::int32_t param, effectiveParam;
  };
  const std::int32_t n = 1024;
  for (const Case c :
       {Case{kRectangular, 0, 0}, Case{kRectangular, 10, 205}, Case{kHanning, 0, 0},
        Case{kFlatTop, 0, 0}, Case{kExponentDown, 0, 1}, Case{kExponentDown, 20, 20}}) {
    FFTRig rig(n);
    rig.item.WindowType = c.type;
    rig.item.WindowParam = c.param;
    const auto block = Noise(2 * n, 5);
    rig.Push(block);
    ASSERT_TRUE(rig.item.Calculate());
    auto expected = block;
    // A rectangular window with parameter 10 keeps the first 205 of the 2048 samples and zeros the
    // rest.
    if (c.type == kRectangular && c.param == 10) {
      for (int i = 205; i < 2 * n; ++i) expected[i] = 0;
    } else {
      ApplyWindow(expected.data(), 2 * n, c.type, c.effectiveParam);
    }
    // The reference is the windowed block transformed in place with the same packed real FFT.
    CalculateRealFFT(expected.data(), 2 * n);
    const float g = WindowGain(c.type);
    // Each line k must be the window gain times the conjugate of the reference line. For k = 0 the
    // imaginary part is compared with the packed value in expected[1].
    for (int k = 0; k < n; ++k) {
      ASSERT_NEAR(rig.item.ComplexBuffer[k].re, g * expected[2 * k], 1e-4) << int(c.type);
      ASSERT_NEAR(rig.item.ComplexBuffer[k].im, -g * expected[2 * k + 1], 1e-4) << int(c.type);
    }
  }
}

TEST(RealFFT, BlocksOfOtherLengthsNeverOverrunTheBuffer) {
  FFTRig rig(4);
  // With n = 4 only 8 samples are used: the maximum is 8 and the DC line is 1+...+8 = 36, while
  // TimeData still holds all 9 samples.
  rig.Push({1, 2, 3, 4, 5, 6, 7, 8, 9});  // odd: the last value is not used
  ASSERT_TRUE(rig.item.Calculate());
  EXPECT_FLOAT_EQ(rig.item.BlockMax, 8);
  EXPECT_EQ(rig.item.TimeData.size(), 9u);
  EXPECT_FLOAT_EQ(rig.item.ComplexBuffer[0].re, 36);
  // 40 ones give DC = 8. Element 8, the extra (2n+1)th value, must stay zero.
  rig.Push(std::vector<float>(40, 1.0f));  // longer than 2n: the first 2n samples count
  ASSERT_TRUE(rig.item.Calculate());
  EXPECT_FLOAT_EQ(rig.item.ComplexBuffer[0].re, 8);
  EXPECT_EQ(rig.item.ComplexBuffer[8], (TComplex{}));
  // Two samples of 2 plus six zeros give DC = 4.
  rig.Push({2, 2});  // shorter: padded with zeros
  ASSERT_TRUE(rig.item.Calculate());
  EXPECT_FLOAT_EQ(rig.item.ComplexBuffer[0].re, 4);
}

// The fake fails the next fetch. Calculate must report the failure with its module name, return
// false and leave the connection empty.
TEST(RealFFT, HostFailureIsReportedAndEndsThePumpCycle) {
  FFTRig rig(4);
  rig.Push(std::vector<float>(8, 1.0f));
  rig.signal.connection->failNextFetch = true;
  bool result = true;
  const std::string report = ReportOf([&] { result = rig.item.Calculate(); });
  EXPECT_NE(report.find("block fetch failed"), std::string::npos);
  EXPECT_NE(report.find("in module \"RealFFT.Calculate\""), std::string::npos);
  EXPECT_FALSE(result);
  EXPECT_EQ(rig.connection->NumValues, 0);
  EXPECT_EQ(rig.connection->Data, nullptr);
}

// Overlap and pump count are forwarded to the host, and each start call reaches the host exactly
// once.
TEST(ChannelConnection, PassesPumpSettingsToTheHost) {
  FFTRig rig(4);
  rig.connection->SetOverlap(50);
  rig.connection->SetPumpCount(8);
  rig.connection->StartDataPump();
  rig.connection->StartDataPumpFromZero();
  EXPECT_EQ(rig.signal.connection->overlap, 50);
  EXPECT_EQ(rig.signal.connection->pumpCount, 8);
  EXPECT_EQ(rig.signal.connection->starts, 1);
  EXPECT_EQ(rig.signal.connection->startsFromZero, 1);
  rig.Push({1, 2, 3});
  // BeginPump fetches one block, GetNumValues reports its length, and reads past its end throw;
  // DataPumped empties the connection again.
  rig.connection->BeginPump();
  EXPECT_EQ(rig.connection->GetNumValues(), 3);
  EXPECT_FLOAT_EQ(rig.connection->GetSingleValueAt(2), 3);
  EXPECT_THROW(rig.connection->GetSingleValueAt(3), std::out_of_range);
  rig.connection->DataPumped();
  EXPECT_EQ(rig.connection->GetNumValues(), 0);
  // A host that claims more samples than it hands over: only the delivered ones are read.
  rig.signal.connection->reportedBlockSize = 100;
  rig.Push({4, 5});
  rig.connection->BeginPump();
  EXPECT_EQ(rig.connection->GetNumValues(), 2);
  rig.connection->DataPumped();
}

// A name such as "12z+" is parsed as point, upper-cased direction and sign. Otherwise a
// description such as "12_(-3)" gives point 12 with a signed direction code in the brackets (-3 is
// Z-, 2 is Y+). Otherwise the default 1X+ is used.
TEST(ChannelEntry, LabelsComeFromNameThenDescriptionThenDefault) {
  struct Case {
    const char* name;
    const char* description;
    std::int32_t point;
    char direction, sign;
  };
  const Case cases[] = {
      {"7Y-", "", 7, 'Y', '-'},         {"12z+", "", 12, 'Z', '+'},
      {"Acc", "12_(-3)", 12, 'Z', '-'}, {"Acc", "4_(2)", 4, 'Y', '+'},
      {"Force", "hammer", 1, 'X', '+'}, {"abY-", "x_(q)", 1, 'X', '+'},
  };
  for (const auto& c : cases) {
    FakeSignal s(c.name, 3);
    s.channel->description_ = c.description;
    TChListEntry entry;
    entry.ConnectToChannel(s.channel);
    EXPECT_EQ(entry.Point, c.point) << c.name;
    EXPECT_EQ(entry.Direction, c.direction) << c.name;
    EXPECT_EQ(entry.Sign, c.sign) << c.name;
    EXPECT_EQ(entry.Key, s.channel->Key());
    // Connecting puts the host block connection into free-run mode.
    EXPECT_EQ(s.connection->mode, host::kBlockModeFreeRun);
    ASSERT_NE(entry.Connection, nullptr);
    EXPECT_EQ(entry.Connection->HostConnection, s.connection);
  }
  FakeSignal s("7Y-", 4);
  TChListEntry known;
  // With Point already set, the name "7Y-" is not used: the point stays 3 and direction and sign
  // take the default X+.
  known.Point = 3;
  known.ConnectToChannel(s.channel);
  EXPECT_EQ(known.GetModePoint(), "3X+");
}

// The text must be a whole number, a direction letter of either case and a sign. Rejected text
// leaves the previous value in place.
TEST(ChannelEntry, ModePointTextRoundTripAndRejectsBadText) {
  TChListEntry entry;
  EXPECT_TRUE(entry.SetModePoint("12y-"));
  EXPECT_EQ(entry.GetModePoint(), "12Y-");
  // The UNV direction is the axis number carrying the sign: Y- gives -2 and Z+ gives 3.
  EXPECT_EQ(entry.GetUnvDirection(), -2);
  for (const char* bad : {"1X", "12Q+", "12X*", "aX+", "1.5X+"}) {
    EXPECT_FALSE(entry.SetModePoint(bad)) << bad;
    EXPECT_EQ(entry.GetModePoint(), "12Y-") << bad;
  }
  EXPECT_TRUE(entry.SetModePoint("3Z+"));
  EXPECT_EQ(entry.GetUnvDirection(), 3);
}

}  // namespace
}  // namespace engine
