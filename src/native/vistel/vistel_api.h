/* Flat camera-driver interface of Vistel, loaded by the acquisition host by file name.
   Every export has C linkage; on 32-bit x86 they use the callee-cleans-stack convention. */
#ifndef VISTEL_VISTEL_API_H_
#define VISTEL_VISTEL_API_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__)
#define VT_CALL __attribute__((stdcall))
#else
#define VT_CALL
#endif

#if defined(VISTEL_BUILDING)
#define VT_EXPORT __attribute__((visibility("default")))
#else
#define VT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum VtResult {
  VT_OK = 0,
  VT_NO_ROOM_FOR_CAMERAS = 1,
  VT_NOT_INITIALISED = 2,
  VT_ALREADY_INITIALISED = 3,
  VT_CAMERA_NOT_OPEN = 4,
  VT_CAMERA_ALREADY_OPEN = 5,
  VT_CAMERA_OUT_OF_RANGE = 6,
  VT_CAMERA_NOT_RUNNING = 7,
  VT_CAMERA_ALREADY_RUNNING = 8,
  VT_UNSUPPORTED = 20
};

enum VtFeature { VT_SHUTTER = 0, VT_BRIGHTNESS = 1, VT_GAIN = 2, VT_WHITE_BALANCE = 3 };

/* Kinds of VtSetCameraFeatureProps (and bits of the kinds VtGetCameraFeaturePropsAvail
   answers). */
enum VtFeatureKind { VT_KIND_AUTO_SWITCH = 1, VT_KIND_MANUAL = 2, VT_KIND_ONE_SHOT = 4 };

/* Request bits of VtFeatureProps.request. */
enum { VT_REQUEST_AUTO = 1, VT_REQUEST_VALUE = 2 };

enum { VT_TRIGGER_EXTERNAL = 1 };
enum { VT_MODE_COUNT = 59, VT_MAX_CAMERAS = 8, VT_DISPLAY_TEXT_SIZE = 32 };

/* Feature values: -2 automatic, -3 one shot running. */
#define VT_VALUE_AUTO (-2.0)
#define VT_VALUE_ONE_SHOT (-3.0)

typedef struct VtVideoMode {
  int32_t format; /* always 1 */
  int32_t width;
  int32_t height;
  float frame_rate;
} VtVideoMode;

typedef struct VtFeatureProps {
  uint8_t request;   /* VT_REQUEST_AUTO | VT_REQUEST_VALUE */
  uint8_t automatic; /* 1 when the value is -2 */
  uint8_t reserved[6];
  double value;
} VtFeatureProps;

typedef struct VtBitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bit_count;
  uint32_t compression;
  uint32_t size_image;
  int32_t x_pels_per_meter;
  int32_t y_pels_per_meter;
  uint32_t colours_used;
  uint32_t colours_important;
} VtBitmapInfoHeader;

typedef struct VtPaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
} VtPaletteEntry;

/* A colour block ends after the header (48 bytes); a monochrome block carries the 256-entry
   grey palette (1072 bytes). block_size tells which. */
typedef struct VtVideoSettings {
  uint32_t block_size;
  float frame_rate;
  VtBitmapInfoHeader header;
  VtPaletteEntry palette[256];
} VtVideoSettings;

/* Returns the host's current time in seconds; receives the value given to VtInitFuncs. */
typedef double(VT_CALL* VtTimeFunction)(intptr_t value);

VT_EXPORT int32_t VT_CALL VtInitDriver(int32_t* out);
VT_EXPORT int32_t VT_CALL VtCloseDriver(void);
/* name receives "VORTA-CAM" and its terminating zero (10 bytes). */
VT_EXPORT int32_t VT_CALL VtGetDriverName(char* name, int32_t* out);
VT_EXPORT int32_t VT_CALL VtInitFuncs(intptr_t value, VtTimeFunction time_function);
VT_EXPORT int32_t VT_CALL VtSetTrigger(int32_t mode);
/* count: room in cameras on entry, cameras found on return. */
VT_EXPORT int32_t VT_CALL VtEnumCameras(int32_t* count, int32_t* cameras);
/* modes must hold VT_MODE_COUNT records. */
VT_EXPORT int32_t VT_CALL VtEnumCameraModes(int32_t camera, int32_t* count, VtVideoMode* modes);
/* name receives "VORTA-CAM-01" and its terminating zero (13 bytes). */
VT_EXPORT int32_t VT_CALL VtInitCamera(int32_t camera, char* name);
VT_EXPORT int32_t VT_CALL VtCloseCamera(int32_t camera);
VT_EXPORT int32_t VT_CALL VtSetCameraMode(int32_t camera, int32_t mode, int32_t width,
                                          int32_t height, int32_t value);
VT_EXPORT int32_t VT_CALL VtSetCameraFrameRate(int32_t camera, float* frame_rate);
VT_EXPORT int32_t VT_CALL VtSetCameraFeatureProps(int32_t camera, int32_t feature, int32_t kind,
                                                  int32_t flag, double value);
VT_EXPORT int32_t VT_CALL VtGetCameraFeatureProps(int32_t camera, int32_t feature,
                                                  VtFeatureProps* props);
VT_EXPORT int32_t VT_CALL VtGetCameraFeaturePropsAvail(int32_t camera, int32_t feature,
                                                       int32_t* kind, double* minimum,
                                                       double* maximum);
/* text must hold VT_DISPLAY_TEXT_SIZE bytes. */
VT_EXPORT int32_t VT_CALL VtGetDisplayValue(int32_t camera, int32_t feature, double value,
                                            char* text);
VT_EXPORT int32_t VT_CALL VtEnumShowDialogs(int32_t camera, int32_t* count, char* names);
VT_EXPORT int32_t VT_CALL VtShowCameraDialog(int32_t camera, int32_t dialog, intptr_t parent);
VT_EXPORT int32_t VT_CALL VtStartCamera(int32_t camera);
VT_EXPORT int32_t VT_CALL VtStopCamera(int32_t camera);
/* image must hold width x height bytes of the chosen mode; time receives host seconds or -1. */
VT_EXPORT int32_t VT_CALL VtCaptureFrame(int32_t camera, int32_t ignored, void* image,
                                         double* time);
VT_EXPORT int32_t VT_CALL VtGetVideoSettings(int32_t camera, VtVideoSettings** block);
VT_EXPORT int32_t VT_CALL VtFreeVideoSettings(VtVideoSettings* block);
/* name receives "Bayer" and its terminating zero (6 bytes). */
VT_EXPORT int32_t VT_CALL VtGetFormatName(int32_t camera, char* name);
VT_EXPORT int32_t VT_CALL VtGetErrorMsg(int32_t code, char* text, int32_t size);

#ifdef __cplusplus
}
#endif

#endif /* VISTEL_VISTEL_API_H_ */
