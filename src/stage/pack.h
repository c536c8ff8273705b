// Stage packs: a folder of stage files (with an optional "pack.txt" naming
// the pack and its order), or one pack file made from such a folder. Both are
// read with hard limits, so that a hostile pack is refused or clipped, never
// followed out of its folder or read without end.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The limits a pack is read within.
constexpr size_t MaxPackStages = 200;             // stages played; the rest are clipped
constexpr size_t MaxPackEntries = 4096;           // folder entries or pack file entries looked at
constexpr size_t MaxStageFileBytes = 256 * 1024;  // one stage file
constexpr size_t MaxPackListBytes = 64 * 1024;    // pack.txt
constexpr size_t MaxPackFileBytes = 16 * 1024 * 1024;
constexpr size_t MaxPackNameBytes = 64;  // a stage file's name

// The first line of a pack file.
extern const char PackFileMagic[];

struct PackStage {
  std::string name;     // the file name, as the pack has it
  std::string bytes;    // the file, once read
  std::string refused;  // why it cannot be played; empty when it was read
  int theme = -1;       // the theme pack.txt gives it, -1 for the file's own
};

struct Pack {
  std::string name, author, licence;  // from pack.txt, empty without one
  bool hasList = false;               // pack.txt was there
  std::string listBytes;              // pack.txt as read
  std::vector<PackStage> stages;      // in play order, at most MaxPackStages
  std::vector<std::string> notes;     // what was clipped, skipped or ignored, one line each
  bool clipped = false;               // stages or entries were left unread by the limits
};

// Reads the folder or pack file at `path`. False, with the reason in *why,
// when the pack itself cannot be read (missing, not a folder nor a pack file,
// a damaged pack file, an unreadable pack.txt, no stage file at all). Stages
// that cannot be read are kept with their reason in `refused`.
bool ReadPack(const std::string& path, Pack* pack, std::string* why);

// Checks a stage file's bytes against the stage format as a player's stage
// must meet it: a header of three decimal numbers (theme 0..7, width 1..4096,
// height 7, none longer than 15 bytes), then width x 7 cells, each a visible
// 7-bit character. Empty when it holds, else the reason. On success
// *normalized is the same stage written plainly (theme replaced by `theme`
// unless it is -1): the loader reads it as it would read the original.
std::string CheckStageText(const std::string& bytes, int theme, std::string* normalized);

// `text` with every byte that is not a visible 7-bit character shown as '?',
// for one line of output.
std::string PrintableName(const std::string& text);
// Opens `path` for reading only when it is a regular file, without waiting
// on anything else (a FIFO, a device): the descriptor, or -1 with the reason.
int OpenRegularFile(const std::string& path, std::string* why);

// The pack file of `pack`: its pack.txt and its readable stages.
std::string PackFileBytes(const Pack& pack);
