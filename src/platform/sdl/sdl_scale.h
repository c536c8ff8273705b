// Nearest-neighbour enlarging of the picture into the window's own pixels,
// for machines where the CPU draws the screen: pure arithmetic, no SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace sdlb {

class NearestScaler {
 public:
  // Scales src (srcW x srcH pixels, srcPitch pixels per row) onto dst
  // (dstW x dstH, dstPitch pixels per row) by nearest sampling: destination
  // pixel (x, y) takes source pixel (x * srcW / dstW, y * srcH / dstH).
  // Each source row is worked out once and copied for the rows that repeat
  // it; whole-number widths of 2, 3 and 4 times the source take a vector path
  // that writes every repeating row at once.
  void Scale(const uint32_t* src, int srcW, int srcH, int srcPitch, uint32_t* dst, int dstW, int dstH, int dstPitch);

 private:
  void Row(const uint32_t* src, int srcW, uint32_t* dst, int dstW);
  std::vector<int> columns_;  // source column of each destination column
  int columnsSrcW_ = 0, columnsDstW_ = 0;
};

}  // namespace sdlb
