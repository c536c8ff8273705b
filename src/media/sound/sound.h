// Sound: effects decoded into memory with several voices, music streamed from
// its file through a 6-second ring. Volumes are 0-10000 on the
// hundredths-of-a-decibel scale (10000 full, 9000 is -10 dB, 0 silent).
//
// With no audio device every operation returns -1.
#pragma once

int SetSoundLoadMode(int mode);  // 0; -1 and no change outside 0-3
// Handle, or -1. The game passes 3 voices and -1 for the third argument.
int LoadSound(const char* path, int bufferCount, int unused);
// Reads the file now and decodes it on a worker thread, so that a later
// LoadSound of the same path in load mode 0 only takes the samples (waiting
// for the decode when it is still running). 0, or -1 when it cannot be read.
int PrepareSound(const char* path);
// Play types: 0 play and wait for the end, 1 once in the background, 3 loop.
int StartSound(int handle, int playType, int fromTop);
int StopSound(int handle);       // 0, or -1
int IsSoundPlaying(int handle);  // 1, 0, or -1 for an invalid handle
int SetSoundVolume(int volume, int handle);  // 0, or -1
int FreeSound(int handle, int flag);         // 0, or -1
