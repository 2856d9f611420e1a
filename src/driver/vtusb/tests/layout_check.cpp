// Compiled with -m32 by scripts/extra-tests/vtusb.sh: the records a client exchanges with
// the driver keep their documented 32-bit layout.
#include <cstddef>

#include "vtusb_driver.hpp"

namespace vtusb {

static_assert(sizeof(void*) == 4, "build this check with -m32");
static_assert(sizeof(USBD_PIPE_INFORMATION) == 20);
static_assert(offsetof(USBD_INTERFACE_INFORMATION, Pipes) == 16);
static_assert(GET_USBD_INTERFACE_SIZE(6) == 16 + 6 * 20);
static_assert(sizeof(USBD_ISO_PACKET_DESCRIPTOR) == 12);
static_assert(sizeof(URB_PIPE_REQUEST) == 24);
static_assert(offsetof(URB_PIPE_REQUEST, Reserved) == 20);
static_assert(sizeof(RING_BUFFER) == 24);
static_assert(sizeof(ControlRequest) == 10 && sizeof(VendorRequest) == 10);
static_assert(sizeof(IsoTransfer) == 20 && sizeof(StreamStart) == 20 && sizeof(StreamRead) == 20);
static_assert(sizeof(PipeTransfer) == 8 && sizeof(DriverVersion) == 6);

}  // namespace vtusb
