/* Control interface of the simulated cards behind NICAIU.DLL, for tests and the host's window
 * program. It lives in the same library as daqmx.h, so there is one simulation per process.
 *
 * Results use the DAQMX_* status codes of daqmx.h. Out arguments are left untouched when a
 * call fails.
 */
#ifndef DAQMX_SIM_H
#define DAQMX_SIM_H

#include <stdint.h>

#include "daqmx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library starts with the default lab's cards: "Dev1", a PCI-6229 with 4 outputs, and
 * "Dev2", a PCI-6733 with 8 outputs. */

/* Removes every card, task and injected status; the task handle numbering starts again. */
DAQMX_API void DAQmxSim_Reset(void);
/* DAQmxSim_Reset, then the default lab's cards again. */
DAQMX_API void DAQmxSim_LoadDefaultCards(void);

/* Plugs in a card. `deviceName` is non-empty, at most 63 characters, without ',', '/', ':'
 * or spaces, and unique (DAQMX_ERR_INVALID_ARGUMENT otherwise). `aoCount` is 0 .. 64.
 * Its outputs start at 0 V with a write count of 0. */
DAQMX_API int32_t DAQmxSim_AddCard(const char* deviceName, const char* productType,
                                   int32_t aoCount, uint32_t serialNumber);
/* Unplugs a card: it leaves the device list; tasks using it answer DAQMX_ERR_DEVICE_REMOVED
 * on start and write (stop and clear still succeed). A card added again under the same name
 * is a new card; the old tasks stay failed. */
DAQMX_API int32_t DAQmxSim_RemoveCard(const char* deviceName);
/* The next DAQmxGetDevProductType of that card answers DAQMX_ERR_READ_FAILED (once). */
DAQMX_API int32_t DAQmxSim_FailNextProductTypeRead(const char* deviceName);

/* The next `calls` calls of the exported function `functionName` (e.g. "DAQmxWriteAnalogF64")
 * answer `status`. A negative status is an error: the call does nothing. A positive status
 * is a warning: the call does its work and answers the warning when it succeeded. `calls` 0
 * removes the injection. Unknown name, status 0 or negative `calls`: DAQMX_ERR_INVALID_ARGUMENT. */
DAQMX_API int32_t DAQmxSim_InjectStatus(const char* functionName, int32_t status, int32_t calls);

/* The voltage an output holds now (quantised), its 16-bit code (0 = -10 V, 65535 = +10 V),
 * the number of successful writes to it since the card was added, and the task owning it
 * (0 = none). Any out pointer may be NULL. */
DAQMX_API int32_t DAQmxSim_GetOutput(const char* deviceName, int32_t index, double* volts,
                                     uint16_t* code, uint32_t* writeCount,
                                     DAQmxTaskHandle* owner);
/* Number of DAQmxResetDevice calls that reached the card since it was added. */
DAQMX_API int32_t DAQmxSim_GetResetCount(const char* deviceName, uint32_t* resets);
/* Number of tasks created and not cleared. */
DAQMX_API int32_t DAQmxSim_GetTaskCount(uint32_t* tasks);

#ifdef __cplusplus
}
#endif

#endif /* DAQMX_SIM_H */
