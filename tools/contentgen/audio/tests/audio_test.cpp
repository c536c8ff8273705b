/*
 * Tests the audio generator end to end: score text parsed into notes, rendering of loops and
 * single sounds, mastering to loudness and peak targets, Ogg Vorbis encoding checked by decoding
 * it again, the command-line driver run over a temporary content tree, and the built data set.
 * Parse tests call ParseScore and compare each note's beat, length, pitch and velocity. Render and
 * mastering tests build a Score, call Render, then Master on its result. Vorbis output is decoded
 * from memory through libvorbisfile callbacks. The Driver fixture gives each test a fresh
 * temporary root and calls AudioMain with an argv built from strings.
 */
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_main.h"
#include "ogg_writer.h"
#include "score.h"
#include "synth.h"

namespace fs = std::filesystem;

namespace {

// A score with one sine patch `p` and one pattern made of the given tracks.
std::string OneTrackScore(const std::string& tracks, const std::string& play = "play A",
                          const std::string& patternOptions = "") {
    // Keeps the track text on the fifth line (out, tempo, inst, pattern, tracks), so errors that
    // start with "5:" point at it; at tempo 60 a beat is one second. With no pattern options, the
    // header line ends in a space that the parser must accept.
    return "out t/t.ogg\ntempo 60\ninst p wave=sine\npattern A " + patternOptions + "\n" + tracks + "\nend\n" + play +
           "\n";
}

// One expected note: start beat, length in beats, and pitch on the scale where c4 is 60.
struct Expected {
    double beat, beats, pitch;
};

// Traced example: in "p/4: c4 - e4 ." each step is a quarter note, one beat; "-" extends c4 to two
// beats, e4 starts at beat 2, and "." is a rest that adds no note. In the loop cases, a two-beat
// track in a four-beat pattern is repeated to fill it, but a three-beat track is not, because four
// is not a whole number of passes.
TEST(ScoreParse, TurnsTracksIntoNotes) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<Expected> notes;
    };
    const std::vector<Case> cases = {
        {"hold and rest", OneTrackScore("p/4: c4 - e4 ."), {{0, 2, 60}, {2, 1, 64}}},
        {"sharps and flats",
         OneTrackScore("p/8: f#3 bb2 b4 c-1"),
         {{0, .5, 54}, {.5, .5, 46}, {1, .5, 71}, {1.5, .5, 0}}},
        {"chord symbol", OneTrackScore("p/4 o=4: Am"), {{0, 1, 69}, {0, 1, 72}, {0, 1, 76}}},
        {"root only", OneTrackScore("p/4 o=2 root: F#m7"), {{0, 1, 42}}},
        {"note chord", OneTrackScore("p/2: c4+g4"), {{0, 2, 60}, {0, 2, 67}}},
        {"arpeggio climbs an octave",
         OneTrackScore("p/1 o=4 arp=4: C"),
         {{0, 1, 60}, {1, 1, 64}, {2, 1, 67}, {3, 1, 72}}},
        {"token repeat", OneTrackScore("p/4: c4*3"), {{0, 1, 60}, {1, 1, 60}, {2, 1, 60}}},
        {"group repeat", OneTrackScore("p/4: [c4 d4]*2"), {{0, 1, 60}, {1, 1, 62}, {2, 1, 60}, {3, 1, 62}}},
        {"loop that fits repeats to fill",
         OneTrackScore("p/4: c4 e4", "play A", "beats=4"),
         {{0, 1, 60}, {1, 1, 64}, {2, 1, 60}, {3, 1, 64}}},
        {"loop that does not fit plays once",
         OneTrackScore("p/4: c4 e4 g4", "play A", "beats=4"),
         {{0, 1, 60}, {1, 1, 64}, {2, 1, 67}}},
        {"single step plays once", OneTrackScore("p/4: c4", "play A", "beats=3"), {{0, 1, 60}}},
        {"sequence repeats and transposes",
         OneTrackScore("p/4: c4", "play A*2 A^-12"),
         {{0, 1, 60}, {1, 1, 60}, {2, 1, 48}}},
        {"track transpose", OneTrackScore("p/4 t=7: c4"), {{0, 1, 67}}},
        {"sharp inside a line is no comment", OneTrackScore("p/4: f#4 # a comment"), {{0, 1, 66}}},
    };
    // An ASSERT failure returns from the whole test, so later cases are skipped. The size
    // assertion comes before the loop so that indexing never runs past the parsed notes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::Score score;
        std::string error;
        ASSERT_TRUE(audio::ParseScore(c.source, score, error)) << error;
        ASSERT_EQ(score.notes.size(), c.notes.size());
        for (size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_DOUBLE_EQ(score.notes[i].beat, c.notes[i].beat) << "note " << i;
            EXPECT_DOUBLE_EQ(score.notes[i].beats, c.notes[i].beats) << "note " << i;
            EXPECT_DOUBLE_EQ(score.notes[i].pitch, c.notes[i].pitch) << "note " << i;
        }
    }
}

