// Voices are rendered one at a time, each over its own span only, into a dry
// stereo bus and two mono send buses; the sends then run through one room
// reverb and one ping-pong echo. Everything is linear up to mastering, which
// is what lets a loop's overflow be folded back onto its start.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace audio {
namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double RateHz = SampleRate;
constexpr int ControlEvery = 32;  // samples between pitch/filter updates
constexpr double Silent = 1e-3;   // voice level (-60 dBFS before mastering) at which it ends
constexpr double MaxVoiceSeconds = 60.0;

struct Buses {
    std::vector<float> left, right, reverbSend, echoSend;
    explicit Buses(size_t frames) : left(frames), right(frames), reverbSend(frames), echoSend(frames) {}
};

// Sine of 2*pi*phase for phase in [0, 1), interpolated from a table: several
// times cheaper than std::sin, which every voice would call per sample.
class SineTable {
public:
    SineTable() {
        for (int i = 0; i <= SineTableSize; ++i) table_[i] = std::sin(2 * Pi * i / SineTableSize);
    }
    double operator()(double phase) const {
        const double x = phase * SineTableSize;
        int i = static_cast<int>(x);
        const double f = x - i;
        i &= SineTableSize - 1;
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr int SineTableSize = 4096;
    double table_[SineTableSize + 1];
};

const SineTable& Sine() {
    static const SineTable table;
    return table;
}

// Wraps a phase that may have left [0, 1) by less than one cycle per step.
double Wrap(double phase) {
    if (phase >= 1.0) return phase - std::floor(phase);
    if (phase < 0.0) return phase - std::floor(phase);
    return phase;
}

// Scratch space of one voice, kept per thread so files render in parallel.
std::vector<float>& VoiceBuffer() {
    thread_local std::vector<float> buffer;
    return buffer;
}

double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Rng {
    uint32_t state;
    double Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

// Topology-preserving state-variable filter.
struct Svf {
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    void Set(double cutoff, double q) {
        cutoff = std::clamp(cutoff, 20.0, RateHz * 0.45);
        const double g = std::tan(Pi * cutoff / RateHz);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    double Run(double x, FilterKind kind) {
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        switch (kind) {
            case FilterKind::LowPass: return v2;
            case FilterKind::BandPass: return v1;
            case FilterKind::HighPass: return x - k * v1 - v2;
            case FilterKind::None: break;
        }
        return x;
    }
};

double Oscillator(Wave wave, double phase, double dt, double duty) {
    switch (wave) {
        case Wave::Sine: return Sine()(phase);
        case Wave::Triangle: return 1.0 - 4.0 * std::fabs(phase - 0.5);
        case Wave::Saw: return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
        case Wave::Square: {
            double v = phase < duty ? 1.0 : -1.0;
            v += PolyBlep(phase, dt);
            double shifted = phase + 1.0 - duty;
            shifted -= std::floor(shifted);
            v -= PolyBlep(shifted, dt);
            // A pulse of unequal duty sits off centre by 2 * duty - 1: take
            // that away, so no voice carries a DC offset.
            return v - (2.0 * duty - 1.0);
        }
        case Wave::Noise:
        case Wave::Fm: break;
    }
    return 0.0;
}

// Renders one note into the buses from frame `start` on. `cutAt` (frames
// after start, or -1) forces a quick release where a mono patch's next note
// begins.
void RenderVoice(const Patch& p, const Note& n, double secondsPerBeat, int64_t start, int64_t cutAt, uint32_t seed,
                 Buses& bus) {
    const int64_t frames = static_cast<int64_t>(bus.left.size());
    if (start >= frames) return;
    const double gateSec = std::max(0.002, n.beats * secondsPerBeat * p.gate);
    int64_t gateEnd = static_cast<int64_t>(gateSec * RateHz);
    double releaseTc = p.release;
    if (cutAt >= 0 && cutAt < gateEnd) {
        gateEnd = cutAt;
        releaseTc = std::min(releaseTc, 0.006);
    }
    const int64_t maxLen = static_cast<int64_t>(MaxVoiceSeconds * RateHz);
    const int64_t attackLen = static_cast<int64_t>(p.attack * RateHz);
    const double decayCoef = std::exp(-1.0 / (p.decay * RateHz));
    const double releaseCoef = std::exp(-1.0 / (releaseTc * RateHz));
    const double amp = std::pow(10.0, p.gainDb / 20.0) * n.velocity;
    const double panL = std::cos((p.pan + 1.0) * Pi / 4.0) * std::sqrt(2.0);
    const double panR = std::sin((p.pan + 1.0) * Pi / 4.0) * std::sqrt(2.0);
    const double sweepSec = p.sweepTime > 0 ? p.sweepTime : gateSec;
    const double driveNorm = p.drive > 0 ? 1.0 / std::tanh(1.0 + p.drive) : 1.0;
    const double hpCoef = p.highPass > 0 ? std::exp(-2.0 * Pi * p.highPass / RateHz) : 0.0;
    const double detuneRatio = std::pow(2.0, p.detune / 2400.0);

    Rng rng{seed | 1u};
    Svf filter;
    double phase1 = 0, phase2 = 0.37, phaseSub = 0, phaseMod = 0;
    double hpPrevIn = 0, hpOut = 0;
    double decayLevel = 1.0, releaseLevel = 1.0, gateLevel = 0.0;
    double freq = 440.0, dt = 0.01;
    // The voice is synthesised into a mono buffer first and then mixed into
    // the buses in one tight pass.
    std::vector<float>& mono = VoiceBuffer();
    const int64_t span = std::min(maxLen, frames - start);
    if (static_cast<int64_t>(mono.size()) < span) mono.resize(static_cast<size_t>(span));
    int64_t length = 0;
    for (int64_t i = 0; i < span; ++i, length = i) {
        const double t = static_cast<double>(i) * (1.0 / RateHz);
        if (i % ControlEvery == 0) {
            double semis = n.pitch + p.pitch * std::exp(-t / p.pitchTime) + p.sweep * std::min(t / sweepSec, 1.0);
            if (p.vib > 0 && t > p.vibDelay) {
                const double ramp = std::min((t - p.vibDelay) / 0.2, 1.0);
                semis += p.vib * ramp * std::sin(2 * Pi * p.vibRate * t);
            }
            freq = 440.0 * std::pow(2.0, (semis - 69.0) / 12.0);
            freq = std::clamp(freq, 1.0, RateHz * 0.45);
            dt = freq / RateHz;
            if (p.filter != FilterKind::None) filter.Set(p.cutoff + p.filterEnv * std::exp(-t / p.filterTime), p.q);
        }
        // Envelope: linear attack, exponential decay to sustain, exponential release.
        double env;
        if (i < gateEnd) {
            if (i < attackLen) {
                env = static_cast<double>(i) / static_cast<double>(attackLen);
            } else {
                env = p.sustain + (1.0 - p.sustain) * decayLevel;
                decayLevel *= decayCoef;
            }
            gateLevel = env;
            if (p.sustain <= 0 && i >= attackLen && env * amp < Silent) break;
        } else {
            env = gateLevel * releaseLevel;
            releaseLevel *= releaseCoef;
            if (env * amp < Silent) break;
        }

        double x;
        if (p.wave == Wave::Noise) {
            x = rng.Next();
        } else if (p.wave == Wave::Fm) {
            const double index = p.fmDecay > 0 ? p.fmIndex * std::exp(-t / p.fmDecay) : p.fmIndex;
            x = Sine()(Wrap(phase1 + index * Sine()(phaseMod) / (2 * Pi)));
            phaseMod = Wrap(phaseMod + dt * p.fmRatio);
        } else {
            x = Oscillator(p.wave, phase1, dt, p.duty);
            if (p.detune > 0) {
                x = 0.5 * (x * 1.0 + Oscillator(p.wave, phase2, dt * detuneRatio, p.duty));
                phase2 = Wrap(phase2 + dt * detuneRatio);
            }
        }
        phase1 = Wrap(phase1 + (p.detune > 0 ? dt / detuneRatio : dt));
        if (p.sub > 0) {
            x += p.sub * Sine()(phaseSub);
            phaseSub = Wrap(phaseSub + dt * 0.5);
        }
        if (p.noise > 0) x += p.noise * rng.Next();
        if (p.filter != FilterKind::None) x = filter.Run(x, p.filter);
        if (hpCoef > 0) {
            hpOut = hpCoef * (hpOut + x - hpPrevIn);
            hpPrevIn = x;
            x = hpOut;
        }
        if (p.drive > 0) x = std::tanh((1.0 + p.drive) * x) * driveNorm;
        mono[static_cast<size_t>(i)] = static_cast<float>(x * amp * env);
    }
    const float gl = static_cast<float>(panL), gr = static_cast<float>(panR);
    const float sendReverb = static_cast<float>(p.reverb), sendEcho = static_cast<float>(p.echo);
    const size_t count = static_cast<size_t>(length), at = static_cast<size_t>(start);
    float* left = bus.left.data() + at;
    float* right = bus.right.data() + at;
    for (size_t i = 0; i < count; ++i) {
        left[i] += mono[i] * gl;
        right[i] += mono[i] * gr;
    }
    if (sendReverb > 0) {
        float* rev = bus.reverbSend.data() + at;
        for (size_t i = 0; i < count; ++i) rev[i] += mono[i] * sendReverb;
    }
    if (sendEcho > 0) {
        float* echo = bus.echoSend.data() + at;
        for (size_t i = 0; i < count; ++i) echo[i] += mono[i] * sendEcho;
    }
}

// A small room: four damped combs and two all-passes per side.
class Reverb {
public:
    Reverb(double size, double damp) : feedback_(0.7 + 0.28 * size), damp_(damp) {
        static const int Combs[4] = {1116, 1188, 1277, 1356};
        static const int Passes[2] = {556, 441};
        for (int side = 0; side < 2; ++side) {
            const int spread = side * 23;
            for (int c = 0; c < 4; ++c) combs_[side][c].buf.assign(static_cast<size_t>(Combs[c] + spread), 0.0f);
            for (int a = 0; a < 2; ++a) passes_[side][a].buf.assign(static_cast<size_t>(Passes[a] + spread), 0.0f);
        }
    }
    void Process(const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right) {
        for (size_t i = 0; i < in.size(); ++i) {
            const float x = in[i] * 0.03f;
            for (int side = 0; side < 2; ++side) {
                float sum = 0;
                for (Comb& c : combs_[side]) {
                    const float y = c.buf[c.pos];
                    c.store = static_cast<float>(y * (1.0 - damp_) + c.store * damp_);
                    c.buf[c.pos] = x + static_cast<float>(c.store * feedback_);
                    if (++c.pos == c.buf.size()) c.pos = 0;
                    sum += y;
                }
                for (Pass& a : passes_[side]) {
                    const float b = a.buf[a.pos];
                    a.buf[a.pos] = sum + b * 0.5f;
                    if (++a.pos == a.buf.size()) a.pos = 0;
                    sum = b - sum;
                }
                (side == 0 ? left : right)[i] += sum;
            }
        }
    }

private:
    struct Comb {
        std::vector<float> buf;
        size_t pos = 0;
        float store = 0;
    };
    struct Pass {
        std::vector<float> buf;
        size_t pos = 0;
    };
    Comb combs_[2][4];
    Pass passes_[2][2];
    double feedback_, damp_;
};

// Ping-pong echo: the input enters on the left and each repeat crosses sides,
// a little darker every time.
void Echo(const std::vector<float>& in, size_t delay, double feedback, std::vector<float>& left,
          std::vector<float>& right) {
    if (delay == 0) return;
    std::vector<float> bufL(delay), bufR(delay);
    float lpL = 0, lpR = 0;
    size_t pos = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const float yl = bufL[pos], yr = bufR[pos];
        lpL += 0.35f * (yl - lpL);
        lpR += 0.35f * (yr - lpR);
        bufL[pos] = in[i] + static_cast<float>(feedback) * lpR;
        bufR[pos] = static_cast<float>(feedback) * lpL;
        if (++pos == delay) pos = 0;
        left[i] += 0.6f * yl;
        right[i] += 0.6f * yr;
    }
}

double Db(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -200.0; }

}  // namespace

Stereo Render(const Score& score) {
    const double spb = 60.0 / score.tempo;
    auto frameOf = [&](double beat) { return static_cast<int64_t>(std::llround(beat * spb * RateHz)); };

    // Where each mono patch's note is cut by the next note of that patch.
    std::vector<size_t> order(score.notes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Note& x = score.notes[a];
        const Note& y = score.notes[b];
        return x.patch != y.patch ? x.patch < y.patch : x.beat < y.beat;
    });
    std::vector<int64_t> cut(score.notes.size(), -1);
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const Note& a = score.notes[order[k]];
        const Note& b = score.notes[order[k + 1]];
        if (a.patch == b.patch && score.patches[static_cast<size_t>(a.patch)].mono && b.beat > a.beat)
            cut[order[k]] = frameOf(b.beat) - frameOf(a.beat);
    }

    // The longest a voice can ring: its gate plus its release dying to silence.
    double lastEnd = 0;
    for (const Note& n : score.notes) {
        const Patch& p = score.patches[static_cast<size_t>(n.patch)];
        const double ring = std::min(MaxVoiceSeconds, n.beats * spb * p.gate + p.release * 8.2 + p.attack);
        lastEnd = std::max(lastEnd, n.beat * spb + ring);
    }
    bool anyReverb = false, anyEcho = false;
    for (const Patch& p : score.patches) {
        anyReverb |= p.reverb > 0;
        anyEcho |= p.echo > 0;
    }
    double effectTail = 0;
    if (anyReverb) effectTail = std::max(effectTail, 0.5 + 3.0 * score.reverbSize);
    if (anyEcho) effectTail = std::max(effectTail, std::min(30.0, score.echoBeats * spb * 6.0));

    const int64_t loopFrames = frameOf(score.lengthBeats);
    const int64_t total = std::max<int64_t>(
        1, static_cast<int64_t>(std::ceil((lastEnd + effectTail + (score.loop ? 0 : score.tail)) * RateHz)));
    Buses bus(static_cast<size_t>(std::max(total, loopFrames)));
    // In time order, so that consecutive voices work on the same stretch of
    // the buses while it is still in cache.
    std::vector<size_t> byTime(score.notes.size());
    for (size_t i = 0; i < byTime.size(); ++i) byTime[i] = i;
    std::stable_sort(byTime.begin(), byTime.end(),
                     [&](size_t a, size_t b) { return score.notes[a].beat < score.notes[b].beat; });
    for (size_t i : byTime) {
        const Note& n = score.notes[i];
        RenderVoice(score.patches[static_cast<size_t>(n.patch)], n, spb, frameOf(n.beat), cut[i],
                    static_cast<uint32_t>(i * 2654435761u + 12345u), bus);
    }
    if (anyReverb) Reverb(score.reverbSize, score.reverbDamp).Process(bus.reverbSend, bus.left, bus.right);
    if (anyEcho)
        Echo(bus.echoSend, static_cast<size_t>(frameOf(score.echoBeats)), score.echoFeedback, bus.left, bus.right);

    Stereo out;
    if (score.loop && loopFrames > 0) {
        out.samples.assign(static_cast<size_t>(loopFrames) * 2, 0.0f);
        for (size_t i = 0; i < bus.left.size(); ++i) {
            const size_t at = (i % static_cast<size_t>(loopFrames)) * 2;
            out.samples[at] += bus.left[i];
            out.samples[at + 1] += bus.right[i];
        }
        return out;
    }
    // Once: keep everything up to where the sound has died away.
    float peak = 0;
    for (size_t i = 0; i < bus.left.size(); ++i)
        peak = std::max({peak, std::fabs(bus.left[i]), std::fabs(bus.right[i])});
    const float floor = peak * 0.001f;  // -60 dB under the peak
    size_t end = bus.left.size();
    while (end > 1 && std::fabs(bus.left[end - 1]) <= floor && std::fabs(bus.right[end - 1]) <= floor) --end;
    if (score.maxSeconds > 0) end = std::min(end, static_cast<size_t>(score.maxSeconds * RateHz));
    out.samples.resize(end * 2);
    for (size_t i = 0; i < end; ++i) {
        out.samples[i * 2] = bus.left[i];
        out.samples[i * 2 + 1] = bus.right[i];
    }
    return out;
}

