// Messages for the player on standard error: one line each, with the
// program's name in front ("quillmarsh: TEXT"). Every game folder reports
// through these instead of writing the prefix by hand.
//
// Not a media operation: no layer lock is taken, so they may be called before
// MediaInit, after MediaEnd and from any thread. Each line reaches stderr in
// one write, so lines from two threads never interleave.
#pragma once

#include <cstdarg>

// The name in front of every line.
constexpr const char ProgramName[] = "quillmarsh";

// Writes "quillmarsh: " + the formatted text + a line feed.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLineV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
