// Streams: each sound streamed from its file plays from a ring of six
// seconds of output that the layer side keeps filled, a chunk (an eighth of a
// second) at a time, decoding and converting as it goes; the mixer reads the
// ring behind it. Setting a stream up or starting it fills the first second
// at once (the prefill).
#include <algorithm>
#include <memory>
#include <vector>

#include "media/sound/sound_internal.h"
#include "media/sound/sound_state.h"
#include "platform/platform.h"

namespace media {
namespace sound {

namespace {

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

}  // namespace

void ResetStream(Sound& s) {
  s.decoder->Rewind();
  plat::AudioConverterClear(s.converter.get());
  s.sourceEnded = false;
  s.touched = false;
  s.writePos = s.playPos = 0;
  s.endPos = NoEnd;
}

void Refill(Sound& s, bool fill) {
  // A converter that keeps taking input without giving any back must not
  // hold the layer here for ever.
  for (int emptyPasses = 0; emptyPasses < 64;) {
    if (s.endPos != NoEnd) return;
    // The mixer may move playPos on meanwhile: the room is at least this.
    const uint64_t played = s.playPos;
    const uint64_t used = s.writePos - played;
    uint64_t room = RingFrames - used;
    if (room < static_cast<uint64_t>(ChunkFrames)) return;
    if (!s.sourceEnded && plat::AudioConverterAvailable(s.converter.get()) < ChunkFrames) DecodeChunk(s);
    int take = static_cast<int>(std::min<uint64_t>(room, ChunkFrames));
    size_t at = static_cast<size_t>(s.writePos % RingFrames);
    int first = std::min(take, static_cast<int>(RingFrames - at));
    // The stretch written lies outside what the mixer reads; it plays it only
    // once writePos has moved past it.
    int got = plat::AudioConverterGet(s.converter.get(), s.ring.data() + at * 2, first);
    if (got == first && take > first) got += plat::AudioConverterGet(s.converter.get(), s.ring.data(), take - first);
    s.writePos += static_cast<uint64_t>(got);
    if (s.sourceEnded && plat::AudioConverterAvailable(s.converter.get()) == 0) s.endPos = s.writePos.load();
    if (s.endPos != NoEnd || !fill || used + static_cast<uint64_t>(got) >= PrefillFrames) return;
    if (got == 0 && s.sourceEnded) return;
    emptyPasses = got == 0 ? emptyPasses + 1 : 0;
  }
}

std::unique_ptr<Sound> MakeStream(std::unique_ptr<Source> source) {
  std::unique_ptr<Decoder> decoder = OpenDecoder(source.get());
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

}  // namespace sound
}  // namespace media
