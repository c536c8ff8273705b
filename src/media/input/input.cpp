// Input: the keyboard under the classic PC scan codes and the pads as a bit
// set, both read from the platform when the game asks.
//
// The platform reports keys by USB HID usage (what SDL's scancodes are), the
// letters by their label in the active layout; the table below gives every
// usage its scan code. Pads report the left
// stick as raw axes: they are scaled to -1000..1000 with a 25 % dead zone
// around the centre, and the D-pad buttons steer as well.
#include "media/input/input.h"

#include <cstdlib>
#include <cstring>

#include "media/layer.h"
#include "platform/platform.h"

namespace media {

// HID usage -> scan code; 0 = no scan code.
struct KeyPair {
  uint8_t hid, scan;
};
constexpr KeyPair KeyTable[] = {
    // Letters A-Z (HID 4-29).
    {4, 0x1E},
    {5, 0x30},
    {6, 0x2E},
    {7, 0x20},
    {8, 0x12},
    {9, 0x21},
    {10, 0x22},
    {11, 0x23},
    {12, 0x17},
    {13, 0x24},
    {14, 0x25},
    {15, 0x26},
    {16, 0x32},
    {17, 0x31},
    {18, 0x18},
    {19, 0x19},
    {20, 0x10},
    {21, 0x13},
    {22, 0x1F},
    {23, 0x14},
    {24, 0x16},
    {25, 0x2F},
    {26, 0x11},
    {27, 0x2D},
    {28, 0x15},
    {29, 0x2C},
    // Digits 1-9, 0 (HID 30-39).
    {30, 0x02},
    {31, 0x03},
    {32, 0x04},
    {33, 0x05},
    {34, 0x06},
    {35, 0x07},
    {36, 0x08},
    {37, 0x09},
    {38, 0x0A},
    {39, 0x0B},
    // Return, Escape, Backspace, Tab, Space.
    {40, 0x1C},
    {41, 0x01},
    {42, 0x0E},
    {43, 0x0F},
    {44, 0x39},
    // Punctuation by position: - = [ ] \ (ISO #) ; ' ` , . /
    {45, 0x0C},
    {46, 0x0D},
    {47, 0x1A},
    {48, 0x1B},
    {49, 0x2B},
    {50, 0x2B},
    {51, 0x27},
    {52, 0x28},
    {53, 0x29},
    {54, 0x33},
    {55, 0x34},
    {56, 0x35},
    // Caps Lock, F1-F12.
    {57, 0x3A},
    {58, 0x3B},
    {59, 0x3C},
    {60, 0x3D},
    {61, 0x3E},
    {62, 0x3F},
    {63, 0x40},
    {64, 0x41},
    {65, 0x42},
    {66, 0x43},
    {67, 0x44},
    {68, 0x57},
    {69, 0x58},
    // Print Screen, Scroll Lock, Pause, Insert, Home, Page Up, Delete, End, Page Down.
    {70, 0xB7},
    {71, 0x46},
    {72, 0xC5},
    {73, 0xD2},
    {74, 0xC7},
    {75, 0xC9},
    {76, 0xD3},
    {77, 0xCF},
    {78, 0xD1},
    // Right, Left, Down, Up.
    {79, 0xCD},
    {80, 0xCB},
    {81, 0xD0},
    {82, 0xC8},
    // Num Lock and the numeric pad: / * - + Enter 1-9 0 .
    {83, 0x45},
    {84, 0xB5},
    {85, 0x37},
    {86, 0x4A},
    {87, 0x4E},
    {88, 0x9C},
    {89, 0x4F},
    {90, 0x50},
    {91, 0x51},
    {92, 0x4B},
    {93, 0x4C},
    {94, 0x4D},
    {95, 0x47},
    {96, 0x48},
    {97, 0x49},
    {98, 0x52},
    {99, 0x53},
    // ISO key left of Z, Menu.
    {100, 0x56},
    {101, 0xDD},
    // Japanese keys: ro, kana, yen, convert, no-convert.
    {135, 0x73},
    {136, 0x70},
    {137, 0x7D},
    {138, 0x79},
    {139, 0x7B},
    // Modifiers: left Ctrl, Shift, Alt, GUI, right Ctrl, Shift, Alt, GUI.
    {224, 0x1D},
    {225, 0x2A},
    {226, 0x38},
    {227, 0xDB},
    {228, 0x9D},
    {229, 0x36},
    {230, 0xB8},
    {231, 0xDC},
};

namespace {

struct InputState {
  bool initialised = false;
  uint8_t keys[256] = {};  // by scan code, bit 7 = down
  uint64_t lastRefreshMs = ~0ull;
};
InputState input;

struct ScanMap {
  uint8_t scanOfHid[256] = {};
  ScanMap() {
    for (const KeyPair& k : KeyTable) scanOfHid[k.hid] = k.scan;
  }
};
const ScanMap& Map() {
  static ScanMap map;
  return map;
}

// Pumps the window's events at most once per millisecond tick (that is what
// brings new key states in), then takes the platform's current key state.
void RefreshKeyboard() {
  uint64_t now = plat::TicksMs();
  if (now != input.lastRefreshMs) {
    input.lastRefreshMs = now;
    ProcessMessageWorker();
  }
  uint8_t hid[256];
  plat::KeyboardState(hid);
  memset(input.keys, 0, sizeof input.keys);
  const ScanMap& map = Map();
  for (int u = 0; u < 256; ++u)
    if (hid[u] && map.scanOfHid[u]) input.keys[map.scanOfHid[u]] = 0x80;
}

constexpr struct {
  int bit;
  uint8_t scanA, scanB;
} KeyboardBits[] = {
    {PadBitDown, 0x50, 0xD0}, {PadBitLeft, 0x4B, 0xCB}, {PadBitRight, 0x4D, 0xCD}, {PadBitUp, 0x48, 0xC8},
    {0x0010, 0x2C, 0},        {0x0020, 0x2D, 0},        {0x0040, 0x2E, 0},         {0x0080, 0x1E, 0},
    {0x0100, 0x1F, 0},        {0x0200, 0x20, 0},        {0x0400, 0x10, 0},         {0x0800, 0x11, 0},
    {0x1000, 0x01, 0},        {0x2000, 0x39, 0},
};

}  // namespace

// Raw stick value (-32768..32767) to -1000..1000 with the 25 % dead zone: a
// deflection inside a quarter of the range reads 0, the rest is stretched
// over the whole scale.
int PadAxisValue(int raw) {
  int v = raw < -32767 ? -32767 : raw;
  int magnitude = std::abs(v) * 10000 / 32767;  // 0..10000
  if (magnitude <= 2500) return 0;
  int scaled = (magnitude - 2500) * 1000 / 7500;
  return v < 0 ? -scaled : scaled;
}

// The bits of one pad's state.
int PadBits(const plat::PadState& pad) {
  int bits = 0;
  int x = PadAxisValue(pad.axisX), y = PadAxisValue(pad.axisY);
  if (x < 0 || (pad.buttons & (1u << plat::PadDpadLeft))) bits |= PadBitLeft;
  if (x > 0 || (pad.buttons & (1u << plat::PadDpadRight))) bits |= PadBitRight;
  if (y < 0 || (pad.buttons & (1u << plat::PadDpadUp))) bits |= PadBitUp;
  if (y > 0 || (pad.buttons & (1u << plat::PadDpadDown))) bits |= PadBitDown;
  for (int i = 0; i < 24; ++i)
    if (pad.buttons & (1u << i)) bits |= PadBitButton1 << i;
  return bits;
}

int ScanCodeOfHid(int hidUsage) { return hidUsage >= 0 && hidUsage < 256 ? Map().scanOfHid[hidUsage] : 0; }

bool InputStartup() {
  LogWrite("DirectInput を使用しません。\n");
  input = InputState{};
  input.initialised = true;
  LogPrintf("パッドの数は %d 個です", plat::PadCount());
  LogWrite("入力関連の初期化をしました\n");
  return true;
}

void InputShutdown() { input.initialised = false; }

}  // namespace media

using namespace media;

int IsKeyDown(int scanCode) {
  FacadeGuard guard;
  WaitWhileInactive();
  if (!input.initialised || scanCode < 0 || scanCode > 255) return 0;
  RefreshKeyboard();
  return (input.keys[scanCode] & 0x80) ? 1 : 0;
}

int ReadPadState(int source) {
  FacadeGuard guard;
  WaitWhileInactive();
  if (!input.initialised) return 0;
  int pad = (source & ~PadSourceKeyboard) - 1;
  bool withKeyboard = (source & PadSourceKeyboard) != 0;
  int count = plat::PadCount();
  if (count > 0 && pad != -1 && (pad < 0 || pad >= count) && !withKeyboard) return 0;
  int bits = 0;
  plat::PadState state;
  if (pad >= 0 && pad < count && plat::PadRead(pad, &state)) bits |= PadBits(state);
  if (withKeyboard) {
    RefreshKeyboard();
    for (const auto& k : KeyboardBits)
      if ((input.keys[k.scanA] & 0x80) || (k.scanB && (input.keys[k.scanB] & 0x80))) bits |= k.bit;
  }
  return bits;
}
