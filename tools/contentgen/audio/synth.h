// The generator's synthesiser: renders a parsed score to 44100 Hz stereo and
// masters it to the score's loudness and peak targets.
#pragma once

#include <cstddef>
#include <vector>

#include "score.h"

namespace audio {

constexpr int SampleRate = 44100;

// Interleaved stereo samples (left, right) in -1..1.
struct Stereo {
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / 2; }
};

// Renders every note and the shared reverb and echo. A looping score comes
// back exactly one loop long, with the tails that run past its end added to
// its start, so the last frame flows into the first. A score that plays once
// runs until its last sound has died away. The result is not mastered.
Stereo Render(const Score& score);

// Scales to the score's RMS target and bounds the peak under its ceiling with
// a static soft knee (a curve without memory, so a loop's join stays intact).
// A sound that plays once also gets a short fade over its last frames.
void Master(const Score& score, Stereo& sound);

// Measurements used by the checks: peak and RMS in dBFS (-200 for silence).
double PeakDb(const Stereo& sound);
double RmsDb(const Stereo& sound);
// RMS in dBFS of frames [from, to).
double RmsDbOver(const Stereo& sound, size_t from, size_t to);
// The larger of the two channels' mean sample value (the DC offset), as a
// fraction of full scale.
double DcMean(const Stereo& sound);

}  // namespace audio
