// Sound: the handle table, the load modes and the operations.
//
// Every sound is already in the output format (44100 Hz, stereo, 16-bit)
// when the mixer sees it: in-memory sounds are converted once at load, stream
// sounds as each chunk is decoded into their ring (sound_stream.cpp). The
// mixer (sound_mix.cpp) runs in the platform's audio callback and never takes
// the layer lock; what it shares with the layer (the list of sounds, voice
// positions and flags, ring cursors, gains) is handed over without a lock
// (sound_state.h): the layer side may wait for the mixer to finish a pull,
// and the mixer never waits for the layer side, whose thread may be
// switched out anywhere on a busy machine.
#include "media/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "media/layer.h"
#include "media/runtime/decode_ahead.h"
#include "media/sound/sound_internal.h"
#include "media/sound/sound_state.h"
#include "platform/platform.h"

namespace media {

namespace {

using sound::Decoder;
using sound::MixCallback;
using sound::NoEnd;
using sound::Pcm;
using sound::Refill;
using sound::ResetStream;
using sound::Sound;
using sound::Source;
using sound::UnityGain;
using sound::Voice;

constexpr int MaxSounds = 4096;
constexpr int MaxVoices = 10;
constexpr int HandleTag = 0x10000000;
constexpr int HandleTagMask = 0x78000000;
constexpr int MaxCheck = 2047;
constexpr uint64_t DeviceRetryMs = 1000;

struct SoundState {
  bool initialised = false;
  bool deviceOpen = false;
  uint64_t lastReopenTry = 0;
  int loadMode = SoundLoadDecoded;
  int checkCounter = 0;
  int count = 0;
  int highWater = 0;
  std::vector<std::unique_ptr<Sound>> slots;
  // Every sound loaded, in load order: the list the mixer was last handed.
  std::unique_ptr<std::vector<Sound*>> mixList = std::make_unique<std::vector<Sound*>>();
  std::vector<Sound*> refills;  // SoundService's list of the streams playing
  // Nobody listens (SetSoundSilent): sounds are measured, never decoded.
  bool silent = false;
};
// Never destroyed, like the file layer's state that its streams read: a
// program may end without MediaEnd.
SoundState& st = *new SoundState;

// ---- handles ----------------------------------------------------------------

Sound* Lookup(int handle) {
  if (!st.initialised || handle < 0 || (handle & HandleTagMask) != HandleTag) return nullptr;
  int slot = handle & 0xFFFF;
  int check = (handle >> 16) & 0x7FF;
  if (slot >= MaxSounds) return nullptr;
  Sound* s = st.slots[static_cast<size_t>(slot)].get();
  if (!s || s->check != check) return nullptr;
  return s;
}

// Hands the mixer a new list of sounds; the old one is freed once no pull
// can still be reading it.
void HandMixList(std::unique_ptr<std::vector<Sound*>> list) {
  sound::PublishMixList(list.get());
  sound::WaitForPull();
  st.mixList = std::move(list);
}

// Takes a slot for `sound`; the handle, or -1 when the table is full.
int AddSound(std::unique_ptr<Sound> sound) {
  int slot = -1;
  if (st.highWater < MaxSounds) {
    slot = st.highWater++;
  } else {
    for (int i = 0; i < MaxSounds; ++i)
      if (!st.slots[static_cast<size_t>(i)]) {
        slot = i;
        break;
      }
  }
  if (slot < 0) {
    LogWrite("サウンドの数が許容量を越えました\n");
    return -1;
  }
  int check = st.checkCounter;
  st.checkCounter = st.checkCounter >= MaxCheck ? 0 : st.checkCounter + 1;
  sound->check = check;
  auto list = std::make_unique<std::vector<Sound*>>();
  list->reserve(st.mixList->size() + 1);
  list->assign(st.mixList->begin(), st.mixList->end());
  list->push_back(sound.get());
  st.slots[static_cast<size_t>(slot)] = std::move(sound);
  ++st.count;
  HandMixList(std::move(list));
  return HandleTag + (check << 16) + slot;
}

void RemoveSound(int handle) {
  int slot = handle & 0xFFFF;
  std::unique_ptr<Sound> sound = std::move(st.slots[static_cast<size_t>(slot)]);
  // The sound (its samples, ring and decoder) is freed when this returns,
  // after the mixer has been handed a list without it and let go of it.
  auto list = std::make_unique<std::vector<Sound*>>();
  list->reserve(st.mixList->size());
  for (Sound* s : *st.mixList)
    if (s != sound.get()) list->push_back(s);
  HandMixList(std::move(list));
  --st.count;
  if (slot == st.highWater - 1) {
    while (st.highWater > 0 && !st.slots[static_cast<size_t>(st.highWater - 1)]) --st.highWater;
  }
}

bool StreamPlaying(Sound& s) { return s.streamPlaying; }

bool AnyVoicePlaying(Sound& s) {
  for (const Voice& v : s.voices)
    if (v.playing) return true;
  return false;
}

bool Playing(Sound& s) { return s.isStream ? StreamPlaying(s) : AnyVoicePlaying(s); }

std::unique_ptr<Sound> MakeInMemory(Pcm pcmIn, int bufferCount) {
  auto pcm = std::make_shared<const Pcm>(std::move(pcmIn));
  auto s = std::make_unique<Sound>();
  int voices = std::clamp(bufferCount, 1, MaxVoices);
  s->voices = std::vector<Voice>(static_cast<size_t>(voices));
  for (Voice& v : s->voices) {
    v.data = pcm;
    v.frames = pcm->size() / 2;
  }
  s->lastStarted = voices - 1;  // so that the first start takes voice 0
  return s;
}

// Type 0: returns once the sound has ended (or the program is quitting).
void WaitUntilEnded(int handle) {
  for (;;) {
    Sound* s = Lookup(handle);
    if (!s || !Playing(*s) || flags.quitRequested || !st.deviceOpen) return;
    ProcessMessageWorker();
    plat::SleepMs(1);
  }
}

int StartInMemory(Sound& s, int handle, int type, int fromTop) {
  int count = static_cast<int>(s.voices.size());
  size_t noted = s.voices[static_cast<size_t>(s.lastStarted)].pos;
  int next = s.lastStarted + 1 >= count ? 0 : s.lastStarted + 1;
  Voice& v = s.voices[static_cast<size_t>(next)];
  if (v.playing && !fromTop) return 0;
  // Stopped, and no pull still at it: its fields are the layer side's.
  v.playing = false;
  sound::WaitForPull();
  v.pos = fromTop ? 0 : std::min(noted, v.frames - 1);
  v.loop = (type & 2) != 0;
  v.playing = true;
  s.lastStarted = next;
  s.startedAt = plat::TicksMs();
  if (type == PlayAndWait) WaitUntilEnded(handle);
  return 0;
}

// A silent stream starts where a heard one would: from the top, or where it
// stopped; one that ended starts from the top when its loop bit changed.
void StartSilentStream(Sound& s, int type, int fromTop) {
  const bool loopChanged = ((type & 2) != 0) != ((s.lastType & 2) != 0);
  if (fromTop || (s.playPos >= s.silentFrames && loopChanged)) s.playPos = 0;
  s.lastType = type;
  s.loop = (type & 2) != 0;
  s.endPos = s.loop ? NoEnd : s.silentFrames;
}

int StartStream(Sound& s, int handle, int type, int fromTop) {
  if (!fromTop && StreamPlaying(s)) return 0;
  if (!s.decoder) {
    s.streamPlaying = false;
    sound::WaitForPull();
    StartSilentStream(s, type, fromTop);
    s.streamPlaying = true;
    s.startedAt = plat::TicksMs();
    if (type == PlayAndWait) WaitUntilEnded(handle);
    return 0;
  }
  // Stopped, and no pull still at it: its cursors are the layer side's.
  s.streamPlaying = false;
  sound::WaitForPull();
  bool loopChanged = ((type & 2) != 0) != ((s.lastType & 2) != 0);
  // A ring filled from the top that never played already is the reset state.
  if ((fromTop && (s.touched || loopChanged)) || (s.sourceEnded && loopChanged)) ResetStream(s);
  s.touched = true;
  s.lastType = type;
  s.loop = (type & 2) != 0;
  Refill(s, true);
  s.streamPlaying = true;
  s.startedAt = plat::TicksMs();
  if (type == PlayAndWait) WaitUntilEnded(handle);
  return 0;
}

int GainOf(int volume) {
  volume = std::clamp(volume, 0, 10000);
  if (volume == 0) return 0;
  double db = (volume - 10000) / 100.0;
  return static_cast<int>(std::lround(UnityGain * std::pow(10.0, db / 20.0)));
}

void FreeAll() {
  HandMixList(std::make_unique<std::vector<Sound*>>());
  for (auto& slot : st.slots) slot.reset();
  st.count = 0;
  st.highWater = 0;
}

const char* PathText(const char* path) { return path ? path : ""; }

// A sound nobody hears: its length, and for a stream its source, kept open
// as a heard stream's is.
int LoadSilent(std::unique_ptr<Source> source, const char* path, int bufferCount) {
  int64_t frames = -1;
  try {
    frames = sound::OutputLength(source.get());
  } catch (const std::bad_alloc&) {
    frames = -1;
  }
  if (frames <= 0) {
    LogWrite("音声ファイルのＰＣＭへの変換に失敗しました\n");
    LogPrintf(st.loadMode == SoundLoadDecoded ? "右記の音声ファイルのロードに失敗しました_2：%s"
                                              : "右記のＷＡＶファイルのセットアップに失敗しました：%s ",
              PathText(path));
    return -1;
  }
  std::unique_ptr<Sound> s;
  if (st.loadMode == SoundLoadDecoded) {
    s = MakeInMemory(Pcm(), bufferCount);
    for (Voice& v : s->voices) v.frames = static_cast<size_t>(frames);
  } else {
    s = std::make_unique<Sound>();
    s->isStream = true;
    s->source = std::move(source);
  }
  s->silentFrames = static_cast<uint64_t>(frames);
  return AddSound(std::move(s));
}

// SoundLoadDecoded decodes the whole file; SoundLoadMemoryCopy streams from
// a memory image of it; modes 1 and SoundLoadStream stream from `source` as it is.
int LoadFromSource(std::unique_ptr<Source> source, const char* path, int bufferCount, bool streamFromFile) {
  if (st.silent) return LoadSilent(std::move(source), path, bufferCount);
  if (st.loadMode == SoundLoadDecoded) {
    std::vector<uint8_t> bytes;
    if (!sound::ReadAll(source.get(), &bytes)) {
      LogPrintf("右記の音声ファイルのロードに失敗しました_1：%s", PathText(path));
      return -1;
    }
    source.reset();
    auto image = sound::MemoryViewSource(bytes.data(), bytes.size());
    std::unique_ptr<Sound> s;
    try {
      Pcm pcm;
      if (sound::DecodeToOutput(image.get(), &pcm)) s = MakeInMemory(std::move(pcm), bufferCount);
    } catch (const std::bad_alloc&) {
      s.reset();
    }
    if (!s) {
      LogWrite("音声ファイルのＰＣＭへの変換に失敗しました\n");
      LogPrintf("右記の音声ファイルのロードに失敗しました_2：%s", PathText(path));
      return -1;
    }
    return AddSound(std::move(s));
  }
  if (streamFromFile && st.loadMode == SoundLoadMemoryCopy) {
    std::vector<uint8_t> bytes;
    if (!sound::ReadAll(source.get(), &bytes)) {
      LogPrintf("右記のＷＡＶファイルのセットアップに失敗しました：%s ", PathText(path));
      return -1;
    }
    source = sound::MemorySource(std::move(bytes));
  }
  std::unique_ptr<Sound> s;
  try {
    s = sound::MakeStream(std::move(source));
  } catch (const std::bad_alloc&) {
    s.reset();
  }
  if (!s) {
    LogWrite("音声ファイルのＰＣＭへの変換に失敗しました\n");
    LogPrintf("右記のＷＡＶファイルのセットアップに失敗しました：%s ", PathText(path));
    return -1;
  }
  return AddSound(std::move(s));
}

}  // namespace

// ---- hooks ------------------------------------------------------------------------

bool SoundStartup() {
  LogWrite("DirectSound の初期化を行います\n");
  st.slots.clear();
  st.slots.resize(MaxSounds);
  st.count = st.highWater = 0;
  st.loadMode = SoundLoadDecoded;
  HandMixList(std::make_unique<std::vector<Sound*>>());
  sound::SetMixSilent(st.silent);
  st.deviceOpen = plat::AudioOpen(MixCallback, nullptr);
  st.initialised = st.deviceOpen;
  if (!st.initialised) {
    LogWrite("サウンドデバイスが使えないので音は鳴りません\n");
    return false;
  }
  LogWrite("出力形式 : 44100 Hz 16 bit ステレオ\n");
  return true;
}

void SoundShutdown() {
  if (!st.initialised) return;
  plat::AudioClose();
  st.deviceOpen = false;
  FreeAll();
  st.slots.clear();
  st.initialised = false;
  LogWrite("DirectSound の終了処理は正常に終了しました\n");
}

void SoundService() {
  if (!st.initialised) return;
  if (!st.deviceOpen) {
    uint64_t now = plat::TicksMs();
    if (now - st.lastReopenTry >= DeviceRetryMs) {
      st.lastReopenTry = now;
      st.deviceOpen = plat::AudioReopen();
    }
  }
  if (st.silent) return;  // no stream has a ring to fill
  // Taken first, as the mixer may stop a stream while another is refilled.
  std::vector<Sound*>& streams = st.refills;
  streams.clear();
  for (Sound* s : *st.mixList)
    if (s->isStream && s->streamPlaying) streams.push_back(s);
  for (Sound* s : streams) Refill(*s, false);
}

void SoundDeviceLost() {
  if (!st.initialised) return;
  st.lastReopenTry = plat::TicksMs();
  st.deviceOpen = plat::AudioReopen();
  if (!st.deviceOpen) LogWrite("サウンドデバイスを開き直せませんでした\n");
}

int SoundCount() { return st.count; }

bool SoundSilent() { return st.silent; }

int LoadSoundFromMemory(const void* data, size_t size, int bufferCount) {
  FacadeGuard guard;
  if (!st.initialised || !data) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::unique_ptr<sound::Source> source;
  try {
    source = sound::MemorySource(std::vector<uint8_t>(bytes, bytes + size));
  } catch (const std::bad_alloc&) {
    LogPrintf("右記の音声ファイルのロードに失敗しました_1：%s", "(memory)");
    return -1;
  }
  return LoadFromSource(std::move(source), "(memory)", bufferCount, false);
}

}  // namespace media

