// What happens in the game, announced through one seam. Nobody listens by
// default; the trace of a scripted run and the tests install a listener.
// Game code never prints trace text itself.
#pragma once

enum class GameEvent { Scene, Stage, Exit, Item, Death, Mode, Ending, End };

// `detail`: the scene's function name, the stage path, the exit code, the
// score after an item, the mode number, the ending picture; empty otherwise.
using GameEventListener = void (*)(GameEvent event, const char* detail);
void SetGameEventListener(GameEventListener listener);
void EmitEvent(GameEvent event, const char* detail = "");
// Sees every event before the listener; false keeps it from the listener
// (the replay viewer's undrawn frames). Null: none.
using EventFilter = bool (*)(GameEvent event);
void SetEventFilter(EventFilter filter);

// Called by FrameStep once per frame just before the buttons are sampled
// (scripted runs set their keys here and stop after N frames).
using FrameHook = void (*)();
void SetFrameHook(FrameHook hook);
void RunFrameHook();

// Called by Shutdown instead of ending the process, when set; it must not
// return (tests unwind with it).
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);
ExitHook GetExitHook();
