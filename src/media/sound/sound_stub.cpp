// Placeholder until the sound area lands.
#include "media/sound/sound.h"
#include "media/layer.h"
namespace media {
// Startup always reports failure, and the three calls after it do nothing.
bool SoundStartup() { return false; }
void SoundShutdown() {}
void SoundService() {}
void SoundDeviceLost() {}
}
// Each operation from here down ignores its arguments and returns -1.
int SetSoundLoadMode(int) { return -1; }
int LoadSound(const char*, int, int) { return -1; }
int StartSound(int, int, int) { return -1; }
int StopSound(int) { return -1; }
int IsSoundPlaying(int) { return -1; }
int SetSoundVolume(int, int) { return -1; }
int FreeSound(int, int) { return -1; }