// The k instrument fixes its pitch with note=a1 (33), so its hits ignore the ^5 transposition
// while the p notes rise from c4 to 65. Notes come out track by track: the three hits first, then
// the three p notes. Sixteen-note steps of a quarter beat over twelve steps give the three beats
// of lengthBeats, the same length as the p track.
TEST(ScoreParse, HitsKeepTheirPitchAndCarryAccents) {
    audio::Score score;
    std::string error;
    const std::string source =
        "out t/t.ogg\ninst k wave=sine note=a1\ninst p wave=sine\npattern A\n"
        "k/16: x.Xo........\np/4: c4! d4~ e4\nend\nplay A^5\n";
    ASSERT_TRUE(audio::ParseScore(source, score, error)) << error;
    ASSERT_EQ(score.notes.size(), 6u);
    // Hits: a1 whatever the transposition, at normal, accented and ghost strength.
    EXPECT_DOUBLE_EQ(score.notes[0].pitch, 33);
    EXPECT_DOUBLE_EQ(score.notes[1].pitch, 33);
    EXPECT_GT(score.notes[1].velocity, score.notes[0].velocity);
    EXPECT_LT(score.notes[2].velocity, score.notes[0].velocity);
    // Notes are transposed; "!" is louder and "~" softer than a plain note.
    EXPECT_DOUBLE_EQ(score.notes[3].pitch, 65);
    EXPECT_GT(score.notes[3].velocity, score.notes[5].velocity);
    EXPECT_LT(score.notes[4].velocity, score.notes[5].velocity);
    EXPECT_DOUBLE_EQ(score.lengthBeats, 3);
}

