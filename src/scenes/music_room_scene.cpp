// The music room: a wrapping list of the game's music; the piece under the
// cursor plays once the cursor has rested on it for 15 frames.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "media/media.h"
#include "scenes/scene_files.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/text_reader.h"

// Frees any earlier list, reads a count token, then reads up to that many path tokens; false only
// when the file is missing, so an empty list still returns true.
bool ReadMusicList(const char* path, MusicList* list) {
  FreeMusicList(list);
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: music list missing", path);
    return false;
  }
  char token[SceneTokenLimit + 2];
  ReadToken(file, token, SceneTokenLimit + 1);
  int32_t wanted = ParseNumber(token);
  if (wanted < 1 || wanted > MaxMusicPieces) {
    // A count below 1 keeps 0 pieces and one above the limit keeps MaxMusicPieces; for example, a
    // count of 0 leaves the list empty.
    const int32_t kept = wanted < 1 ? 0 : MaxMusicPieces;
    LogLine("%s: %d pieces outside 1..%d, kept %d", path, wanted, MaxMusicPieces, kept);
    wanted = kept;
  }
  if (wanted > 0) {
    // Each path takes a 32-byte row, so the block holds `wanted` rows; if the allocation fails the
    // list stays empty.
    list->paths = static_cast<char(*)[32]>(TrackedAlloc(static_cast<uint32_t>(wanted) * 32, nullptr, -1));
    if (!list->paths) wanted = 0;
  }
  int32_t entries = 0;
  for (; entries < wanted; ++entries) {
    const int length = ReadToken(file, token, SceneTokenLimit + 1);
    // A zero-length token means the file has no more entries, which ends the list early.
    if (length == 0) break;
    // The token buffer holds one byte past the limit, so an over-long token shows as limit + 1; a
    // skipped entry still uses up one of the counted slots.
    if (length > SceneTokenLimit) {
      LogLine("%s: entry %d longer than %d bytes, skipped", path, entries + 1, SceneTokenLimit);
      continue;
    }
    // Only kept entries advance count, so paths[0 .. count) are all filled and NUL-ended.
    memcpy(list->paths[list->count++], token, static_cast<size_t>(length) + 1);
  }
  if (entries < wanted) LogLine("%s: lists %d pieces but counts %d, kept %d", path, entries, wanted, list->count);
  DataFileClose(file);
  return true;
}

void TruncateMusicList(MusicList* list, int32_t count) {
  // Only shrinks the list; a negative count or one not below the current count changes nothing.
  if (count >= 0 && count < list->count) list->count = count;
}

// Leaves the list empty and reusable, which ReadMusicList relies on when it starts.
void FreeMusicList(MusicList* list) {
  TrackedFree(list->paths);
  list->paths = nullptr;
  list->count = 0;
}

namespace {
constexpr const char* ListPath = "data/res/listen/listen.txt";
constexpr const char* TitlesPath = "data/res/listen/listen.png";
// The five titles around the cursor, from two above to two below.
constexpr int TitleAlpha[5] = {85, 170, 255, 170, 85};

struct MusicRoom {
  MusicList list;
  int back = -1;
  int titleSheet = -1;
  int* titles = nullptr;  // tracked memory, list.count handles
  int32_t titleCount = 0;
  int32_t cursor = 0;
  // Counts up to 15 and stops there, so each rest starts a piece once.
  int32_t rest = 0;  // frames since the cursor last moved
};

void FreeMusicRoom(MusicRoom* m) {
  for (int32_t k = 0; k < m->titleCount; ++k) FreeImage(m->titles[k], ImageFreeQuiet);
  TrackedFree(m->titles);
  m->titles = nullptr;
  m->titleCount = 0;
  for (int* image : {&m->titleSheet, &m->back}) FreeImageSlot(image);
  FreeMusicList(&m->list);
}

// One title strip per piece; a list longer than the picture's strips is cut
// to the titles there are, so every piece shown has its title.
void CutTitles(MusicRoom* m) {
  const int32_t n = m->list.count;
  if (n <= 0) return;
  // If the handle array cannot be allocated, the list is cut to 0 so no piece is listed or played
  // without a title.
  m->titles = static_cast<int*>(TrackedAlloc(static_cast<uint32_t>(n) * sizeof(int), nullptr, -1));
  if (!m->titles) {
    TruncateMusicList(&m->list, 0);
    return;
  }
  while (m->titleCount < n) {
    // Title strips are 28 pixels high at a 30-pixel pitch; the first cut that fails ends the
    // cutting.
    const int title = CreateSubImage(0, 30 * m->titleCount, 256, 28, m->titleSheet);
    if (title == -1) break;
    m->titles[m->titleCount++] = title;
  }
  if (m->titleCount < n) {
    LogLine("%s: %d pieces but %s holds %d titles, kept %d", ListPath, n, TitlesPath, m->titleCount, m->titleCount);
    TruncateMusicList(&m->list, m->titleCount);
  }
}

void DrawBack(const MusicRoom& m, int brightness) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, m.back, DrawTransparent);
}

