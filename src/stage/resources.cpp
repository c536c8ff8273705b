// Loading and freeing a game run's tables, pictures and board sounds.
#include "stage/resources.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "media/media.h"
#include "shell/events.h"
#include "shell/shell.h"
#include "stage/run.h"
#include "stage/text_reader.h"

// Run-wide state used by this file: the trial pattern override read by the loader, the per-mode
// used flags and the death countdown, both reset by LoadGameResources.
RunState runState;

// An event is emitted only when the mode actually changes, so repeated calls with the same mode
// are silent. Twelve bytes hold any int32 in decimal with its sign and terminator.
void SetPlayMode(int32_t mode) {
  if (stageRun.playMode == mode) return;
  stageRun.playMode = mode;
  char detail[12];
  snprintf(detail, sizeof detail, "%d", mode);
  EmitEvent(GameEvent::Mode, detail);
}

namespace {
// The cap on a key table's entry count, and so on panel and enemy kinds.
constexpr int MaxTableEntries = 128;

constexpr const char* PlayerSheet = "data/res/game/zirid.png";
constexpr const char* CompanionSheet = "data/res/game/kay.png";
constexpr const char* PanelSheet = "data/res/game/panel.png";
constexpr const char* EnemySheet = "data/res/game/enemy.png";
constexpr const char* RingSheet = "data/res/game/circle.png";
constexpr const char* StatusSheet = "data/res/game/status.png";

// Links a board sound slot to its file and the volume applied after loading.
struct SoundFile {
  int* slot;
  const char* path;
  int volume;
};
// This table drives both PrepareGameResources and LoadGameResources. FreeGameResources lists the
// same slots on its own, so a sound added here must be added there as well.
const SoundFile BoardSoundFiles[7] = {
    {&boardSounds.sePanel, "data/res/game/sepanel.ogg", 8868},
    {&boardSounds.seTurn, "data/res/game/seturn.ogg", 9375},
    {&boardSounds.sePlayerDied, "data/res/game/sealicedied.ogg", 9375},
    {&boardSounds.seEnemyDied, "data/res/game/seenemydied.ogg", 9375},
    {&boardSounds.seItem, "data/res/game/seitem.ogg", 9375},
    {&boardSounds.seLaser, "data/res/game/selaser.ogg", 9589},
    {&boardSounds.seWarp, "data/res/game/sewarp.ogg", 9375},
};

// Returns null for a count of zero or less, or when allocation fails. Every slot starts at -1,
// which LoadEnemyList reads as "no image yet".
int* NewImageArray(int count) {
  if (count <= 0) return nullptr;
  auto* images = static_cast<int*>(TrackedAlloc(static_cast<uint32_t>(count) * sizeof(int), nullptr, -1));
  if (images)
    for (int i = 0; i < count; ++i) images[i] = -1;
  return images;
}

int LoadSheet(const char* path) {
  // Magenta is set as the transparent colour before every sheet load.
  SetTransparentColor(255, 0, 255);
  return LoadImage(path, ImageTextured);
}

// The 12 frames, 3 per direction, are 96 x 128 each and laid out six to a row. Example: direction
// 2, frame 1 is index 7, taken from x 96, y 128.
void LoadRunnerImages(int sheet, int images[4][3]) {
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 3; ++f) {
      const int i = 3 * d + f;
      images[d][f] = CreateSubImage(96 * (i % 6), 128 * (i / 6), 96, 128, sheet);
    }
}

void LoadEnemyList(const char* path) {
  BoardImages& im = boardImages;
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: enemy image list missing", path);
    return;
  }
  // Each record is a letter, a frame 0..4, and a column and row in 64 x 96 cells of the enemy
  // sheet. Reading stops early at end of file.
  const int records = ReadNumberToken(file);
  for (int i = 0; i < records && DataFileEof(file) == 0; ++i) {
    const char c = ReadCellChar(file);
    const int frame = ReadNumberToken(file);
    const int col = ReadNumberToken(file);
    const int row = ReadNumberToken(file);
    // The slot is five frames per enemy kind: a letter whose table value is 3, with frame 2, goes
    // to slot 17. enemyTable must already be loaded.
    const int entry = 5 * enemyTable.value[static_cast<unsigned char>(c) & 127] + frame;
    if (frame < 0 || frame > 4 || entry >= im.enemyImageCount || col < 0 || row < 0 || col > 1000 || row > 1000) {
      LogLine("%s: record %d ('%c' frame %d) skipped", path, i + 1, c, frame);
      continue;
    }
    // A later record for the same slot replaces the earlier image, and the old one is freed first.
    if (im.enemyImages[entry] != -1) FreeImage(im.enemyImages[entry], ImageFreeQuiet);
    im.enemyImages[entry] = CreateSubImage(64 * col, 96 * row, 64, 96, im.enemySheet);
  }
  DataFileClose(file);
}
}  // namespace

