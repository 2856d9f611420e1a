/*
 * Drives up to VT_MAX_CAMERAS cameras, numbered from 1, through fgcamera objects, and answers each
 * call with a VtResult code. Calls build on each other: InitDriver, then EnumCameras to fill
 * nodes_ and cameras_found_, InitCamera, SetCameraMode for the window, SetCameraFrameRate to size
 * packets, then StartCamera, CaptureFrame and StopCamera or CloseCamera. One trigger mode from
 * SetTrigger is shared by all cameras. Frame times come from a bus stamp in the first four bytes
 * of each frame, turned into host seconds with the callback from InitFuncs.
 */
#include "driver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "camera_timing.hpp"
#include "display_text.hpp"
#include "features.hpp"
#include "mode_table.hpp"
#include "video_settings.hpp"

namespace vistel {
namespace {

constexpr char kDriverName[] = "VORTA-CAM";
constexpr char kCameraName[] = "VORTA-CAM-01";
constexpr char kFormatName[] = "Bayer";
constexpr std::int32_t kInitDriverAnswer = 1;
constexpr std::int32_t kDriverNameAnswer = 24;
// This is the position, in the device name, of the letter InitCamera reads: 'B' selects monochrome
// and 'C' selects colour.
constexpr std::size_t kColourLetterIndex = 17;
constexpr std::uint32_t kDmaMode = 2;
// Firmware versions above this one deliver the frame stamp byte-swapped.
constexpr std::uint32_t kLastPlainStampFirmware = 66306;
// A stamp whose offset from the bus time reaches one second in either direction gives no frame
// time.
constexpr double kMaxFrameOffsetMs = 1000.0;

// Copies all N bytes of the literal, including its terminating zero, so the destination must hold
// at least N bytes.
template <std::size_t N>
void CopyName(char* buffer, const char (&name)[N]) {
  std::memcpy(buffer, name, N);
}

}  // namespace

// Camera numbers are 1-based and bounded by cameras_found_, so every camera call fails with
// VT_CAMERA_OUT_OF_RANGE until EnumCameras has found cameras.
std::int32_t Driver::Check(std::int32_t camera, bool must_be_open) const {
  if (!initialised_) return VT_NOT_INITIALISED;
  if (camera < 1 || camera > cameras_found_) return VT_CAMERA_OUT_OF_RANGE;
  if (must_be_open && !slots_[camera - 1].open) return VT_CAMERA_NOT_OPEN;
  return VT_OK;
}

std::int32_t Driver::DriverName(char* name, std::int32_t* out) {
  if (name == nullptr || out == nullptr) return VT_UNSUPPORTED;
  CopyName(name, kDriverName);
  *out = kDriverNameAnswer;
  return VT_OK;
}

std::int32_t Driver::FormatName(char* name) {
  if (name == nullptr) return VT_UNSUPPORTED;
  CopyName(name, kFormatName);
  return VT_OK;
}

// A second call without CloseDriver is refused. Otherwise all slots are reset, dropping any camera
// objects, and the count stays zero until the next EnumCameras.
std::int32_t Driver::InitDriver(std::int32_t* out) {
  if (initialised_) return VT_ALREADY_INITIALISED;
  if (out == nullptr) return VT_UNSUPPORTED;
  *out = kInitDriverAnswer;
  slots_ = {};
  cameras_found_ = 0;
  fgcamera::FGInitModule(nullptr);
  initialised_ = true;
  return VT_OK;
}

// Running cameras are halted before the module is shut down; cameras that are open but not running
// are only reset.
std::int32_t Driver::CloseDriver() {
  if (!initialised_) return VT_NOT_INITIALISED;
  for (CameraSlot& slot : slots_) {
    if (slot.running) Halt(slot);
  }
  fgcamera::FGExitModule();
  slots_ = {};
  cameras_found_ = 0;
  initialised_ = false;
  return VT_OK;
}

// value is kept and passed back to time_function on each frame-time lookup. A null function makes
// frame times count from host time zero.
std::int32_t Driver::InitFuncs(std::intptr_t value, VtTimeFunction time_function) {
  if (!initialised_) return VT_NOT_INITIALISED;
  time_value_ = value;
  time_function_ = time_function;
  return VT_OK;
}

// Any mode other than VT_TRIGGER_EXTERNAL counts as free running. Nothing is sent to a camera
// here; the mode takes effect at the next SetCameraFrameRate and StartCamera.
std::int32_t Driver::SetTrigger(std::int32_t mode) {
  if (!initialised_) return VT_NOT_INITIALISED;
  trigger_mode_ = mode;
  return VT_OK;
}

// On entry *count is the room in cameras; on return it is the total found, which can exceed what
// was written. E.g. room 2 with 3 cameras writes 1 and 2 and sets *count to 3. A failed node list
// leaves zero cameras.
std::int32_t Driver::EnumCameras(std::int32_t* count, std::int32_t* cameras) {
  if (!initialised_) return VT_NOT_INITIALISED;
  if (count == nullptr || cameras == nullptr || *count <= 0) return VT_NO_ROOM_FOR_CAMERAS;
  std::uint32_t copied = 0;
  if (fgcamera::FGGetNodeList(nodes_.data(), VT_MAX_CAMERAS, &copied) != fgcamera::kFgOk) {
    copied = 0;
  }
  cameras_found_ = static_cast<std::int32_t>(std::min<std::uint32_t>(copied, VT_MAX_CAMERAS));
  const std::int32_t room = std::min(*count, cameras_found_);
  for (std::int32_t i = 0; i < room; ++i) cameras[i] = i + 1;
  *count = cameras_found_;
  return VT_OK;
}

std::int32_t Driver::EnumCameraModes(std::int32_t camera, std::int32_t* count, VtVideoMode* modes) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (count == nullptr || modes == nullptr) return VT_UNSUPPORTED;
  // Copies the whole table whatever *count holds on entry, so modes must have room for
  // VT_MODE_COUNT entries.
  std::copy(ModeTable().begin(), ModeTable().end(), modes);
  *count = VT_MODE_COUNT;
  return VT_OK;
}

