// Sound decoding from untrusted bytes: the whole-sound decode used by effects,
// the chunked, rewinding reads used by streams, and a short play of whatever
// loads (as an effect and as a stream) through the refill and the mixer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "platform/headless/headless.h"

namespace {

bool StartLayer() {
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  return MediaInit() == 0;
}

void Decode(const uint8_t* data, size_t size) {
  using namespace media::sound;
  {
    auto source = MemoryViewSource(data, size);
    std::vector<int16_t> out;
    DecodeToOutput(source.get(), &out);
  }
  auto source = MemoryViewSource(data, size);
  std::unique_ptr<Decoder> decoder = OpenDecoder(source.get());
  if (!decoder) return;
  int chunk = decoder->rate / 8 > 0 ? decoder->rate / 8 : 1;
  std::vector<int16_t> buffer(static_cast<size_t>(chunk) * decoder->channels);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 64 && decoder->Read(buffer.data(), chunk) > 0; ++i) {
    }
    decoder->Rewind();
  }
}

void Play(const uint8_t* data, size_t size) {
  static const bool up = StartLayer();
  if (!up) return;
  for (int mode : {0, 2}) {
    SetSoundLoadMode(mode);
    int handle = media::LoadSoundFromMemory(data, size, 2);
    if (handle < 0) continue;
    StartSound(handle, PlayLoop, PlayFromStart);
    StartSound(handle, PlayBackground, PlayResume);
    for (int frame = 0; frame < 4; ++frame) {
      headless::AdvanceMs(32);
      ProcessMessage();
    }
    FreeSound(handle, SoundFreeQuiet);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decode(data, size);
  Play(data, size);
  return 0;
}
