/* Public C interface of the ES4xx measurement-module driver library (ES400Driver_cdecl.dll).
 *
 * Every call answers an int32_t result: ES4XX_OK (0) on success, one of the negative
 * ES4XX_ERR_* codes otherwise. Out arguments are left untouched when a call fails.
 *
 * Handles are nonzero 32-bit values; 0 is never a valid handle. Handles of chains,
 * devices, channels and DAQ lists come from separate ranges, so a handle of the wrong kind
 * is answered with ES4XX_ERR_INVALID_HANDLE.
 *
 * Count pattern (GetChains, GetDevices, GetDeviceChannels, GetDeviceSamplePeriods, ...):
 * `*count` holds the capacity of `array` on entry (ignored when `array` is NULL) and the
 * number of available entries on return. With an array, min(capacity, available) entries
 * are written, in the driver's order. A too small array is not an error.
 *
 * Text buffers are ES4XX_TEXT_LENGTH (100) characters; the driver writes at most 99
 * characters and always terminates the text.
 *
 * Sample periods are in units of 100 ns (rate in Hz = 10,000,000 / period).
 * Time stamps and the clock are in microseconds, low 32 bits (they wrap at 2^32 us).
 */
#ifndef ES400_DRIVER_H
#define ES400_DRIVER_H

#include <stdint.h>

#if defined(_WIN32)
#define ES4XX_API __declspec(dllexport)
#define ES4XX_CALL __cdecl
#else
#define ES4XX_API __attribute__((visibility("default")))
#define ES4XX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ES4xxHandle;

#define ES4XX_TEXT_LENGTH 100

/* Results. */
#define ES4XX_OK 0
#define ES4XX_ERR_INVALID_HANDLE (-1)    /* unknown handle, or a handle of another kind */
#define ES4XX_ERR_NULL_POINTER (-2)      /* a required out argument is NULL */
#define ES4XX_ERR_INVALID_VALUE (-3)     /* value outside what the module supports */
#define ES4XX_ERR_NOT_SUPPORTED (-4)     /* call not offered by this driver */
#define ES4XX_ERR_DISCONNECTED (-5)      /* module or chain unplugged, or not yet rescanned */
#define ES4XX_ERR_BUSY (-6)              /* module has a running DAQ list; nothing changed */
#define ES4XX_ERR_WRONG_DEVICE_TYPE (-7) /* ES411 call on an ES420 channel or vice versa */
#define ES4XX_ERR_LIMIT (-8)             /* no more DAQ lists on the device */
#define ES4XX_ERR_CHANNEL_IN_LIST (-9)   /* channel already in the list */
#define ES4XX_ERR_CHANNEL_NOT_IN_LIST (-10)
#define ES4XX_ERR_FOREIGN_CHANNEL (-11)  /* channel belongs to another device than the list */
#define ES4XX_ERR_BUFFER_TOO_SMALL (-12) /* data buffer smaller than one record */
#define ES4XX_ERR_CONFIG_FAILED (-13)    /* the chain refused its configuration */

/* Device types. */
#define ES4XX_TYPE_ES411 0xD000u
#define ES4XX_TYPE_ES420 0xD100u

/* DAQ list buffer modes (third argument of ES4xx_DAQListSetBuffer). */
#define ES4XX_BUFFER_KEEP_NEWEST 1u /* when full, the oldest records are dropped */
#define ES4XX_BUFFER_KEEP_OLDEST 0u /* when full, new records are dropped */

/* Chain status (ES4xx_GetChainStatus). */
#define ES4XX_CHAIN_CONNECTED 1u

/* DAQ list status (ES4xx_DAQListGetStatus). */
#define ES4XX_DAQ_STOPPED 0u
#define ES4XX_DAQ_RUNNING 1u

typedef void(ES4XX_CALL* ES4xxErrorCallback)(int32_t code, const char* text, void* user);
typedef void(ES4XX_CALL* ES4xxEventCallback)(uint32_t event, ES4xxHandle handle, void* user);

/* ---- Discovery ---------------------------------------------------------------------- */

/* Rescans the chains: present modules become reachable, removed ones lose their handles
 * (and their DAQ lists). */