bool Pressed(int button) { return gameInput.buttonCounter[button] == 1; }

// 15 frames of the background from black (fadeIn) or to black.
bool FadeBack(const MusicRoom& m, bool fadeIn) {
  for (int k = 0; k < 15; ++k) {
    if (FrameStep()) return false;
    DrawBack(m, fadeIn ? 17 * k : 255 - 17 * k);
  }
  return true;
}

// The list until Cancel. False when the scene must end.
bool BrowseMusic(MusicRoom* m) {
  const int32_t n = m->list.count;
  for (;;) {
    if (FrameStep()) return false;
    FillScreenRect(0, 0, 640, 480, 255, 0, 0, 0);
    DrawBack(*m, 255);
    if (n > 0) {
      int32_t move = 0;
      if (Pressed(ButtonUp)) move -= 1;
      if (Pressed(ButtonDown)) move += 1;
      if (Pressed(ButtonUp) || Pressed(ButtonDown)) {
        // Wraps both ways: with cursor 0, n 5 and Up, ((0 - 1) % 5 + 5) % 5 gives 4. Up and Down
        // together give move 0 but still reset the rest and play the sound.
        m->cursor = ((m->cursor + move) % n + n) % n;
        m->rest = 0;
        PlaySystemSound(systemResources.seSelect);
      }
      if (m->rest < 15) {
        m->rest += 1;
        if (m->rest == 15) PlayMusic(m->list.paths[m->cursor]);
      }
    }
    if (Pressed(ButtonCancel)) {
      PlaySystemSound(systemResources.seCancel);
      return true;
    }
    // An empty list shows only the background, and Cancel still leaves.
    if (n == 0) continue;
    SetDrawBrightness(255, 255, 255);
    for (int j = -2; j <= 2; ++j) {
      // The five rows wrap too, so a list shorter than five repeats titles.
      const int32_t piece = ((m->cursor + j) % n + n) % n;
      SetBlendMode(BlendAlpha, TitleAlpha[j + 2]);
      DrawImage(192, static_cast<float>(168 + 30 * (j + 2)), m->titles[piece], DrawTransparent);
    }
  }
}
}  // namespace

void MusicRoomScene() {
  EmitEvent(GameEvent::Scene, "MusicRoomScene");
  MusicRoom m;
  ReadMusicList(ListPath, &m.list);
  SetTransparentColor(255, 0, 255);
  m.back = LoadImage("data/res/listen/back.jpg", ImageTextured);
  m.titleSheet = LoadImage(TitlesPath, ImageTextured);
  CutTitles(&m);
  if (FadeBack(m, true)) {
    // The cursor starts on piece 0 with rest 0, so after 15 browse frames PlayMusic is called for
    // piece 0 again.
    if (m.list.count > 0) PlayMusic(m.list.paths[0]);
    // Fading out happens only after Cancel; a leave reported by FrameStep skips it, but
    // FreeMusicRoom runs either way.
    if (BrowseMusic(&m)) FadeBack(m, false);
  }
  FreeMusicRoom(&m);
}
