// What the media layer holds right now, counted for tools and tests that check
// that a scene gives back everything it took. Read-only; the game never asks.
#pragma once

#include <cstdint>

struct MediaCounts {
  uint32_t trackedBlocks = 0;  // TrackedAlloc blocks not yet freed
  int images = 0;              // image handles in use (sub-images included)
  int sounds = 0;              // sound handles in use
  int dataFiles = 0;           // data files open through DataFileOpen
  int archives = 0;            // archive files held open beneath them
};

// Takes the layer lock; valid before MediaInit and after MediaEnd too.
MediaCounts GetMediaCounts();
