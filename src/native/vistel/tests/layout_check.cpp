// Checks the byte layout of the exported records and of filled video settings blocks. A plain
// program so it also runs on a -m32 build; exits non-zero on the first difference.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vistel_api.h"

// The offsets are fixed numbers, so a build whose pointer size or alignment shifts any field fails
// to compile.
static_assert(sizeof(VtVideoMode) == 16);
static_assert(offsetof(VtVideoMode, width) == 4 && offsetof(VtVideoMode, height) == 8);
static_assert(offsetof(VtVideoMode, frame_rate) == 12);
static_assert(sizeof(VtFeatureProps) == 16 && offsetof(VtFeatureProps, automatic) == 1);
static_assert(offsetof(VtFeatureProps, value) == 8);
static_assert(sizeof(VtBitmapInfoHeader) == 40);
static_assert(offsetof(VtVideoSettings, header) == 8);
static_assert(offsetof(VtVideoSettings, palette) == 48);
static_assert(sizeof(VtVideoSettings) == 1072);

namespace {

int failures = 0;

std::uint32_t U32(const unsigned char* p, std::size_t at) {
  // Reads little-endian whatever the host order; the top byte is widened first so a value of 0x80
  // or more is not shifted into an int's sign bit.
  return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

// Prints each mismatch with its camera and counts it; main turns the count into the exit status.
void Expect(bool ok, const char* what, int camera) {
  if (ok) return;
  std::fprintf(stderr, "camera %d: %s\n", camera, what);
  ++failures;
}

void CheckBlock(int camera, bool colour) {
  char name[16];
  Expect(VtInitCamera(camera, name) == VT_OK, "VtInitCamera", camera);
  Expect(VtSetCameraMode(camera, 0, 320, 240, 0) == VT_OK, "VtSetCameraMode", camera);
  float rate = 30;
  Expect(VtSetCameraFrameRate(camera, &rate) == VT_OK, "VtSetCameraFrameRate", camera);
  VtVideoSettings* block = nullptr;
  Expect(VtGetVideoSettings(camera, &block) == VT_OK && block != nullptr, "settings", camera);
  if (block == nullptr) return;
  const auto* b = reinterpret_cast<const unsigned char*>(block);
  float stored_rate = 0;
  std::memcpy(&stored_rate, b + 4, 4);
  // A colour block ends after the 40-byte header (8 + 40 = 48); a monochrome one adds 256
  // four-byte palette entries, 48 + 1024 = 1072.
  Expect(U32(b, 0) == (colour ? 48u : 1072u), "block size", camera);
  Expect(stored_rate == 30.0f, "frame rate", camera);
  Expect(U32(b, 8) == 40, "header size", camera);
  Expect(U32(b, 12) == 320, "width", camera);
  // The height is stored negative and compared here as its 32-bit two's-complement pattern.
  Expect(U32(b, 16) == static_cast<std::uint32_t>(-240), "negative height", camera);
  Expect((b[20] | b[21] << 8) == 1, "planes", camera);
  Expect((b[22] | b[23] << 8) == (colour ? 24 : 8), "bits per pixel", camera);
  Expect(colour ? std::memcmp(b + 24, "BAYR", 4) == 0 : U32(b, 24) == 0, "compression", camera);
  Expect(U32(b, 28) == 320 * 240, "image size", camera);
  Expect(U32(b, 32) == 0 && U32(b, 36) == 0 && U32(b, 44) == 0, "zero fields", camera);
  Expect(U32(b, 40) == 256, "colours used", camera);
  // The monochrome palette must be a grey ramp, entry i holding i in its first three bytes and 0
  // in the fourth.
  for (int i = 0; !colour && i < 256; ++i) {
    const unsigned char* e = b + 48 + 4 * i;
    Expect(e[0] == i && e[1] == i && e[2] == i && e[3] == 0, "grey palette entry", camera);
  }
  VtFreeVideoSettings(block);
  VtCloseCamera(camera);
}

}  // namespace

int main() {
  int32_t answer = 0;
  int32_t count = 8;
  int32_t numbers[8] = {};
  // Fewer than two enumerated cameras stops the check before any block is read.
  if (VtInitDriver(&answer) != VT_OK || VtEnumCameras(&count, numbers) != VT_OK || count < 2) {
    std::fprintf(stderr, "driver or cameras missing\n");
    return 1;
  }
  CheckBlock(1, false);  // the simulated bus starts with a monochrome and a colour camera
  CheckBlock(2, true);
  VtCloseDriver();
  std::printf("%s: %d failures (pointer size %zu)\n", failures ? "FAIL" : "ok", failures,
              sizeof(void*));
  return failures == 0 ? 0 : 1;
}
