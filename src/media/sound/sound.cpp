// Sound: the handle table, the operations, stream refills and the mixer.
//
// Every sound is already in the output format (44100 Hz, stereo, 16-bit)
// when the mixer sees it: in-memory sounds are converted once at load, stream
// sounds as each chunk is decoded into their ring. The mixer runs in the
// platform's audio callback and never takes the layer lock; what it shares
// with the layer (the list of sounds, voice positions and flags, ring
// cursors, gains) is guarded by `mixLock`, held only for short copies and
// flag changes on the layer side.
#include "media/sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/layer.h"
#include "media/runtime/decode_ahead.h"
#include "media/sound/sound_internal.h"
#include "platform/platform.h"

namespace media {

namespace {

using sound::Decoder;
using sound::Source;

constexpr int MaxSounds = 4096;
constexpr int MaxVoices = 10;
constexpr int HandleTag = 0x10000000;
constexpr int HandleTagMask = 0x78000000;
constexpr int MaxCheck = 2047;
constexpr int UnityGain = 65536;
constexpr int RingFrames = 6 * sound::OutRate;   // 6 seconds
constexpr int ChunkFrames = sound::OutRate / 8;  // one eighth of a second of output
// What a stream decodes when it is set up or started: one second, so that
// starting music costs a frame nothing visible. The refills fill the rest of
// the ring at one chunk a call, several times faster than it plays.
constexpr uint64_t PrefillFrames = sound::OutRate;
constexpr uint64_t NoEnd = ~uint64_t(0);
constexpr uint64_t DeviceRetryMs = 1000;

using Pcm = std::vector<int16_t>;  // interleaved stereo at 44100 Hz

struct Voice {
  std::shared_ptr<const Pcm> data;
  size_t frames = 0;
  size_t pos = 0;
  bool loop = false;
  bool playing = false;
};

struct ConverterDeleter {
  void operator()(plat::AudioConverter* c) const { plat::AudioConverterFree(c); }
};

struct Sound {
  int check = 0;
  bool isStream = false;
  int gain = UnityGain;  // Q16
  uint64_t startedAt = 0;

  // In memory: the voices share one PCM block.
  std::vector<Voice> voices;
  int lastStarted = 0;

  // Stream: the ring and its cursors, counted in frames since the stream
  // was last reset; the mixer owns playPos, the refill writePos and endPos.
  std::vector<int16_t> ring;
  uint64_t writePos = 0, playPos = 0, endPos = NoEnd;
  bool streamPlaying = false;
  // Layer side only.
  std::unique_ptr<Source> source;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<plat::AudioConverter, ConverterDeleter> converter;
  std::vector<int16_t> decodeBuffer;
  int sourceChunkFrames = 0;
  bool loop = false;
  int lastType = 1;
  bool sourceEnded = false;
  bool touched = false;  // started since the ring was last filled from the top
};

struct SoundState {
  bool initialised = false;
  bool deviceOpen = false;
  uint64_t lastReopenTry = 0;
  int loadMode = SoundLoadDecoded;
  int checkCounter = 0;
  int count = 0;
  int highWater = 0;
  std::vector<std::unique_ptr<Sound>> slots;
};
// Never destroyed, like the file layer's state that its streams read: a
// program may end without MediaEnd.
SoundState& st = *new SoundState;

// Shared with the mixer.
std::mutex mixLock;
std::vector<Sound*> mixList;

// ---- the mixer ------------------------------------------------------------

void MixVoice(Voice& v, int gain, int32_t* acc, int frames) {
  const int16_t* data = v.data->data();
  int done = 0;
  while (done < frames && v.playing) {
    size_t left = v.frames - v.pos;
    int n = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(frames - done)));
    const int16_t* src = data + v.pos * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * gain) >> 16;
    v.pos += static_cast<size_t>(n);
    done += n;
    if (v.pos >= v.frames) {
      v.pos = 0;
      if (!v.loop) v.playing = false;
    }
  }
}

void MixStream(Sound& s, int32_t* acc, int frames) {
  int done = 0;
  while (done < frames && s.streamPlaying) {
    uint64_t limit = std::min(s.writePos, s.endPos);
    if (s.playPos >= s.endPos) {
      s.streamPlaying = false;
      break;
    }
    uint64_t avail = limit - s.playPos;
    if (avail == 0) break;  // the refill fell behind: silence until it catches up
    size_t at = static_cast<size_t>(s.playPos % RingFrames);
    int n = static_cast<int>(
        std::min<uint64_t>({avail, static_cast<uint64_t>(frames - done), static_cast<uint64_t>(RingFrames - at)}));
    const int16_t* src = s.ring.data() + at * 2;
    int32_t* dst = acc + done * 2;
    for (int i = 0; i < n * 2; ++i) dst[i] += (src[i] * s.gain) >> 16;
    s.playPos += static_cast<uint64_t>(n);
    done += n;
  }
  if (s.streamPlaying && s.playPos >= s.endPos) s.streamPlaying = false;
}

