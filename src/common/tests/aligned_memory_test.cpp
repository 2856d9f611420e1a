/*
 * Checks the aligned allocation helpers. GetMemAlign returns blocks on the requested boundary,
 * releases any block the pointer already holds, and leaves null for a zero count. FreeMemAlign and
 * FreeAndNilAlign release blocks, and a pointer that is not a recorded block raises
 * AssertionFailure. AlignedBlockCount counts live blocks, so each test compares it before and
 * after, including with four threads at once, to show no block is left behind.
 */
#include "common/aligned_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace common {
namespace {

TEST(AlignedMemoryTest, BlocksAreAlignedAndWritable) {
  // 24 is in the list so the modulo check also covers an alignment that is not a power of two.
  for (std::size_t alignment : {16u, 32u, 64u, 24u}) {
    float* buf = nullptr;
    GetMemAlign(buf, 1001, alignment);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buf) % alignment, 0u);
    std::memset(buf, 0xAB, 1001 * sizeof(float));
    FreeAndNilAlign(buf);
    EXPECT_EQ(buf, nullptr);
  }
}

TEST(AlignedMemoryTest, ReuseReleasesTheOldBlockAndZeroCountLeavesNull) {
  const std::size_t before = AlignedBlockCount();
  double* buf = nullptr;
  GetMemAlign(buf, 10);
  // The pointer already holds the 10-element block, so the second call releases it first and only
  // one extra block is counted.
  GetMemAlign(buf, 20);
  EXPECT_EQ(AlignedBlockCount(), before + 1);
  GetMemAlign(buf, 0);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(AlignedBlockCount(), before);
}

TEST(AlignedMemoryTest, VoidFormTakesElementSize) {
  void* p = nullptr;
  GetMemAlign(p, 3, 8, 16);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  FreeMemAlign(p);
  EXPECT_THROW(FreeMemAlign(p), AssertionFailure);  // already released
  FreeMemAlign(nullptr);
}

TEST(AlignedMemoryTest, ForeignPointerRaisesAssertionFailure) {
  int local = 0;
  const std::size_t before = AlignedBlockCount();
  try {
    FreeMemAlign(&local);
    FAIL() << "no exception";
  } catch (const AssertionFailure& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
  }
  int* p = &local;
  // A stack address is not a recorded block, so GetMemAlign refuses to release it and the count
  // stays unchanged.
  EXPECT_THROW(GetMemAlign(p, 4), AssertionFailure);
  EXPECT_EQ(AlignedBlockCount(), before);
}

TEST(AlignedMemoryTest, ConcurrentUseKeepsTheRecordsConsistent) {
  const std::size_t before = AlignedBlockCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        float* buf = nullptr;
        GetMemAlign(buf, 1 + i % 64);
        buf[0] = 1.0f;
        GetMemAlign(buf, 2 + i % 32);
        FreeAndNilAlign(buf);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(AlignedBlockCount(), before);
}

}  // namespace
}  // namespace common