void LoadKeyTable(KeyTable* table, const char* path) {
  *table = KeyTable();
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: key table missing", path);
    return;
  }
  int entries = ReadNumberToken(file);
  // A negative count becomes 0, and a count over 128 becomes 128.
  if (entries < 0 || entries > MaxTableEntries) {
    LogLine("%s: %d entries, kept %d", path, entries, entries < 0 ? 0 : MaxTableEntries);
    entries = entries < 0 ? 0 : MaxTableEntries;
  }
  // The count is set before reading, so skipped entries still count toward it and the image arrays
  // sized from it.
  table->count = entries;
  for (int i = 0; i < entries; ++i) {
    const unsigned char c = static_cast<unsigned char>(ReadCellChar(file));
    const int v = ReadNumberToken(file);
    // The letter must be 7-bit and the value below the entry count. A letter given twice keeps its
    // last value.
    if (c >= 128 || v < 0 || v >= entries) {
      LogLine("%s: entry %d (index %d) skipped", path, i + 1, v);
      continue;
    }
    table->value[c] = v;
  }
  DataFileClose(file);
}

void PrepareGameResources() {
  // Prepares all six sheets and all seven board sounds; the stage name sheets are not prepared
  // here.
  for (const char* sheet : {PlayerSheet, CompanionSheet, PanelSheet, EnemySheet, RingSheet, StatusSheet})
    PrepareImage(sheet);
  for (const SoundFile& s : BoardSoundFiles) PrepareSound(s.path);
}

void LoadGameResources() {
  BoardImages& im = boardImages;
  RecordListClear(&objectList);
  objectList.forward = true;
  TrackedFree(board.cells);
  board = Board();
  // The tables must load first, because the panel and enemy image counts below come from them.
  LoadKeyTable(&enemyTable, "data/res/game/tblenemy.txt");
  LoadKeyTable(&panelTable, "data/res/game/tblpanel.txt");

  im.playerSheet = LoadSheet(PlayerSheet);
  LoadRunnerImages(im.playerSheet, im.playerImages);
  im.playerBaseImage = CreateSubImage(576, 0, 96, 128, im.playerSheet);
  im.companionSheet = LoadSheet(CompanionSheet);
  LoadRunnerImages(im.companionSheet, im.companionImages);
  im.panelSheet = LoadSheet(PanelSheet);
  im.panelImageCount = panelTable.count * 3;
  im.panelImages = NewImageArray(im.panelImageCount);
  if (!im.panelImages) im.panelImageCount = 0;
  for (int p = 0; p < panelTable.count && im.panelImages; ++p)
    for (int f = 0; f < 3; ++f)
      im.panelImages[p * 3 + f] = CreateSubImage(192 * (p / 10) + 64 * f, 96 * (p % 10), 64, 96, im.panelSheet);
  // The star switch and fragile floor frames sit in the group after the last panel group: 13
  // panels use two groups, so they start at x 384.
  const int starlitColumn = 192 * ((panelTable.count + 9) / 10);
  for (int f = 0; f < 3; ++f) {
    im.starSwitchImages[f] = CreateSubImage(starlitColumn + 64 * f, 0, 64, 96, im.panelSheet);
    im.fragileFloorImages[f] = CreateSubImage(starlitColumn + 64 * f, 96, 64, 96, im.panelSheet);
  }

  im.enemySheet = LoadSheet(EnemySheet);
  // Five frames per enemy kind, filled by LoadEnemyList; unlisted slots stay -1.
  im.enemyImageCount = enemyTable.count * 5;
  im.enemyImages = NewImageArray(im.enemyImageCount);
  if (!im.enemyImages) im.enemyImageCount = 0;
  LoadEnemyList("data/res/game/grpenemy.txt");

  im.ringSheet = LoadSheet(RingSheet);
  for (int k = 0; k < 3; ++k) im.ringImages[k] = CreateSubImage(96 * k, 0, 96, 96, im.ringSheet);
  im.statusSheet = LoadSheet(StatusSheet);
  for (int d = 0; d < 10; ++d)
    im.statusDigitImages[d] = CreateSubImage(50 * (d % 5), 50 * (d / 5), 50, 50, im.statusSheet);
  im.statusLabelImage = CreateSubImage(0, 100, 93, 56, im.statusSheet);
  im.edgeArrowImage = CreateSubImage(100, 100, 32, 48, im.statusSheet);
  for (int k = 0; k < 5; ++k) im.deathAccentImages[k] = CreateSubImage(96 * k, 156, 96, 96, im.statusSheet);
  // Language 1 picks one stage name sheet, and every other value picks the other.
  im.stageNameSheet =
      LoadSheet(shellState.language == 1 ? "data/res/game/stagenamej.png" : "data/res/game/stagenamee.png");
  // Eight 320 x 40 names stacked down the sheet, one per theme: theme 3 is at y 120.
  for (int t = 0; t < 8; ++t) im.stageNames[t] = CreateSubImage(0, 40 * t, 320, 40, im.stageNameSheet);

  for (const SoundFile& s : BoardSoundFiles) {
    // The load mode is set again before each sound, right before the load it applies to.
    SetSoundLoadMode(SoundLoadDecoded);
    *s.slot = LoadSound(s.path, SoundVoices, SoundUnusedArgument);
    SetSoundVolume(s.volume, *s.slot);
  }

  // Clears the death state, play mode, route flags, mode-used flags and countdown, so each run
  // starts fresh.
  stageState.playerDead = 0;
  SetPlayMode(0);
  for (bool& flag : stageRun.routeVisited) flag = false;
  for (bool& flag : runState.modeUsed) flag = false;
  runState.deathCountdown = 0;
}

