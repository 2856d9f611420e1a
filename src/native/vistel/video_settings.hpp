// The video settings block: frame rate and bitmap header, with a grey palette for
// monochrome cameras.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vistel_api.h"

namespace vistel {

inline constexpr std::uint32_t kColourBlockSize = 48;
inline constexpr std::uint32_t kMonochromeBlockSize = 1072;
// Compression code of the raw Bayer colour image: the bytes "BAYR" as a little-endian word.
inline constexpr std::uint32_t kBayerCompression = 1381581122;

void FillVideoSettings(VtVideoSettings& block, bool colour, std::int32_t width, std::int32_t height,
                       float frame_rate);

static_assert(offsetof(VtVideoSettings, frame_rate) == 4);
static_assert(offsetof(VtVideoSettings, header) == 8);
static_assert(offsetof(VtVideoSettings, palette) == kColourBlockSize);
static_assert(sizeof(VtVideoSettings) == kMonochromeBlockSize);
static_assert(sizeof(VtBitmapInfoHeader) == 40);
static_assert(offsetof(VtBitmapInfoHeader, planes) == 12);
static_assert(offsetof(VtBitmapInfoHeader, compression) == 16);
static_assert(offsetof(VtBitmapInfoHeader, colours_used) == 32);
static_assert(sizeof(VtVideoMode) == 16);
static_assert(offsetof(VtFeatureProps, value) == 8 && sizeof(VtFeatureProps) == 16);

}  // namespace vistel