std::uint32_t Driver::ImageFormat(const CameraSlot& slot) const {
  return fgcamera::kImageFormatScalable + static_cast<std::uint32_t>(slot.colour);
}

std::int32_t Driver::InitCamera(std::int32_t camera, char* name) {
  if (const std::int32_t r = Check(camera, false); r != VT_OK) return r;
  CameraSlot& slot = Slot(camera);
  if (slot.open) return VT_CAMERA_ALREADY_OPEN;
  if (name == nullptr) return VT_UNSUPPORTED;
  // The camera object is created once per slot and reused when the camera is closed and opened
  // again.
  if (!slot.camera) slot.camera = std::make_unique<fgcamera::CFGCamera>();
  fgcamera::CFGCamera& fg = *slot.camera;
  fg.Connect(&nodes_[camera - 1].guid);
  char device[256] = {};
  fg.GetDeviceName(device, sizeof device);
  // Any other letter, or a name that is too short, leaves colour as it was, which is 0 for a slot
  // fresh from InitDriver.
  if (std::strlen(device) > kColourLetterIndex) {
    if (device[kColourLetterIndex] == 'B') slot.colour = 0;
    if (device[kColourLetterIndex] == 'C') slot.colour = 1;
  }
  fg.SetParameter(fgcamera::kParamDmaMode, kDmaMode);
  fg.SetParameter(fgcamera::kParamImageFormat, ImageFormat(slot));
  // With the stamp turned on, each frame begins with the cycle-time word that CaptureFrame reads.
  fg.WriteRegister(fgcamera::kRegFrameInfo, fgcamera::kFrameInfoStampOn);
  std::uint32_t firmware = 0;
  if (fg.ReadRegister(fgcamera::kRegFirmware, &firmware) != fgcamera::kFgOk) firmware = 0;
  // A failed firmware read counts as 0, so stamps are treated as plain; 66307 and above mean
  // swapped stamps.
  slot.swapped_stamps = firmware > kLastPlainStampFirmware;
  CopyName(name, kCameraName);
  slot.open = true;
  return VT_OK;
}

// Stops the device before closing capture, the reverse of the order StartCamera uses.
void Driver::Halt(CameraSlot& slot) {
  slot.camera->StopDevice();
  slot.camera->CloseCapture();
  slot.running = false;
}

std::int32_t Driver::CloseCamera(std::int32_t camera) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  CameraSlot& slot = Slot(camera);
  if (slot.running) Halt(slot);
  // Size, rate and the camera object stay in the slot, so a later InitCamera keeps them.
  slot.open = false;
  return VT_OK;
}

