/* Public C interface of the data-acquisition card library (NICAIU.DLL), analog output part.
 *
 * Every call answers an int32_t status: DAQMX_SUCCESS (0), a negative DAQMX_ERR_* error or a
 * positive DAQMX_WARN_* warning (the call did its work; something deserves attention).
 * Out arguments are left untouched when a call fails.
 *
 * Task handles are nonzero; 0 is never a valid task. A handle is never reused.
 *
 * Text buffers: `data` of `bufferSize` bytes. The library always terminates the text; a text
 * that does not fit is truncated to bufferSize - 1 characters and the call answers
 * DAQMX_WARN_TEXT_TRUNCATED. A NULL buffer or a size of 0 is DAQMX_ERR_BUFFER_TOO_SMALL.
 *
 * Outputs are 16-bit over -10 V .. +10 V: a written voltage v becomes the code
 * round((v + 10) / (20 / 65535)), and the output then holds -10 + code * 20 / 65535.
 * Writes are on demand: one sample per channel, per call.
 *
 * Physical channels: "Dev1/ao0", "/Dev1/ao0", ranges "Dev1/ao0:3" (also descending, "ao3:0"),
 * and comma-separated lists of these ("Dev1/ao0, Dev1/ao2:3").
 *
 * Calls marked "not supported" below exist so that a caller binding every name finds them;
 * they answer DAQMX_ERR_NOT_SUPPORTED and change nothing.
 */
#ifndef DAQMX_H
#define DAQMX_H

#include <stdint.h>

#if defined(_WIN32)
#define DAQMX_API __declspec(dllexport)
#else
#define DAQMX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DAQmxTaskHandle; /* 0 = no task */
typedef uint32_t DAQmxBool32;     /* 0 = false, otherwise true */

/* Status: success. */
#define DAQMX_SUCCESS 0

/* Status: errors. */
#define DAQMX_ERR_NULL_POINTER (-1)          /* a required argument is NULL */
#define DAQMX_ERR_INVALID_TASK (-2)          /* unknown or cleared task handle */
#define DAQMX_ERR_NO_SUCH_DEVICE (-3)        /* no card with that device name */
#define DAQMX_ERR_INVALID_CHANNEL (-4)       /* physical channel text cannot be read */
#define DAQMX_ERR_CHANNEL_NOT_ON_DEVICE (-5) /* output index beyond the card's outputs */
#define DAQMX_ERR_INVALID_RANGE (-6)         /* min/max outside -10..+10 V, or min >= max */
#define DAQMX_ERR_INVALID_UNITS (-7)         /* units other than DAQmx_Val_Volts */
#define DAQMX_ERR_RESOURCE_RESERVED (-8)     /* output already in another (or this) task */
#define DAQMX_ERR_VALUE_OUT_OF_RANGE (-9)    /* written value outside the channel's range */
#define DAQMX_ERR_TASK_ABORTED (-10)         /* the card was reset under the task */
#define DAQMX_ERR_DEVICE_REMOVED (-11)       /* the card of the task was unplugged */
#define DAQMX_ERR_NOT_SUPPORTED (-12)        /* call not offered by the simulated card */
#define DAQMX_ERR_BUFFER_TOO_SMALL (-13)     /* text buffer NULL or of size 0 */
#define DAQMX_ERR_INVALID_ARGUMENT (-14)     /* samples per channel, layout or timeout */
#define DAQMX_ERR_NO_CHANNELS (-15)          /* start or write on a task without channels */
#define DAQMX_ERR_DUPLICATE_TASK_NAME (-16)  /* a task of that name exists */
#define DAQMX_ERR_TASK_NOT_RUNNING (-17)     /* write without auto start on a stopped task */
#define DAQMX_ERR_TASK_RUNNING (-18)         /* channels added to a running task */
#define DAQMX_ERR_READ_FAILED (-19)          /* the card did not answer a property read */

/* Status: warnings. */
#define DAQMX_WARN_TEXT_TRUNCATED 1 /* text did not fit the buffer and was truncated */

/* Values. */
#define DAQmx_Val_Volts 10348
#define DAQmx_Val_GroupByChannel 0
#define DAQmx_Val_GroupByScanNumber 1

/* ---- Tasks ---- */
DAQMX_API int32_t DAQmxLoadTask(const char* taskName, DAQmxTaskHandle* task); /* not supported */
/* Empty or NULL name: the library names the task "_unnamedTask<n>". */
DAQMX_API int32_t DAQmxCreateTask(const char* taskName, DAQmxTaskHandle* task);
DAQMX_API int32_t DAQmxAddGlobalChansToTask(DAQmxTaskHandle task, const char* channelNames); /* not supported */
DAQMX_API int32_t DAQmxStartTask(DAQmxTaskHandle task);
DAQMX_API int32_t DAQmxStopTask(DAQmxTaskHandle task);
DAQMX_API int32_t DAQmxClearTask(DAQmxTaskHandle task);
/* An on-demand task is done whenever it is not running. */
DAQMX_API int32_t DAQmxIsTaskDone(DAQmxTaskHandle task, DAQmxBool32* isTaskDone);
DAQMX_API int32_t DAQmxIsReadOrWriteLate(DAQmxTaskHandle task, DAQmxBool32* isLate); /* not supported */