void FreeGameResources() {
  BoardImages& im = boardImages;
  FreeImageSlot(&im.playerSheet);
  for (auto& row : im.playerImages)
    for (int& image : row) FreeImageSlot(&image);
  FreeImageSlot(&im.playerBaseImage);
  FreeImageSlot(&im.companionSheet);
  for (auto& row : im.companionImages)
    for (int& image : row) FreeImageSlot(&image);
  FreeImageSlot(&im.panelSheet);
  for (int& image : im.starSwitchImages) FreeImageSlot(&image);
  for (int& image : im.fragileFloorImages) FreeImageSlot(&image);
  // Each image slot is freed before its array is released, since the slots live inside it. The
  // counts are zeroed afterwards, so a second call frees nothing from the arrays.
  for (int i = 0; i < im.panelImageCount; ++i) FreeImageSlot(&im.panelImages[i]);
  TrackedFree(im.panelImages);
  im.panelImages = nullptr;
  im.panelImageCount = 0;
  FreeImageSlot(&im.enemySheet);
  for (int i = 0; i < im.enemyImageCount; ++i) FreeImageSlot(&im.enemyImages[i]);
  TrackedFree(im.enemyImages);
  im.enemyImages = nullptr;
  im.enemyImageCount = 0;
  FreeImageSlot(&im.ringSheet);
  for (int& image : im.ringImages) FreeImageSlot(&image);
  FreeImageSlot(&im.statusSheet);
  FreeImageSlot(&im.statusLabelImage);
  FreeImageSlot(&im.edgeArrowImage);
  for (int& image : im.deathAccentImages) FreeImageSlot(&image);
  for (int& image : im.statusDigitImages) FreeImageSlot(&image);
  FreeImageSlot(&im.stageNameSheet);
  for (int& image : im.stageNames) FreeImageSlot(&image);
  for (int* slot : {&boardSounds.sePanel, &boardSounds.seTurn, &boardSounds.sePlayerDied, &boardSounds.seEnemyDied,
                    &boardSounds.seItem, &boardSounds.seLaser, &boardSounds.seWarp})
    FreeSoundSlot(slot);
  // Both tables are reset, so panel and enemy counts read zero until LoadGameResources runs again.
  panelTable = KeyTable();
  enemyTable = KeyTable();
  RecordListClear(&objectList);
  TrackedFree(board.cells);
  board = Board();
  FreeStageLayers();
}
