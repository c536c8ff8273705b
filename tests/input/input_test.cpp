/*
 * Checks the keyboard and pad layer in two groups. Pure mappings come first: HID usage to classic
 * scan code, and stick axis to a dead-zoned value. Then fixture tests drive the headless
 * platform's keys and pads and read them back through IsKeyDown and ReadPadState. The fixture
 * tests advance headless time by 1 ms after changing inputs and before reading them.
 */
#include <gtest/gtest.h>

#include "media/input/input.h"
#include "media/layer.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace {

// HID usages as SDL numbers them.
enum Hid {
  HidA = 4,
  HidZ = 29,
  HidX = 27,
  Hid1 = 30,
  Hid0 = 39,
  HidReturn = 40,
  HidEscape = 41,
  HidSpace = 44,
  HidRight = 79,
  HidLeft = 80,
  HidDown = 81,
  HidUp = 82,
  HidKp2 = 90,
  HidKp4 = 92,
  HidKp6 = 94,
  HidKp8 = 96
};

TEST(InputMap, KeysReachTheirScanCodes) {
  struct Case {
    int hid;
    int scan;
  } cases[] = {
      {HidA, 0x1E},
      {HidZ, 0x2C},
      {HidX, 0x2D},
      {Hid1, 0x02},
      {Hid0, 0x0B},
      {HidReturn, 0x1C},
      {HidEscape, 0x01},
      {HidSpace, 0x39},
      {HidRight, 0xCD},
      {HidLeft, 0xCB},
      {HidDown, 0xD0},
      {HidUp, 0xC8},
      {HidKp2, 0x50},
      {HidKp4, 0x4B},
      {HidKp6, 0x4D},
      {HidKp8, 0x48},
      {76, 0xD3} /* Delete */,
      {42, 0x0E} /* Backspace */,
      {43, 0x0F} /* Tab */,
      {84, 0xB5} /* pad / */,
      {85, 0x37} /* pad * */,
      {137, 0x7D} /* yen */,
      {225, 0x2A} /* left shift */,
  };
  // Besides the enum keys, a few usages are given by number, with their key names alongside.
  for (const Case& c : cases) EXPECT_EQ(media::ScanCodeOfHid(c.hid), c.scan) << "HID " << c.hid;
}

// Every scan code of the classic window-system key table is reachable from
// some physical key (the PC-98 colon and at-sign codes have no key of their own).
TEST(InputMap, EveryTableScanCodeHasAKey) {
  const int table[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,
                       0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x0B, 0x02,
                       0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xCB, 0xC8, 0xCD, 0xD0, 0x27, 0x1A,
                       0x1B, 0x2B, 0x33, 0x0C, 0x7D, 0x34, 0x35, 0xD3, 0x01, 0x39, 0x0E, 0x0F, 0x1C, 0x52,
                       0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x37, 0x4E, 0x4A, 0x53, 0xB5};
  for (int scan : table) {
    bool found = false;
    // Searches HID usages 0–255 for one that maps to each table scan code. For example, 0x7D is
    // reached from usage 137.
    for (int hid = 0; hid < 256 && !found; ++hid) found = media::ScanCodeOfHid(hid) == scan;
    EXPECT_TRUE(found) << std::hex << "scan code 0x" << scan;
  }
}

TEST(InputMap, StickDeadZone) {
  struct Case {
    int raw;
    int value;
  } cases[] = {
      {0, 0}, {8191, 0} /* 25 % */, {-8191, 0}, {9830, 66} /* 30 % */, {32767, 1000}, {-32768, -1000}, {-16384, -333},
  };
  // Values are in thousandths of full travel, and up to about 25% of travel reads 0. 30% reads
  // only 66, so the value grows from the dead-zone edge rather than from the centre. −16384 gives
  // −333.
  for (const Case& c : cases) EXPECT_EQ(media::PadAxisValue(c.raw), c.value) << "raw " << c.raw;
}

class Input : public qmtest::MediaTest {};

TEST_F(Input, IsKeyDownFollowsTheKeyboard) {
  EXPECT_EQ(IsKeyDown(KeyZ), 0);
  headless::SetKey(HidZ, true);
  EXPECT_EQ(IsKeyDown(KeyZ), 1);
  EXPECT_EQ(IsKeyDown(KeyX), 0);
  headless::SetKey(HidZ, false);
  // Time is advanced after the release before the key is read again.
  headless::AdvanceMs(1);
  EXPECT_EQ(IsKeyDown(KeyZ), 0);
  // Key codes outside the table read as not pressed.
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(256), 0);
}

TEST_F(Input, PadStateBits) {
  struct Case {
    const char* what;
    int padCount;
    plat::PadState pad;
    int keyHid;  // 0 = none
    int source;
    int bits;
  } cases[] = {
      {"no pad", 0, {}, 0, 1, 0},
      {"no pad, keyboard merged", 0, {}, HidZ, 0x1001, 0x0010},
      {"keyboard arrows and pad keys", 0, {}, HidKp8, 0x1001, PadBitUp},
      {"pad 3 of 1 with keyboard", 1, {0, 0, 1u << plat::PadA}, HidX, 0x1003, 0x0020},
      {"pad 3 of 1 without keyboard", 1, {0, 0, 1u << plat::PadA}, HidX, 3, 0},
      {"just inside the dead zone", 1, {8000, -8000, 0}, 0, 1, 0},
      {"diagonal up-left", 1, {-20000, -20000, 0}, 0, 1, 0x000A},
      {"down-right", 1, {30000, 30000, 0}, 0, 1, PadBitDown | PadBitRight},
      {"A and B", 1, {0, 0, (1u << plat::PadA) | (1u << plat::PadB)}, 0, 1, 0x0030},
      {"d-pad left steers", 1, {0, 0, 1u << plat::PadDpadLeft}, 0, 1, PadBitLeft | (0x10 << plat::PadDpadLeft)},
      {"escape is button 9 of the keyboard", 0, {}, HidEscape, 0x1001, 0x1000},
  };
  for (const Case& c : cases) {
    // Each case releases all keys, sets the pads and advances 1 ms, so no input carries over from
    // the previous case.
    headless::ReleaseAllKeys();
    headless::SetPadCount(c.padCount);
    if (c.padCount) headless::SetPad(0, c.pad);
    if (c.keyHid) headless::SetKey(c.keyHid, true);
    headless::AdvanceMs(1);
    // From the cases: 0x1000 in `source` merges the keyboard in, so X still gives 0x20 when pad 3
    // does not exist. A gives 0x10 and B gives 0x20, up-left is 0x000A, and Escape gives 0x1000.
    EXPECT_EQ(ReadPadState(c.source), c.bits) << c.what;
  }
}

}  // namespace
