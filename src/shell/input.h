// The six game buttons as every scene reads them, sampled once per frame.
#pragma once

#include <cstdint>

enum ButtonId : int { ButtonDown = 0, ButtonLeft = 1, ButtonRight = 2, ButtonUp = 3, ButtonOk = 4, ButtonCancel = 5 };
constexpr int ButtonCount = 6;

struct InputState {
  uint8_t buttonCounter[ButtonCount] = {};  // 0 up, 1 pressed this frame, 2 held
  uint32_t lastButtonMask = 0;              // last mask recorded, or the mask in force while playing back
  int32_t padBitOk = 4;                     // pad state bit of the pad button used as Ok
  int32_t padBitCancel = 5;
};
extern InputState inputState;

// Reads the devices (or the replay) into the button counters; records the
// mask while a replay is being recorded.
void SampleInput();
// The mask of this frame from the replay being played.
uint32_t NextReplayMask();
// Applies one frame's button mask to the counters (opposite directions
// cancelled in the counters only).
void ApplyButtonMask(uint32_t mask);
