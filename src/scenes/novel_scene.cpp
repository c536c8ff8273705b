// The novel scene: a script of background changes (cross-faded through black)
// and pre-drawn text strips, read whole into a command list, then played.
#include <cstdio>
#include <cstring>

#include "media/media.h"
#include "scenes/scene_files.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "stage/text_reader.h"

namespace {
bool IsSeparator(char c) { return c == 0 || c == 13 || c == 10 || c == 32 || c == 44; }

// Line numbers for messages, counted lazily: the bytes from the last asked
// offset up to the new one are read again once, so a whole script costs one
// extra pass at most. The read position is left where it was.
struct LineCounter {
  int64_t offset = 0;
  int32_t line = 1;
};

int32_t LineAt(DataFileHandle file, LineCounter* counter, int64_t offset) {
  if (offset <= counter->offset) return counter->line;
  const int64_t back = DataFileTell(file);
  if (back < 0 || DataFileSeek(file, counter->offset, SEEK_SET) != 0) return counter->line;
  uint8_t chunk[256];
  while (counter->offset < offset) {
    const int64_t left = offset - counter->offset;
    const size_t want = left < static_cast<int64_t>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
    const size_t got = DataFileRead(chunk, want, file);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i)
      if (chunk[i] == '\n') counter->line += 1;
    counter->offset += static_cast<int64_t>(got);
  }
  DataFileSeek(file, back, SEEK_SET);
  return counter->line;
}

// Reads a token one byte longer than the limit allows, so that a token over
// the limit shows as length limit + 1.
int ReadSceneToken(DataFileHandle file, char (&token)[SceneTokenLimit + 2]) {
  return ReadToken(file, token, SceneTokenLimit + 1);
}

// A printable form of a command letter for messages.
void LetterText(char letter, char (&out)[8]) {
  const auto b = static_cast<unsigned char>(letter);
  if (b > 32 && b < 127)
    snprintf(out, sizeof out, "'%c'", letter);
  else
    snprintf(out, sizeof out, "0x%02X", b);
}
}  // namespace

bool ReadNovelScript(const char* path, NovelScript* script) {
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: novel script missing", path);
    return false;
  }
  char token[SceneTokenLimit + 2];
  ReadSceneToken(file, token);
  int32_t commandCount = ParseNumber(token);
  ReadSceneToken(file, token);
  int32_t stripCount = ParseNumber(token);
  if (commandCount < 0) {
    LogLine("%s:1: command count %d below 0, no commands played", path, commandCount);
    commandCount = 0;
  }
  if (stripCount < 0 || stripCount > MaxNovelStrips) {
    const int32_t kept = stripCount < 0 ? 0 : MaxNovelStrips;
    LogLine("%s:1: strip count %d outside 0..%d, kept %d", path, stripCount, MaxNovelStrips, kept);
    stripCount = kept;
  }
  script->stripCount = stripCount;

  LineCounter lines;
  for (int32_t k = 0; k < commandCount; ++k) {
    const char letter = DataFileEof(file) == 0 ? ReadCellChar(file) : 0;
    if (IsSeparator(letter)) {
      LogLine("%s:%d: the script ends after %d of its %d commands", path, LineAt(file, &lines, DataFileTell(file) - 1),
              k, commandCount);
      break;
    }
    NovelCommand command{};
    command.letter = letter;
    command.line = LineAt(file, &lines, DataFileTell(file) - 1);
    if (letter != 'b' && letter != 'm') {
      char text[8];
      LetterText(letter, text);
      LogLine("%s:%d: unknown command %s skipped", path, command.line, text);
      continue;
    }
    const int length = ReadSceneToken(file, token);
    if (length == 0) {
      LogLine("%s:%d: command '%c' without its argument skipped", path, command.line, letter);
      continue;
    }
    if (length > SceneTokenLimit) {
      LogLine("%s:%d: command '%c': token longer than %d bytes, skipped", path, command.line, letter, SceneTokenLimit);
      continue;
    }
    if (letter == 'b') {
      memcpy(command.path, token, static_cast<size_t>(length) + 1);
    } else {
      command.strip = ParseNumber(token);
      if (command.strip < 0 || command.strip >= stripCount) {
        LogLine("%s:%d: strip %d outside the text picture's 0..%d, skipped", path, command.line, command.strip,
                stripCount - 1);
        continue;
      }
    }
    if (!RecordListAppend(&script->commands, &command, sizeof command)) {
      LogLine("%s:%d: out of memory, the rest of the script skipped", path, command.line);
      break;
    }
  }
  DataFileClose(file);
  return true;
}

