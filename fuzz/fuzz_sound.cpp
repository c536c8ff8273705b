// Sound decoding from untrusted bytes: the whole-sound decode used by effects
// and the chunked, rewinding reads used by streams.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound/sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace media::sound;
  {
    auto source = MemoryViewSource(data, size);
    std::vector<int16_t> out;
    DecodeToOutput(source.get(), &out);
  }
  auto source = MemoryViewSource(data, size);
  std::unique_ptr<Decoder> decoder = OpenDecoder(source.get());
  if (!decoder) return 0;
  int chunk = decoder->rate / 8 > 0 ? decoder->rate / 8 : 1;
  std::vector<int16_t> buffer(static_cast<size_t>(chunk) * decoder->channels);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 64 && decoder->Read(buffer.data(), chunk) > 0; ++i) {
    }
    decoder->Rewind();
  }
  return 0;
}
