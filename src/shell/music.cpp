// The one music channel: a streamed, looping piece and its 66-frame fade.
#include <cstdio>
#include <cstring>

#include "media/media.h"
#include "shell/frame.h"

MusicState musicState;

void PlayMusic(const char* path) {
  if (strcmp(path, musicState.name) == 0) return;
  // The new piece is loaded and started before the old one stops: loading
  // takes a while, and the mixer must not play silence in between.
  SetSoundLoadMode(SoundLoadStream);
  const int handle = LoadSound(path, SoundVoices, SoundUnusedArgument);
  SetSoundVolume(musicState.muted ? 0 : 10000, handle);
  StartSound(handle, PlayLoop, PlayFromStart);
  StopMusic();
  musicState.handle = handle;
  musicState.phase = MusicPhase::Playing;
  musicState.fadeCounter = 0;
  snprintf(musicState.name, sizeof musicState.name, "%s", path);
}

void StopMusic() {
  musicState.name[0] = 0;
  if (musicState.handle != -1) {
    StopSound(musicState.handle);
    FreeSound(musicState.handle, SoundFreeQuiet);
    musicState.handle = -1;
  }
  musicState.fadeCounter = 0;
  musicState.phase = MusicPhase::Idle;
}

void FadeOutMusic() {
  if (musicState.phase == MusicPhase::FadingOut) return;
  musicState.fadeCounter = 0;
  musicState.name[0] = 0;
  if (musicState.handle == -1) {
    musicState.phase = MusicPhase::Idle;
    return;
  }
  SetSoundVolume(musicState.muted ? 0 : 10000, musicState.handle);
  musicState.phase = MusicPhase::FadingOut;
}

void MusicFadeTick() {
  if (musicState.phase != MusicPhase::FadingOut) return;
  musicState.fadeCounter += 1;
  const float level = static_cast<float>(musicState.fadeCounter) / 66.0f;
  const float level4 = level * level * level * level;
  SetSoundVolume(musicState.muted ? 0 : static_cast<int>((1.0f - level4) * 10000.0f), musicState.handle);
  if (musicState.fadeCounter >= 66) StopMusic();
}
