// The text files of the novel scene, the staff roll and the music room, read
// into records before a scene plays them, so that they can be read (and
// tested) without a running scene. Bad data never stops a reader: what cannot
// be used is skipped or clamped with one line on standard error.
#pragma once

#include <cstdint>

#include "shell/record_list.h"

// ---- novel scripts ----
// The longest token of a novel script and of the music list: a path the
// music channel can keep.
constexpr int SceneTokenLimit = 31;
// More strips than any text picture can hold (16384 / 30).
constexpr int MaxNovelStrips = 1024;

struct NovelCommand {
  char letter;    // 'b' background change, 'm' text strip
  char path[32];  // 'b': the picture, or a token beginning with '0' for black
  int32_t strip;  // 'm': the strip number, 0 .. stripCount - 1
  int32_t line;   // the script line the command stands on (messages)
};

struct NovelScript {
  int32_t stripCount = 0;  // text strips the script counts on
  RecordList commands;     // NovelCommand records in order; bad commands left out
};

// Reads the whole script into `script` (which must be empty). A command
// whose letter is unknown, whose token is missing or longer than 31 bytes, or
// whose strip lies outside 0 .. stripCount - 1 is left out with one line on
// standard error naming the file and the line. False when the file cannot be
// opened (the script is then empty).
bool ReadNovelScript(const char* path, NovelScript* script);
void FreeNovelScript(NovelScript* script);

// ---- staff roll timing ----
// The longest hold or scroll: an hour of frames.
constexpr int32_t MaxRollFrames = 112500;
constexpr int32_t MaxRollLength = 100000;

struct RollTiming {
  int32_t holdFrames = 90;      // the ending picture alone before the roll
  int32_t scrollFrames = 1800;  // at least 1
  int32_t rollLength = 99;      // the roll travels (5 * rollLength + 125) * 4 pixels
};

// Reads the three numbers; a negative hold, a scroll of zero or fewer frames
// and values past the limits above are clamped with one line on standard
// error. A missing file keeps the defaults (with one line). False when the
// file is missing.
bool ReadRollTiming(const char* path, RollTiming* timing);
// The distance the roll travels.
float RollDistance(const RollTiming& timing);

// ---- music list ----
constexpr int32_t MaxMusicPieces = 256;

struct MusicList {
  int32_t count = 0;
  char (*paths)[32] = nullptr;  // tracked memory, `count` paths
};

// Reads the count and the paths. A count below 1 or above 256, a count
// larger than the paths that follow it, and paths longer than 31 bytes are
// clamped or skipped with one line on standard error; the list may end up
// empty. False when the file cannot be opened.
bool ReadMusicList(const char* path, MusicList* list);
// Keeps only the first `count` pieces (when fewer titles could be cut).
void TruncateMusicList(MusicList* list, int32_t count);
void FreeMusicList(MusicList* list);
