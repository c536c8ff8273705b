// Program entry. Until the game shell lands this opens the screen, shows an
// empty frame every 32 ms and ends on Escape or when the window is closed.
#include "media/media.h"
#include "platform/platform.h"

int main() {
  SetLogOutput(0);
  ChangeWindowMode(0);
  SetWindowTitle("Quill Marsh");
  SetWindowIcon(101);
  SetAllowMultipleInstances(0);
  SetUseArchives(1);
  SetAlwaysRun(1);
  SetScreenMode(640, 480, 32, 60);
  if (MediaInit() != 0) return 0;
  SelectDrawTarget(DrawTargetBack);
  uint32_t next = GetMilliseconds(0);
  for (;;) {
    if (ProcessMessage() != 0 || IsKeyDown(KeyEscape)) break;
    SetBlendMode(0, 255);
    DrawRectangle(0, 0, 640, 480, PackColor(16, 24, 40), 1);
    next += 32;
    while (static_cast<int32_t>(next - GetMilliseconds(0)) > 0) plat::SleepMs(1);
    PresentFrame();
  }
  MediaEnd();
  return 0;
}
