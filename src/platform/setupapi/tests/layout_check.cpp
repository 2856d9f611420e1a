// Compiled with -m32 by scripts/extra-tests/vtusb.sh: the device record the installer hands
// to the enumeration carries the size the 32-bit interface expects.
#include "setupapi.hpp"

static_assert(sizeof(void*) == 4, "build this check with -m32");
static_assert(sizeof(setupapi::SP_DEVINFO_DATA) == 28);
