// Save data: the sealed file container, the score table and the end of a
// scored game, the settings and language files, all under data/sd/. The
// current game's score is the stage record's (board/stage_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/stage_record.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "shell/record_list.h"

constexpr uint32_t dataVersion = 1;

// ---- sealed files ----
// A sealed file is the payload byte-reversed, a 64-byte check block, the data
// version, a byte sum (all scrambled with a key stream from the layer's
// generator) and the plain seed of that stream: size + SealedOverhead bytes.
constexpr uint32_t SealedOverhead = 76;
constexpr uint32_t SealedMaxSeed = 999999999;

// The checks of a sealed file, in the order they are made.
enum class SealedCheck { Passed, Open, Size, Sum, CheckBlock, Version };
// "open", "size", "sum", "check block", "version" ("passed" for Passed).
const char* SealedCheckName(SealedCheck check);

// Builds the sealed image of `size` payload bytes with `seed` into `out`
// (size + SealedOverhead bytes). Leaves the layer's generator re-seeded.
void SealPayload(const void* payload, uint32_t size, uint32_t seed, uint8_t* out);
// Checks a sealed image of `imageSize` bytes whose payload must be exactly
// `size` bytes and copies the payload into `buffer` when every check passes.
// `buffer` is left untouched otherwise.
SealedCheck UnsealImage(const uint8_t* image, uint64_t imageSize, void* buffer, uint32_t size);

// Writes `size` payload bytes as a sealed file at `path`, replacing it
// crash-safely (WriteSaveFile), seeded from the calendar time.
// False when the old file (or none) was kept.
bool WriteSealedFile(const char* path, const void* payload, uint32_t size);
// The same check-by-check read without ending anything: tools and the fuzzer.
// Nothing beyond the file's real size is allocated.
SealedCheck ReadSealedFileChecked(const char* path, void* buffer, uint32_t size);
// Reads the sealed file at `path`, whose payload must be exactly `size` bytes,
// into `buffer`. Returns only on success; a file that fails a check ends the
// program through ShutdownWithError (one line naming the file and the check,
// exit status 1), leaving the file in place.
void ReadSealedFile(const char* path, void* buffer, uint32_t size);

// Replaces the file at `path` with `size` bytes so that a crash, a kill or a
// full disk at any moment leaves either the old file or the new one: the
// bytes go to an unnamed (or, where the file system has none, a "PATH.tmp")
// file in the same folder, which is flushed, put in place by a rename and the
// folder flushed. On any failure the old file stays, the temporary one is
// removed and the result is false. Whatever is at `path` and is not a
// regular file (a FIFO, a device, a folder) is never replaced: false.
bool WriteSaveFile(const char* path, const void* bytes, uint32_t size);
// The write step of WriteSaveFile, a write(2) look-alike: tests replace it
// to fail part-way. Null means write(2).
using SaveWriteStep = long (*)(int fd, const void* bytes, unsigned long size);
extern SaveWriteStep saveWriteStep;

// ---- the save folder ----
constexpr const char* SaveFolder = "data/sd";
constexpr const char* SaveFolderLockPath = "data/sd/lock";
// One copy of the game per save folder: the lock file above, locked for the
// life of the process (the kernel lets go when the process ends, however).
enum class SaveFolderLock { Held, Busy, Unlocked, NotAFile };
// Held: this process has the folder. Busy: another process has it. Unlocked:
// no lock file can be made there (no folder, a read-only one). NotAFile:
// something other than a regular file that can be locked is there under the
// name (a folder, a symbolic link): nobody could be kept out, so the game
// must not start.
SaveFolderLock LockSaveFolder();
void UnlockSaveFolder();
bool SaveFolderLocked();
// With the lock held and the score table loaded: removes what interrupted
// writes left in the folder, every "*.tmp" file and every replay file
// ("r" STAMP ".zq") that no record of the table names. Regular files only;
// returns how many went.
int CleanSaveFolder();

// ---- settings, options and language ----
// The one settings record: the pad's Ok and Cancel (kept in data/sd/cfg.zq,
// as ever) and everything else (kept in the options file). Nothing else keeps
// a copy: the shell reads the bindings and the screen options through
// pointers to these fields.
struct GameSettings {
  InputBindings bindings = DefaultInputBindings();  // padBit[Ok], padBit[Cancel]: cfg.zq
  bool fullscreen = true;
  double windowScale = 0.0;  // a window's size as a multiple of 640 x 480; 0 picks one
  int scaling = 0;           // ScalingAuto, ScalingWhole, ScalingFitSharp or ScalingFitSmooth (media)
  ScreenOptions screen;      // the frame-rate readout
  std::string unknownLines;  // lines of keys this version does not know, written back as read
};
extern GameSettings gameSettings;
void ResetSettings();  // the defaults (tests)

