// Our own stand-in for the camera vendor's IEEE 1394 capture library: the module calls, the
// camera class and the parameter numbers the camera driver uses. A simulated bus (sim_bus.hpp)
// stands behind it.
#pragma once

#include <cstdint>
#include <memory>

namespace fgcamera {

using FgResult = std::uint32_t;

inline constexpr FgResult kFgOk = 0;
inline constexpr FgResult kFgNotInitialised = 1;
inline constexpr FgResult kFgAlreadyInitialised = 2;
inline constexpr FgResult kFgBadArgument = 3;
inline constexpr FgResult kFgNotConnected = 4;
inline constexpr FgResult kFgNoSuchNode = 5;
inline constexpr FgResult kFgNotSupported = 6;
inline constexpr FgResult kFgOutOfRange = 7;
inline constexpr FgResult kFgBusy = 8;
inline constexpr FgResult kFgCaptureNotOpen = 9;
inline constexpr FgResult kFgNoFrame = 10;
inline constexpr FgResult kFgBadWindow = 11;

// Parameter numbers.
inline constexpr std::uint16_t kParamImageFormat = 0;
inline constexpr std::uint16_t kParamBrightness = 2;
inline constexpr std::uint16_t kParamWhiteBalanceUB = 5;
inline constexpr std::uint16_t kParamWhiteBalanceVR = 6;
inline constexpr std::uint16_t kParamShutter = 10;
inline constexpr std::uint16_t kParamGain = 11;
inline constexpr std::uint16_t kParamTrigger = 15;
inline constexpr std::uint16_t kParamXSize = 26;
inline constexpr std::uint16_t kParamYSize = 27;
inline constexpr std::uint16_t kParamXPosition = 28;
inline constexpr std::uint16_t kParamYPosition = 29;
inline constexpr std::uint16_t kParamPacketSize = 30;
inline constexpr std::uint16_t kParamDmaMode = 31;
inline constexpr std::uint16_t kParamBusCycleTime = 46;

// Special parameter values (-2 and -3 as the 32-bit pattern).
inline constexpr std::uint32_t kValueAuto = 0xFFFFFFFEu;
inline constexpr std::uint32_t kValueOnePush = 0xFFFFFFFDu;

// Trigger parameter fields.
inline constexpr std::uint32_t kTriggerOn = 1u << 25;
inline constexpr std::uint32_t kTriggerPolarityHigh = 1u << 24;
inline constexpr std::uint32_t kTriggerModeMask = 0xFu << 16;

// Image format: 0x70000 | colour coding (0 mono 8 bit, 1 raw Bayer 8 bit).
inline constexpr std::uint32_t kImageFormatScalable = 0x70000;

// Camera registers.
inline constexpr std::uint32_t kRegFirmware = 0xF1000010;
inline constexpr std::uint32_t kRegFrameInfo = 0xF1000540;
inline constexpr std::uint32_t kFrameInfoStampOn = 0x2000000;

// Frame flags.
inline constexpr std::uint32_t kFrameDamaged = 1u << 0;

inline constexpr std::uint32_t kSensorWidth = 640;
inline constexpr std::uint32_t kSensorHeight = 480;
inline constexpr std::uint32_t kMaxPacketSize = 4096;

struct FgGuid {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  friend bool operator==(const FgGuid&, const FgGuid&) = default;
};

struct FgNodeInfo {
  FgGuid guid;
  std::uint32_t bus_id = 0;
};

struct FgInitParameters {
  std::uint32_t reserved = 0;
};

struct FgParameterInfo {
  std::uint32_t value = 0;
  std::uint32_t min_value = 0;
  std::uint32_t max_value = 0;
  std::uint32_t can_auto = 0;
  std::uint32_t can_one_push = 0;
};

struct FgFrame {
  std::uint8_t* data = nullptr;
  std::uint32_t length = 0;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;
  std::uint32_t buffer = 0;  // DMA buffer index, handed back by PutFrame
};

// params may be null for defaults.
FgResult FGInitModule(const FgInitParameters* params);
// Copies up to max_nodes entries; copied receives the number copied.
FgResult FGGetNodeList(FgNodeInfo* nodes, std::uint32_t max_nodes, std::uint32_t* copied);
void FGExitModule();

class CFGCamera {
 public:
  CFGCamera();
  ~CFGCamera();
  CFGCamera(const CFGCamera&) = delete;
  CFGCamera& operator=(const CFGCamera&) = delete;

  FgResult Connect(const FgGuid* guid);
  FgResult Disconnect();
  // Writes at most length bytes including the terminating zero.
  FgResult GetDeviceName(char* buffer, std::uint32_t length);

  FgResult SetParameter(std::uint16_t which, std::uint32_t value);
  FgResult GetParameter(std::uint16_t which, std::uint32_t* value);
  FgResult GetParameterInfo(std::uint16_t which, FgParameterInfo* info);
  FgResult WriteRegister(std::uint32_t address, std::uint32_t value);
  FgResult ReadRegister(std::uint32_t address, std::uint32_t* value);

  FgResult OpenCapture();
  FgResult CloseCapture();
  FgResult StartDevice();
  FgResult StopDevice();
  // timeout_ms 0 = return at once when no frame is ready.
  FgResult GetFrame(FgFrame* frame, std::uint32_t timeout_ms);
  FgResult PutFrame(FgFrame* frame);

 private:
  bool connected_ = false;
  FgGuid guid_;
};

}  // namespace fgcamera
