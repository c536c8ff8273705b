// Ogg Vorbis encoding of rendered sounds.
#pragma once

#include <cstdint>
#include <string>

#include "synth.h"

namespace audio {

// Encodes 44100 Hz stereo at the given VBR quality into a complete Ogg file.
// The stream serial number is fixed by the caller and the comment header holds
// the given tag (KEY=VALUE), so the same input always gives the same bytes.
// Returns false (with error) when the encoder refuses its settings.
bool EncodeOggVorbis(const Stereo& sound, float quality, uint32_t serial, const std::string& tag, std::string& bytes,
                     std::string& error);

}  // namespace audio
