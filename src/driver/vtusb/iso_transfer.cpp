/*
 * Runs an isochronous read or write as one blocking control request. The caller's mapped buffer
 * holds the packet data followed by one descriptor per packet. UrbCount URBs each carry
 * PacketsPerUrb packets and take turns: URB i starts at packet i * PacketsPerUrb, and each
 * completion copies its descriptors back and moves the URB on by PacketsPerUrb * UrbCount. The URB
 * is resubmitted until all packets are done or it fails. The ISO_TRANSFER lives on the requesting
 * thread's stack; the last URB to finish signals Done, and the thread then returns the combined
 * status.
 */
#include <cstring>

#include "vtusb_driver.hpp"

namespace vtusb {

namespace {

struct ISO_TRANSFER {
  DEVICE_EXTENSION* Ext;
  KEVENT Done;
  // URBs still in flight; the one that brings this to zero signals Done.
  LONG Remaining;
  // Success unless some URB failed; a later failure overwrites an earlier one.
  LONG Status;
  UCHAR* Data;
  UCHAR* Descriptors;
  ULONG PacketSize;
  ULONG Total;
  ULONG PacketsPerUrb;
  ULONG UrbCount;
  USBD_PIPE_HANDLE Pipe;
  ULONG Flags;
  // Held around every submission, so a URB that completes while the first ones are still
  // being sent cannot queue its next slice ahead of a slice before it.
  KSPIN_LOCK SubmitLock;
};

struct ISO_URB {
  ISO_TRANSFER* Transfer;
  IRP* Irp;
  URB* Urb;
  // The index of the packet this URB carries in its current round.
  ULONG FirstPacket;
};

void FreeIsoUrb(ISO_URB* u) {
  if (u->Irp != nullptr) IoFreeIrp(u->Irp);
  if (u->Urb != nullptr) ExFreePool(u->Urb);
  ExFreePool(u);
}

void Load(ISO_URB* u, IO_COMPLETION_ROUTINE* routine) {
  ISO_TRANSFER* t = u->Transfer;
  BuildIsoUrb(u->Urb, t->PacketsPerUrb, t->PacketSize, t->Pipe, t->Flags,
              t->Data + static_cast<size_t>(u->FirstPacket) * t->PacketSize);
  PrepareUrbIrp(t->Ext, u->Irp, u->Urb, routine, u);
}

NTSTATUS IsoComplete(DEVICE_OBJECT*, IRP* irp, PVOID context) {
  auto* u = static_cast<ISO_URB*>(context);
  ISO_TRANSFER* t = u->Transfer;
  NTSTATUS status = irp->IoStatus.Status;
  if (NT_SUCCESS(status)) {
    std::memcpy(t->Descriptors + static_cast<size_t>(u->FirstPacket) * kIsoDescriptorSize,
                u->Urb->UrbIsochronousTransfer.IsoPacket,
                static_cast<size_t>(t->PacketsPerUrb) * kIsoDescriptorSize);
  } else {
    // A failed URB records its status and stops after this round.
    InterlockedExchange(&t->Status, status);
  }
  // Example: with 8 packets per URB and 4 URBs, URB 1 handles packets 8 to 15, then 40 to 47.
  u->FirstPacket += t->PacketsPerUrb * t->UrbCount;
  if (NT_SUCCESS(status) && u->FirstPacket < t->Total) {
    // The same IRP and URB are rebuilt in place for the next slice.
    Load(u, IsoComplete);
    KIRQL irql = KfAcquireSpinLock(&t->SubmitLock);
    IoCallDriver(t->Ext->LowerDevice, irp);
    KfReleaseSpinLock(&t->SubmitLock, irql);
    // The IRPs come from IoAllocateIrp, so they are never completed further up. They are reused
    // here or freed below.
    return STATUS_MORE_PROCESSING_REQUIRED;
  }
  FreeIsoUrb(u);
  if (InterlockedDecrement(&t->Remaining) == 0) KeSetEvent(&t->Done, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Descriptors of packets no URB reached keep a status that says so.
void PresetDescriptors(const ISO_TRANSFER& t) {
  for (ULONG k = 0; k < t.Total; ++k) {
    // Offsets are relative to the URB's own buffer, as BuildIsoUrb sets them. Example: packet 10
    // with 8 per URB and 192-byte packets gets offset 2 * 192 = 384.
    IsoPacketDescriptor d{(k % t.PacketsPerUrb) * t.PacketSize, 0,
                          USBD_STATUS_ISO_NOT_ACCESSED_BY_HW};
    std::memcpy(t.Descriptors + static_cast<size_t>(k) * kIsoDescriptorSize, &d, sizeof d);
  }
}

}  // namespace

void BuildIsoUrb(URB* urb, ULONG packets, ULONG packet_size, USBD_PIPE_HANDLE pipe, ULONG flags,
                 UCHAR* buffer) {
  ULONG size = GET_ISO_URB_SIZE(packets);
  // The whole URB, including every packet entry, is zeroed before filling.
  std::memset(urb, 0, size);
  URB_ISOCH_TRANSFER& iso = urb->UrbIsochronousTransfer;
  iso.Hdr.Length = static_cast<USHORT>(size);
  iso.Hdr.Function = URB_FUNCTION_ISOCH_TRANSFER;
  iso.PipeHandle = pipe;
  iso.TransferFlags = flags;
  iso.TransferBufferLength = packets * packet_size;
  iso.TransferBuffer = buffer;
  iso.NumberOfPackets = packets;
  for (ULONG k = 0; k < packets; ++k) iso.IsoPacket[k].Offset = k * packet_size;
}

ULONG IsoFlags(const USBD_PIPE_INFORMATION& pipe) {
  ULONG flags = USBD_START_ISO_TRANSFER_ASAP | USBD_SHORT_TRANSFER_OK;
  // Bit 7 of a USB endpoint address marks an IN endpoint.
  if (pipe.EndpointAddress & 0x80) flags |= USBD_TRANSFER_DIRECTION_IN;
  return flags;
}

CCHAR UrbIrpStackSize(DEVICE_EXTENSION* ext) {
  // One stack location more than the lower device needs.
  return static_cast<CCHAR>(ext->LowerDevice->StackSize + 1);
}

void PrepareUrbIrp(DEVICE_EXTENSION* ext, IRP* irp, URB* urb, IO_COMPLETION_ROUTINE* routine,
                   PVOID context) {
  CCHAR stack_size = UrbIrpStackSize(ext);
  // The IRP is reinitialized so it can be reused after each completion.
  IoInitializeIrp(irp, IoSizeOfIrp(stack_size), stack_size);
  IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  next->Parameters.Others.Argument1 = urb;
  // The routine runs on success, error and cancel alike.
  IoSetCompletionRoutine(irp, routine, context, TRUE, TRUE, TRUE);
}

NTSTATUS IsoTransferRequest(DEVICE_EXTENSION* ext, IRP* irp, ULONG_PTR* information) {
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
  const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
  if (in < sizeof(IsoTransfer)) return STATUS_INVALID_PARAMETER;
  IsoTransfer request;
  std::memcpy(&request, irp->AssociatedIrp.SystemBuffer, sizeof request);

  USBD_PIPE_INFORMATION pipe;
  NTSTATUS status = GetPipe(ext, request.pipe_index, &pipe);
  if (!NT_SUCCESS(status)) return status;
  if (pipe.PipeType != UsbdPipeTypeIsochronous) return STATUS_INVALID_PARAMETER;
  if (pipe.PipeHandle == nullptr) return STATUS_UNSUCCESSFUL;
  if (request.packet_size == 0 || request.packet_count == 0 || request.packets_per_urb == 0 ||
      request.urb_count == 0 || request.packets_per_urb > kMaxIsoPacketsPerUrb) {
    return STATUS_INVALID_PARAMETER;
  }
  const uint64_t group = uint64_t{request.packets_per_urb} * request.urb_count;
  const uint64_t needed = uint64_t{request.packet_count} * (request.packet_size + uint64_t{12});
  // The packet count must be a whole number of rounds, so every URB runs the same number of times.
  // The output needs data plus 12 bytes per packet: 64 packets of 192 bytes need 64 * 204 = 13056
  // bytes.
  if (request.packet_count % group != 0 || out < needed || irp->MdlAddress == nullptr) {
    return STATUS_UNSUCCESSFUL;
  }

  auto* buffer = static_cast<UCHAR*>(MmMapLockedPages(irp->MdlAddress, KernelMode));
  ISO_TRANSFER t{};
  t.Ext = ext;
  KeInitializeEvent(&t.Done, NotificationEvent, FALSE);
  t.Status = STATUS_SUCCESS;
  t.Data = buffer;
  // Descriptors start right after the data, at 64 * 192 = 12288 in the example above.
  t.Descriptors = buffer + static_cast<size_t>(request.packet_count) * request.packet_size;
  t.PacketSize = request.packet_size;
  t.Total = request.packet_count;
  t.PacketsPerUrb = request.packets_per_urb;
  t.UrbCount = request.urb_count;
  t.Pipe = pipe.PipeHandle;
  t.Flags = IsoFlags(pipe);
  KeInitializeSpinLock(&t.SubmitLock);
  // Packets that no URB reaches keep the not-accessed status.
  PresetDescriptors(t);

  auto** urbs = static_cast<ISO_URB**>(
      ExAllocatePoolWithTag(NonPagedPool, sizeof(ISO_URB*) * t.UrbCount, kPoolTag));
  if (urbs == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < t.UrbCount; ++i) {
    auto* u = static_cast<ISO_URB*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ISO_URB), kPoolTag));
    if (u != nullptr) {
      *u = ISO_URB{&t, IoAllocateIrp(UrbIrpStackSize(ext), FALSE),
                   AllocateUrb(GET_ISO_URB_SIZE(t.PacketsPerUrb)), i * t.PacketsPerUrb};
    }
    if (u == nullptr || u->Irp == nullptr || u->Urb == nullptr) {
      if (u != nullptr) FreeIsoUrb(u);
      // URBs built earlier are freed before returning.
      for (ULONG j = 0; j < i; ++j) FreeIsoUrb(urbs[j]);
      ExFreePool(urbs);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    urbs[i] = u;
  }
  // The count is set before any submission, so an early completion cannot drop it below zero.
  t.Remaining = static_cast<LONG>(t.UrbCount);
  for (ULONG i = 0; i < t.UrbCount; ++i) Load(urbs[i], IsoComplete);
  // The bus completes isochronous URBs later, never inside the call; a URB that fails at
  // once completes inside it but submits nothing more, so the lock is not taken twice.
  KIRQL irql = KfAcquireSpinLock(&t.SubmitLock);
  for (ULONG i = 0; i < t.UrbCount; ++i) IoCallDriver(ext->LowerDevice, urbs[i]->Irp);
  KfReleaseSpinLock(&t.SubmitLock, irql);
  // Only the pointer array is freed here; each ISO_URB frees itself when it finishes.
  ExFreePool(urbs);
  KeWaitForSingleObject(&t.Done, Executive, KernelMode, FALSE, nullptr);
  // A completion that failed inside a resubmission signals Done with the lock still held;
  // t lives on this stack, so wait for that holder to let go.
  irql = KfAcquireSpinLock(&t.SubmitLock);
  KfReleaseSpinLock(&t.SubmitLock, irql);
  // On success the reported size covers both the data and the descriptor area.
  if (NT_SUCCESS(t.Status)) *information = static_cast<ULONG_PTR>(needed);
  return t.Status;
}

}  // namespace vtusb
