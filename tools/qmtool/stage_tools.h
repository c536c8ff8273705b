// What the stage commands of qmtool share: the game folder and the start of
// the headless program in it.
#pragma once

#include <string>

// `path` made absolute against the current folder (before any chdir).
std::string AbsolutePath(const std::string& path);
// Enters the game folder and starts the headless program there (media layer,
// system resources, then the run's tables, pictures and sounds). False (one
// line on standard error, prefixed by `tool`) when the folder or its data set
// is missing or the program cannot start. Without `mix` nobody hears the
// sound: it is measured, not decoded or mixed (SetSoundSilent).
bool StartInGameFolder(const std::string& gameDir, bool draw, bool mix, const char* tool);