// Notes sit on sixteenth steps 0, 2, 4 and 5, at beats 0, 0.5, 1 and 1.25. Swing 0.2 moves only
// the off-beat note, to 0.6. Music scales a base velocity of 0.8 by a factor that depends on the
// note's place in the bar, while an effect keeps 0.8 for every note.
TEST(ScoreParse, MusicFollowsTheMetreAndSwingButEffectsDoNot) {
    const std::string track = "pattern A beats=2\np/16: c4 . c4 . c4 c4 . .\nend\nplay A\n";
    struct Case {
        const char* name;
        std::string head;
        std::vector<double> beats, velocities;
    };
    const std::vector<Case> cases = {
        {"music, straight", "kind music\n", {0, 0.5, 1, 1.25}, {0.8, 0.8 * 0.88, 0.8 * 0.94, 0.8 * 0.82}},
        {"music, swung", "kind music\nswing 0.2\n", {0, 0.6, 1, 1.25}, {0.8, 0.8 * 0.88, 0.8 * 0.94, 0.8 * 0.82}},
        {"effect", "kind effect\n", {0, 0.5, 1, 1.25}, {0.8, 0.8, 0.8, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::Score score;
        std::string error;
        // The head lines go between the out line and the instrument, so the same track is parsed
        // under each kind and swing setting.
        ASSERT_TRUE(audio::ParseScore("out t/t.ogg\n" + c.head + "inst p\n" + track, score, error)) << error;
        ASSERT_EQ(score.notes.size(), c.beats.size());
        for (size_t i = 0; i < c.beats.size(); ++i) {
            EXPECT_DOUBLE_EQ(score.notes[i].beat, c.beats[i]) << "note " << i;
            EXPECT_NEAR(score.notes[i].velocity, c.velocities[i], 1e-12) << "note " << i;
        }
    }
}

// Each case names the substring the message must contain. Some include the "line:" prefix to show
// that errors carry the line of the source that caused them.
TEST(ScoreParse, RejectsMalformedSourcesWithTheLine) {
    struct Case {
        std::string source;
        std::string error;  // expected part of the message
    };
    const std::vector<Case> cases = {
        {"inst p\npattern A\np/4: c4\nend\nplay A\n", "no 'out' line"},
        {"out ../escape.ogg\n", "1: out must be a relative .ogg path"},
        {"out /abs.ogg\n", "relative .ogg"},
        {"out t.wav\n", "relative .ogg"},
        {OneTrackScore("q/4: c4"), "5: unknown instrument 'q'"},
        {OneTrackScore("p/4: h4"), "bad note or chord 'h4'"},
        {OneTrackScore("p/4: Cxyz"), "bad note or chord"},
        {OneTrackScore("p/4: [c4 d4"), "'[' without ']'"},
        {OneTrackScore("p/4: c4*1000"), "bad repeat"},
        {OneTrackScore("p/0: c4"), "bad step"},
        {OneTrackScore("p/4: c4", "play B"), "unknown pattern 'B'"},
        {OneTrackScore("p/4: c4 d4 e4", "play A", "beats=2.5"), "5: track runs past its pattern's 2.5 beats"},
        {OneTrackScore("p/4: c4", "play A*0"), "bad repeat"},
        {"out t/t.ogg\ninst p d=-1\n", "2: d out of range"},
        {"out t/t.ogg\ninst p wave=organ\n", "unknown wave"},
        {"out t/t.ogg\ninst p\ninst p\n", "defined twice"},
        {"out t/t.ogg\ninst p\npattern A\np/4: c4\n", "has no end"},
        {"out t/t.ogg\ntempo fast\n", "tempo takes a number"},
        {"out t/t.ogg\nswing 0.9\n", "swing takes 0 to 0.5"},
        {"out t/t.ogg\nvolume 3\n", "unknown command 'volume'"},
        {"out t/t.ogg\ninst p\npattern A\np/4: .\nend\nplay A\n", "no notes"},
        {"out t/t.ogg\ninst p\npattern A beats=4000\np/4: c4\nend\nplay A*2\n", "too long"},
        {"out t/t.ogg\ntempo 10\ninst p\npattern A beats=200\np/4: c4\nend\nplay A\n", "longer than 600 s"},
    };
    // EXPECT rather than ASSERT lets every malformed source be checked, even after one case fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        audio::Score score;
        std::string error;
        EXPECT_FALSE(audio::ParseScore(c.source, score, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

// Uses EXPECT because an ASSERT cannot return from a function that returns a value. On a failed
// parse the caller gets whatever the score holds.
audio::Score Parse(const std::string& source) {
    audio::Score score;
    std::string error;
    EXPECT_TRUE(audio::ParseScore(source, score, error)) << error;
    return score;
}

// Largest absolute change between neighbouring left-channel samples over frames [from, to). It
// returns 0 when the range holds fewer than two frames.
float MaxStep(const audio::Stereo& s, size_t from, size_t to) {
    float step = 0;
    for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::fabs(s.samples[i * 2] - s.samples[(i - 1) * 2]));
    return step;
}

// At tempo 120 a beat is half a second, so the four-beat loop is 88200 frames. The c5 starts on
// the third step and is held to the end, so its 0.3 s release and its echo both spill past the
// loop.
TEST(Render, LoopIsExactlyOneLoopLongAndJoinsWithoutAJump) {
    // A note held to the loop's end, whose release and echo run past it: they
    // must reappear at the start, so the last frame flows into the first.
    const std::string body =
        "out t/t.ogg\ntempo 120\necho beats=0.5 fb=0.3\n"
        "inst p wave=tri a=0.01 s=1 r=0.3 echo=0.5\npattern A beats=4\np/4: . . c5 -\nend\nplay A\n";
    audio::Stereo looped = audio::Render(Parse("loop\n" + body));
    audio::Stereo once = audio::Render(Parse(body));
    const size_t loopFrames = 2 * audio::SampleRate;  // 4 beats at 120 bpm
    ASSERT_EQ(looped.Frames(), loopFrames);
    EXPECT_GT(once.Frames(), loopFrames) << "the tail should run past the loop";
    // Each frame of the loop holds what a single pass plays at that frame and
    // at the same place of every later loop length (the single pass is cut
    // 60 dB under its peak, hence the tolerance).
    for (size_t i : {size_t{0}, size_t{100}, size_t{5000}, size_t{60000}}) {
        float expected = 0;
        // Folds the single pass onto the loop: frame i of the loop should equal the sum of the
        // single pass at i, i + loopFrames, i + 2·loopFrames and so on.
        for (size_t at = i; at < once.Frames(); at += loopFrames) expected += once.samples[at * 2];
        EXPECT_NEAR(looped.samples[i * 2], expected, 1e-3) << "frame " << i;
    }
    // The seam is measured as the step from the last frame back to the first, and must be no
    // larger than 1.5 times the largest step near the loop's end. The check on the start makes
    // sure the seam test does not pass on silence.
    const float jump = std::fabs(looped.samples[0] - looped.samples[(loopFrames - 1) * 2]);
    EXPECT_LE(jump, 1.5f * MaxStep(looped, loopFrames - 2000, loopFrames));
    EXPECT_GT(MaxStep(looped, 0, 2000), 0.0f) << "the start should not be silent";
}

// Each case calls Render, then Master, as the header describes; the loop path and the play-once
// path are both checked.
TEST(Master, LeavesNoDcOffset) {
    // Pulses of unequal duty sit off centre; a loop and a single sound both
    // come out centred on zero.
    for (const char* loop : {"loop\n", ""}) {
        SCOPED_TRACE(loop);
        audio::Score score = Parse(std::string(loop) +
                                   "out t/t.ogg\ntempo 120\ninst p wave=square duty=0.2 a=0.01 d=0.2 s=0.7 r=0.1\n"
                                   "pattern A beats=4\np/4: c4 e4 g4 c5\nend\nplay A\n");
        audio::Stereo sound = audio::Render(score);
        audio::Master(score, sound);
        EXPECT_LT(audio::DcMean(sound), 0.005);
    }
}

// The note decays to nothing within about 0.05 s, well before its one-beat length ends. The
// rendered length stays between 0.1 and 0.5 s, which shows trailing silence is trimmed. "length
// 0.1" then fixes the result at exactly 4410 frames.
TEST(Render, OnceEndsWhenTheSoundHasDiedAndHonoursLength) {
    const std::string body =
        "out t/t.ogg\ntempo 60\ninst p wave=sine a=0.001 d=0.05 s=0 r=0.01\n"
        "pattern A\np/4: c5\nend\nplay A\n";
    audio::Stereo free = audio::Render(Parse(body));
    EXPECT_LT(free.Frames(), static_cast<size_t>(0.5 * audio::SampleRate)) << "trailing silence was kept";
    EXPECT_GT(free.Frames(), static_cast<size_t>(0.1 * audio::SampleRate));
    audio::Stereo capped = audio::Render(Parse("length 0.1\n" + body));
    EXPECT_EQ(capped.Frames(), static_cast<size_t>(0.1 * audio::SampleRate));
}

// A square wave has an RMS equal to its amplitude: 0.01 is -40 dB and needs +20 dB of gain to
// reach -20 dB, while 0.9 is about -0.9 dB and must come down. In both cases the peak lands at -20
// dB, under the -5 dB ceiling.
TEST(Master, MeetsLoudnessUnlessThatWouldPushPeaksPastTheCeiling) {
    struct Case {
        const char* name;
        double amplitude;  // of a square wave in the source
    };
    const std::vector<Case> cases = {
        {"quiet source is raised to the target", 0.01},
        {"loud source is brought down to the target", 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio::Score score;
        score.rmsDb = -20;
        score.peakDb = -5;
        score.loop = true;
        audio::Stereo s;
        // One second of a square wave that flips sign every 50 frames, the same in both channels.
        for (int i = 0; i < 44100; ++i) {
            const float v = static_cast<float>(((i / 50) % 2 ? 1 : -1) * c.amplitude);
            s.samples.push_back(v);
            s.samples.push_back(v);
        }
        audio::Master(score, s);
        EXPECT_NEAR(audio::RmsDb(s), -20.0, 0.05);
        EXPECT_LE(audio::PeakDb(s), -5.0);
    }
    // A single spike over silence cannot reach -20 dB RMS without a huge
    // gain: the gain is held back and the spike stays under the ceiling.
    audio::Score score;
    score.rmsDb = -10;
    score.peakDb = -3;
    audio::Stereo spike;
    spike.samples.assign(2 * 44100, 0.0f);
    spike.samples[2 * 1000] = 0.5f;
    audio::Master(score, spike);
    EXPECT_LE(audio::PeakDb(spike), -3.0);
    EXPECT_GT(audio::PeakDb(spike), -3.0 - 1.0);
    EXPECT_LT(audio::RmsDb(spike), -30.0);
}

// Decodes an Ogg Vorbis file held in memory.
struct MemorySource {
    // Points at bytes owned by the caller, which must outlive decoding; pos is the read cursor
    // shared by the three callbacks.
    const std::string* bytes;
    size_t pos = 0;
};

size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    // Clamps the read to the bytes that remain; returning 0 at the end tells vorbisfile the stream
    // has ended. The result counts whole elements, and a size of 0 returns 0 instead of dividing
    // by zero.
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(ptr, m->bytes->data() + m->pos, n);
    m->pos += n;
    return size ? n / size : 0;
}

int SeekCb(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    // Resolves SEEK_SET, SEEK_CUR and SEEK_END against the start, the cursor and the end. A target
    // outside the buffer returns -1 and leaves the cursor where it was.
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                  : static_cast<ogg_int64_t>(m->bytes->size());
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}

long TellCb(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

bool Decode(const std::string& bytes, std::vector<float>& out, int& channels, long& rate) {
    MemorySource source{&bytes};
    OggVorbis_File vf;
    // The fields are read, seek, close and tell; close is null because a buffer in memory has
    // nothing to release.
    ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
    if (ov_open_callbacks(&source, &vf, nullptr, 0, cb) != 0) return false;
    vorbis_info* info = ov_info(&vf, -1);
    channels = info->channels;
    rate = info->rate;
    out.clear();
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        // ov_read_float returns frames per channel as planar arrays: a negative value is an error
        // and 0 is the end of the stream. Each frame is interleaved into out channel by channel.
        // Every exit after a successful open calls ov_clear.
        const long n = ov_read_float(&vf, &pcm, 1024, &section);
        if (n < 0) {
            ov_clear(&vf);
            return false;
        }
        if (n == 0) break;
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) out.push_back(pcm[c][i]);
    }
    ov_clear(&vf);
    return true;
}

// Encoding twice with the same arguments must give the same bytes, and the comment text must
// appear in them. A one-frame sound checks length only. Longer ones must decode with an
// error-to-signal ratio under 1e-3, which is noise at least 30 dB down.
TEST(OggVorbis, DecodesToTheSameLengthAndSoundAndIsReproducible) {
    // Odd lengths on purpose: a loop only joins if no frame is added or lost.
    for (size_t frames : {size_t{1}, size_t{1234}, size_t{44100 * 2 + 77}}) {
        SCOPED_TRACE(frames);
        audio::Stereo s;
        for (size_t i = 0; i < frames; ++i) {
            s.samples.push_back(static_cast<float>(0.5 * std::sin(i * 0.05)));
            s.samples.push_back(static_cast<float>(0.3 * std::sin(i * 0.031)));
        }
        std::string bytes, again, error;
        ASSERT_TRUE(audio::EncodeOggVorbis(s, 0.45f, 1234, "KEY=value", bytes, error)) << error;
        ASSERT_TRUE(audio::EncodeOggVorbis(s, 0.45f, 1234, "KEY=value", again, error)) << error;
        EXPECT_EQ(bytes, again);
        EXPECT_NE(bytes.find("KEY=value"), std::string::npos);

        std::vector<float> decoded;
        int channels = 0;
        long rate = 0;
        ASSERT_TRUE(Decode(bytes, decoded, channels, rate));
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(rate, 44100);
        ASSERT_EQ(decoded.size(), s.samples.size());
        if (frames < 1000) continue;
        double err = 0, sig = 0;
        for (size_t i = 0; i < decoded.size(); ++i) {
            err += (decoded[i] - s.samples[i]) * (decoded[i] - s.samples[i]);
            sig += s.samples[i] * s.samples[i];
        }
        EXPECT_LT(err / sig, 1e-3) << "decoded sound differs from the rendered one";
    }
}

// Each test gets a root named from the run's random seed and its own name, and removes it before
// and after. Run passes "audio", the content folder and the res folder, then any extra arguments.
// The argv pointers point into the args strings, which stay alive for the whole call. Read returns
// an empty string for a file that does not exist.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("qm_audio_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "content/audio");
    }
    void TearDown() override { fs::remove_all(root_); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(root_ / "content/audio" / name) << text;
    }
    int Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"audio", (root_ / "content").string(), (root_ / "res").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return AudioMain(static_cast<int>(argv.size()), argv.data());
    }
    std::string Read(const std::string& rel) {
        std::ifstream in(root_ / "res" / rel, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A one-step square blip marked as an effect, written to the given output path with the given
    // note.
    static std::string Blip(const std::string& out, const std::string& note) {
        return "out " + out +
               "\nkind effect\ntempo 120\ninst p wave=square a=0.001 d=0.05 s=0 r=0.02\n"
               "pattern A\np/16: " +
               note + "\nend\nplay A\n";
    }
    fs::path root_;
};

// The .txt file sits beside the scores and the run still succeeds. After the run, no .tmp file is
// left next to the output.
TEST_F(Driver, WritesEachSoundOnceAndRewritesOnlyWhatChanged) {
    Write("a.qms", Blip("sys/a.ogg", "c5"));
    Write("b.qms", Blip("game/b.ogg", "e5"));
    Write("notes.txt", "not a score");
    ASSERT_EQ(Run(), 0);
    const std::string a1 = Read("sys/a.ogg"), b1 = Read("game/b.ogg");
    ASSERT_FALSE(a1.empty());
    ASSERT_FALSE(b1.empty());
    EXPECT_FALSE(fs::exists(root_ / "res/sys/a.ogg.tmp"));
    const auto aTime = fs::last_write_time(root_ / "res/sys/a.ogg");

    // Unchanged sources: nothing is written again.
    fs::remove(root_ / "res/game/b.ogg");
    // Only b's output is missing, so a keeps its write time while b is rebuilt with identical
    // bytes.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(fs::last_write_time(root_ / "res/sys/a.ogg"), aTime);
    EXPECT_EQ(Read("game/b.ogg"), b1) << "a missing output is rebuilt, identically";

    // A changed source rewrites its own output only.
    Write("a.qms", Blip("sys/a.ogg", "g5"));
    ASSERT_EQ(Run(), 0);
    EXPECT_NE(Read("sys/a.ogg"), a1);
    Write("a.qms", Blip("sys/a.ogg", "c5"));
    // --force rebuilds even though a's source matches what is on disk. Getting a1 back shows that
    // rendering and encoding are deterministic.
    ASSERT_EQ(Run({"--force"}), 0);
    EXPECT_EQ(Read("sys/a.ogg"), a1) << "the same source gives the same bytes";
}

TEST_F(Driver, FailsOnBadScoresWithoutTouchingOutputs) {
    Write("a.qms", Blip("sys/a.ogg", "c5"));
    ASSERT_EQ(Run(), 0);
    const std::string a1 = Read("sys/a.ogg");

    // The broken score in b fails the whole run: a's changed source is not written, and b gets no
    // output at all.
    Write("b.qms", Blip("game/b.ogg", "q9"));
    Write("a.qms", Blip("sys/a.ogg", "d5"));
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Read("sys/a.ogg"), a1) << "nothing is written while a score is broken";
    EXPECT_FALSE(fs::exists(root_ / "res/game/b.ogg"));

    Write("b.qms", Blip("sys/a.ogg", "e5"));
    EXPECT_EQ(Run(), 1) << "two scores writing one file";

    // "--jobs 0" is refused. Deleting the scores folder makes a run with no scores fail.
    EXPECT_EQ(Run({"--jobs", "0"}), 1);
    fs::remove_all(root_ / "content/audio");
    EXPECT_EQ(Run(), 1) << "no scores at all";
}

TEST_F(Driver, RefusesALoopThatFadesAtItsEnd) {
    // Sixteen beats at 120 bpm (8 s) with the last five silent: heard in a
    // loop, every pass would sound like an ending. The same notes held to the
    // loop's end pass.
    const std::string head =
        "out m/loop.ogg\nloop\ntempo 120\ninst p wave=tri a=0.01 d=0.2 s=0.8 r=0.1\npattern A beats=16\n";
    Write("a.qms", head + "p/4: c4 e4 g4 c5 c4 e4 g4 c5 c4 e4 g4 . . . . .\nend\nplay A\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_FALSE(fs::exists(root_ / "res/m/loop.ogg")) << "a refused sound is not written";
    Write("a.qms", head + "p/4: c4 e4 g4 c5 c4 e4 g4 c5 c4 e4 g4 c5 c4 e4 g4 c5\nend\nplay A\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(fs::exists(root_ / "res/m/loop.ogg"));
}

// RMS level in dBFS of interleaved stereo frames [from, to).
double RmsDbOf(const std::vector<float>& pcm, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from * 2; i < to * 2; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    const double rms = to > from ? std::sqrt(sum / static_cast<double>(2 * (to - from))) : 0;
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

// The data set's own sounds, as the build wrote them: decoded and measured.
// Skipped when the data set has not been built into this build's run folder.
TEST(DataSet, EverySoundDecodesCleanlyAndEveryLoopJoins) {
    // The content and output folders come from macros defined by the build. The sources must exist
    // even when the test skips because the data set was not built.
    const fs::path content = QM_AUDIO_CONTENT_DIR;
    const fs::path res = QM_AUDIO_RES_DIR;
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(content / "audio"))
        if (entry.path().extension() == ".qms") sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty());
    // The presence of title/title.ogg is the only sign used to decide that the data set has been
    // built.
    if (!fs::exists(res / "title/title.ogg")) GTEST_SKIP() << "no data set under " << res;

    for (const fs::path& source : sources) {
        SCOPED_TRACE(source.filename().string());
        std::ifstream in(source);
        std::stringstream text;
        text << in.rdbuf();
        audio::Score score;
        std::string error;
        ASSERT_TRUE(audio::ParseScore(text.str(), score, error)) << error;
        std::ifstream ogg(res / score.out, std::ios::binary);
        ASSERT_TRUE(ogg) << "missing " << score.out;
        std::stringstream bytes;
        bytes << ogg.rdbuf();
        std::vector<float> pcm;
        int channels = 0;
        long rate = 0;
        ASSERT_TRUE(Decode(bytes.str(), pcm, channels, rate));
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(rate, 44100);
        const size_t frames = pcm.size() / 2;
        const double seconds = static_cast<double>(frames) / 44100.0;

        float peak = 0;
        size_t gap = 0, run = 0;
        double meanStep = 0;
        for (size_t i = 0; i < frames; ++i) {
            const float l = pcm[i * 2], r = pcm[i * 2 + 1];
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
            // run counts consecutive frames where both channels are below 1e-3 (-60 dB); gap keeps
            // the longest such run.
            run = (std::fabs(l) < 1e-3f && std::fabs(r) < 1e-3f) ? run + 1 : 0;
            gap = std::max(gap, run);
            if (i > 0) meanStep += std::fabs(l - pcm[i * 2 - 2]);
        }
        // Mean absolute step of the left channel, used as the yardstick for the loop seam; it
        // divides by all frames, although only frames − 1 steps were summed.
        meanStep /= static_cast<double>(frames);
        // Level budget: music leaves room for an effect at the game's -6 dB.
        EXPECT_LT(peak, score.isMusic ? 0.6f : 0.9f);
        EXPECT_GT(peak, 0.05f) << "nearly silent";
        if (score.isMusic) {
            EXPECT_GT(seconds, 30.0);
            EXPECT_LT(static_cast<double>(gap) / 44100.0, score.loop ? 0.3 : 1.0) << "a silent stretch";
        } else {
            EXPECT_LT(seconds, 4.0) << "effects are short";
        }
        if (score.loop) {
            // The seam compares the left channel's last frame with its first. A jump of up to
            // three mean steps passes.
            const double jump = std::fabs(pcm[0] - pcm[(frames - 1) * 2]);
            // As smooth as the best seams: no larger than an ordinary step.
            EXPECT_LT(jump, 3 * meanStep) << "the loop clicks where it joins";
            // A looping piece starts at full body: a quiet opening would make
            // every pass sag and swell again.
            const size_t head = std::min(frames, size_t{4 * 44100});
            // head covers the first four seconds, or the whole piece if it is shorter, so short
            // loops compare against themselves.
            const double startDb = RmsDbOf(pcm, 0, head), wholeDb = RmsDbOf(pcm, 0, frames);
            EXPECT_NEAR(startDb, wholeDb, 3.0) << "the first four seconds against the whole piece";
            // Nor does it fade at its end: that sounds like an ending each time round.
            const size_t tail = std::min(frames, size_t{2 * 44100});
            EXPECT_GT(RmsDbOf(pcm, frames - tail, frames), wholeDb - 3.0) << "the last two seconds fade";
        }
        // No DC offset, after the encoder too.
        for (int c = 0; c < 2; ++c) {
            double sum = 0;
            for (size_t i = 0; i < frames; ++i) sum += pcm[i * 2 + c];
            EXPECT_LT(std::fabs(sum / static_cast<double>(frames)), 0.005) << "DC offset in channel " << c;
        }
    }
}

}  // namespace