/* ---- Channels ---- */
DAQMX_API int32_t DAQmxCreateAIVoltageChan(DAQmxTaskHandle task, const char* physicalChannel,
                                           const char* channelName, int32_t terminalConfig,
                                           double minVal, double maxVal, int32_t units,
                                           const char* customScaleName); /* not supported */
/* Empty channel name: each channel is named by its physical channel ("Dev1/ao0"). A name
 * with one physical channel names it; with several, channel k of the list is name + k. */
DAQMX_API int32_t DAQmxCreateAOVoltageChan(DAQmxTaskHandle task, const char* physicalChannel,
                                           const char* channelName, double minVal,
                                           double maxVal, int32_t units,
                                           const char* customScaleName);
DAQMX_API int32_t DAQmxCreateAICurrentChan(DAQmxTaskHandle task, const char* physicalChannel,
                                           const char* channelName, int32_t terminalConfig,
                                           double minVal, double maxVal, int32_t units,
                                           int32_t shuntResistorLoc, double shuntResistorValue,
                                           const char* customScaleName); /* not supported */
DAQMX_API int32_t DAQmxCreateDIChan(DAQmxTaskHandle task, const char* lines,
                                    const char* channelName, int32_t lineGrouping); /* not supported */
DAQMX_API int32_t DAQmxCreateCICountEdgesChan(DAQmxTaskHandle task, const char* counter,
                                              const char* channelName, int32_t edge,
                                              uint32_t initialCount, int32_t countDirection); /* not supported */
DAQMX_API int32_t DAQmxCreateDOChan(DAQmxTaskHandle task, const char* lines,
                                    const char* channelName, int32_t lineGrouping); /* not supported */
DAQMX_API int32_t DAQmxCreateCILinEncoderChan(DAQmxTaskHandle task, const char* counter,
                                              const char* channelName, int32_t decodingType,
                                              DAQmxBool32 zIndexEnable, double zIndexVal,
                                              int32_t zIndexPhase, int32_t units,
                                              double distPerPulse, double initialPos,
                                              const char* customScaleName); /* not supported */
DAQMX_API int32_t DAQmxCreateCIAngEncoderChan(DAQmxTaskHandle task, const char* counter,
                                              const char* channelName, int32_t decodingType,
                                              DAQmxBool32 zIndexEnable, double zIndexVal,
                                              int32_t zIndexPhase, int32_t units,
                                              uint32_t pulsesPerRev, double initialAngle,
                                              const char* customScaleName); /* not supported */
DAQMX_API int32_t DAQmxCreateCOPulseChanFreq(DAQmxTaskHandle task, const char* counter,
                                             const char* channelName, int32_t units,
                                             int32_t idleState, double initialDelay,
                                             double freq, double dutyCycle); /* not supported */

/* ---- Timing and triggering (all not supported: writes are on demand) ---- */
DAQMX_API int32_t DAQmxCfgSampClkTiming(DAQmxTaskHandle task, const char* source, double rate,
                                        int32_t activeEdge, int32_t sampleMode,
                                        uint64_t sampsPerChan);
DAQMX_API int32_t DAQmxCfgImplicitTiming(DAQmxTaskHandle task, int32_t sampleMode,
                                         uint64_t sampsPerChan);
DAQMX_API int32_t DAQmxSetTimingAttribute(DAQmxTaskHandle task, int32_t attribute, double value);
DAQMX_API int32_t DAQmxCfgDigEdgeStartTrig(DAQmxTaskHandle task, const char* triggerSource,
                                           int32_t triggerEdge);

