// The event seam: one listener, one frame hook, one exit hook.
#include "shell/events.h"

#include "shell/replay_viewer.h"

namespace {
struct EventHooks {
  GameEventListener listener = nullptr;
  FrameHook frameHook = nullptr;
  ExitHook exitHook = nullptr;
};
EventHooks hooks;
}  // namespace

void SetGameEventListener(GameEventListener listener) { hooks.listener = listener; }
void EmitEvent(GameEvent event, const char* detail) {
  if (event == GameEvent::Stage) ViewerNoteStage();
  // What the viewer plays undrawn is not shown, nor told.
  if (ViewerUnseen()) return;
  if (hooks.listener) hooks.listener(event, detail ? detail : "");
}
void SetFrameHook(FrameHook hook) { hooks.frameHook = hook; }
void RunFrameHook() {
  if (hooks.frameHook) hooks.frameHook();
}
void SetExitHook(ExitHook hook) { hooks.exitHook = hook; }
ExitHook GetExitHook() { return hooks.exitHook; }
