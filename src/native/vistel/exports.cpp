// The flat exports: each one forwards to the single driver instance of the process.
#include "driver.hpp"
#include "vistel_api.h"

namespace {

// A function-local static: it is built on the first export call, once per process, with
// initialisation that is thread-safe since C++11, and every export below shares it.
vistel::Driver& TheDriver() {
  static vistel::Driver driver;
  return driver;
}

}  // namespace

extern "C" {

// A second call without VtCloseDriver answers VT_ALREADY_INITIALISED.
int32_t VT_CALL VtInitDriver(int32_t* out) { return TheDriver().InitDriver(out); }

int32_t VT_CALL VtCloseDriver(void) { return TheDriver().CloseDriver(); }

// Goes to a static member, so it answers before VtInitDriver and after VtCloseDriver.
int32_t VT_CALL VtGetDriverName(char* name, int32_t* out) {
  return vistel::Driver::DriverName(name, out);
}

// Stores the time callback and its value; calls made before VtInitDriver fail.
int32_t VT_CALL VtInitFuncs(intptr_t value, VtTimeFunction time_function) {
  return TheDriver().InitFuncs(value, time_function);
}

int32_t VT_CALL VtSetTrigger(int32_t mode) { return TheDriver().SetTrigger(mode); }

int32_t VT_CALL VtEnumCameras(int32_t* count, int32_t* cameras) {
  return TheDriver().EnumCameras(count, cameras);
}

int32_t VT_CALL VtEnumCameraModes(int32_t camera, int32_t* count, VtVideoMode* modes) {
  return TheDriver().EnumCameraModes(camera, count, modes);
}

int32_t VT_CALL VtInitCamera(int32_t camera, char* name) {
  return TheDriver().InitCamera(camera, name);
}

int32_t VT_CALL VtCloseCamera(int32_t camera) { return TheDriver().CloseCamera(camera); }

int32_t VT_CALL VtSetCameraMode(int32_t camera, int32_t mode, int32_t width, int32_t height,
                                int32_t value) {
  return TheDriver().SetCameraMode(camera, mode, width, height, value);
}

int32_t VT_CALL VtSetCameraFrameRate(int32_t camera, float* frame_rate) {
  return TheDriver().SetCameraFrameRate(camera, frame_rate);
}

int32_t VT_CALL VtSetCameraFeatureProps(int32_t camera, int32_t feature, int32_t kind, int32_t flag,
                                        double value) {
  return TheDriver().SetFeatureProps(camera, feature, kind, flag, value);
}

int32_t VT_CALL VtGetCameraFeatureProps(int32_t camera, int32_t feature, VtFeatureProps* props) {
  return TheDriver().GetFeatureProps(camera, feature, props);
}

int32_t VT_CALL VtGetCameraFeaturePropsAvail(int32_t camera, int32_t feature, int32_t* kind,
                                             double* minimum, double* maximum) {
  return TheDriver().GetFeaturePropsAvail(camera, feature, kind, minimum, maximum);
}

int32_t VT_CALL VtGetDisplayValue(int32_t camera, int32_t feature, double value, char* text) {
  return TheDriver().GetDisplayValue(camera, feature, value, text);
}

// The names buffer is not used, and the driver always reports zero dialogs.
int32_t VT_CALL VtEnumShowDialogs(int32_t camera, int32_t* count, char* /*names*/) {
  return TheDriver().EnumShowDialogs(camera, count);
}

// The dialog number and parent handle are ignored; only the camera number and open state are
// checked.
int32_t VT_CALL VtShowCameraDialog(int32_t camera, int32_t /*dialog*/, intptr_t /*parent*/) {
  return TheDriver().ShowCameraDialog(camera);
}

int32_t VT_CALL VtStartCamera(int32_t camera) { return TheDriver().StartCamera(camera); }

int32_t VT_CALL VtStopCamera(int32_t camera) { return TheDriver().StopCamera(camera); }

// The second argument is ignored. A missed frame still returns VT_OK, with *time set to -1.
int32_t VT_CALL VtCaptureFrame(int32_t camera, int32_t /*ignored*/, void* image, double* time) {
  return TheDriver().CaptureFrame(camera, image, time);
}

int32_t VT_CALL VtGetVideoSettings(int32_t camera, VtVideoSettings** block) {
  return TheDriver().GetVideoSettings(camera, block);
}

// Releases a block from VtGetVideoSettings, which allocated it with new; deleting a null block
// does nothing.
int32_t VT_CALL VtFreeVideoSettings(VtVideoSettings* block) {
  delete block;
  return VT_OK;
}

// The camera number is ignored, so every camera reports the same format name.
int32_t VT_CALL VtGetFormatName(int32_t /*camera*/, char* name) {
  return vistel::Driver::FormatName(name);
}

// Writes nothing into text and answers VT_OK for any code.
int32_t VT_CALL VtGetErrorMsg(int32_t /*code*/, char* /*text*/, int32_t /*size*/) { return VT_OK; }

}  // extern "C"