void MixCallback(void*, int16_t* out, int frames) {
  constexpr int Block = 1024;
  int32_t acc[Block * 2];
  std::lock_guard<std::mutex> lock(mixLock);
  while (frames > 0) {
    int n = std::min(frames, Block);
    std::fill(acc, acc + n * 2, 0);
    for (Sound* s : mixList) {
      // A silent sound still moves on, as an inaudible buffer would.
      if (s->isStream) {
        MixStream(*s, acc, n);
      } else {
        for (Voice& v : s->voices)
          if (v.playing) MixVoice(v, s->gain, acc, n);
      }
    }
    for (int i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    out += n * 2;
    frames -= n;
  }
}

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
  Sound* raw = sound.get();
  st.slots[static_cast<size_t>(slot)] = std::move(sound);
  ++st.count;
  {
    std::lock_guard<std::mutex> lock(mixLock);
    mixList.push_back(raw);
  }
  return HandleTag + (check << 16) + slot;
}

void RemoveSound(int handle) {
  int slot = handle & 0xFFFF;
  std::unique_ptr<Sound> sound = std::move(st.slots[static_cast<size_t>(slot)]);
  {
    std::lock_guard<std::mutex> lock(mixLock);
    mixList.erase(std::remove(mixList.begin(), mixList.end(), sound.get()), mixList.end());
  }
  --st.count;
  if (slot == st.highWater - 1) {
    while (st.highWater > 0 && !st.slots[static_cast<size_t>(st.highWater - 1)]) --st.highWater;
  }
}

// ---- streams ------------------------------------------------------------------

// Back to the first sample with an empty ring.
void ResetStream(Sound& s) {
  s.decoder->Rewind();
  plat::AudioConverterClear(s.converter.get());
  s.sourceEnded = false;
  s.touched = false;
  std::lock_guard<std::mutex> lock(mixLock);
  s.writePos = s.playPos = 0;
  s.endPos = NoEnd;
}

// Decodes one chunk of the source into the converter. At the end of the
// source a looping stream carries on from its start in the same chunk.
void DecodeChunk(Sound& s) {
  int want = s.sourceChunkFrames;
  int16_t* buf = s.decodeBuffer.data();
  int got = s.decoder->Read(buf, want);
  if (got < want && s.loop) {
    // Several passes only for sounds shorter than a chunk; one empty pass
    // after a rewind means the source is empty.
    while (got < want) {
      if (!s.decoder->Rewind()) break;
      int more = s.decoder->Read(buf + static_cast<size_t>(got) * s.decoder->channels, want - got);
      if (more <= 0) break;
      got += more;
    }
    if (got < want) s.sourceEnded = true;
  } else if (got < want) {
    s.sourceEnded = true;
  }
  if (got > 0) plat::AudioConverterPut(s.converter.get(), buf, got);
  if (s.sourceEnded) plat::AudioConverterFlush(s.converter.get());
}

// The refill step: when the ring has room for a chunk, decode one and write
// it at the write position. With `fill` it goes on until the ring holds
// PrefillFrames (or is full, or the sound has ended).
void Refill(Sound& s, bool fill) {
  // A converter that keeps taking input without giving any back must not
  // hold the layer here for ever.
  for (int emptyPasses = 0; emptyPasses < 64;) {
    uint64_t used;
    {
      std::lock_guard<std::mutex> lock(mixLock);
      if (s.endPos != NoEnd) return;
      used = s.writePos - s.playPos;
    }
    uint64_t room = RingFrames - used;
    if (room < static_cast<uint64_t>(ChunkFrames)) return;
    if (!s.sourceEnded && plat::AudioConverterAvailable(s.converter.get()) < ChunkFrames) DecodeChunk(s);
    int take = static_cast<int>(std::min<uint64_t>(room, ChunkFrames));
    size_t at = static_cast<size_t>(s.writePos % RingFrames);
    int first = std::min(take, static_cast<int>(RingFrames - at));
    // The stretch written lies outside what the mixer reads, so the copy needs no lock.
    int got = plat::AudioConverterGet(s.converter.get(), s.ring.data() + at * 2, first);
    if (got == first && take > first) got += plat::AudioConverterGet(s.converter.get(), s.ring.data(), take - first);
    {
      std::lock_guard<std::mutex> lock(mixLock);
      s.writePos += static_cast<uint64_t>(got);
      if (s.sourceEnded && plat::AudioConverterAvailable(s.converter.get()) == 0) s.endPos = s.writePos;
    }
    if (s.endPos != NoEnd || !fill || used + static_cast<uint64_t>(got) >= PrefillFrames) return;
    if (got == 0 && s.sourceEnded) return;
    emptyPasses = got == 0 ? emptyPasses + 1 : 0;
  }
}

bool StreamPlaying(Sound& s) {
  std::lock_guard<std::mutex> lock(mixLock);
  return s.streamPlaying;
}

bool AnyVoicePlaying(Sound& s) {
  std::lock_guard<std::mutex> lock(mixLock);
  for (const Voice& v : s.voices)
    if (v.playing) return true;
  return false;
}

