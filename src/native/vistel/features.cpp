/*
 * Translates the driver's feature calls for shutter, brightness, gain and white balance into raw
 * parameter writes and reads on the slot's camera. SetFeature dispatches on the feature and then
 * on the kind: manual sends the value, auto switch sends either the automatic marker or a fixed
 * default, and one shot starts a one-push white balance. GetFeature checks the request bits, waits
 * for a pending one-push when a white balance value is wanted, and decodes the raw word.
 * FeatureRange reports the supported kinds and the camera's limits. Values cross to the camera as
 * 32-bit words holding signed integers, converted by ToParameter and FromParameter.
 */
#include "features.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include "camera_timing.hpp"

namespace vistel {
namespace {

using fgcamera::kValueAuto;
using fgcamera::kValueOnePush;

// A one-shot white balance that has not finished by then is reported as still running.
constexpr int kOneShotWaitSteps = 1000;

// Raw values written when gain or white balance leaves automatic, so the camera drops out of auto
// at a known setting; manual shutter values below the threshold are sent as 0.
constexpr double kDefaultGain = 100;
constexpr double kDefaultWhiteBalance = 50;
constexpr double kShortestManualShutter = 0.04;

// Kinds are compared for equality, so a combined kind mask matches no branch and nothing is
// written; switching auto off restores the longest shutter the current frame rate allows.
void SetShutter(CameraSlot& slot, std::int32_t kind, std::int32_t flag, double value) {
  if (kind == VT_KIND_MANUAL) {
    slot.camera->SetParameter(fgcamera::kParamShutter,
                              ToParameter(value < kShortestManualShutter ? 0 : value));
  } else if (kind == VT_KIND_AUTO_SWITCH) {
    slot.camera->SetParameter(fgcamera::kParamShutter,
                              flag ? kValueAuto : ToParameter(LongestShutterOf(slot)));
  }
}

void SetWhiteBalance(CameraSlot& slot, std::int32_t kind, std::int32_t flag, double value) {
  std::uint32_t parameter = 0;
  if (kind == VT_KIND_ONE_SHOT) {
    parameter = kValueOnePush;
  } else if (kind == VT_KIND_MANUAL) {
    parameter = ToParameter(value);
  } else if (kind == VT_KIND_AUTO_SWITCH) {
    parameter = flag ? kValueAuto : ToParameter(kDefaultWhiteBalance);
  } else {
    return;
  }
  // The second channel is written only when the camera accepted the first, so a refused value is
  // never sent on.
  if (slot.camera->SetParameter(fgcamera::kParamWhiteBalanceUB, parameter) == fgcamera::kFgOk) {
    slot.camera->SetParameter(fgcamera::kParamWhiteBalanceVR, parameter);
  }
}

void WaitForOneShot(CameraSlot& slot) {
  // Polls about once a millisecond; a failed read or any value other than the one-push marker ends
  // the wait early.
  for (int step = 0; step < kOneShotWaitSteps; ++step) {
    std::uint32_t v = 0;
    if (slot.camera->GetParameter(fgcamera::kParamWhiteBalanceVR, &v) != fgcamera::kFgOk ||
        v != kValueOnePush) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ReadInto(CameraSlot& slot, std::uint16_t parameter, VtFeatureProps& props) {
  std::uint32_t v = 0;
  // A failed read is decoded as raw 0.
  if (slot.camera->GetParameter(parameter, &v) != fgcamera::kFgOk) v = 0;
  props.automatic = v == kValueAuto ? 1 : 0;
  props.value = FromParameter(v);
}

std::uint16_t ParameterOf(std::int32_t feature) {
  switch (feature) {
    case VT_SHUTTER:
      return fgcamera::kParamShutter;
    case VT_BRIGHTNESS:
      return fgcamera::kParamBrightness;
    case VT_GAIN:
      return fgcamera::kParamGain;
    default:
      // Only the white balance reaches this branch, since both callers reject other features
      // first; its first channel stands for both.
      return fgcamera::kParamWhiteBalanceUB;
  }
}

}  // namespace

std::uint32_t ToParameter(double value) {
  double whole = std::trunc(value);
  // The negated comparison also catches NaN, which ends at the int32 minimum; e.g. -2.7 truncates
  // to -2 and is sent as 0xFFFFFFFE.
  if (!(whole >= -2147483648.0)) whole = -2147483648.0;
  if (whole > 2147483647.0) whole = 2147483647.0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));
}

// Reinterprets the word as signed, so 0xFFFFFFFE reads back as -2 and any whole value in int32
// range round-trips.
double FromParameter(std::uint32_t value) { return static_cast<std::int32_t>(value); }

double LongestShutterOf(CameraSlot& slot) {
  // The camera's reported maximum is used only while no positive frame rate is set.
  if (slot.frame_rate > 0) return LongestShutter(slot.frame_rate);
  fgcamera::FgParameterInfo info;
  slot.camera->GetParameterInfo(fgcamera::kParamShutter, &info);
  return info.max_value;
}

std::int32_t SetFeature(CameraSlot& slot, std::int32_t feature, std::int32_t kind,
                        std::int32_t flag, double value) {
  switch (feature) {
    case VT_SHUTTER:
      SetShutter(slot, kind, flag, value);
      return VT_OK;
    case VT_BRIGHTNESS:
      // Brightness has no automatic mode; other kinds are accepted and ignored with VT_OK.
      if (kind == VT_KIND_MANUAL) {
        slot.camera->SetParameter(fgcamera::kParamBrightness, ToParameter(value));
      }
      return VT_OK;
    case VT_GAIN:
      if (kind == VT_KIND_MANUAL) {
        slot.camera->SetParameter(fgcamera::kParamGain, ToParameter(value));
      } else if (kind == VT_KIND_AUTO_SWITCH) {
        slot.camera->SetParameter(fgcamera::kParamGain,
                                  flag ? kValueAuto : ToParameter(kDefaultGain));
      }
      return VT_OK;
    case VT_WHITE_BALANCE:
      SetWhiteBalance(slot, kind, flag, value);
      return VT_OK;
    default:
      return VT_UNSUPPORTED;
  }
}

std::int32_t GetFeature(CameraSlot& slot, std::int32_t feature, VtFeatureProps& props) {
  // The request bits are read before ReadInto overwrites the record, which fills both automatic
  // and value whichever bits were set.
  const bool wants_auto = (props.request & VT_REQUEST_AUTO) != 0;
  const bool wants_value = (props.request & VT_REQUEST_VALUE) != 0;
  switch (feature) {
    case VT_BRIGHTNESS:
      if (!wants_value) return VT_UNSUPPORTED;
      break;
    case VT_SHUTTER:
    case VT_GAIN:
      if (!wants_auto && !wants_value) return VT_UNSUPPORTED;
      break;
    case VT_WHITE_BALANCE:
      if (!wants_auto && !wants_value) return VT_UNSUPPORTED;
      // Waiting only when a value is wanted lets an auto-only query return at once, even during a
      // one-push.
      if (wants_value) WaitForOneShot(slot);
      break;
    default:
      return VT_UNSUPPORTED;
  }
  ReadInto(slot, ParameterOf(feature), props);
  return VT_OK;
}

std::int32_t FeatureRange(CameraSlot& slot, std::int32_t feature, std::int32_t& kind,
                          double& minimum, double& maximum) {
  switch (feature) {
    case VT_SHUTTER:
      // An unknown feature returns before any output is written.
      kind = VT_KIND_AUTO_SWITCH | VT_KIND_MANUAL;
      break;
    case VT_BRIGHTNESS:
      kind = VT_KIND_MANUAL;
      break;
    case VT_GAIN:
      kind = VT_KIND_AUTO_SWITCH | VT_KIND_MANUAL;
      break;
    case VT_WHITE_BALANCE:
      kind = VT_KIND_AUTO_SWITCH | VT_KIND_MANUAL | VT_KIND_ONE_SHOT;
      break;
    default:
      return VT_UNSUPPORTED;
  }
  fgcamera::FgParameterInfo info;
  slot.camera->GetParameterInfo(ParameterOf(feature), &info);
  minimum = info.min_value;
  // The shutter's upper bound follows the frame rate, matching what switching auto off writes.
  maximum = feature == VT_SHUTTER ? LongestShutterOf(slot) : info.max_value;
  return VT_OK;
}

}  // namespace vistel
