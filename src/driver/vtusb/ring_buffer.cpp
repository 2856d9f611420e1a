/*
 * A byte FIFO in non-paged pool with wraparound. The spin lock guards only Fill. The read and
 * write pointers move outside it, so each ring can have one writer and one reader at a time, and
 * callers serialize the writers among themselves and the readers among themselves. A writer copies
 * first and only then adds to Fill, and a reader subtracts from Fill only after copying out. As a
 * result, the other side never sees bytes that are half written or half read.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

RING_BUFFER* RingAllocate(ULONG capacity) {
  auto* ring =
      static_cast<RING_BUFFER*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(RING_BUFFER), kPoolTag));
  if (ring == nullptr) return nullptr;
  ring->Data = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, capacity, kPoolTag));
  if (ring->Data == nullptr) {
    ExFreePool(ring);
    return nullptr;
  }
  ring->Capacity = capacity;
  ring->Fill = 0;
  // Fill tells empty from full; in both cases the two pointers are equal.
  ring->WritePointer = ring->ReadPointer = ring->Data;
  KeInitializeSpinLock(&ring->Lock);
  return ring;
}

void RingFree(RING_BUFFER* ring) {
  if (ring == nullptr) return;
  ExFreePool(ring->Data);
  ExFreePool(ring);
}

ULONG RingSpace(RING_BUFFER* ring) {
  KIRQL irql = KfAcquireSpinLock(&ring->Lock);
  ULONG space = ring->Capacity - ring->Fill;
  KfReleaseSpinLock(&ring->Lock, irql);
  return space;
}

bool RingWrite(RING_BUFFER* ring, const UCHAR* data, ULONG n) {
  // The space check covers all n bytes, so a write either fits whole or copies nothing.
  if (RingSpace(ring) < n) return false;
  UCHAR* end = ring->Data + ring->Capacity;
  // The first copy runs to the end of the storage and the second copy wraps to the start. Example:
  // capacity 10, write pointer at offset 7, n 5 copies 3 then 2 bytes, and the pointer goes to 12
  // - 10 = 2.
  ULONG first = static_cast<ULONG>(end - ring->WritePointer);
  if (n < first) first = n;
  std::memcpy(ring->WritePointer, data, first);
  std::memcpy(ring->Data, data + first, n - first);
  ring->WritePointer += n;
  if (ring->WritePointer >= end) ring->WritePointer -= ring->Capacity;
  KIRQL irql = KfAcquireSpinLock(&ring->Lock);
  ring->Fill += n;
  KfReleaseSpinLock(&ring->Lock, irql);
  return true;
}

ULONG RingRead(RING_BUFFER* ring, UCHAR* out, ULONG n) {
  // A request larger than the whole ring returns 0, even when some data is waiting.
  if (n > ring->Capacity) return 0;
  KIRQL irql = KfAcquireSpinLock(&ring->Lock);
  ULONG fill = ring->Fill;
  KfReleaseSpinLock(&ring->Lock, irql);
  if (fill == 0) return 0;
  // A read returns at most what is filled, and the return value is the number of bytes copied.
  if (n > fill) n = fill;
  UCHAR* end = ring->Data + ring->Capacity;
  ULONG first = static_cast<ULONG>(end - ring->ReadPointer);
  if (n < first) first = n;
  std::memcpy(out, ring->ReadPointer, first);
  std::memcpy(out + first, ring->Data, n - first);
  ring->ReadPointer += n;
  if (ring->ReadPointer >= end) ring->ReadPointer -= ring->Capacity;
  irql = KfAcquireSpinLock(&ring->Lock);
  ring->Fill -= n;
  KfReleaseSpinLock(&ring->Lock, irql);
  return n;
}

}  // namespace vtusb
