/*
 * Drives UsbBus with a SimulatedModule by submitting URBs to the PDO as internal device-control
 * requests. The fixture plugs the module in and selects a configuration with interface 0 alternate
 * 0, keeping its six pipes. The tests cover pipe reporting, bulk reads that wait for scripted
 * data, abort, isochronous packet data and frame numbers, refused parameters, stale handles and
 * surprise removal.
 */
#include "usb_bus.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

#include "kernel_model.hpp"

namespace wdm {
namespace {

// Sends a URB to the PDO the way a function driver does and waits for it.
NTSTATUS Submit(DEVICE_OBJECT* pdo, URB* urb) {
  KEVENT done;
  IO_STATUS_BLOCK iosb{};
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // TRUE builds an internal device control. The URB travels in Argument1 of the next stack
  // location, which becomes the PDO's current location.
  IRP* irp = IoBuildDeviceIoControlRequest(IOCTL_INTERNAL_USB_SUBMIT_URB, pdo, nullptr, 0, nullptr,
                                           0, TRUE, &done, &iosb);
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
  IoCallDriver(pdo, irp);
  // Waits without a timeout even when the request pends. Only the IRP status is returned; the
  // URB's own status stays in UrbHeader.Status.
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return iosb.Status;
}

class UsbBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdo_ = bus_.Plug(module_);
    config_ = module_.ConfigurationDescriptor();
    auto* c = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(config_.data());
    USBD_INTERFACE_LIST_ENTRY list[2] = {
        {USBD_ParseConfigurationDescriptorEx(c, c, 0, 0, -1, -1, -1), nullptr}, {nullptr, nullptr}};
    URB* urb = USBD_CreateConfigurationRequestEx(c, list);
    ASSERT_EQ(Submit(pdo_, urb), STATUS_SUCCESS);
    // Pipe information is copied before the URB is freed, so tests never read through
    // list[0].Interface afterwards.
    std::memcpy(pipes_, list[0].Interface->Pipes, sizeof pipes_);
    ASSERT_EQ(list[0].Interface->NumberOfPipes, 6u);
    ExFreePool(urb);
  }

  // The URB is returned by value. Tests pass the address of their own copy to Submit, and the bus
  // writes the results there.
  static URB Transfer(USBD_PIPE_HANDLE pipe, void* buffer, ULONG length, ULONG flags) {
    URB urb{};
    UsbBuildInterruptOrBulkTransferRequest(&urb, sizeof(URB_BULK_OR_INTERRUPT_TRANSFER), pipe,
                                           buffer, nullptr, length, flags);
    return urb;
  }

  SimulatedModule module_;
  UsbBus bus_;
  DEVICE_OBJECT* pdo_ = nullptr;
  std::vector<uint8_t> config_;
  USBD_PIPE_INFORMATION pipes_[6];
};

TEST_F(UsbBusTest, ConfigurationReportsThePipesOfTheFirstInterface) {
  EXPECT_EQ(pipes_[0].EndpointAddress, 0x81);
  EXPECT_EQ(pipes_[0].PipeType, UsbdPipeTypeBulk);
  EXPECT_EQ(pipes_[3].PipeType, UsbdPipeTypeIsochronous);
  EXPECT_EQ(pipes_[3].MaximumPacketSize, 1024);
  EXPECT_NE(pipes_[0].PipeHandle, pipes_[1].PipeHandle);
  EXPECT_TRUE(bus_.Configured(pdo_));
}

TEST_F(UsbBusTest, BulkReadWaitsForDataAndAbortCancelsIt) {
  uint8_t buffer[8] = {};
  URB read = Transfer(pipes_[0].PipeHandle, buffer, 8,
                      USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK);
  auto pending = std::async(std::launch::async, [&] { return Submit(pdo_, &read); });
  // No data is queued yet, so the read is still pending after 50 ms.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  module_.QueueIn(0x81, {1, 2, 3});
  EXPECT_EQ(pending.get(), STATUS_SUCCESS);
  // The read asked for 8 bytes. USBD_SHORT_TRANSFER_OK lets it complete with the 3 bytes queued.
  EXPECT_EQ(read.UrbBulkOrInterruptTransfer.TransferBufferLength, 3u);
  EXPECT_EQ(buffer[2], 3);

  URB again = Transfer(pipes_[0].PipeHandle, buffer, 8, USBD_TRANSFER_DIRECTION_IN);
  auto waiting = std::async(std::launch::async, [&] { return Submit(pdo_, &again); });
  while (bus_.PendingTransfers() == 0) std::this_thread::yield();
  URB abort{};
  abort.UrbHeader = {sizeof(URB_PIPE_REQUEST), URB_FUNCTION_ABORT_PIPE, 0, nullptr, 0};
  abort.UrbPipeRequest.PipeHandle = pipes_[0].PipeHandle;
  EXPECT_EQ(Submit(pdo_, &abort), STATUS_SUCCESS);
  EXPECT_EQ(waiting.get(), STATUS_CANCELLED);
  EXPECT_EQ(again.UrbHeader.Status, USBD_STATUS_CANCELED);
}

