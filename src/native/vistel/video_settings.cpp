/*
 * Fills a VtVideoSettings block for one camera mode: a zeroed block with the size and header of a
 * 24-bit Bayer colour image or an 8-bit monochrome image, with a grey palette only in the
 * monochrome case.
 */
#include "video_settings.hpp"

#include <cstring>

namespace vistel {

void FillVideoSettings(VtVideoSettings& block, bool colour, std::int32_t width, std::int32_t height,
                       float frame_rate) {
  // Zeroing first clears the reserved and pixels-per-metre fields, and the colour block's unused
  // palette.
  std::memset(&block, 0, sizeof block);
  block.block_size = colour ? kColourBlockSize : kMonochromeBlockSize;
  block.frame_rate = frame_rate;
  VtBitmapInfoHeader& h = block.header;
  h.size = sizeof(VtBitmapInfoHeader);
  h.width = width;
  h.height = -height;  // rows run top-down
  h.planes = 1;
  h.bit_count = colour ? 24 : 8;
  h.compression = colour ? kBayerCompression : 0;
  // size_image is width x height, one byte per pixel, for colour too.
  h.size_image = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  h.colours_used = 256;
  if (colour) return;
  for (int i = 0; i < 256; ++i) {
    const auto grey = static_cast<std::uint8_t>(i);
    block.palette[i] = VtPaletteEntry{grey, grey, grey, 0};
  }
}

}  // namespace vistel
