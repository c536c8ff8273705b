// Key scripts ("FRAME KEY..." lines) name their keys so; both the headless
// runs and the web page's scripted runs read them.
#pragma once

#include <cstring>

// The HID usage of a key script's key name, or -1.
inline int ScriptKeyUsage(const char* name) {
  static const struct {
    const char* name;
    int usage;
  } KeyNames[] = {{"Up", 82}, {"Down", 81}, {"Left", 80}, {"Right", 79}, {"Z", 29}, {"X", 27}, {"Escape", 41}};
  for (const auto& k : KeyNames)
    if (strcmp(name, k.name) == 0) return k.usage;
  return -1;
}
