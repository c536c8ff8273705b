// TEST-ONLY controls of the shell stand-in (shell_standin.cpp); removed with it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct Standin {
  std::deque<uint32_t> script;  // button masks of the coming frames (then none held)
  int frames = 0;               // frame steps taken
  int frameLimit = 1000;        // FrameStep ends the scene after this many
  std::vector<int> soundsPlayed;
  int musicFades = 0;
  struct Run {
    uint32_t gameRandomState;
    int32_t menuCursor;
  };
  std::vector<Run> gameRuns;
  std::function<void()> gameRunHook;
};
extern Standin standin;