ES4XX_API int32_t ES4XX_CALL ES4xx_FindHardware(void);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetChains(uint32_t* count, ES4xxHandle* chains);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDevices(uint32_t* count, ES4xxHandle* devices);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceChain(ES4xxHandle device, ES4xxHandle* chain);
/* Position in the chain, 1 for the module next to the PC. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDevicePosition(ES4xxHandle device, uint32_t* position);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceChannels(ES4xxHandle device, uint32_t* count,
                                                     ES4xxHandle* channels);
/* buffer: ES4XX_TEXT_LENGTH characters. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetChainIpAddress(ES4xxHandle chain, char* buffer);
/* status: ES4XX_CHAIN_CONNECTED for a scanned, plugged-in chain. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetChainStatus(ES4xxHandle chain, uint32_t* status);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceSerialNum(ES4xxHandle device, uint32_t* serial);
/* buffer: ES4XX_TEXT_LENGTH characters; the default name is "ES411" or "ES420". */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceName(ES4xxHandle device, char* buffer);
/* Names longer than 99 characters are refused (ES4XX_ERR_INVALID_VALUE). */
ES4XX_API int32_t ES4XX_CALL ES4xx_SetDeviceName(ES4xxHandle device, const char* name);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceType(ES4xxHandle device, uint32_t* type);
/* Hardware and firmware versions as 0xMMmm (major, minor). */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceVersions(ES4xxHandle device, uint32_t* hardware,
                                                     uint32_t* firmware);

/* ---- Channels ----------------------------------------------------------------------- */

/* Names longer than 99 characters are refused (ES4XX_ERR_INVALID_VALUE); an empty name is
 * allowed. */
ES4XX_API int32_t ES4XX_CALL ES4xx_SetChannelName(ES4xxHandle channel, const char* name);
/* buffer: ES4XX_TEXT_LENGTH characters. Channels start without a name. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetChannelName(ES4xxHandle channel, char* buffer);
/* Index of the channel in its module, from 0. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetChannelIndex(ES4xxHandle channel, uint32_t* index);

/* ES411 (voltage). Range in mV: 60000, 10000, 1000 or 100. Low-pass in mHz: 0 (default)
 * or one of 4000000, 2000000, 800000, 400000, 200000, 80000, 40000, 20000, 8000, 4000,
 * 2000, 800. Sensor supply in mV: 0 (off) or 3500..15000. Filter flags: 0 or 1. */
ES4XX_API int32_t ES4XX_CALL ES411_GetMeasurementRange(ES4xxHandle channel, uint32_t* mV);
ES4XX_API int32_t ES4XX_CALL ES411_SetMeasurementRange(ES4xxHandle channel, uint32_t mV);
ES4XX_API int32_t ES4XX_CALL ES411_GetLPFrequency(ES4xxHandle channel, uint32_t* mHz);
ES4XX_API int32_t ES4XX_CALL ES411_SetLPFrequency(ES4xxHandle channel, uint32_t mHz);
ES4XX_API int32_t ES4XX_CALL ES411_GetSensorVoltage(ES4xxHandle channel, uint32_t* mV);
ES4XX_API int32_t ES4XX_CALL ES411_SetSensorVoltage(ES4xxHandle channel, uint32_t mV);
ES4XX_API int32_t ES4XX_CALL ES411_GetEnableAAFilter(ES4xxHandle channel, uint32_t* on);
ES4XX_API int32_t ES4XX_CALL ES411_SetEnableAAFilter(ES4xxHandle channel, uint32_t on);
ES4XX_API int32_t ES4XX_CALL ES411_GetEnableFIRFilter(ES4xxHandle channel, uint32_t* on);
ES4XX_API int32_t ES4XX_CALL ES411_SetEnableFIRFilter(ES4xxHandle channel, uint32_t on);

/* ES420 (thermocouple). Low-pass in mHz: 0 (default) or 50..5000. Thermocouple type as
 * the ASCII code of its letter; only 'K' (75) is supported, others are refused with
 * ES4XX_ERR_INVALID_VALUE. */
ES4XX_API int32_t ES4XX_CALL ES420_GetLPFrequency(ES4xxHandle channel, uint32_t* mHz);
ES4XX_API int32_t ES4XX_CALL ES420_SetLPFrequency(ES4xxHandle channel, uint32_t mHz);
ES4XX_API int32_t ES4XX_CALL ES420_GetThermocoupleType(ES4xxHandle channel, uint32_t* type);
ES4XX_API int32_t ES4XX_CALL ES420_SetThermocoupleType(ES4xxHandle channel, uint32_t type);

/* Every setter above answers ES4XX_ERR_BUSY, keeping the old value, while a DAQ list of
 * the module runs. */

/* ---- Configuration and DAQ lists ---------------------------------------------------- */

