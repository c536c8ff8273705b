// The frame step that begins every frame of every scene, and the helpers scenes share.
#pragma once
#include <cstdint>
bool FrameStep();
int MenuCursorStep();
struct MenuState {
  int32_t menuCursor, menuItemCount;
};
extern MenuState menuState;
void FadeOutMusic();
