// Images and drawing into the current draw target (normally the back buffer),
// in 640 x 480 32-bit colour, on the software path.
//
// PresentFrame shows the back buffer, or the front buffer while that is the
// draw target, and leaves it as it is: the next frame may draw over the
// previous picture. Drawing to the front buffer shows at the next present.
//
// Handles are positive ints; -1 is the failure value. Invalid handles are
// refused with -1 and change nothing.
#pragma once

#include <cstdint>

// Named arguments of the operations below.
enum : int {
  ImageTextured = 0,    // LoadImage's noTexture: the usual image
  ImageFreeQuiet = 0,   // FreeImage's logFlag: no line in Log.txt
  ImageFreeLogged = 1,  // ... a line in Log.txt naming the file
  DrawOpaque = 0,       // DrawImage's transparent flag: copy every pixel
  DrawTransparent = 1,  // ... blend by the picture's alpha (colour-keyed pixels left out)
  RectOutline = 0,      // DrawRectangle's fill flag
  RectFilled = 1,
  BlendNone = 0,      // SetBlendMode's mode: the parameter is ignored
  BlendAlpha = 1,     // ... the parameter is the opacity, 0-255
  AlphaFull = 255,    // SetBlendMode's parameter: fully opaque
  FilterNearest = 0,  // SetDrawFilterMode's mode
  FilterBilinear = 1,
};

int SetTransparentColor(int r, int g, int b);    // 0; colour key for images made afterwards
int LoadImage(const char* path, int noTexture);  // handle, or -1 (missing or undecodable)
// Reads the file now and decodes it on a worker thread, so that a later
// LoadImage of the same path only takes the pixels (waiting for the decode
// when it is still running). 0, or -1 when the file cannot be read.
int PrepareImage(const char* path);
int CreateSubImage(int x, int y, int width, int height, int source);  // handle, or -1
int FreeImage(int handle, int logFlag);                               // 0, or -1
int DrawImage(float x, float y, int handle, int transparent);         // 0, or -1
int DrawImageStretched(float x1, float y1, float x2, float y2, int handle, int transparent);
int DrawRectangle(int x1, int y1, int x2, int y2, uint32_t color, int fill);  // 0
uint32_t PackColor(int r, int g, int b);                    // (r << 16) + (g << 8) + b on the 32-bit screen
int SetBlendMode(int mode, int parameter);                  // 0; parameter clamped to 0-255
int SetDrawBrightness(int r, int g, int b);                 // 0; each clamped to 0-255
int SetClipRect(int left, int top, int right, int bottom);  // 0
int SetDrawFilterMode(int mode);                            // 0; 0 nearest, 1 bilinear

// Layer services beyond the game's use.
// A blank image that can be selected as a draw target; handle or -1.
int CreateDrawSurface(int width, int height);
// 1 = draw calls touch pixels (default); 0 = they validate and return as usual
// but leave every pixel alone (fast headless runs and replay checks).
int SetRasterizing(int on);
int IsRasterizing();  // 1 or 0, as last set