void FreeNovelScript(NovelScript* script) {
  RecordListClear(&script->commands);
  script->stripCount = 0;
}

namespace {
// What the scene holds while it plays; everything is freed by FreeNovelPlayer.
struct NovelPlayer {
  NovelScript script;
  int textSheet = -1;
  int* strips = nullptr;  // tracked memory, stripsCut handles
  int32_t stripsCut = 0;
  int marker = -1;    // the "press Z" marker beside the first strip
  int current = -1;   // the background shown
  int incoming = -1;  // the background a running change fades in
  int skipSheet = -1;
  int skipPlate = -1;  // the hold-to-skip plate of the current language
  // Frames Ok has been held (counter 2) since it was pressed in this scene;
  // 0 while it is up, or when it was held into the scene.
  int32_t skipHeld = 0;
  bool okPressedHere = false;
};

// Holding Ok this long (about a second) skips the rest of the scene; a tap
// lasts a few frames and never comes near it. The plate shows from the
// SkipShowFrames-th held frame on, so a tap does not flash it.
constexpr int32_t SkipHoldFrames = 31;
constexpr int32_t SkipShowFrames = 6;

void FreeNovelPlayer(NovelPlayer* p) {
  FreeNovelScript(&p->script);
  for (int32_t k = 0; k < p->stripsCut; ++k) FreeImageSlot(&p->strips[k]);
  TrackedFree(p->strips);
  p->strips = nullptr;
  p->stripsCut = 0;
  FreeImageSlot(&p->marker);
  FreeImageSlot(&p->skipPlate);
  FreeImageSlot(&p->skipSheet);
  FreeImageSlot(&p->textSheet);
  FreeImageSlot(&p->current);
  FreeImageSlot(&p->incoming);
}

// Strips 0 .. stripCount - 1 of the text picture; cutting stops at the first
// strip the picture does not hold.
void CutStrips(NovelPlayer* p) {
  const int32_t wanted = p->script.stripCount;
  if (wanted <= 0 || p->textSheet == -1) return;
  p->strips = static_cast<int*>(TrackedAlloc(static_cast<uint32_t>(wanted) * sizeof(int), nullptr, -1));
  if (!p->strips) return;
  while (p->stripsCut < wanted) {
    const int strip = CreateSubImage(0, 30 * p->stripsCut, 512, 30, p->textSheet);
    if (strip == -1) break;
    p->strips[p->stripsCut++] = strip;
  }
}

// The marker that says a line waits for Ok: the 24 x 30 cell right of strip
// 0. A picture without it shows none (the cut fails and leaves -1).
void CutMarker(NovelPlayer* p) {
  if (p->textSheet != -1) p->marker = CreateSubImage(512, 0, 24, 30, p->textSheet);
}

bool Pressed(int button) { return gameInput.buttonCounter[button] == 1; }

void LoadSkipPlate(NovelPlayer* p) {
  SetTransparentColor(255, 0, 255);
  p->skipSheet = LoadImage("data/res/novel/skip.png", ImageTextured);
  if (p->skipSheet != -1) p->skipPlate = CreateSubImage(0, shellState.language == 1 ? 0 : 44, 220, 44, p->skipSheet);
}

// Counts this frame's hold of Ok; true once it has lasted SkipHoldFrames. A
// hold counts only from a press in this scene: Ok held into the scene (from
// a stage, say) must be let go first. The count runs on the game's input
// record, so a replay skips on the same frame.
bool SkipHeldLongEnough(NovelPlayer* p) {
  const uint8_t ok = gameInput.buttonCounter[ButtonOk];
  if (ok == 1) p->okPressedHere = true;
  if (ok == 0) p->okPressedHere = false;
  p->skipHeld = ok == 2 && p->okPressedHere ? p->skipHeld + 1 : 0;
  return p->skipHeld >= SkipHoldFrames;
}

// Above the text box's right end: the plate, and its track filled as far as
// the hold has come.
void DrawSkipFill(const NovelPlayer& p) {
  if (p.skipHeld < SkipShowFrames || p.skipPlate == -1) return;
  constexpr int x = 380, y = 352;
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(x, y, p.skipPlate, DrawTransparent);
  // The track's inside: (12, 31) to (208, 39) of the plate.
  const int fill = 196 * p.skipHeld / SkipHoldFrames;
  FillScreenRect(x + 12, y + 31, x + 12 + fill, y + 39, 255, 255, 217, 138);
}

void DrawPicture(float x, float y, int image, int alpha) {
  SetDrawBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, alpha);
  DrawImage(x, y, image, DrawTransparent);
}

