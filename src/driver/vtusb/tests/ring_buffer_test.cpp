/*
 * These checks exercise the driver's byte ring directly: wrap-around, refusal of writes that do
 * not fit, partial reads, and reads larger than the capacity.
 */
#include <gtest/gtest.h>

#include "rig.hpp"

namespace vtusb {
namespace {

TEST(RingBuffer, WrapsAroundAndRefusesWritesThatDoNotFit) {
  RING_BUFFER* ring = RingAllocate(8);
  const UCHAR a[6] = {1, 2, 3, 4, 5, 6};
  UCHAR out[8] = {};
  ASSERT_TRUE(RingWrite(ring, a, 6));
  EXPECT_EQ(RingRead(ring, out, 4), 4u);
  // Before this write 2 bytes were held, so 5 more bring the fill to 7. The write crosses the end
  // of the 8-byte store.
  EXPECT_TRUE(RingWrite(ring, a, 5));   // wraps past the end
  EXPECT_FALSE(RingWrite(ring, a, 2));  // 7 of 8 used
  EXPECT_EQ(ring->Fill, 7u);
  EXPECT_EQ(RingRead(ring, out, 8), 7u);
  const UCHAR expected[7] = {5, 6, 1, 2, 3, 4, 5};
  EXPECT_TRUE(std::equal(expected, expected + 7, out));
  EXPECT_EQ(RingRead(ring, out, 1), 0u) << "empty";
  RingWrite(ring, a, 1);
  // A request for 9 bytes, more than the capacity of 8, returns nothing and leaves the 1 stored
  // byte in place.
  EXPECT_EQ(RingRead(ring, out, 9), 0u) << "more than the capacity";
  EXPECT_EQ(ring->Fill, 1u);
  RingFree(ring);
}

}  // namespace
}  // namespace vtusb
