// What every qmtool command does with the files it is given: inputs are
// opened without ever waiting on them, outputs are written whole or not at
// all, and a write that fails is a line on standard error and a failure.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "stage/pack.h"  // OpenRegularFile: a regular file, opened without blocking

// The same as a stdio stream ("rb").
FILE* OpenRegularStream(const std::string& path, std::string* why);
// True when `path` can be read as a regular file; otherwise one line
// "TOOL: cannot read WHAT PATH (REASON)" on standard error.
bool CheckRegularInput(const char* tool, const char* what, const std::string& path);

// Writes a new file at `path` through `fill` (given a stream open for
// writing at offset 0): into a temporary file beside it, flushed and then
// renamed over `path`, so that `path` ends up whole or untouched. An existing
// `path` that is not a regular file (a device, a FIFO, a folder) is refused
// before anything is written. False with the reason in *why; the temporary
// file is gone either way.
bool WriteWholeFile(const std::string& path, const std::function<bool(FILE*)>& fill, std::string* why);

// True when an argument after argv[0] is "--help" or "-h", wherever it
// stands: every command then prints its usage and does nothing else (never
// taking the word for a file name or a value).
bool AsksForHelp(int argc, char** argv);
// `text` (the usage lines) on standard error with status 2, or, as the
// answer to --help, on standard output with status 0.
int PrintUsage(const char* text, bool help = false);

// Flushes standard output; false after one line "TOOL: cannot write standard
// output" on standard error when anything written to it was lost.
bool FinishStandardOutput(const char* tool);
