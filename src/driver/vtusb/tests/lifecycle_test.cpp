/*
 * These tests drive the driver through its Plug and Play lifecycle using Rig: driver entry, add,
 * start, stop, restart, remove, surprise removal, capability queries and power pass-through. They
 * also check that the length of a pipe request follows the USBD interface version. Many tests
 * record DriverPoolBlocks and the model's counters first and compare them afterwards, which shows
 * that teardown frees every block carrying the driver's tag. Transfers that must be in flight run
 * on std::async threads. The test spins until the bus reports a pending transfer before it stops
 * or removes the device, so the cancellation path is the one exercised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <thread>

#include "rig.hpp"

namespace vtusb {
namespace {

using namespace wdm;

TEST(Lifecycle, DriverEntryInstallsTheDispatchRoutinesAndNoReadOrWrite) {
  DRIVER_OBJECT* driver = Rig::Driver();
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_DEVICE_CONTROL], DispatchDeviceControl);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_PNP], DispatchPnp);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_POWER], DispatchPower);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_CREATE], DispatchCreate);
  // This only checks that reads are not routed into the device-control dispatcher. It says nothing
  // about what the read slot does hold.
  EXPECT_NE(driver->MajorFunction[IRP_MJ_READ], DispatchDeviceControl);
  EXPECT_EQ(driver->DriverExtension->AddDevice, AddDevice);
  EXPECT_NE(driver->DriverUnload, nullptr);
}

TEST(Lifecycle, StartConfiguresTheFirstInterfaceAndEnablesTheDeviceInterface) {
  Rig rig;
  EXPECT_EQ(rig.fdo->DeviceType, FILE_DEVICE_UNKNOWN);
  // The three flags are masked together so that one comparison shows direct I/O and power-pageable
  // are set and DO_DEVICE_INITIALIZING has been cleared once AddDevice returned.
  EXPECT_EQ(rig.fdo->Flags & (DO_DIRECT_IO | DO_POWER_PAGABLE | DO_DEVICE_INITIALIZING),
            DO_DIRECT_IO | DO_POWER_PAGABLE);
  DEVICE_EXTENSION* ext = rig.ext();
  EXPECT_EQ(ext->PhysicalDevice, rig.pdo);
  // The rig attaches the driver straight onto the PDO with no filter between, so the lower device
  // is the PDO itself.
  EXPECT_EQ(ext->LowerDevice, rig.pdo);
  EXPECT_TRUE(ext->Started);
  EXPECT_TRUE(ext->Configured);
  EXPECT_NE(ext->ConfigHandle, nullptr);
  // OpenCount is 1 for the rig's own handle. PendingIo is 1 for the reference the device holds for
  // as long as it exists, with no request outstanding.
  EXPECT_EQ(ext->OpenCount, 1);
  EXPECT_EQ(ext->PendingIo, 1);
  ASSERT_NE(ext->DeviceDescriptor, nullptr);
  EXPECT_EQ(ext->DeviceDescriptor->idVendor, 0x04D8);
  EXPECT_EQ(ext->DeviceDescriptor->idProduct, 0x0DAD);
  ASSERT_NE(ext->InterfaceInfo, nullptr);
  EXPECT_EQ(ext->InterfaceInfo->InterfaceNumber, 0);
  ASSERT_EQ(ext->InterfaceInfo->NumberOfPipes, 6u);
  // Start must have configured all six pipes of interface 0, each with a 0xFFFF maximum transfer
  // size and a real handle.
  for (ULONG i = 0; i < 6; ++i) {
    EXPECT_EQ(ext->InterfaceInfo->Pipes[i].MaximumTransferSize, 0xFFFFu);
    EXPECT_NE(ext->InterfaceInfo->Pipes[i].PipeHandle, nullptr);
  }
  std::string link = model::EnabledInterface(rig.pdo, kInterfaceClass);
  EXPECT_NE(link.find("{012AD3CE-C19E-485C-9CC0-3935F972BD45}"), std::string::npos);
}

TEST(Lifecycle, OpeningBeforeStartFailsAndCloseBalancesOpen) {
  // With start set to false, the rig neither starts nor opens. With no interface enabled, Open
  // goes straight at the stack, and the driver refuses the create.
  Rig rig(false);
  EXPECT_EQ(model::EnabledInterface(rig.pdo, kInterfaceClass), "");
  EXPECT_EQ(rig.Open(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(rig.ext()->OpenCount, 0);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
  std::unique_ptr<UserHandle> second;
  // A second handle is opened directly on the stack. Resetting it sends the close that must bring
  // OpenCount back to 1.
  ASSERT_EQ(UserHandle::OpenStack(rig.pdo, &second), STATUS_SUCCESS);
  EXPECT_EQ(rig.ext()->OpenCount, 2);
  second.reset();
  EXPECT_EQ(rig.ext()->OpenCount, 1);
}

TEST(Lifecycle, AStartThatFailsLeavesTheDeviceClosedAndRemovable) {
  size_t blocks = DriverPoolBlocks();
  {
    ModuleSpec bare = KivraModuleSpec();
    // Start fails on this configuration, and the device must still accept an explicit Remove.
    // Setting removed means the destructor does not remove it a second time.
    bare.interfaces.clear();  // a configuration without any interface
    Rig rig(false, bare);
    EXPECT_EQ(rig.Start(), STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(rig.ext()->Started);
    EXPECT_EQ(model::EnabledInterface(rig.pdo, kInterfaceClass), "");
    EXPECT_EQ(rig.Open(), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(rig.Remove(), STATUS_SUCCESS);
  }
  // This is checked after the rig is destroyed, so both the failed start and the removal have
  // freed everything they allocated.
  EXPECT_EQ(DriverPoolBlocks(), blocks);
}

TEST(Lifecycle, StopDisablesAndDeconfiguresAndStartComesBack) {
  Rig rig;
  // The count is taken after start, so the blocks a started device holds form the baseline. Stop
  // followed by Start must replace them, not add to them.
  size_t blocks = DriverPoolBlocks();
  ASSERT_EQ(rig.Stop(), STATUS_SUCCESS);
  EXPECT_FALSE(rig.bus.Configured(rig.pdo));
  EXPECT_EQ(model::EnabledInterface(rig.pdo, kInterfaceClass), "");
  // This reads from pipe index 0 with a 10 ms time-out. Pipe 0's endpoint on this module is 0x81,
  // as the QueueIn below shows.
  PipeTransfer read{0, 10};
  std::vector<uint8_t> out(8);
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out), STATUS_UNSUCCESSFUL);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  EXPECT_TRUE(rig.bus.Configured(rig.pdo));
  rig.module.QueueIn(0x81, {5});
  uint32_t got = 0;
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out, &got), STATUS_SUCCESS);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(DriverPoolBlocks(), blocks);  // restarting replaced the copies, leaked none
}

TEST(Lifecycle, StopWithTransfersAndAStreamInFlightEndsThemAndLeaksNothing) {
  Rig rig;
  size_t blocks = DriverPoolBlocks();
  std::vector<uint8_t> none;
  // A stream on pipe 3 with 1024-byte packets. The next fields follow the same order as in the
  // streaming tests.
  StreamStart start{3, 1024, 64, 8, 4};
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);
  auto bulk = std::async(std::launch::async, [&] {
    PipeTransfer read{0, 60000};
    std::vector<uint8_t> out(64);
    return rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out);
  });
  while (rig.bus.PendingTransfers(0x81) == 0) std::this_thread::yield();
  ASSERT_EQ(rig.Stop(), STATUS_SUCCESS);
  EXPECT_EQ(bulk.get(), STATUS_CANCELLED);
  StreamRead read{3, 1024, 1, {0, 0}};
  std::vector<uint8_t> out(1024 + 12);
  // WaitIdle waits until the stream has let go of the device. Only then does READ_STREAM reliably
  // see no stream and fail with STATUS_UNSUCCESSFUL.
  ASSERT_TRUE(rig.WaitIdle());
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_READ_STREAM, read, out), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(DriverPoolBlocks(), blocks);
  // A new stream on the same pipe succeeds after restart, so Stop left no stream state behind that
  // would make the pipe look busy.
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);
}

TEST(Lifecycle, CapabilitiesWithAVersionAllowSurpriseRemoval) {
  Rig rig;
  DEVICE_CAPABILITIES caps{};
  caps.Size = sizeof caps;
  // Only a request that carries a Size and a nonzero Version gets SurpriseRemovalOK. The zeroed
  // structure below gets 0.
  caps.Version = 1;
  EXPECT_EQ(rig.bus.SendPnp(rig.pdo, IRP_MN_QUERY_CAPABILITIES, &caps), STATUS_SUCCESS);
  EXPECT_EQ(caps.SurpriseRemovalOK, 1u);
  EXPECT_EQ(caps.Removable, 1u);  // what the bus filled in is kept
  DEVICE_CAPABILITIES old{};
  EXPECT_EQ(rig.bus.SendPnp(rig.pdo, IRP_MN_QUERY_CAPABILITIES, &old), STATUS_SUCCESS);
  EXPECT_EQ(old.SurpriseRemovalOK, 0u);
}

TEST(Lifecycle, PowerAndUnknownPnpRequestsGoDownUnchanged) {
  Rig rig;
  EXPECT_EQ(rig.bus.SendPower(rig.pdo, IRP_MN_SET_POWER), STATUS_SUCCESS);
  EXPECT_EQ(rig.bus.PowerRequests(), 1);
  // An unhandled minor code is passed down unchanged, so the bus's own status comes back to the
  // caller.
  EXPECT_EQ(rig.bus.SendPnp(rig.pdo, 0x0B), STATUS_NOT_SUPPORTED);  // the bus left it alone
  // The forwarded power and PnP requests must have released every hold they took on the device.
  EXPECT_EQ(rig.ext()->PendingIo, 1);
}

TEST(Lifecycle, RemoveWithRequestsAndStreamsInFlightLeavesNothingBehind) {
  size_t devices = model::LiveDeviceObjects();
  size_t faults = model::RequestFaults();
  size_t bad_frees = model::PoolBadFrees();
  size_t blocks = DriverPoolBlocks();  // other devices of this process may hold some
  {
    Rig rig;
    StreamStart start{3, 1024, 64, 8, 4};
    std::vector<uint8_t> none;
    ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);
    auto bulk = std::async(std::launch::async, [&] {
      PipeTransfer read{0, 60000};
      std::vector<uint8_t> out(64);
      return rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out);
    });
    // The counter sits in a shared_ptr because the source lambda runs on the bus's thread and is
    // copied into the module.
    auto produced = std::make_shared<std::atomic<uint64_t>>(0);
    rig.module.SetIsoSource(0x85, [produced](uint64_t sequence, ULONG max_length) {
      ++*produced;
      return CountingPacket(sequence, max_length);
    });
    auto iso = std::async(std::launch::async, [&] {
      // 16384 packets is large enough that the removal lands while the isochronous read is still
      // producing.
      IsoTransfer t{4, 1024, 16384, 8, 4};
      std::vector<uint8_t> out(16384 * (1024 + 12));
      return rig.Ioctl(IOCTL_VTUSB_ISO_READ, t, out);
    });
    while (*produced == 0 || rig.bus.PendingTransfers(0x81) == 0) std::this_thread::yield();
    EXPECT_EQ(rig.Remove(), STATUS_SUCCESS);
    EXPECT_EQ(bulk.get(), STATUS_CANCELLED);
    NTSTATUS iso_status = iso.get();
    // The isochronous read may finish or be cancelled, depending on where the removal lands.
    // Either status is accepted.
    EXPECT_TRUE(iso_status == STATUS_SUCCESS || iso_status == STATUS_CANCELLED) << iso_status;
    EXPECT_EQ(DriverPoolBlocks(), blocks);
    // The handle is still open after removal, yet any new request must be refused with
    // STATUS_DELETE_PENDING.
    EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_NOP, nullptr, 0, nullptr, 0), STATUS_DELETE_PENDING);
  }
  // These are checked after the rig's destructor has closed the handle. No device object, request
  // fault or bad pool free may remain.
  EXPECT_EQ(model::LiveDeviceObjects(), devices);
  EXPECT_EQ(model::RequestFaults(), faults);
  EXPECT_EQ(model::PoolBadFrees(), bad_frees);
  EXPECT_EQ(DriverPoolBlocks(), blocks);
}

TEST(Lifecycle, SurpriseRemovalEndsStreamsAndTheDeviceGoesAway) {
  size_t devices = model::LiveDeviceObjects();
  size_t blocks = DriverPoolBlocks();
  {
    Rig rig;
    StreamStart start{3, 1024, 64, 8, 4};
    std::vector<uint8_t> none;
    ASSERT_EQ(rig.Ioctl(IOCTL_VTUSB_START_STREAM, start, none), STATUS_SUCCESS);
    PipeTransfer read{0, 5000};
    std::vector<uint8_t> out(64);
    // The module leaves the bus before the stack hears of it. The read therefore fails with
    // STATUS_DEVICE_NOT_CONNECTED rather than being cancelled.
    rig.bus.Unplug(rig.pdo);
    EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_PIPE_READ, read, out), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(rig.bus.SendPnp(rig.pdo, IRP_MN_SURPRISE_REMOVAL), STATUS_SUCCESS);
    EXPECT_EQ(rig.Remove(), STATUS_SUCCESS);
    // Remove after surprise removal must delete the PDO as well.
    EXPECT_FALSE(rig.bus.PdoExists(rig.pdo));
    EXPECT_EQ(DriverPoolBlocks(), blocks);
  }
  EXPECT_EQ(model::LiveDeviceObjects(), devices);
}

TEST(Lifecycle, PipeRequestsAreShorterForOldUsbdStacks) {
  Rig rig;
  uint32_t index = 0;
  // Under version 0x100 the request stops at Reserved, which is 20 bytes by the layout check.
  // Under 0x600 it is the full 24 bytes.
  model::SetUsbdiVersion(0x100);
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_RESET_PIPE, &index, 4, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(rig.bus.LastPipeRequestLength(), offsetof(URB_PIPE_REQUEST, Reserved));
  model::SetUsbdiVersion(0x600);
  EXPECT_EQ(rig.Ioctl(IOCTL_VTUSB_ABORT_PIPE, &index, 4, nullptr, 0), STATUS_SUCCESS);
  EXPECT_EQ(rig.bus.LastPipeRequestLength(), sizeof(URB_PIPE_REQUEST));
}

}  // namespace
}  // namespace vtusb