/* Applies the chain's configuration; ES4XX_ERR_CONFIG_FAILED when the chain refuses it. */
ES4XX_API int32_t ES4XX_CALL ES4xx_ApplyChainConfig(ES4xxHandle chain);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceMaxDAQLists(ES4xxHandle device, uint32_t* max);
/* Supported sample periods (100 ns units), fastest first. lastIndex (may be NULL) receives
 * the index of the last entry written to `periods`, or -1 when none was written. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceSamplePeriods(ES4xxHandle device, uint32_t* count,
                                                          uint32_t* periods, int32_t* lastIndex);
ES4XX_API int32_t ES4XX_CALL ES4xx_CreateDAQList(ES4xxHandle device, ES4xxHandle* list);
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDeviceDAQLists(ES4xxHandle device, uint32_t* count,
                                                     ES4xxHandle* lists);
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListAddChannel(ES4xxHandle list, ES4xxHandle channel);
/* period: one of the device's supported periods. A new list has the device's fastest
 * period. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListSetSamplePeriod(ES4xxHandle list, uint32_t period);
/* Deleting a running list stops it first. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DeleteDAQList(ES4xxHandle list);
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListRemoveChannel(ES4xxHandle list, ES4xxHandle channel);
/* Channels of the list in record order. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListGetChannels(ES4xxHandle list, uint32_t* count,
                                                      ES4xxHandle* channels);
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListGetSamplePeriod(ES4xxHandle list, uint32_t* period);

/* Starts DAQ lists: count 0 (lists ignored) starts every stopped list of every reachable
 * module; otherwise the `count` lists given. Starting clears the list's buffer. Each module
 * begins after its own start latency. When a given list's module is unplugged the call
 * answers ES4XX_ERR_DISCONNECTED after starting the others. */
ES4XX_API int32_t ES4XX_CALL ES4xx_StartDAQLists(uint32_t count, const ES4xxHandle* lists);
/* Stops every list of the chain; chain 0 stops every list of every chain. Records already
 * in a list's buffer stay readable. */
ES4XX_API int32_t ES4XX_CALL ES4xx_StopChainDAQLists(ES4xxHandle chain);
ES4XX_API int32_t ES4XX_CALL ES4xx_PauseDAQList(ES4xxHandle list);   /* not supported */
ES4XX_API int32_t ES4XX_CALL ES4xx_UnpauseDAQList(ES4xxHandle list); /* not supported */

/* Current driver clock in microseconds, low 32 bits (wraps at 2^32 us). */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetClock(uint32_t* microseconds);

/* Buffer of a list: `bytes` of record storage (capacity = bytes / record size, at least one
 * record, taken when the list starts); `mode` ES4XX_BUFFER_KEEP_NEWEST or
 * ES4XX_BUFFER_KEEP_OLDEST; `notifyBytes` (at most `bytes`) is kept for the event
 * notification; `reserved1` and `reserved2` must be 0. The default buffer is 65536 bytes,
 * keeping the newest records. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListSetBuffer(ES4xxHandle list, uint32_t bytes, uint32_t mode,
                                                    uint32_t notifyBytes, uint32_t reserved1,
                                                    uint32_t reserved2);
/* Moves whole records, oldest first, into `buffer` (bufferBytes bytes). A record is
 * (1 + channels of the list) 32-bit words: the low 32 bits of the module's microsecond
 * time stamp, then one signed raw value per channel in list order (ES411 in uV, ES420 in
 * milli-degrees Celsius). bytesRead receives the bytes written (0 when nothing is pending).
 * ES4XX_ERR_BUFFER_TOO_SMALL when bufferBytes is smaller than one record. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListGetData(ES4xxHandle list, uint32_t bufferBytes,
                                                  uint32_t* bytesRead, uint32_t* buffer);
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListSetJumpPolicy(ES4xxHandle list,
                                                        uint32_t policy); /* not supported */
/* status: ES4XX_DAQ_STOPPED or ES4XX_DAQ_RUNNING. */
ES4XX_API int32_t ES4XX_CALL ES4xx_DAQListGetStatus(ES4xxHandle list, uint32_t* status);

/* ---- Miscellaneous ------------------------------------------------------------------ */

ES4XX_API int32_t ES4XX_CALL ES4xx_SetErrorCallback(ES4xxErrorCallback callback,
                                                    void* user); /* not supported */
ES4XX_API int32_t ES4XX_CALL ES4xx_SetEventCallback(ES4xxEventCallback callback,
                                                    void* user); /* not supported */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetSupportedDeviceTypes(uint32_t* count, uint32_t* types);
ES4XX_API int32_t ES4XX_CALL ES4xx_PointOutDevice(ES4xxHandle device,
                                                  uint32_t on); /* not supported */
ES4XX_API int32_t ES4XX_CALL ES4xx_SendXcpCommand(ES4xxHandle device, const uint8_t* command,
                                                  uint32_t commandBytes, uint8_t* reply,
                                                  uint32_t* replyBytes); /* not supported */
/* buffer: ES4XX_TEXT_LENGTH characters. */
ES4XX_API int32_t ES4XX_CALL ES4xx_GetDriverVersion(char* buffer);
/* Stops and deletes every DAQ list and forgets the scan: all handles become invalid until
 * the next ES4xx_FindHardware. */
ES4XX_API int32_t ES4XX_CALL ES4xx_UninitialiseDriver(void);

#ifdef __cplusplus
}
#endif

#endif /* ES400_DRIVER_H */
