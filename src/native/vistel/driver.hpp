// The camera driver behind the flat exports: driver state, the camera lifecycle and capture.
// Every method answers a VtResult code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "camera_slot.hpp"
#include "fg_camera.hpp"
#include "vistel_api.h"

namespace vistel {

class Driver {
 public:
  std::int32_t InitDriver(std::int32_t* out);
  std::int32_t CloseDriver();
  std::int32_t InitFuncs(std::intptr_t value, VtTimeFunction time_function);
  std::int32_t SetTrigger(std::int32_t mode);
  std::int32_t EnumCameras(std::int32_t* count, std::int32_t* cameras);
  std::int32_t EnumCameraModes(std::int32_t camera, std::int32_t* count, VtVideoMode* modes);
  std::int32_t InitCamera(std::int32_t camera, char* name);
  std::int32_t CloseCamera(std::int32_t camera);
  std::int32_t SetCameraMode(std::int32_t camera, std::int32_t mode, std::int32_t width,
                             std::int32_t height, std::int32_t value);
  std::int32_t SetCameraFrameRate(std::int32_t camera, float* frame_rate);
  std::int32_t SetFeatureProps(std::int32_t camera, std::int32_t feature, std::int32_t kind,
                               std::int32_t flag, double value);
  std::int32_t GetFeatureProps(std::int32_t camera, std::int32_t feature, VtFeatureProps* props);
  std::int32_t GetFeaturePropsAvail(std::int32_t camera, std::int32_t feature, std::int32_t* kind,
                                    double* minimum, double* maximum);
  std::int32_t GetDisplayValue(std::int32_t camera, std::int32_t feature, double value, char* text);
  std::int32_t EnumShowDialogs(std::int32_t camera, std::int32_t* count);
  std::int32_t ShowCameraDialog(std::int32_t camera);
  std::int32_t StartCamera(std::int32_t camera);
  std::int32_t StopCamera(std::int32_t camera);
  std::int32_t CaptureFrame(std::int32_t camera, void* image, double* time);
  std::int32_t GetVideoSettings(std::int32_t camera, VtVideoSettings** block);

  // Answered whatever the driver state.
  static std::int32_t DriverName(char* name, std::int32_t* out);
  static std::int32_t FormatName(char* name);

 private:
  // Not initialised (2), number out of range (6), or not open (4) when must_be_open.
  std::int32_t Check(std::int32_t camera, bool must_be_open = true) const;
  CameraSlot& Slot(std::int32_t camera) { return slots_[camera - 1]; }
  bool Triggered() const { return trigger_mode_ == VT_TRIGGER_EXTERNAL; }
  void Halt(CameraSlot& slot);
  std::uint32_t ImageFormat(const CameraSlot& slot) const;
  void ClampShutter(CameraSlot& slot);
  // Host time of a frame stamp; none when the stamp is a second or more from the bus time.
  std::optional<double> FrameTime(CameraSlot& slot, std::uint32_t stamp);
  void WaitAfterMissedFrame(const CameraSlot& slot) const;

  bool initialised_ = false;
  std::int32_t trigger_mode_ = 0;
  std::intptr_t time_value_ = 0;
  VtTimeFunction time_function_ = nullptr;
  std::int32_t cameras_found_ = 0;
  std::array<fgcamera::FgNodeInfo, VT_MAX_CAMERAS> nodes_{};
  std::array<CameraSlot, VT_MAX_CAMERAS> slots_;
};

}  // namespace vistel