using namespace media;

int SetSoundLoadMode(int mode) {
  FacadeGuard guard;
  if (!st.initialised || mode < SoundLoadDecoded || mode > SoundLoadStream) return -1;
  st.loadMode = mode;
  return 0;
}

int SetSoundSilent(int on) {
  FacadeGuard guard;
  if (st.initialised) return -1;
  st.silent = on != 0;
  return 0;
}

int PrepareSound(const char* path) {
  FacadeGuard guard;
  if (!st.initialised || !path) return -1;
  if (st.silent) return 0;  // the load only reads the file's headers
  const bool read = DecodeFileAhead(std::string("sound:") + path, path, [](const std::vector<uint8_t>& bytes) {
    auto pcm = std::make_shared<Pcm>();
    auto image = sound::MemoryViewSource(bytes.data(), bytes.size());
    return sound::DecodeToOutput(image.get(), pcm.get()) ? AheadResult(pcm) : nullptr;
  });
  return read ? 0 : -1;
}

int LoadSound(const char* path, int bufferCount, int) {
  FacadeGuard guard;
  if (!st.initialised) return -1;
  if (st.loadMode == SoundLoadDecoded && path) {
    if (AheadResult ahead = DecodeAheadTake(std::string("sound:") + path)) {
      std::unique_ptr<Sound> s;
      try {
        s = MakeInMemory(std::move(*std::static_pointer_cast<Pcm>(ahead)), bufferCount);
      } catch (const std::bad_alloc&) {
        s.reset();
      }
      if (s) return AddSound(std::move(s));
    }
  }
  DataFileHandle file = path ? DataFileOpen(path, 0) : 0;
  if (!file) {
    if (st.loadMode == SoundLoadDecoded)
      LogPrintf("右記の音声ファイルのロードに失敗しました_1：%s", PathText(path));
    else
      LogPrintf("右記のＷＡＶファイルのロードに失敗しました：%s ", PathText(path));
    return -1;
  }
  std::unique_ptr<sound::Source> source;
  try {
    source = sound::DataFileSource(file);
  } catch (const std::bad_alloc&) {
    DataFileClose(file);
    LogPrintf("右記の音声ファイルのロードに失敗しました_1：%s", PathText(path));
    return -1;
  }
  return LoadFromSource(std::move(source), path, bufferCount, true);
}

namespace {
bool effectsSilenced = false;
}  // namespace

int SetEffectsSilenced(int on) {
  FacadeGuard guard;
  effectsSilenced = on != 0;
  return 0;
}

int StartSound(int handle, int playType, int fromTop) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s || playType < PlayAndWait || playType > PlayLoop) return -1;
  if (effectsSilenced && !s->isStream) return 0;
  return s->isStream ? StartStream(*s, handle, playType, fromTop) : StartInMemory(*s, handle, playType, fromTop);
}

int StopSound(int handle) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s) return -1;
  if (s->isStream) {
    s->streamPlaying = false;
  } else {
    for (Voice& v : s->voices) v.playing = false;
  }
  return 0;
}

int IsSoundPlaying(int handle) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s) return -1;
  return Playing(*s) ? 1 : 0;
}

int SetSoundVolume(int volume, int handle) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s) return -1;
  int gain = GainOf(volume);
  s->gain = gain;
  return 0;
}

int FreeSound(int handle, int) {
  FacadeGuard guard;
  if (!Lookup(handle)) return -1;
  RemoveSound(handle);
  return 0;
}
