// The staff roll: the ending picture fades in, the credits roll scrolls up
// over it with the roll music, the picture fades out and the screen stays
// black until the music ends.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "media/media.h"
#include "scenes/scene_files.h"
#include "scenes/scenes.h"
#include "shell/events.h"
#include "shell/frame.h"
#include "shell/shell.h"
#include "stage/text_reader.h"

namespace {
int32_t Clamp(const char* path, const char* name, int32_t value, int32_t low, int32_t high) {
  if (value >= low && value <= high) return value;
  const int32_t kept = value < low ? low : high;
  LogLine("%s: %s %d outside %d..%d, kept %d", path, name, value, low, high, kept);
  return kept;
}
}  // namespace

bool ReadRollTiming(const char* path, RollTiming* timing) {
  *timing = RollTiming();
  DataFileHandle file = DataFileOpen(path, 0);
  if (file == 0) {
    LogLine("%s: roll timing missing, default timing used", path);
    return false;
  }
  const int32_t hold = ReadNumberToken(file);
  const int32_t scroll = ReadNumberToken(file);
  const int32_t length = ReadNumberToken(file);
  DataFileClose(file);
  timing->holdFrames = Clamp(path, "hold frames", hold, 0, MaxRollFrames);
  // The scroll divides by its frame count.
  timing->scrollFrames = Clamp(path, "scroll frames", scroll, 1, MaxRollFrames);
  timing->rollLength = Clamp(path, "roll length", length, 0, MaxRollLength);
  return true;
}

float RollDistance(const RollTiming& timing) { return (5.0f * static_cast<float>(timing.rollLength) + 125.0f) * 4.0f; }

namespace {
struct StaffRoll {
  int ending = -1;
  int words = -1;  // the ending's words in the player's language
  int rollSheet = -1;
  int upper = -1, lower = -1;
  int music = -1;
};

void FreeStaffRoll(StaffRoll* s) {
  for (int* image : {&s->upper, &s->lower, &s->rollSheet, &s->words, &s->ending}) FreeImageSlot(image);
  if (s->music != -1) {
    StopSound(s->music);
    FreeSound(s->music, SoundFreeQuiet);
  }
  s->music = -1;
}

// The words stand over the top of the picture until the roll comes near
// them: WordsLeaveFrame scroll frames, then they fade out.
constexpr int32_t WordsLeaveFrame = 180;
constexpr int32_t WordsFadeFrames = 40;

void DrawEnding(const StaffRoll& s, int brightness, int wordsAlpha = AlphaFull) {
  SetDrawBrightness(brightness, brightness, brightness);
  SetBlendMode(BlendAlpha, AlphaFull);
  DrawImage(0, 0, s.ending, DrawTransparent);
  if (wordsAlpha <= 0) return;
  SetBlendMode(BlendAlpha, wordsAlpha);
  DrawImage(20, 16, s.words, DrawTransparent);
}

int WordsAlpha(int32_t scrollFrame) {
  if (scrollFrame < WordsLeaveFrame) return AlphaFull;
  const int32_t gone = scrollFrame - WordsLeaveFrame;
  return gone >= WordsFadeFrames ? 0 : AlphaFull - gone * AlphaFull / WordsFadeFrames;
}

// "data/res/game/ending_qoo.jpg" has its words in "data/res/game/ending_qooj.png"
// (first language) and "...e.png" (second).
std::string WordsPath(const char* endingPicture) {
  std::string path = endingPicture;
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && path.find('/', dot) == std::string::npos) path.erase(dot);
  path += shellState.language == 1 ? "j.png" : "e.png";
  return path;
}

// The frames of the roll. False when the scene must end early.
bool PlayStaffRoll(const StaffRoll& s, const RollTiming& timing) {
  for (int k = 0; k < 66; ++k) {
    if (FrameStep()) return false;
    DrawEnding(s, k * 255 / 66);
  }
  StartSound(s.music, PlayBackground, PlayFromStart);
  for (int32_t f = 0; f < timing.holdFrames; ++f) {
    if (FrameStep()) return false;
    DrawEnding(s, 255);
  }
  const float distance = RollDistance(timing);
  for (int32_t f = 0; f < timing.scrollFrames; ++f) {
    if (FrameStep()) return false;
    const float offset = distance / static_cast<float>(timing.scrollFrames) * static_cast<float>(f);
    DrawEnding(s, 255, WordsAlpha(f));
    SetDrawBrightness(255, 255, 255);
    SetBlendMode(BlendAlpha, AlphaFull);
    DrawImage(192, 480 - offset, s.upper, DrawTransparent);
    DrawImage(192, 1480 - offset, s.lower, DrawTransparent);
  }
  for (int k = 0; k < 66; ++k) {
    if (FrameStep()) return false;
    DrawEnding(s, 255 - k * 255 / 66, WordsAlpha(timing.scrollFrames));
  }
  // IsSoundPlaying is -1 for a sound that did not load: that ends it too.
  while (IsSoundPlaying(s.music) == 1) {
    if (FrameStep()) return false;
    FillScreenRect(0, 0, 640, 480, 255, 0, 0, 0);
  }
  return true;
}
}  // namespace

void StaffRollScene(const char* endingPicture) {
  EmitEvent(GameEvent::Scene, "StaffRollScene");
  StaffRoll s;
  SetTransparentColor(255, 0, 255);
  s.ending = LoadImage(endingPicture, ImageTextured);
  s.words = LoadImage(WordsPath(endingPicture).c_str(), ImageTextured);
  s.rollSheet = LoadImage("data/res/roll/roll.png", ImageTextured);
  s.upper = CreateSubImage(0, 0, 256, 1000, s.rollSheet);
  s.lower = CreateSubImage(256, 0, 256, 1000, s.rollSheet);
  SetSoundLoadMode(SoundLoadStream);
  s.music = LoadSound("data/res/roll/roll.ogg", SoundVoices, SoundUnusedArgument);
  RollTiming timing;
  ReadRollTiming("data/res/roll/roll.txt", &timing);
  FadeOutMusic();
  PlayStaffRoll(s, timing);
  FreeStaffRoll(&s);
}
