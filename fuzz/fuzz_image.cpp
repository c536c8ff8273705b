// Image decoding on arbitrary bytes: the loader's decoder chain, from memory.
#include <cstddef>
#include <cstdint>

#include "media/image/image_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small inputs may declare huge pictures; keep each run quick.
  media::SetDecodePixelLimit(uint64_t(1) << 22);
  media::DecodedImage image;
  if (media::DecodeImage(data, size, &image)) {
    // A decoded picture is whole: every row present.
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) __builtin_trap();
  }
  return 0;
}