enum class Played { Next, Skip, Leave };

// A background change: 1 to 33 frames.
Played PlayBackgroundChange(NovelPlayer* p, const NovelCommand& command) {
  for (int i = 0;; ++i) {
    if (FrameStep()) return Played::Leave;
    const bool skip = SkipHeldLongEnough(p);
    if (i == 0 && command.path[0] != '0') {
      SetTransparentColor(255, 0, 255);
      p->incoming = LoadImage(command.path, ImageTextured);
    }
    const int a = i * 255 / 33;
    FillScreenRect(0, 0, 640, 480, 255, 0, 0, 0);
    if (p->current != -1) DrawPicture(0, 0, p->current, 255 - a);
    if (p->incoming != -1) DrawPicture(0, 0, p->incoming, a);
    DrawSkipFill(*p);
    if (skip || Pressed(ButtonOk) || Pressed(ButtonCancel) || i >= 32) {
      FreeImageSlot(&p->current);
      p->current = p->incoming;
      p->incoming = -1;
      return skip ? Played::Skip : Played::Next;
    }
  }
}

// A text line: held at least 9 frames, then until Ok or Cancel.
Played PlayTextLine(NovelPlayer* p, int strip) {
  for (int i = 0;; ++i) {
    if (FrameStep()) return Played::Leave;
    if (SkipHeldLongEnough(p)) return Played::Skip;
    // Before any background (or after a change to black) the box stands on
    // black, not on whatever the previous scene left.
    if (p->current != -1)
      DrawPicture(0, 0, p->current, 255);
    else
      FillScreenRect(0, 0, 640, 480, 255, 0, 0, 0);
    FillScreenRect(40, 400, 600, 460, 200, 0, 0, 0);
    DrawPicture(60, 415, strip, 255);
    // From the frame on which Ok counts, the marker at the box's right end,
    // bobbing gently.
    if (i >= 8 && p->marker != -1) DrawPicture(574, static_cast<float>(420 + ((i >> 3) & 1) * 2), p->marker, 255);
    DrawSkipFill(*p);
    if (i >= 8 && (Pressed(ButtonOk) || Pressed(ButtonCancel))) {
      PlaySystemSound(systemResources.seOk);
      return Played::Next;
    }
  }
}
}  // namespace

void NovelScene(const char* scriptPath) {
  EmitEvent(GameEvent::Scene, "NovelScene");
  NovelPlayer p;
  const char* textPath = shellState.language == 1 ? "data/res/novel/novelj.png" : "data/res/novel/novele.png";
  SetTransparentColor(255, 0, 255);
  p.textSheet = LoadImage(textPath, ImageTextured);
  ReadNovelScript(scriptPath, &p.script);
  CutStrips(&p);
  CutMarker(&p);
  LoadSkipPlate(&p);

  RecordList& commands = p.script.commands;
  for (RecordListRewind(&commands); commands.cursor; RecordListAdvance(&commands)) {
    NovelCommand command;
    memcpy(&command, commands.cursor->data, sizeof command);
    Played played = Played::Next;
    if (command.letter == 'b') {
      played = PlayBackgroundChange(&p, command);
    } else if (command.strip < p.stripsCut) {
      played = PlayTextLine(&p, p.strips[command.strip]);
    } else {
      LogLine("%s:%d: strip %d outside %s (%d strips), skipped", scriptPath, command.line, command.strip, textPath,
              p.stripsCut);
    }
    if (played == Played::Skip) PlaySystemSound(systemResources.seOk);
    if (played != Played::Next) break;
  }
  FreeNovelPlayer(&p);
}