std::int32_t Driver::SetCameraMode(std::int32_t camera, std::int32_t mode, std::int32_t width,
                                   std::int32_t height, std::int32_t value) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  const std::optional<Window> window = WindowFor(width, height);
  // A size that has no window is accepted without changing the slot or the camera.
  if (!window) return VT_OK;
  CameraSlot& slot = Slot(camera);
  // The slot keeps the requested size, which later sizes packets and limits the bytes copied per
  // frame. The camera gets the window's size and position.
  slot.mode = mode;
  slot.width = width;
  slot.height = height;
  slot.mode_value = value;
  slot.camera->SetParameter(fgcamera::kParamXSize, window->width);
  slot.camera->SetParameter(fgcamera::kParamYSize, window->height);
  slot.camera->SetParameter(fgcamera::kParamXPosition, window->x);
  slot.camera->SetParameter(fgcamera::kParamYPosition, window->y);
  return VT_OK;
}

void Driver::ClampShutter(CameraSlot& slot) {
  std::uint32_t shutter = 0;
  if (slot.camera->GetParameter(fgcamera::kParamShutter, &shutter) != fgcamera::kFgOk) return;
  // E.g. at 25 fps the longest value is (40000 - 24) / 20 = 1998.8, so a stored 2500 is lowered to
  // that; an automatic shutter is left alone.
  const double longest = LongestShutter(slot.frame_rate);
  if (shutter != fgcamera::kValueAuto && FromParameter(shutter) > longest) {
    slot.camera->SetParameter(fgcamera::kParamShutter, ToParameter(longest));
  }
}

std::int32_t Driver::SetCameraFrameRate(std::int32_t camera, float* frame_rate) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  CameraSlot& slot = Slot(camera);
  // Rejects null, NaN, infinite, zero and negative rates before anything reaches the camera.
  if (frame_rate == nullptr || !std::isfinite(*frame_rate) || !(*frame_rate > 0)) {
    return VT_UNSUPPORTED;
  }
  if (slot.width <= 0 || slot.height <= 0) return VT_UNSUPPORTED;
  const auto width = static_cast<std::uint32_t>(slot.width);
  const auto height = static_cast<std::uint32_t>(slot.height);
  slot.camera->SetParameter(fgcamera::kParamPacketSize,
                            PacketSize(*frame_rate, width, height, Triggered()));
  float rate = *frame_rate;
  std::uint32_t packet = 0;
  // In free run the packet size the camera accepted is read back, and the rate it allows is
  // reported to the caller. E.g. 640 x 480 at 30 gives 1152 bytes, which reads back as 30.
  // Triggered cameras keep the rate that was asked for.
  if (!Triggered() &&
      slot.camera->GetParameter(fgcamera::kParamPacketSize, &packet) == fgcamera::kFgOk &&
      packet > 0) {
    rate = static_cast<float>(AchievedRate(packet, width, height));
    *frame_rate = rate;
  }
  slot.frame_rate = rate;
  ClampShutter(slot);
  return VT_OK;
}

std::int32_t Driver::SetFeatureProps(std::int32_t camera, std::int32_t feature, std::int32_t kind,
                                     std::int32_t flag, double value) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  return SetFeature(Slot(camera), feature, kind, flag, value);
}

std::int32_t Driver::GetFeatureProps(std::int32_t camera, std::int32_t feature,
                                     VtFeatureProps* props) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (props == nullptr) return VT_UNSUPPORTED;
  return GetFeature(Slot(camera), feature, *props);
}

std::int32_t Driver::GetFeaturePropsAvail(std::int32_t camera, std::int32_t feature,
                                          std::int32_t* kind, double* minimum, double* maximum) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (kind == nullptr || minimum == nullptr || maximum == nullptr) return VT_UNSUPPORTED;
  return FeatureRange(Slot(camera), feature, *kind, *minimum, *maximum);
}

std::int32_t Driver::GetDisplayValue(std::int32_t camera, std::int32_t feature, double value,
                                     char* text) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (text == nullptr) return VT_UNSUPPORTED;
  const std::optional<std::string> shown = DisplayText(feature, value);
  if (!shown) return VT_UNSUPPORTED;
  // Longer texts are cut so that the text plus its terminating zero fits in VT_DISPLAY_TEXT_SIZE
  // bytes.
  const std::size_t n = std::min<std::size_t>(shown->size(), VT_DISPLAY_TEXT_SIZE - 1);
  std::memcpy(text, shown->data(), n);
  text[n] = '\0';
  return VT_OK;
}

std::int32_t Driver::EnumShowDialogs(std::int32_t camera, std::int32_t* count) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (count == nullptr) return VT_UNSUPPORTED;
  *count = 0;
  return VT_OK;
}

