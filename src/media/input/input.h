// Input: the keyboard by scan code and the pads as a bit set. Devices are read
// when asked, not in the message pump.
#pragma once

// Scan codes the game uses (the classic PC keyboard set, extended keys 0x80+).
enum : int {
  KeyEscape = 0x01,
  KeyZ = 0x2C,
  KeyX = 0x2D,
  KeyC = 0x2E,
  KeyA = 0x1E,
  KeyS = 0x1F,
  KeySpace = 0x39,
  KeyReturn = 0x1C,
  KeyPadEnter = 0x9C,
  KeyF11 = 0x57,
  KeyLeftCtrl = 0x1D,
  KeyRightCtrl = 0x9D,
  KeyLeftAlt = 0x38,
  KeyRightAlt = 0xB8,
  KeyLeftSuper = 0xDB,
  KeyRightSuper = 0xDC,
  KeyUp = 0xC8,
  KeyLeft = 0xCB,
  KeyRight = 0xCD,
  KeyDown = 0xD0,
};

// ReadPadState bits.
enum : int {
  PadBitDown = 0x0001,
  PadBitLeft = 0x0002,
  PadBitRight = 0x0004,
  PadBitUp = 0x0008,
  PadBitButton1 = 0x0010,  // button i (0-23) sets PadBitButton1 << i
  PadSourcePad1 = 1,       // ReadPadState's source: pad 1 alone (pads 2-8 are 2-8)
  PadSourceKeyboard = 0x1000,
};

// 1 if the key with this scan code (0-255) is down, else 0.
int IsKeyDown(int scanCode);
// Pad number 1-8 in the low bits, plus PadSourceKeyboard to merge the keyboard.
// Returns the bits; 0 for a pad that is not there.
int ReadPadState(int source);