void LoadSettings();  // data/sd/cfg.zq -> the pad's Ok and Cancel of gameSettings
void SaveSettings();  // the pad's Ok and Cancel -> data/sd/cfg.zq

// The options file: "data/sd/options.ini" in a game folder that holds its
// own data set (data.zq or data/res/ that are not links: a build tree, an
// unpacked copy), otherwise "$XDG_CONFIG_HOME/quillmarsh/options.ini"
// ("~/.config/quillmarsh/options.ini" when that is unset or relative).
std::string OptionsPath();
// Reads the options file into gameSettings, leniently: a missing file is the
// defaults, an unknown key is kept and ignored, a value that cannot be used
// keeps its default with one line on standard error. Never fails.
void LoadOptions();
// Writes every option to the options file, crash-safely. False when the old
// file (or none) was kept.
bool SaveOptions();
// The text of an options file into `settings` (whose pad Ok and Cancel are
// left alone); each complaint is one line for standard error.
void ParseOptionsText(const char* text, size_t size, GameSettings* settings, std::string* complaints);
std::string FormatOptionsText(const GameSettings& settings);
// A key's name in the options file ("Z", "Return", "Up", "F5"), or a number
// ("0x2c") for a key without one; a scan code for a name, or 0.
std::string KeyName(int scanCode);
int KeyByName(const char* name);
// The saved language line (0 or 1), or -1 when data/sd/lng.zq does not exist.
int LoadLanguageChoice();
void SaveLanguageChoice(int choice);

// ---- score table and the current game ----
struct ScoreRecordView {
  uint32_t score;
  char replayStamp[20];  // all zero for an empty slot
  uint32_t replayEventCount;
};
constexpr int ScoreRecordCount = 5;
constexpr uint32_t ScoreTablePayloadSize = 140;  // five records of 28 bytes
constexpr const char* ScoreTablePath = "data/sd/sd.zq";
constexpr const char* SettingsPath = "data/sd/cfg.zq";
constexpr const char* LanguagePath = "data/sd/lng.zq";

// The sd payload: score, 20-byte stamp, event count, little-endian, best first.
void PackScoreTable(const ScoreRecordView records[ScoreRecordCount], uint8_t out[ScoreTablePayloadSize]);
// False when a stamp is not a stamp (no NUL in its 20 bytes, or a character
// other than a digit, '_' or '-'): a stamp names a file, so it must not name
// one elsewhere. The records are filled either way.
bool UnpackScoreTable(const uint8_t in[ScoreTablePayloadSize], ScoreRecordView records[ScoreRecordCount]);
// True for a stamp of a filled or an empty line: digits, '_' and '-' up to a
// NUL within its 20 bytes.
bool IsReplayStamp(const char stamp[20]);
// "data/sd/r<stamp>.zq" into `path` (64 bytes).
void ReplayPathOf(const char stamp[20], char path[64]);

// The table kept in memory, each score masked with scoreMask (read them
// through GetScoreRecord).
struct ScoreRecord {
  uint32_t maskedScore;
  char replayStamp[20];
  uint32_t replayEventCount;
};
struct ScoreTable {
  ScoreRecord records[ScoreRecordCount];
};
extern ScoreTable scoreTable;
// The game being played: the stamp it began with (its score is the stage
// record's, its event count is replayState.eventCount).
struct CurrentGame {
  char replayStamp[20];
};
extern CurrentGame currentGame;

void LoadScoreTable();                     // start-up, after LoadSettings
void FreeScoreTable();                     // Shutdown
ScoreRecordView GetScoreRecord(int rank);  // rank 0..4, best first
void BeginScoredGame();                    // score 0, stamp, replay recording unless playing back
// What the result screen after a game needs: whether it shows, and the
// table line it lights (-1 for none).
struct ScoredGameEnd {
  bool showResult = false;
  int litLine = -1;
};
// The table and the replay file; the caller shows the result screen.
ScoredGameEnd EndScoredGame();