// Only validates the camera number and open state; no dialog is shown.
std::int32_t Driver::ShowCameraDialog(std::int32_t camera) { return Check(camera); }

std::int32_t Driver::StartCamera(std::int32_t camera) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  CameraSlot& slot = Slot(camera);
  if (slot.running) return VT_CAMERA_ALREADY_RUNNING;
  fgcamera::CFGCamera& fg = *slot.camera;
  fg.SetParameter(fgcamera::kParamDmaMode, kDmaMode);
  fg.SetParameter(fgcamera::kParamImageFormat, ImageFormat(slot));
  std::uint32_t trigger = 0;
  if (fg.GetParameter(fgcamera::kParamTrigger, &trigger) == fgcamera::kFgOk) {
    // Read-modify-write keeps the other trigger bits and only sets or clears the on bit. If the
    // read fails, the trigger stays as the camera has it.
    trigger &= ~fgcamera::kTriggerOn;
    if (Triggered()) trigger |= fgcamera::kTriggerOn;
    fg.SetParameter(fgcamera::kParamTrigger, trigger);
  }
  // Capture is opened before the device starts, the reverse of the order in Halt.
  fg.OpenCapture();
  fg.StartDevice();
  slot.running = true;
  return VT_OK;
}

std::int32_t Driver::StopCamera(std::int32_t camera) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  CameraSlot& slot = Slot(camera);
  if (!slot.running) return VT_CAMERA_NOT_RUNNING;
  Halt(slot);
  return VT_OK;
}

std::optional<double> Driver::FrameTime(CameraSlot& slot, std::uint32_t stamp) {
  std::uint32_t bus_now = 0;
  if (slot.camera->GetParameter(fgcamera::kParamBusCycleTime, &bus_now) != fgcamera::kFgOk) {
    return std::nullopt;
  }
  if (slot.swapped_stamps) stamp = SwapBytes(stamp);
  const double offset_ms = FrameOffsetMs(stamp, bus_now);
  if (!(std::fabs(offset_ms) < kMaxFrameOffsetMs)) return std::nullopt;
  const double host_now = time_function_ != nullptr ? time_function_(time_value_) : 0.0;
  // The result is in host seconds: e.g. an offset of -12.5 ms with host time 100.0 gives 99.9875.
  return offset_ms * 0.001 + host_now;
}

void Driver::WaitAfterMissedFrame(const CameraSlot& slot) const {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(slot.frame_rate * 0.25));
}

std::int32_t Driver::CaptureFrame(std::int32_t camera, void* image, double* time) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (image == nullptr || time == nullptr) return VT_UNSUPPORTED;
  CameraSlot& slot = Slot(camera);
  fgcamera::FgFrame frame;
  const fgcamera::FgResult got = slot.camera->GetFrame(&frame, 0);
  // A failed fetch, a damaged frame, or a frame too short for the 4-byte stamp yields time -1 with
  // VT_OK. Only frames that were actually fetched are handed back.
  if (got != fgcamera::kFgOk || (frame.flags & fgcamera::kFrameDamaged) != 0 ||
      frame.data == nullptr || frame.length < sizeof(std::uint32_t)) {
    if (got == fgcamera::kFgOk) slot.camera->PutFrame(&frame);
    *time = -1;
    WaitAfterMissedFrame(slot);
    return VT_OK;
  }
  std::uint32_t stamp = 0;
  std::memcpy(&stamp, frame.data, sizeof stamp);
  const std::optional<double> host_time = FrameTime(slot, stamp);
  *time = host_time.value_or(-1);
  // The image is copied only when the frame has a valid time, and never more than the width x
  // height bytes of the slot's mode.
  if (host_time) {
    const std::size_t room = static_cast<std::size_t>(slot.width) * slot.height;
    std::memcpy(image, frame.data, std::min<std::size_t>(frame.length, room));
  }
  slot.camera->PutFrame(&frame);
  return VT_OK;
}

std::int32_t Driver::GetVideoSettings(std::int32_t camera, VtVideoSettings** block) {
  if (const std::int32_t r = Check(camera); r != VT_OK) return r;
  if (block == nullptr) return VT_UNSUPPORTED;
  const CameraSlot& slot = Slot(camera);
  // Allocated with new; the caller owns the block and releases it through VtFreeVideoSettings,
  // which deletes it.
  auto* settings = new VtVideoSettings;
  FillVideoSettings(*settings, slot.colour == 1, slot.width, slot.height, slot.frame_rate);
  *block = settings;
  return VT_OK;
}

}  // namespace vistel
