// Writers of tiny picture files in every format the loader reads, for the
// decoder tests and the fuzzer's seed corpus. Pixels are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <vector>

namespace imgtest {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

Bytes Bmp(int w, int h, int bits, const Pixels& px, bool topDown = false);
Bytes Tga(int w, int h, int bits, const Pixels& px, bool rle, bool topDown = false);
Bytes RawBgra(int w, int h, int channelBytes, const Pixels& px);
Bytes Dds(int w, int h, const Pixels& px);
// RGB with a tRNS chunk naming `transparent` (0x00RRGGBB), or RGBA when alpha is true.
Bytes Png(int w, int h, const Pixels& px, bool alpha, uint32_t transparent = 0xFFFFFFFFu);
Bytes Jpeg(int w, int h, const Pixels& px, int quality = 95);
// A grey JPEG coded otherwise: arithmetic coding, or progressive with one scan
// per coefficient and `refinements` successive-approximation steps each
// (64 x (refinements + 1) scans).
struct JpegCoding {
  bool arithmetic = false;
  int refinements = -1;  // -1: sequential
};
Bytes GreyJpeg(int w, int h, const Pixels& px, const JpegCoding& coding);

}  // namespace imgtest
