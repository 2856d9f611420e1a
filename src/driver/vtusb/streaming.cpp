/*
 * Runs a continuous isochronous stream on one pipe. UrbCount URBs each own a fixed slice of
 * DataBlock. Each completion copies its slice and its packet descriptors into two rings and
 * resubmits the URB until a stop flag is set. Readers drain data first and then descriptors.
 * References counts the running URBs plus readers inside ReadStreamRequest. The last release frees
 * the stream and drops the device I/O reference taken at start. The pipe's slot in the extension
 * is cleared under StreamLock when the last URB retires, which is what lets a new stream start
 * there.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

struct STREAM_CONTEXT {
  DEVICE_EXTENSION* Ext;
  ULONG PipeIndex;
  ULONG PacketSize;
  ULONG PacketsPerUrb;
  ULONG UrbCount;
  USBD_PIPE_HANDLE Pipe;
  ULONG Flags;
  UCHAR* DataBlock;
  RING_BUFFER* DataRing;
  RING_BUFFER* DescRing;
  LONG References;  // URBs still running plus readers inside a read
  // Counts only submitted URBs; when it reaches zero, the pipe slot is given up.
  LONG UrbsActive;
  volatile BOOLEAN Stop;
  KSPIN_LOCK WriterLock;  // completions of several URBs may run at once
  KSPIN_LOCK ReaderLock;  // so may two reads of the same pipe
  // Chunks skipped because either ring lacked room for them.
  LONG DroppedChunks;
};

namespace {

struct STREAM_URB {
  STREAM_CONTEXT* Stream;
  IRP* Irp;
  URB* Urb;
  // Which PacketsPerUrb × PacketSize slice of DataBlock this URB fills; it is set to the URB's
  // index when built.
  ULONG Slice;
};

void FreeStreamUrb(STREAM_URB* u) {
  // Either member may be null when the build failed part way.
  if (u->Irp != nullptr) IoFreeIrp(u->Irp);
  if (u->Urb != nullptr) ExFreePool(u->Urb);
  ExFreePool(u);
}

void FreeStream(STREAM_CONTEXT* s) {
  if (s->DataBlock != nullptr) ExFreePool(s->DataBlock);
  RingFree(s->DataRing);
  RingFree(s->DescRing);
  ExFreePool(s);
}

void ReleaseStream(STREAM_CONTEXT* s) {
  if (InterlockedDecrement(&s->References) != 0) return;
  // The extension pointer is saved because FreeStream frees s.
  DEVICE_EXTENSION* ext = s->Ext;
  FreeStream(s);
  ReleaseIo(ext);
}

ULONG SliceBytes(const STREAM_CONTEXT* s) { return s->PacketsPerUrb * s->PacketSize; }

// Descriptors go in before the data and the reader takes data before descriptors, so a
// reader never finds data without its descriptors; a chunk goes into both rings or neither.
void AppendChunk(STREAM_CONTEXT* s, STREAM_URB* u) {
  const ULONG data_bytes = SliceBytes(s);
  const ULONG desc_bytes = s->PacketsPerUrb * kIsoDescriptorSize;
  // Example: 2 packets of 8 bytes give 16-byte slices, so slice 1 starts 16 bytes into DataBlock.
  const UCHAR* slice = s->DataBlock + static_cast<size_t>(u->Slice) * data_bytes;
  KIRQL irql = KfAcquireSpinLock(&s->WriterLock);
  // Both rings are checked under WriterLock before either is written, because each RingWrite
  // checks only its own ring. Readers only free space meanwhile, so the check still holds when the
  // writes run.
  if (RingSpace(s->DescRing) >= desc_bytes && RingSpace(s->DataRing) >= data_bytes) {
    RingWrite(s->DescRing, reinterpret_cast<UCHAR*>(u->Urb->UrbIsochronousTransfer.IsoPacket),
              desc_bytes);
    RingWrite(s->DataRing, slice, data_bytes);
  } else {
    InterlockedIncrement(&s->DroppedChunks);
  }
  KfReleaseSpinLock(&s->WriterLock, irql);
}

void Load(STREAM_URB* u, IO_COMPLETION_ROUTINE* routine) {
  STREAM_CONTEXT* s = u->Stream;
  // The URB is rebuilt before every submission over the same slice.
  BuildIsoUrb(u->Urb, s->PacketsPerUrb, s->PacketSize, s->Pipe, s->Flags,
              s->DataBlock + static_cast<size_t>(u->Slice) * SliceBytes(s));
  PrepareUrbIrp(s->Ext, u->Irp, u->Urb, routine, u);
}

NTSTATUS StreamComplete(DEVICE_OBJECT*, IRP* irp, PVOID context) {
  auto* u = static_cast<STREAM_URB*>(context);
  STREAM_CONTEXT* s = u->Stream;
  DEVICE_EXTENSION* ext = s->Ext;
  const bool ok = NT_SUCCESS(irp->IoStatus.Status);
  if (ok) AppendChunk(s, u);
  // A failed transfer is neither appended nor resubmitted; the URB retires.
  if (ok && !ReadBooleanAcquire(&ext->StopStreaming) && !ReadBooleanAcquire(&s->Stop)) {
    Load(u, StreamComplete);
    IoCallDriver(ext->LowerDevice, irp);
    // The IRP was allocated by this driver, so completion always stops here: it is either
    // resubmitted or freed below.
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
  FreeStreamUrb(u);
  if (InterlockedDecrement(&s->UrbsActive) == 0) {
    KIRQL irql = KfAcquireSpinLock(&ext->StreamLock);
    // The slot is cleared only if it still names this stream.
    if (ext->Stream[s->PipeIndex] == s) {
      ext->Stream[s->PipeIndex] = nullptr;
      ext->DataRing[s->PipeIndex] = nullptr;
      ext->DescRing[s->PipeIndex] = nullptr;
    }
    KfReleaseSpinLock(&ext->StreamLock, irql);
  }
  // Drops this URB's reference; readers still inside a read keep the stream alive.
  ReleaseStream(s);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

STREAM_CONTEXT* AllocateStream(const StreamStart& r) {
  auto* s = static_cast<STREAM_CONTEXT*>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(STREAM_CONTEXT), kPoolTag));
  if (s == nullptr) return nullptr;
  *s = STREAM_CONTEXT{};
  s->DataBlock = static_cast<UCHAR*>(ExAllocatePoolWithTag(
      NonPagedPool, size_t{r.packet_size} * r.packets_per_urb * r.urb_count, kPoolTag));
  // These products are 32-bit; ValidateStart rejects requests that would overflow them.
  s->DataRing = RingAllocate(r.ring_packets * r.packet_size);
  s->DescRing = RingAllocate(r.ring_packets * kIsoDescriptorSize);
  if (s->DataBlock == nullptr || s->DataRing == nullptr || s->DescRing == nullptr) {
    FreeStream(s);
    return nullptr;
  }
  KeInitializeSpinLock(&s->WriterLock);
  KeInitializeSpinLock(&s->ReaderLock);
  return s;
}

NTSTATUS ValidateStart(DEVICE_EXTENSION* ext, const StreamStart& r, USBD_PIPE_INFORMATION* pipe) {
  // The index is bounded before GetPipe uses it.
  if (r.pipe_index >= kMaxStreamPipes) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = GetPipe(ext, r.pipe_index, pipe);
  if (!NT_SUCCESS(status)) return status;
  if (pipe->PipeType != UsbdPipeTypeIsochronous) return STATUS_INVALID_PARAMETER;
  if (pipe->PipeHandle == nullptr) return STATUS_UNSUCCESSFUL;
  if (r.packet_size == 0 || r.ring_packets == 0 || r.packets_per_urb == 0 || r.urb_count == 0 ||
      r.packets_per_urb > kMaxIsoPacketsPerUrb) {
    return STATUS_INVALID_PARAMETER;
  }
  const uint64_t limit = 0xFFFFFFFFu;
  // The products are computed in 64 bits. Example: 1024-byte packets × 0x400000 ring packets is
  // 2^32, which is one past the limit.
  if (uint64_t{r.packet_size} * r.packets_per_urb * r.urb_count > limit ||
      uint64_t{r.ring_packets} * r.packet_size > limit ||
      uint64_t{r.ring_packets} * kIsoDescriptorSize > limit) {
    return STATUS_INVALID_PARAMETER;
  }
  return STATUS_SUCCESS;
}

// Publishes the stream for its pipe index; false when one is already running there.
bool Publish(DEVICE_EXTENSION* ext, STREAM_CONTEXT* s) {
  KIRQL irql = KfAcquireSpinLock(&ext->StreamLock);
  // The check and the store share one StreamLock hold, so of two racing starts on a pipe only one
  // publishes.
  bool free_slot = ext->Stream[s->PipeIndex] == nullptr;
  if (free_slot) {
    ext->Stream[s->PipeIndex] = s;
    ext->DataRing[s->PipeIndex] = s->DataRing;
    ext->DescRing[s->PipeIndex] = s->DescRing;
  }
  KfReleaseSpinLock(&ext->StreamLock, irql);
  return free_slot;
}

STREAM_CONTEXT* AcquireStream(DEVICE_EXTENSION* ext, ULONG index) {
  KIRQL irql = KfAcquireSpinLock(&ext->StreamLock);
  STREAM_CONTEXT* s = ext->Stream[index];
  // The reference is taken under StreamLock. StreamComplete clears the slot under the same lock
  // before its final release, so a stream found here cannot be freed before the increment.
  if (s != nullptr) InterlockedIncrement(&s->References);
  KfReleaseSpinLock(&ext->StreamLock, irql);
  return s;
}

}  // namespace

NTSTATUS StartStreamRequest(DEVICE_EXTENSION* ext, IRP* irp) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(StreamStart)) {
    return STATUS_INVALID_PARAMETER;
  }
  StreamStart r;
  std::memcpy(&r, irp->AssociatedIrp.SystemBuffer, sizeof r);
  USBD_PIPE_INFORMATION pipe;
  NTSTATUS status = ValidateStart(ext, r, &pipe);
  if (!NT_SUCCESS(status)) return status;
  // This is only an early answer; Publish repeats the check under the lock.
  if (STREAM_CONTEXT* running = AcquireStream(ext, r.pipe_index)) {
    ReleaseStream(running);
    return STATUS_DEVICE_BUSY;
  }

  STREAM_CONTEXT* s = AllocateStream(r);
  if (s == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  s->Ext = ext;
  s->PipeIndex = r.pipe_index;
  s->PacketSize = r.packet_size;
  s->PacketsPerUrb = r.packets_per_urb;
  s->UrbCount = r.urb_count;
  s->Pipe = pipe.PipeHandle;
  s->Flags = IsoFlags(pipe);

  auto** urbs = static_cast<STREAM_URB**>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(STREAM_URB*) * r.urb_count, kPoolTag));
  ULONG built = 0;
  for (; urbs != nullptr && built < r.urb_count; ++built) {
    auto* u =
        static_cast<STREAM_URB*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(STREAM_URB), kPoolTag));
    if (u == nullptr) break;
    *u = STREAM_URB{s, IoAllocateIrp(UrbIrpStackSize(ext), FALSE),
                    AllocateUrb(GET_ISO_URB_SIZE(r.packets_per_urb)), built};
    if (u->Irp == nullptr || u->Urb == nullptr) {
      FreeStreamUrb(u);
      break;
    }
    urbs[built] = u;
  }
  // On failure, everything built so far is undone and nothing has been submitted.
  if (built < r.urb_count || !Publish(ext, s)) {
    status = built < r.urb_count ? STATUS_INSUFFICIENT_RESOURCES : STATUS_DEVICE_BUSY;
    for (ULONG i = 0; i < built; ++i) FreeStreamUrb(urbs[i]);
    if (urbs != nullptr) ExFreePool(urbs);
    FreeStream(s);
    return status;
  }

  // Each completion that retires a URB decrements both counts once, so they start at the URB
  // count.
  s->References = static_cast<LONG>(r.urb_count);
  s->UrbsActive = static_cast<LONG>(r.urb_count);
  InterlockedIncrement(&ext->PendingIo);  // held until the last URB of the stream is gone
  // A stop left over from earlier would otherwise retire the new URBs on their first completion.
  WriteBooleanRelease(&ext->StopStreaming, FALSE);
  // Every URB is loaded before any is sent. The urbs array is only a local list, and the URBs
  // belong to their completions.
  for (ULONG i = 0; i < r.urb_count; ++i) Load(urbs[i], StreamComplete);
  for (ULONG i = 0; i < r.urb_count; ++i) IoCallDriver(ext->LowerDevice, urbs[i]->Irp);
  ExFreePool(urbs);
  return STATUS_SUCCESS;
}

NTSTATUS StopStreamRequest(DEVICE_EXTENSION* ext) {
  // This returns without waiting; each URB retires at its next completion.
  WriteBooleanRelease(&ext->StopStreaming, TRUE);
  KIRQL irql = KfAcquireSpinLock(&ext->StreamLock);
  for (STREAM_CONTEXT* s : ext->Stream) {
    if (s != nullptr) WriteBooleanRelease(&s->Stop, TRUE);
  }
  KfReleaseSpinLock(&ext->StreamLock, irql);
  return STATUS_SUCCESS;
}

NTSTATUS ReadStreamRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.InputBufferLength != sizeof(StreamRead)) {
    return STATUS_INVALID_PARAMETER;
  }
  StreamRead r;
  std::memcpy(&r, irp->AssociatedIrp.SystemBuffer, sizeof r);
  // The output must hold packet_count packets plus 12 bytes apiece. Example: 2 packets of 8 bytes
  // need 2 × (8 + 12) = 40 bytes.
  const uint64_t wanted = uint64_t{r.packet_count} * (r.packet_size + uint64_t{12});
  if (r.pipe_index >= kMaxStreamPipes || r.packet_size == 0 || r.packet_count == 0 ||
      stack->Parameters.DeviceIoControl.OutputBufferLength != wanted ||
      irp->MdlAddress == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  STREAM_CONTEXT* s = AcquireStream(ext, r.pipe_index);
  if (s == nullptr) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  // Another packet size would split packets from their descriptors.
  if (r.packet_size == s->PacketSize) {
    auto* out = static_cast<UCHAR*>(MmMapLockedPages(irp->MdlAddress, KernelMode));
    // ReaderLock keeps two reads of the pipe from interleaving their data and descriptor reads.
    KIRQL irql = KfAcquireSpinLock(&s->ReaderLock);
    // The data is always whole packets, because chunks are whole packets and the request is too.
    // Descriptors are then read for exactly data / packet_size packets, right after the data.
    ULONG data = RingRead(s->DataRing, out, r.packet_count * r.packet_size);
    ULONG descriptors =
        data == 0 ? 0
                  : RingRead(s->DescRing, out + data, data / r.packet_size * kIsoDescriptorSize);
    KfReleaseSpinLock(&s->ReaderLock, irql);
    *information = data + descriptors;
    status = STATUS_SUCCESS;
  }
  ReleaseStream(s);
  return status;
}

}  // namespace vtusb