bool Playing(Sound& s) { return s.isStream ? StreamPlaying(s) : AnyVoicePlaying(s); }

// Sets a stream sound up over `source`: decoder, converter, ring, first fill.
std::unique_ptr<Sound> MakeStream(std::unique_ptr<Source> source) {
  std::unique_ptr<Decoder> decoder = sound::OpenDecoder(source.get());
  if (!decoder) return nullptr;
  auto s = std::make_unique<Sound>();
  s->isStream = true;
  s->converter.reset(plat::AudioConverterCreate(decoder->channels, decoder->rate));
  if (!s->converter) return nullptr;
  s->sourceChunkFrames = std::max(1, decoder->rate / 8);
  s->decodeBuffer.assign(static_cast<size_t>(s->sourceChunkFrames) * decoder->channels, 0);
  s->ring.assign(static_cast<size_t>(RingFrames) * 2, 0);
  s->source = std::move(source);
  s->decoder = std::move(decoder);
  Refill(*s, true);
  if (s->endPos == 0) return nullptr;  // nothing to play
  return s;
}

std::unique_ptr<Sound> MakeInMemory(Pcm pcmIn, int bufferCount) {
  auto pcm = std::make_shared<const Pcm>(std::move(pcmIn));
  auto s = std::make_unique<Sound>();
  int voices = std::clamp(bufferCount, 1, MaxVoices);
  s->voices.resize(static_cast<size_t>(voices));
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
  {
    std::lock_guard<std::mutex> lock(mixLock);
    size_t noted = s.voices[static_cast<size_t>(s.lastStarted)].pos;
    int next = s.lastStarted + 1 >= count ? 0 : s.lastStarted + 1;
    Voice& v = s.voices[static_cast<size_t>(next)];
    if (v.playing) {
      if (!fromTop) return 0;
      v.playing = false;
    }
    v.pos = fromTop ? 0 : std::min(noted, v.frames - 1);
    v.loop = (type & 2) != 0;
    v.playing = true;
    s.lastStarted = next;
  }
  s.startedAt = plat::TicksMs();
  if (type == PlayAndWait) WaitUntilEnded(handle);
  return 0;
}

int StartStream(Sound& s, int handle, int type, int fromTop) {
  if (!fromTop && StreamPlaying(s)) return 0;
  {
    std::lock_guard<std::mutex> lock(mixLock);
    s.streamPlaying = false;
  }
  bool loopChanged = ((type & 2) != 0) != ((s.lastType & 2) != 0);
  // A ring filled from the top that never played already is the reset state.
  if ((fromTop && (s.touched || loopChanged)) || (s.sourceEnded && loopChanged)) ResetStream(s);
  s.touched = true;
  s.lastType = type;
  s.loop = (type & 2) != 0;
  Refill(s, true);
  {
    std::lock_guard<std::mutex> lock(mixLock);
    s.streamPlaying = true;
  }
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
  for (int i = 0; i < MaxSounds; ++i) {
    Sound* s = st.slots[static_cast<size_t>(i)].get();
    if (s) RemoveSound(HandleTag + (s->check << 16) + i);
  }
  st.count = 0;
  st.highWater = 0;
}

const char* PathText(const char* path) { return path ? path : ""; }

// SoundLoadDecoded decodes the whole file; SoundLoadMemoryCopy streams from
// a memory image of it; modes 1 and SoundLoadStream stream from `source` as it is.
int LoadFromSource(std::unique_ptr<Source> source, const char* path, int bufferCount, bool streamFromFile) {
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
    s = MakeStream(std::move(source));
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
  std::vector<Sound*> streams;
  {
    std::lock_guard<std::mutex> lock(mixLock);
    for (Sound* s : mixList)
      if (s->isStream && s->streamPlaying) streams.push_back(s);
  }
  for (Sound* s : streams) Refill(*s, false);
}

void SoundDeviceLost() {
  if (!st.initialised) return;
  st.lastReopenTry = plat::TicksMs();
  st.deviceOpen = plat::AudioReopen();
  if (!st.deviceOpen) LogWrite("サウンドデバイスを開き直せませんでした\n");
}

int SoundCount() { return st.count; }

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

int PrepareSound(const char* path) {
  FacadeGuard guard;
  if (!st.initialised || !path) return -1;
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

int StartSound(int handle, int playType, int fromTop) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s || playType < PlayAndWait || playType > PlayLoop) return -1;
  return s->isStream ? StartStream(*s, handle, playType, fromTop) : StartInMemory(*s, handle, playType, fromTop);
}

int StopSound(int handle) {
  FacadeGuard guard;
  Sound* s = Lookup(handle);
  if (!s) return -1;
  std::lock_guard<std::mutex> lock(mixLock);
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
  std::lock_guard<std::mutex> lock(mixLock);
  s->gain = gain;
  return 0;
}

int FreeSound(int handle, int) {
  FacadeGuard guard;
  if (!Lookup(handle)) return -1;
  RemoveSound(handle);
  return 0;
}
