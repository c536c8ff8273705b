// The six game buttons as the game sees them: one input record per counted
// frame. The frame step builds it from one source (the devices, a replay, a
// key script through the headless devices) and the scenes and the board read
// only it; a replay records exactly the records the game consumed.
//
// The pause menu and the replay viewer's own controls read the devices
// through a record of their own (menuInput), so nothing pressed while the
// game stands still reaches the game.
#pragma once

#include <cstdint>

enum ButtonId : int { ButtonDown = 0, ButtonLeft = 1, ButtonRight = 2, ButtonUp = 3, ButtonOk = 4, ButtonCancel = 5 };
constexpr int ButtonCount = 6;
constexpr uint32_t ButtonMaskAll = (1u << ButtonCount) - 1;

// One counted frame's buttons. The edges come from the previous record only.
struct InputRecord {
  uint32_t mask = 0;                        // bit n: button n down (opposite directions kept)
  uint8_t buttonCounter[ButtonCount] = {};  // 0 up, 1 pressed this frame, 2 held
  bool Pressed(int button) const { return buttonCounter[button] == 1; }
};

// The record after `previous` when `mask` is down: a button down counts 1 on
// its first frame and 2 after; opposite directions held together count 0
// (the mask keeps both).
InputRecord NextInputRecord(const InputRecord& previous, uint32_t mask);

// This counted frame's record, read by the scenes and the board. It stands
// still while the pause menu is open.
extern InputRecord gameInput;
// The devices' record of every frame, paused or not: the pause menu's and the
// replay viewer's own buttons.
extern InputRecord menuInput;

// The sampling's own state.
struct InputState {
  uint32_t lastButtonMask = 0;    // last mask recorded, or the mask in force while playing back
  uint32_t heldOver = 0;          // buttons kept up for the game until released (held into a run or a resume)
  bool holdAtNextSample = false;  // every button down at the next sample is held over
  bool pausedLastSample = false;
};
extern InputState inputState;

// Reads the devices (or the replay) into this frame's records; records the
// game's mask while a replay is being recorded.
void SampleInput();
// Reads only the devices' record (menuInput): frames in which the game
// stands still outside the pause menu (the replay viewer's pause).
void SampleMenuInput();
// The mask of this frame from the replay being played.
uint32_t NextReplayMask();
// Starts the game's records from one defined state: every button up, and
// whatever the devices hold at the next sample kept up until released. A run
// (recorded, played back, verified or the idle demo) begins so, and so does
// a scene reached when a playback stops.
void ResetGameInput();
// Applies one frame's mask to the game's record (for callers that feed the
// game without devices: the solver's tests, the fuzzers).
void ApplyButtonMask(uint32_t mask);

// ---- bindings ----
// Which keys and pad buttons make each of the six buttons and the pause. They
// turn the devices into buttons before the records are built, so a replay
// stores buttons and plays back the same under any binding. The settings
// record of the save data owns the bindings in force; the shell only reads
// them.
constexpr int BindingPause = ButtonCount;  // the seventh binding: opens the pause menu
constexpr int BindingCount = ButtonCount + 1;
constexpr int BindingKeys = 2;  // keys per binding
struct InputBindings {
  int key[BindingCount][BindingKeys];  // scan codes, 0 for none
  int padBit[BindingCount];            // bit of the pad state, -1 for none
};
// Arrows; Z and Return; X; Escape. The pad's directions (stick and D-pad),
// A (bit 4) and B (bit 5) as Ok and Cancel, Start (bit 10) as the pause.
InputBindings DefaultInputBindings();
// The bindings the devices are read with; null goes back to the defaults.
void SetInputBindings(const InputBindings* bindings);
const InputBindings& CurrentInputBindings();
// The pad's Back (bit 8) always acts as Escape.
constexpr int PadBitBack = 8;

// A key pressed while Alt, Ctrl or Super is held is no game key (Alt+Return
// is the window's, not the menu's) until it is released; a key already down
// when the modifier came stays one. Every key the game reads goes through this.
bool GameKeyDown(int scanCode);
// A binding's keys or pad button down (the keypad's Enter counts as Return).
bool BindingDown(int binding, int padState);

// Alt+Return and F11 switch between full screen and a window, in every
// scene: the program sets what a switch does (and keeps the choice).
using DisplayToggleHook = void (*)();
void SetDisplayToggleHook(DisplayToggleHook hook);
