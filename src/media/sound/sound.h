// Sound: effects decoded into memory with several voices, music streamed from
// its file through a 6-second ring. Volumes are 0-10000 on the
// hundredths-of-a-decibel scale (10000 full, 9000 is -10 dB, 0 silent).
//
// With no audio device every operation returns -1.
#pragma once

// Named arguments of the operations below.
enum : int {
  SoundLoadDecoded = 0,      // SetSoundLoadMode: decode the whole file into memory (effects)
  SoundLoadStream = 3,       // ... stream it from its file while it plays (music)
  SoundLoadMemoryCopy = 2,   // ... stream it from a copy of the file in memory
  SoundVoices = 3,           // LoadSound's bufferCount for every sound of the game
  SoundUnusedArgument = -1,  // LoadSound's third argument
  PlayAndWait = 0,           // StartSound's play type: return when it has ended
  PlayBackground = 1,        // ... once, returning at once
  PlayLoop = 3,              // ... over and over until stopped
  PlayResume = 0,            // StartSound's fromTop: go on from where it stopped
  PlayFromStart = 1,
  SoundFreeQuiet = 0,  // FreeSound's flag
};

// 0; -1 and no change outside 0-3. Mode 1 streams as SoundLoadStream does.
int SetSoundLoadMode(int mode);
// Runs where nobody listens (tools, verification): with `on`, sounds are
// measured from their files' headers instead of decoded, and the output
// mixes nothing, but every sound starts, plays, loops and ends on the same
// output frame as a heard one (a music's end is waited for alike). Only
// while the sound area is down (before MediaInit): 0, else -1.
int SetSoundSilent(int on);
// Handle, or -1. The game passes SoundVoices and SoundUnusedArgument.
int LoadSound(const char* path, int bufferCount, int unused);
// Reads the file now and decodes it on a worker thread, so that a later
// LoadSound of the same path in load mode SoundLoadDecoded only takes the
// samples (waiting for the decode when it is still running). 0, or -1 when it
// cannot be read.
int PrepareSound(const char* path);
// playType PlayAndWait, PlayBackground or PlayLoop (2 loops as well);
// fromTop PlayFromStart or PlayResume.
int StartSound(int handle, int playType, int fromTop);
int StopSound(int handle);                   // 0, or -1
int IsSoundPlaying(int handle);              // 1, 0, or -1 for an invalid handle
int SetSoundVolume(int volume, int handle);  // 0, or -1
int FreeSound(int handle, int flag);         // 0, or -1
// While on, StartSound of a sound decoded into memory (an effect) starts
// nothing and returns 0; streamed sounds (music) start as always. 0.
int SetEffectsSilenced(int on);