TEST_F(UsbBusTest, IsochronousReadFillsEveryPacketAndAdvancesTheFrame) {
  constexpr ULONG kPackets = 4, kSize = 1024;
  std::vector<uint8_t> data(kPackets * kSize);
  std::vector<uint8_t> storage(GET_ISO_URB_SIZE(kPackets));
  auto* urb = reinterpret_cast<URB*>(storage.data());
  auto& iso = urb->UrbIsochronousTransfer;
  iso.Hdr = {static_cast<USHORT>(storage.size()), URB_FUNCTION_ISOCH_TRANSFER, 0, nullptr, 0};
  iso.PipeHandle = pipes_[3].PipeHandle;
  iso.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_START_ISO_TRANSFER_ASAP;
  iso.TransferBufferLength = kPackets * kSize;
  iso.TransferBuffer = data.data();
  iso.NumberOfPackets = kPackets;
  // Each packet gets its own 1024-byte slice of data.
  for (ULONG k = 0; k < kPackets; ++k) iso.IsoPacket[k].Offset = k * kSize;
  ULONG frame = module_.FrameNumber();
  ASSERT_EQ(Submit(pdo_, urb), STATUS_SUCCESS);
  // With ASAP the transfer starts at the current frame, and each packet advances the module's
  // frame by one.
  EXPECT_EQ(iso.StartFrame, frame);
  EXPECT_EQ(module_.FrameNumber(), frame + kPackets);
  for (ULONG k = 0; k < kPackets; ++k) {
    EXPECT_EQ(iso.IsoPacket[k].Length, kSize);
    // This holds only because each fixture creates a fresh module, whose endpoint sequence starts
    // at 0. The low byte of packet k's sequence then equals k.
    EXPECT_EQ(data[k * kSize], k);  // sequence number
    EXPECT_EQ(data[k * kSize + 100], static_cast<uint8_t>(k + 100));
  }
}

TEST_F(UsbBusTest, StaleHandlesAndTransfersTooLongForTheirBufferAreRefused) {
  uint8_t buffer[4];
  URB wrong_type = Transfer(pipes_[3].PipeHandle, buffer, 4, USBD_TRANSFER_DIRECTION_IN);
  // A bulk transfer on an isochronous pipe is refused.
  EXPECT_EQ(Submit(pdo_, &wrong_type), STATUS_INVALID_PARAMETER);
  MDL* mdl = IoAllocateMdl(buffer, 4);
  // The MDL describes 4 bytes but the request claims 8, so the bus refuses it.
  URB too_long = Transfer(pipes_[1].PipeHandle, nullptr, 8, 0);
  too_long.UrbBulkOrInterruptTransfer.TransferBufferMDL = mdl;
  EXPECT_EQ(Submit(pdo_, &too_long), STATUS_INVALID_PARAMETER);
  IoFreeMdl(mdl);
  URB deconfigure{};
  // A null configuration descriptor deconfigures the device, which invalidates every pipe handle
  // issued before.
  UsbBuildSelectConfigurationRequest(&deconfigure, sizeof(URB_SELECT_CONFIGURATION), nullptr);
  EXPECT_EQ(Submit(pdo_, &deconfigure), STATUS_SUCCESS);
  URB stale = Transfer(pipes_[1].PipeHandle, buffer, 4, 0);
  EXPECT_EQ(Submit(pdo_, &stale), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(stale.UrbHeader.Status, USBD_STATUS_INVALID_PIPE_HANDLE);
}

TEST_F(UsbBusTest, UnplugFailsPendingTransfersAndRemoveDeletesThePdo) {
  uint8_t buffer[8];
  URB read = Transfer(pipes_[0].PipeHandle, buffer, 8, USBD_TRANSFER_DIRECTION_IN);
  auto pending = std::async(std::launch::async, [&] { return Submit(pdo_, &read); });
  while (bus_.PendingTransfers() == 0) std::this_thread::yield();
  bus_.Unplug(pdo_);
  EXPECT_EQ(pending.get(), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(read.UrbHeader.Status, USBD_STATUS_DEVICE_GONE);
  // Unplug alone leaves the PDO in place. It is deleted only by the remove request.
  EXPECT_EQ(bus_.SendPnp(pdo_, IRP_MN_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_FALSE(bus_.PdoExists(pdo_));
}

}  // namespace
}  // namespace wdm