namespace {

// What is left of a DC offset after the oscillators (pitch sweeps, noise,
// uneven envelopes): a loop loses its exact mean, a constant that keeps its
// join intact; a sound that plays once goes through a 5 Hz high-pass, which
// starts from the silence the sound starts from.
void RemoveDc(const Score& score, Stereo& sound) {
    const size_t frames = sound.Frames();
    if (frames == 0) return;
    for (int c = 0; c < 2; ++c) {
        if (score.loop) {
            double sum = 0;
            for (size_t i = 0; i < frames; ++i) sum += sound.samples[i * 2 + c];
            const float mean = static_cast<float>(sum / static_cast<double>(frames));
            for (size_t i = 0; i < frames; ++i) sound.samples[i * 2 + c] -= mean;
        } else {
            const double r = 1.0 - 2.0 * M_PI * 5.0 / RateHz;
            double prevIn = 0, prevOut = 0;
            for (size_t i = 0; i < frames; ++i) {
                const double x = sound.samples[i * 2 + c];
                const double y = x - prevIn + r * prevOut;
                prevIn = x;
                prevOut = y;
                sound.samples[i * 2 + c] = static_cast<float>(y);
            }
        }
    }
}

}  // namespace

void Master(const Score& score, Stereo& sound) {
    RemoveDc(score, sound);
    double sumSq = 0, peak = 0;
    for (float s : sound.samples) {
        sumSq += static_cast<double>(s) * s;
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    }
    if (peak <= 0 || sound.samples.empty()) return;
    const double rms = std::sqrt(sumSq / static_cast<double>(sound.samples.size()));
    const double ceiling = std::pow(10.0, score.peakDb / 20.0);
    const double knee = 0.7 * ceiling;
    // Reach the loudness target, but never push peaks more than 1.4 times past
    // the ceiling into the knee, where the curve would audibly squash them.
    const double gain = std::min(std::pow(10.0, score.rmsDb / 20.0) / rms, 1.4 * ceiling / peak);
    for (float& s : sound.samples) {
        const double x = s * gain;
        const double a = std::fabs(x);
        const double y = a <= knee ? a : knee + (ceiling - knee) * std::tanh((a - knee) / (ceiling - knee));
        s = static_cast<float>(x < 0 ? -y : y);
    }
    if (!score.loop) {
        const size_t frames = sound.Frames();
        const double fadeSeconds = score.maxSeconds > 0 ? 0.3 : 0.01;
        const size_t fade = std::min<size_t>(frames, static_cast<size_t>(fadeSeconds * RateHz));
        for (size_t i = 0; i < fade; ++i) {
            const float g = static_cast<float>(i) / static_cast<float>(fade);  // 0 at the last frame
            const size_t at = (frames - 1 - i) * 2;
            sound.samples[at] *= g;
            sound.samples[at + 1] *= g;
        }
    }
}

double PeakDb(const Stereo& sound) {
    double peak = 0;
    for (float s : sound.samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return Db(peak);
}

double DcMean(const Stereo& sound) {
    const size_t frames = sound.Frames();
    if (frames == 0) return 0.0;
    double worst = 0;
    for (int c = 0; c < 2; ++c) {
        double sum = 0;
        for (size_t i = 0; i < frames; ++i) sum += sound.samples[i * 2 + c];
        worst = std::max(worst, std::fabs(sum / static_cast<double>(frames)));
    }
    return worst;
}

double RmsDbOver(const Stereo& sound, size_t from, size_t to) {
    to = std::min(to, sound.Frames());
    if (to <= from) return -200.0;
    double sumSq = 0;
    for (size_t i = from * 2; i < to * 2; ++i) sumSq += static_cast<double>(sound.samples[i]) * sound.samples[i];
    return Db(std::sqrt(sumSq / static_cast<double>(2 * (to - from))));
}

double RmsDb(const Stereo& sound) {
    if (sound.samples.empty()) return -200.0;
    double sumSq = 0;
    for (float s : sound.samples) sumSq += static_cast<double>(s) * s;
    return Db(std::sqrt(sumSq / static_cast<double>(sound.samples.size())));
}

}  // namespace audio