/* ---- Reading (all not supported: the simulated cards have no inputs) ---- */
DAQMX_API int32_t DAQmxReadBinaryI16(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                     double timeout, DAQmxBool32 fillMode, int16_t* readArray,
                                     uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadBinaryU16(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                     double timeout, DAQmxBool32 fillMode, uint16_t* readArray,
                                     uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadBinaryI32(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                     double timeout, DAQmxBool32 fillMode, int32_t* readArray,
                                     uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadDigitalU8(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                     double timeout, DAQmxBool32 fillMode, uint8_t* readArray,
                                     uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadDigitalU32(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                      double timeout, DAQmxBool32 fillMode, uint32_t* readArray,
                                      uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadDigitalLines(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                        double timeout, DAQmxBool32 fillMode, uint8_t* readArray,
                                        uint32_t arraySizeInBytes, int32_t* sampsPerChanRead,
                                        int32_t* numBytesPerSamp);
DAQMX_API int32_t DAQmxReadCounterU32(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                      double timeout, uint32_t* readArray,
                                      uint32_t arraySizeInSamps, int32_t* sampsPerChanRead);
DAQMX_API int32_t DAQmxReadCounterScalarU32(DAQmxTaskHandle task, double timeout,
                                            uint32_t* value);

/* ---- Writing ----
 * One sample per channel only (numSampsPerChan must be 1). `writeArray` holds at least one
 * value per channel of the task, in channel order; further values are ignored. Every value
 * is checked against its channel's range before any output changes. With autoStart true a
 * stopped task is started by the write; with autoStart false it must be running.
 * `sampsPerChanWritten` may be NULL. The timeout must be >= 0 or -1 (wait forever). */
DAQMX_API int32_t DAQmxWriteAnalogF64(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                      DAQmxBool32 autoStart, double timeout, uint32_t dataLayout,
                                      const double* writeArray, int32_t* sampsPerChanWritten);
DAQMX_API int32_t DAQmxWriteBinaryI16(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                      DAQmxBool32 autoStart, double timeout, uint32_t dataLayout,
                                      const int16_t* writeArray, int32_t* sampsPerChanWritten); /* not supported */
DAQMX_API int32_t DAQmxWriteDigitalLines(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                         DAQmxBool32 autoStart, double timeout,
                                         uint32_t dataLayout, const uint8_t* writeArray,
                                         int32_t* sampsPerChanWritten); /* not supported */

/* ---- Buffers and routing (not supported) ---- */
DAQMX_API int32_t DAQmxCfgInputBuffer(DAQmxTaskHandle task, uint32_t numSampsPerChan);
DAQMX_API int32_t DAQmxCfgOutputBuffer(DAQmxTaskHandle task, uint32_t numSampsPerChan);
DAQMX_API int32_t DAQmxConnectTerms(const char* sourceTerminal, const char* destinationTerminal,
                                    int32_t signalModifiers);
DAQMX_API int32_t DAQmxDisconnectTerms(const char* sourceTerminal,
                                       const char* destinationTerminal);

/* ---- Devices ---- */
/* Aborts every task using the card (their writes then answer DAQMX_ERR_TASK_ABORTED),
 * releases the card's outputs and sets every output to 0 V. */
DAQMX_API int32_t DAQmxResetDevice(const char* deviceName);

/* ---- Status texts ---- */
/* The fixed text of a status code, ending in "."; unknown codes get a generic text. */
DAQMX_API int32_t DAQmxGetErrorString(int32_t errorCode, char* errorString, uint32_t bufferSize);
/* The text of the last error (or warning) answered on the calling thread, with the call's
 * name and detail; "" when none. Not among the bound names; offered in addition. */
DAQMX_API int32_t DAQmxGetExtendedErrorInfo(char* errorString, uint32_t bufferSize);

/* ---- Properties ---- */
DAQMX_API int32_t DAQmxGetCalDevTemp(const char* deviceName, double* data); /* not supported */
DAQMX_API int32_t DAQmxSetAIDataXferMech(DAQmxTaskHandle task, const char* channel, int32_t data); /* not supported */
DAQMX_API int32_t DAQmxGetAIDevScalingCoeff(DAQmxTaskHandle task, const char* channel,
                                            double* data, uint32_t arraySizeInElements); /* not supported */
DAQMX_API int32_t DAQmxSetAOIdleOutputBehavior(DAQmxTaskHandle task, const char* channel, int32_t data); /* not supported */
DAQMX_API int32_t DAQmxSetAODataXferMech(DAQmxTaskHandle task, const char* channel, int32_t data); /* not supported */
DAQMX_API int32_t DAQmxSetAODataXferReqCond(DAQmxTaskHandle task, const char* channel, int32_t data); /* not supported */

/* Counter input properties (all not supported). */
DAQMX_API int32_t DAQmxGetCICountEdgesTerm(DAQmxTaskHandle task, const char* channel, char* data, uint32_t bufferSize);
DAQMX_API int32_t DAQmxSetCICountEdgesTerm(DAQmxTaskHandle task, const char* channel, const char* data);
DAQMX_API int32_t DAQmxResetCICountEdgesTerm(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCICountEdgesCountDirDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCICountEdgesCountDirDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
DAQMX_API int32_t DAQmxResetCICountEdgesCountDirDigFltrEnable(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCICountEdgesCountDirDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double* data);
DAQMX_API int32_t DAQmxSetCICountEdgesCountDirDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxResetCICountEdgesCountDirDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCICountEdgesDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCICountEdgesDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
DAQMX_API int32_t DAQmxResetCICountEdgesDigFltrEnable(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCICountEdgesDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double* data);
DAQMX_API int32_t DAQmxSetCICountEdgesDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxResetCICountEdgesDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderAInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCIEncoderAInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
DAQMX_API int32_t DAQmxResetCIEncoderAInputDigFltrEnable(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderAInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double* data);
DAQMX_API int32_t DAQmxSetCIEncoderAInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxResetCIEncoderAInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderBInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCIEncoderBInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
DAQMX_API int32_t DAQmxResetCIEncoderBInputDigFltrEnable(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderBInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double* data);
DAQMX_API int32_t DAQmxSetCIEncoderBInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxResetCIEncoderBInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderZInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCIEncoderZInputDigFltrEnable(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
DAQMX_API int32_t DAQmxResetCIEncoderZInputDigFltrEnable(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIEncoderZInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double* data);
DAQMX_API int32_t DAQmxSetCIEncoderZInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxResetCIEncoderZInputDigFltrMinPulseWidth(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIDataXferMech(DAQmxTaskHandle task, const char* channel, int32_t* data);
DAQMX_API int32_t DAQmxSetCIDataXferMech(DAQmxTaskHandle task, const char* channel, int32_t data);
DAQMX_API int32_t DAQmxResetCIDataXferMech(DAQmxTaskHandle task, const char* channel);
DAQMX_API int32_t DAQmxGetCIDupCountPrevent(DAQmxTaskHandle task, const char* channel, DAQmxBool32* data);
DAQMX_API int32_t DAQmxSetCIDupCountPrevent(DAQmxTaskHandle task, const char* channel, DAQmxBool32 data);
/* Counter output properties (not supported). */
DAQMX_API int32_t DAQmxSetCOPulseFreq(DAQmxTaskHandle task, const char* channel, double data);
DAQMX_API int32_t DAQmxSetCOPulseFreqInitialDelay(DAQmxTaskHandle task, const char* channel, double data);

/* Device properties. */
DAQMX_API int32_t DAQmxGetDevProductType(const char* deviceName, char* data, uint32_t bufferSize);
DAQMX_API int32_t DAQmxGetDevSerialNum(const char* deviceName, uint32_t* data);

/* Read and write position properties (not supported). */
DAQMX_API int32_t DAQmxSetReadOffset(DAQmxTaskHandle task, int32_t data);
DAQMX_API int32_t DAQmxSetReadOverWrite(DAQmxTaskHandle task, int32_t data);
DAQMX_API int32_t DAQmxGetReadAvailSampPerChan(DAQmxTaskHandle task, uint32_t* data);
DAQMX_API int32_t DAQmxGetReadTotalSampPerChanAcquired(DAQmxTaskHandle task, uint64_t* data);

/* System properties. Device names: "Dev1, Dev2" in the order the cards were added
 * ("" without cards). */
DAQMX_API int32_t DAQmxGetSysDevNames(char* data, uint32_t bufferSize);
DAQMX_API int32_t DAQmxGetSysNIDAQMajorVersion(uint32_t* data);
DAQMX_API int32_t DAQmxGetSysNIDAQMinorVersion(uint32_t* data);

/* Task property: an on-demand task is complete whenever it is not running. */
DAQMX_API int32_t DAQmxGetTaskComplete(DAQmxTaskHandle task, DAQmxBool32* data);

/* Sample clock and write properties (not supported). */
DAQMX_API int32_t DAQmxGetSampClkRate(DAQmxTaskHandle task, double* data);
DAQMX_API int32_t DAQmxGetSampClkSrc(DAQmxTaskHandle task, char* data, uint32_t bufferSize);
DAQMX_API int32_t DAQmxSetSampClkSrc(DAQmxTaskHandle task, const char* data);
DAQMX_API int32_t DAQmxResetSampClkSrc(DAQmxTaskHandle task);
DAQMX_API int32_t DAQmxSetAIConvRate(DAQmxTaskHandle task, double data);
DAQMX_API int32_t DAQmxSetWriteOffset(DAQmxTaskHandle task, int32_t data);
DAQMX_API int32_t DAQmxSetWriteRegenMode(DAQmxTaskHandle task, int32_t data);
DAQMX_API int32_t DAQmxGetWriteCurrWritePos(DAQmxTaskHandle task, uint64_t* data);
DAQMX_API int32_t DAQmxGetWriteTotalSampPerChanGenerated(DAQmxTaskHandle task, uint64_t* data);

#ifdef __cplusplus
}
#endif

#endif /* DAQMX_H */
