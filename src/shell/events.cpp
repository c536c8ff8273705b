// The event seam: one listener, one frame hook, one exit hook.
#include "shell/events.h"

namespace {
// Each hook stays null until its setter installs one, and every call through it checks for null
// first.
struct EventHooks {
  GameEventListener listener = nullptr;
  FrameHook frameHook = nullptr;
  ExitHook exitHook = nullptr;
  EventFilter filter = nullptr;
};
EventHooks hooks;
}  // namespace

void SetGameEventListener(GameEventListener listener) { hooks.listener = listener; }
void EmitEvent(GameEvent event, const char* detail) {
  // The filter is asked first, and an event it rejects never reaches the listener.
  if (hooks.filter && !hooks.filter(event)) return;
  // A null detail reaches the listener as an empty string.
  if (hooks.listener) hooks.listener(event, detail ? detail : "");
}
void SetEventFilter(EventFilter filter) { hooks.filter = filter; }
void SetFrameHook(FrameHook hook) { hooks.frameHook = hook; }
void RunFrameHook() {
  if (hooks.frameHook) hooks.frameHook();
}
void SetExitHook(ExitHook hook) { hooks.exitHook = hook; }
ExitHook GetExitHook() { return hooks.exitHook; }
