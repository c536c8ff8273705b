// Shared by the benchmarks: one headless media layer for the whole program.
#pragma once

#include "media/media.h"
#include "platform/headless/headless.h"

namespace qmbench {

// Starts the layer once on the headless machine (windowed, no log, several
// instances allowed) with the back buffer selected. False if it cannot start.
inline bool StartMedia() {
  static bool started = false;
  if (started) return true;
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  SetScreenMode(640, 480, 32, 60);
  if (MediaInit() != 0) return false;
  SelectDrawTarget(DrawTargetBack);
  started = true;
  return true;
}

}  // namespace qmbench
