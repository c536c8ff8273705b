// Sound: load modes, voices and their rotation, volumes, streams across their
// end, the audio device coming and going, and untrusted files. Everything is
// measured on the mix that the headless device pulls as the clock moves.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/file/file.h"
#include "media/media.h"
#include "media/sound/sound_internal.h"
#include "media/sound/sound_state.h"
#include "platform/headless/headless.h"
#include "sound/sound_samples.h"
#include "support/test_support.h"

namespace {

using soundtest::Constant;
using soundtest::Counter;
using soundtest::EncodeOgg;
using soundtest::PcmWave;

constexpr int Rate = 44100;
int Frames(int ms) { return static_cast<int>(static_cast<int64_t>(ms) * Rate / 1000); }

class SoundTest : public qmtest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    headless::SetAudioCapture(true);
    // Capture is switched on first, so draining here makes frame 0 of a test's first mix the first
    // frame pulled after SetUp.
    headless::TakeAudio();
  }

  // The load mode is set and checked before loading because LoadSoundFromMemory reads the mode in
  // force; voices defaults to 3, and the tests treat a result of -1 as a refused load.
  int Load(const std::vector<uint8_t>& file, int mode, int voices = 3) {
    EXPECT_EQ(SetSoundLoadMode(mode), 0);
    return media::LoadSoundFromMemory(file.data(), file.size(), voices);
  }

  // The game's frame loop for `ms` milliseconds: 32 ms frames, ProcessMessage
  // after each. Returns the mix pulled meanwhile, appended to `mix`.
  static void Run(int ms, std::vector<int16_t>* mix = nullptr) {
    // Splits ms into 32 ms steps with a shorter last one, so 100 ms runs as 32, 32, 32 and 4 and
    // the clock ends exactly ms later.
    while (ms > 0) {
      int step = ms < 32 ? ms : 32;
      headless::AdvanceMs(static_cast<uint64_t>(step));
      // ProcessMessage follows each clock step as in the frame loop; the device-loss test relies
      // on it reopening the device.
      ProcessMessage();
      ms -= step;
    }
    // Drains everything captured since the last take, including audio pulled before this call, so
    // callers needing a clean start call TakeAudio first.
    std::vector<int16_t> got = headless::TakeAudio();
    if (mix) mix->insert(mix->end(), got.begin(), got.end());
  }

  // Reads the left sample at time ms of an interleaved stereo mix, at index 2 * Frames(ms), so 50
  // ms is index 4410. When the mix is too short it returns -99999, which no int16 can hold, so
  // every level check fails instead of reading past the end.
  static int Left(const std::vector<int16_t>& mix, int ms) {
    size_t i = static_cast<size_t>(Frames(ms)) * 2;
    return i < mix.size() ? mix[i] : -99999;
  }
};

// ---- load mode and voices ----------------------------------------------------

TEST_F(SoundTest, LoadModeOutsideRangeIsRefusedAndKept) {
  // Each mode is set, then three out-of-range values are tried. Only the decoded mode sums two
  // starts into 2000, so the measured level shows the refused calls left the valid mode in place.
  struct Case {
    int mode;
    int levelAfterTwoStarts;  // effects overlap in their voices; a stream restarts
  };
  const Case cases[] = {{SoundLoadDecoded, 2000}, {SoundLoadMemoryCopy, 1000}, {SoundLoadStream, 1000}};
  std::vector<uint8_t> wave = PcmWave(Constant(Frames(500), 1000), 2, Rate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(SetSoundLoadMode(c.mode), 0);
    for (int bad : {4, -1, 1000}) EXPECT_EQ(SetSoundLoadMode(bad), -1);
    int h = media::LoadSoundFromMemory(wave.data(), wave.size(), 3);
    ASSERT_GE(h, 0);
    // Drops audio captured before the starts, so Left(mix, 50) counts from the first start.
    headless::TakeAudio();
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    std::vector<int16_t> mix;
    Run(100, &mix);
    EXPECT_EQ(Left(mix, 50), c.levelAfterTwoStarts);
    EXPECT_EQ(FreeSound(h, SoundFreeQuiet), 0);
  }
}

TEST_F(SoundTest, VoicesAreCappedAtTenAndRotate) {
  struct Case {
    int count, starts, level;
  };
  // Voice counts are clamped. 20 becomes 10, so 12 starts still sound 10 voices of 1000, giving
  // 10000. With 3 voices a fourth start reuses one, so the level stays at 3000. Counts of 1, 0 and
  // -5 each give one voice, so a second or third start leaves the level at 1000.
  const Case cases[] = {{20, 12, 10000}, {10, 10, 10000}, {3, 4, 3000}, {1, 2, 1000}, {0, 1, 1000}, {-5, 3, 1000}};
  std::vector<uint8_t> wave = PcmWave(Constant(Frames(500), 1000), 2, Rate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    int h = Load(wave, SoundLoadDecoded, c.count);
    ASSERT_GE(h, 0);
    headless::TakeAudio();
    for (int i = 0; i < c.starts; ++i) ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    std::vector<int16_t> mix;
    Run(100, &mix);
    EXPECT_EQ(Left(mix, 50), c.level);
    FreeSound(h, SoundFreeQuiet);
  }
}

TEST_F(SoundTest, FourthStartOfThreeVoicesRestartsTheFirst) {
  int h = Load(PcmWave(Constant(Frames(1000), 1000), 2, Rate), SoundLoadDecoded, 3);
  ASSERT_GE(h, 0);
  std::vector<int16_t> mix;
  // Starts come at 0, 100, 200 and 300 ms, each followed by 100 ms of play, and 1200 ms more come
  // after: 1600 ms of mix in all.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    Run(100, &mix);
  }
  Run(1200, &mix);
  // Voices 1 and 2 end at 1100 and 1200 ms; voice 0, restarted at 300 ms, at 1300 ms.
  EXPECT_EQ(Left(mix, 250), 3000);
  EXPECT_EQ(Left(mix, 1050), 3000);
  EXPECT_EQ(Left(mix, 1150), 2000);
  EXPECT_EQ(Left(mix, 1250), 1000);
  // By 1350 ms every voice has played its full 1000 ms, so the mix is silent and IsSoundPlaying
  // reports 0.
  EXPECT_EQ(Left(mix, 1350), 0);
  EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(SoundTest, FromTopZeroOnAPlayingVoiceChangesNothing) {
  // In memory: every voice busy, the start is ignored and all end together.
  int h = Load(PcmWave(Constant(Frames(500), 1000), 2, Rate), SoundLoadDecoded, 3);
  ASSERT_GE(h, 0);
  // All three voices are busy, so the PlayResume start below must neither restart a voice nor add
  // one.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
  std::vector<int16_t> mix;
  Run(100, &mix);
  EXPECT_EQ(StartSound(h, PlayBackground, PlayResume), 0);
  Run(500, &mix);
  // Had the resume restarted a voice, 550 ms would still read 1000 instead of 0.
  EXPECT_EQ(Left(mix, 450), 3000);
  EXPECT_EQ(Left(mix, 550), 0);

  // A playing stream carries on from where it is.
  int s = Load(PcmWave(Counter(Frames(2000)), 2, Rate), SoundLoadStream);
  ASSERT_GE(s, 0);
  headless::TakeAudio();
  // A Counter sound reads f % 30000 + 1 at frame f in the check below, so any jump or repeat in
  // the stream shows as a mismatch.
  ASSERT_EQ(StartSound(s, PlayLoop, PlayFromStart), 0);
  mix.clear();
  Run(300, &mix);
  EXPECT_EQ(StartSound(s, PlayLoop, PlayResume), 0);
  Run(300, &mix);
  // The 600 ms are checked frame by frame across the PlayResume call, so the stream must go on
  // from frame Frames(300) rather than back to 1.
  for (int f = 0; f < Frames(600); ++f) ASSERT_EQ(mix[static_cast<size_t>(f) * 2], f % 30000 + 1) << f;
}

TEST_F(SoundTest, StartTypeZeroReturnsWhenTheSoundHasEnded) {
  int h = Load(PcmWave(Constant(Frames(300), 500), 2, Rate), SoundLoadDecoded, 3);
  ASSERT_GE(h, 0);
  // The headless clock is read here; PlayAndWait must advance it through the whole 300 ms sound
  // before returning.
  uint32_t before = GetMilliseconds(0);
  EXPECT_EQ(StartSound(h, PlayAndWait, PlayFromStart), 0);
  uint32_t waited = GetMilliseconds(0) - before;
  // The bounds of 300 to 320 ms allow the wait to end up to 20 ms after the sound's last frame.
  EXPECT_GE(waited, 300u);
  EXPECT_LE(waited, 320u);
  EXPECT_EQ(IsSoundPlaying(h), 0);
}

TEST_F(SoundTest, VolumeFollowsTheDecibelScale) {
  struct Case {
    int volume, expected;
  };
  // 20000 at full volume; 9000 is -10 dB, 5000 is -50 dB.
  const Case cases[] = {{10000, 20000}, {12000, 20000}, {9000, 6325}, {5000, 63}, {0, 0}, {-5, 0}};
  for (int mode : {SoundLoadDecoded, SoundLoadStream}) {
    int h = Load(PcmWave(Constant(Frames(300), 20000), 2, Rate), mode, 1);
    ASSERT_GE(h, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " volume " << c.volume);
      // The volume is set before each start; StopSound at the end of each case frees the single
      // voice for the next one.
      ASSERT_EQ(SetSoundVolume(c.volume, h), 0);
      headless::TakeAudio();
      ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
      std::vector<int16_t> mix;
      Run(100, &mix);
      // A tolerance of 1 covers rounding of the scaled sample; the next line checks the right
      // channel at index 4411 the same way.
      EXPECT_NEAR(Left(mix, 50), c.expected, 1);
      EXPECT_NEAR(mix[static_cast<size_t>(Frames(50)) * 2 + 1], c.expected, 1);
      StopSound(h);
    }
    FreeSound(h, SoundFreeQuiet);
  }
}

TEST_F(SoundTest, MixIsClampedToSixteenBits) {
  // Two voices of 30000 sum to 60000 and two of -30000 to -60000, both outside int16.
  int a = Load(PcmWave(Constant(Frames(200), 30000), 2, Rate), SoundLoadDecoded, 3);
  int b = Load(PcmWave(Constant(Frames(200), -30000), 2, Rate), SoundLoadDecoded, 3);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  StartSound(a, PlayBackground, PlayFromStart);
  StartSound(a, PlayBackground, PlayFromStart);
  std::vector<int16_t> mix;
  Run(50, &mix);
  // The positive sum is held at 32767 instead of wrapping around.
  EXPECT_EQ(Left(mix, 20), 32767);
  StopSound(a);
  // Stop and drain, so the negative case is measured on fresh audio only.
  headless::TakeAudio();
  StartSound(b, PlayBackground, PlayFromStart);
  StartSound(b, PlayBackground, PlayFromStart);
  mix.clear();
  Run(50, &mix);
  EXPECT_EQ(Left(mix, 20), -32768);
}

// ---- streams -------------------------------------------------------------------

struct StreamCase {
  // Length in milliseconds; the counter holds Frames(lengthMs) frames.
  int lengthMs;
  bool loop;
  int mode;
};

// Runs the same sample-by-sample check for each StreamCase given to INSTANTIATE_TEST_SUITE_P
// below.
class StreamTest : public SoundTest, public testing::WithParamInterface<StreamCase> {};

// The output is exactly the sound's samples, back to back when looping (no
// gap, nothing repeated or lost across the ring's refills), then silence.
TEST_P(StreamTest, PlaysEverySampleOnceThenLoopsOrEnds) {
  const StreamCase c = GetParam();
  // The sound has n frames whose left values run 1, 2, … and wrap at 30000, with the negated
  // values on the right, as the check below expects.
  const int n = Frames(c.lengthMs);
  int h = Load(PcmWave(Counter(n), 2, Rate), c.mode);
  ASSERT_GE(h, 0);
  ASSERT_EQ(StartSound(h, c.loop ? PlayLoop : PlayBackground, PlayFromStart), 0);
  // A looping sound runs two full passes plus 500 ms (1900 ms for 700 ms); any other sound runs
  // one pass plus 500 ms of expected silence.
  const int runMs = c.loop ? c.lengthMs * 2 + 500 : c.lengthMs + 500;
  std::vector<int16_t> mix;
  Run(runMs, &mix);
  // The captured mix may fall one frame short of Frames(runMs); the loop below stops one frame
  // before its end.
  ASSERT_GE(mix.size(), static_cast<size_t>(Frames(runMs) - 1) * 2);
  for (size_t f = 0; f + 1 < mix.size() / 2; ++f) {
    // For a looping sound, frame f reads counter value f % n, so with n = 30870 frame 30870 reads
    // 1 again. A sound that does not loop reads 0 from frame n on. For 8000 ms, n = 352800, so the
    // value also wraps at 30000 within one pass.
    int expected = c.loop || f < static_cast<size_t>(n) ? static_cast<int>(f % n % 30000 + 1) : 0;
    ASSERT_EQ(mix[f * 2], expected) << "frame " << f;
    ASSERT_EQ(mix[f * 2 + 1], -expected) << "frame " << f;
  }
  // A looping sound must still be playing after the run; the others must have ended.
  EXPECT_EQ(IsSoundPlaying(h), c.loop ? 1 : 0);
}

// The cases cover short and long streams, looping and not, and in-memory copies down to a 40 ms
// loop of 1764 frames that wraps many times within the run.
INSTANTIATE_TEST_SUITE_P(Sound, StreamTest,
                         testing::Values(StreamCase{700, true, SoundLoadStream},
                                         StreamCase{700, false, SoundLoadStream},
                                         StreamCase{8000, true, SoundLoadStream},
                                         StreamCase{8000, false, SoundLoadMemoryCopy},
                                         StreamCase{40, true, SoundLoadMemoryCopy}));

// Peak magnitude of the left channel over [fromMs, toMs).
int Peak(const std::vector<int16_t>& mix, int fromMs, int toMs) {
  int peak = 0;
  // The scan stops at toMs or at the end of the mix, whichever comes first, so a range past the
  // end or an empty range yields 0.
  for (int f = Frames(fromMs); f < Frames(toMs) && static_cast<size_t>(f) * 2 < mix.size(); ++f)
    peak = std::max(peak, std::abs(static_cast<int>(mix[static_cast<size_t>(f) * 2])));
  return peak;
}

TEST_F(SoundTest, OggStreamLoopsWithoutAGapAndEndsWhenNotLooping) {
  // The 500 ms tone has amplitude 12000; the 8000 threshold below leaves room for lossy coding.
  std::vector<uint8_t> ogg = EncodeOgg(soundtest::Sine(Frames(500), 2, Rate, 441.0, 12000.0), 2, Rate);
  ASSERT_FALSE(ogg.empty());
  for (int mode : {SoundLoadDecoded, SoundLoadMemoryCopy, SoundLoadStream}) {
    SCOPED_TRACE(mode);
    int h = Load(ogg, mode);
    ASSERT_GE(h, 0);
    headless::TakeAudio();
    ASSERT_EQ(StartSound(h, PlayLoop, PlayFromStart), 0);
    std::vector<int16_t> mix;
    Run(2000, &mix);
    // A 441 Hz tone peaks every 2.3 ms: every 5 ms window holds a peak.
    for (int t = 0; t < 1990; t += 5) ASSERT_GT(Peak(mix, t, t + 5), 8000) << "at " << t << " ms";
    EXPECT_EQ(IsSoundPlaying(h), 1);

    StopSound(h);
    headless::TakeAudio();
    // After stopping and draining, the sound is played once without looping.
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    mix.clear();
    Run(1000, &mix);
    EXPECT_GT(Peak(mix, 0, 450), 8000);
    // The mix must be silent from 520 ms, 20 ms after the tone's 500 ms end.
    EXPECT_EQ(Peak(mix, 520, 1000), 0);
    EXPECT_EQ(IsSoundPlaying(h), 0);
    FreeSound(h, SoundFreeQuiet);
  }
}

TEST_F(SoundTest, StoppedStreamResumesOrRestarts) {
  int h = Load(PcmWave(Counter(Frames(3000)), 2, Rate), SoundLoadStream);
  ASSERT_GE(h, 0);
  ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
  // After 200 ms the stream has delivered frames 0 to Frames(200) - 1.
  Run(200);
  ASSERT_EQ(StopSound(h), 0);
  EXPECT_EQ(IsSoundPlaying(h), 0);
  std::vector<int16_t> mix;
  Run(100, &mix);
  // The mix must stay all zeros for the 100 ms after StopSound.
  EXPECT_EQ(Peak(mix, 0, 100), 0);
  ASSERT_EQ(StartSound(h, PlayBackground, PlayResume), 0);  // resumes where it stopped
  mix.clear();
  Run(100, &mix);
  // The resume picks up at frame Frames(200) = 8820, whose value is 8821, so the stopped 100 ms
  // did not advance the stream.
  EXPECT_EQ(mix[0], Frames(200) + 1);
  ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);  // from the top
  mix.clear();
  Run(100, &mix);
  // PlayFromStart goes back to frame 0, whose value is 1.
  EXPECT_EQ(mix[0], 1);
}

// ---- decoders ---------------------------------------------------------------------

std::vector<uint8_t> Repeat(std::vector<uint8_t> unit, int times) {
  std::vector<uint8_t> out;
  // Appends times copies of unit; zero or a negative times gives an empty vector.
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// IMA-ADPCM, mono: blocks of a 4-byte head (first sample, step index 0) and
// 32 bytes of zero codes, which keep every sample at the first one.
std::vector<uint8_t> ImaAdpcmWave(int16_t value, int blocks, int rate) {
  std::vector<uint8_t> block;
  soundtest::Put16(block, static_cast<uint16_t>(value));
  block.push_back(0);
  block.push_back(0);
  // The 4-byte head (first sample, step index 0, a zero byte) plus 32 bytes of zero codes make 36
  // bytes. The 64 four-bit codes plus the head sample give the 65 samples per block declared
  // below.
  block.resize(36, 0);
  std::vector<uint8_t> extra;
  soundtest::Put16(extra, 2);   // extra size
  soundtest::Put16(extra, 65);  // samples per block
  // With 100 blocks of 65 samples at 6500 Hz the sound holds 6500 samples, 1000 ms, matching
  // lengthMs in the case list.
  return soundtest::Wave(0x11, 1, rate, 4, 36, Repeat(block, blocks), extra);
}

TEST_F(SoundTest, WaveEncodingsAndFormatsDecodeToTheOutputFormat) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int level;  // left and right, in the middle of the sound
    int lengthMs;
    int tolerance;  // resampling ripples a little
  };
  // The 8-bit value 168 sits 40 above the midpoint 128 and scales by 256 to 10240. The 24- and
  // 32-bit frames hold 0x2710 = 10000 in their top two bytes. The 22050 Hz and 8000 Hz inputs are
  // resampled to Rate, hence their tolerances; 11025 and 4000 samples make 500 ms each.
  const Case cases[] = {
      {"8-bit mono", soundtest::Wave(1, 1, Rate, 8, 1, std::vector<uint8_t>(Frames(400), 128 + 40)), 10240, 400, 0},
      {"24-bit stereo", soundtest::Wave(1, 2, Rate, 24, 6, Repeat({0x00, 0x10, 0x27, 0x00, 0x10, 0x27}, Frames(400))),
       10000, 400, 0},
      {"32-bit stereo", soundtest::Wave(1, 2, Rate, 32, 8, Repeat({0, 0, 0x10, 0x27, 0, 0, 0x10, 0x27}, Frames(400))),
       10000, 400, 0},
      {"16-bit mono 22050 Hz", PcmWave(std::vector<int16_t>(11025, 3000), 1, 22050), 3000, 500, 10},
      {"mu-law mono", soundtest::Wave(7, 1, 8000, 8, 1, std::vector<uint8_t>(4000, 0x80)), 32124, 500, 100},
      {"IMA-ADPCM mono", ImaAdpcmWave(1234, 100, 6500), 1234, 1000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One decoded voice per case, so the mix is the file's samples converted to the output format
    // and nothing more.
    int h = Load(c.file, SoundLoadDecoded, 1);
    ASSERT_GE(h, 0);
    headless::TakeAudio();
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    std::vector<int16_t> mix;
    // The run goes 200 ms past the sound, so both its end and the silence after it are captured.
    Run(c.lengthMs + 200, &mix);
    size_t mid = static_cast<size_t>(Frames(c.lengthMs / 2)) * 2;
    // Only the magnitude is compared, so the check does not depend on the sign the decoder gives
    // the mu-law value.
    EXPECT_NEAR(std::abs(static_cast<int>(mix[mid])), c.level, c.tolerance);
    // Mono sources must come out equally on both channels.
    EXPECT_EQ(mix[mid + 1], mix[mid]);
    // The sound must still be heard 10 to 20 ms before lengthMs and be silent from 20 ms after it,
    // which pins the decoded length.
    EXPECT_GT(Peak(mix, c.lengthMs - 20, c.lengthMs - 10), 0);
    EXPECT_EQ(Peak(mix, c.lengthMs + 20, c.lengthMs + 200), 0);
    FreeSound(h, SoundFreeQuiet);
  }
}

// Byte offsets of the Ogg pages of a file.
std::vector<size_t> OggPages(const std::vector<uint8_t>& ogg) {
  std::vector<size_t> pages;
  // Every byte offset is tested, and each position where the four bytes "OggS" occur is recorded.
  for (size_t i = 0; i + 4 <= ogg.size(); ++i)
    if (memcmp(&ogg[i], "OggS", 4) == 0) pages.push_back(i);
  return pages;
}

TEST_F(SoundTest, CorruptAndTruncatedFilesAreRefused) {
  std::vector<uint8_t> wave = PcmWave(Counter(Frames(100)), 2, Rate);
  // Keeps the first n bytes; an n past the end keeps the whole file.
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(std::min(n, v.size()));
    return v;
  };
  // Overwrites bytes at offset at in a copy. The offsets used below are those of the standard
  // 44-byte WAVE header: 12 chunk id, 16 fmt size, 22 channels, 24 rate, 32 block size, 34 bits.
  auto patched = [](std::vector<uint8_t> v, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), v.begin() + static_cast<long>(at));
    return v;
  };
  std::vector<uint8_t> ogg = EncodeOgg(soundtest::Sine(Frames(300), 2, Rate, 440.0, 8000.0), 2, Rate);
  std::vector<size_t> pages = OggPages(ogg);
  ASSERT_GE(pages.size(), 3u);  // identification, comments and setup, audio
  // The fixed seed makes the junk bytes the same on every run.
  std::mt19937 rng(7);
  std::vector<uint8_t> junk(4096);
  for (uint8_t& b : junk) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> mpeg = junk;
  // The junk is made to start like an ID3 tag, as MPEG audio files can, and must still be refused.
  memcpy(mpeg.data(), "ID3\x03\x00", 5);
  std::vector<uint8_t> badCrc = ogg;
  // Flips bits in one byte inside the second page, so the page's contents no longer match its
  // checksum.
  badCrc[pages[1] + 40] ^= 0x55;

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  // The IMA case keeps its 48-byte header (its fmt chunk carries 4 extra bytes), five whole
  // 36-byte blocks and 10 bytes of a sixth.
  const Case cases[] = {
      {"empty", {}},
      {"RIFF only", cut(wave, 4)},
      {"WAVE head cut in fmt", cut(wave, 20)},
      {"WAVE cut before data", cut(wave, 40)},
      {"WAVE data cut short", cut(wave, wave.size() - 100)},
      {"block size wrong", patched(wave, 32, {3, 0})},
      {"no channels", patched(wave, 22, {0, 0})},
      {"nine channels", patched(wave, 22, {9, 0})},
      {"rate 0", patched(wave, 24, {0, 0, 0, 0})},
      {"12 bits", patched(wave, 34, {12, 0})},
      {"fmt too small", patched(wave, 16, {8, 0, 0, 0})},
      {"no fmt chunk", patched(wave, 12, {'j', 'u', 'n', 'k'})},
      {"huge chunk size", patched(wave, 16, {0xF0, 0xFF, 0xFF, 0xFF})},
      {"IMA-ADPCM cut mid-block", cut(ImaAdpcmWave(1000, 10, 8000), 44 + 4 + 36 * 5 + 10)},
      {"random bytes", junk},
      {"MPEG audio", mpeg},
      {"Ogg first page only", cut(ogg, pages[1])},
      {"Ogg cut in the setup header", cut(ogg, (pages[1] + pages[2]) / 2)},
      {"Ogg headers, no audio", cut(ogg, pages[2])},
      {"Ogg setup header damaged", badCrc},
      {"Ogg cut to 30 bytes", cut(ogg, 30)},
  };
  for (int mode : {SoundLoadDecoded, SoundLoadMemoryCopy, SoundLoadStream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
      ASSERT_EQ(SetSoundLoadMode(mode), 0);
      // An empty vector's data() may be null; a string literal gives a non-null pointer, so the
      // empty case tests size 0 rather than a null pointer.
      const uint8_t* data = c.file.empty() ? reinterpret_cast<const uint8_t*>("") : c.file.data();
      // Every case must be refused at load time in every mode, including the streamed one.
      EXPECT_EQ(media::LoadSoundFromMemory(data, c.file.size(), 3), -1);
    }
  }
}

TEST_F(SoundTest, SoundsOverThirtyMinutesAreRefused) {
  // 8-bit mono at 1000 Hz keeps half an hour small.
  for (int mode : {SoundLoadDecoded, SoundLoadStream}) {
    SCOPED_TRACE(mode);
    // 1801 * 1000 samples at 1000 Hz last 1801 s, one second over 30 minutes.
    std::vector<uint8_t> tooLong = soundtest::Wave(1, 1, 1000, 8, 1, std::vector<uint8_t>(1801 * 1000, 128));
    EXPECT_EQ(Load(tooLong, mode), -1);
  }
  int h = Load(soundtest::Wave(1, 1, 1000, 8, 1, std::vector<uint8_t>(600 * 1000, 128)), SoundLoadStream);
  EXPECT_GE(h, 0);  // ten minutes, streamed
}

// ---- handles -----------------------------------------------------------------------

TEST_F(SoundTest, InvalidAndStaleHandlesAreRefused) {
  std::vector<uint8_t> wave = PcmWave(Constant(Frames(50), 100), 2, Rate);
  int h = Load(wave, SoundLoadDecoded);
  ASSERT_GE(h, 0);
  // A sound handle must have exactly 0x10000000 among the bits under 0x78000000. The low 16 bits
  // hold the slot, as the reuse checks below show.
  EXPECT_EQ(h & 0x78000000, 0x10000000);
  int stale = Load(wave, SoundLoadDecoded);
  // The handle is freed straight after loading, so it is stale from here on.
  ASSERT_EQ(FreeSound(stale, SoundFreeQuiet), 0);
  // The handles that must fail are: negative, zero, the number after h, h with bit 16 flipped, h's
  // slot with other bits under 0x78000000, h with the sign bit set, the freed handle, and slot
  // 4096, one past the 4096 slots filled by the next test.
  const int bad[] = {-1,
                     0,
                     h + 1,
                     h ^ (1 << 16),
                     (h & 0xFFFF) | 0x08000000,
                     h | static_cast<int>(0x80000000u),
                     stale,
                     0x10000000 + 4096};
  for (int b : bad) {
    SCOPED_TRACE(b);
    // Each of the five calls that take a handle must return -1 for every bad handle.
    EXPECT_EQ(StartSound(b, PlayBackground, PlayFromStart), -1);
    EXPECT_EQ(StopSound(b), -1);
    EXPECT_EQ(IsSoundPlaying(b), -1);
    EXPECT_EQ(SetSoundVolume(5000, b), -1);
    EXPECT_EQ(FreeSound(b, SoundFreeQuiet), -1);
  }
  int reused = Load(wave, SoundLoadDecoded);  // takes the freed slot with a new check number
  // The new handle takes the same slot as the stale one but differs in full, so the stale one
  // stays refused while the new one reports not playing.
  EXPECT_EQ(reused & 0xFFFF, stale & 0xFFFF);
  EXPECT_NE(reused, stale);
  EXPECT_EQ(IsSoundPlaying(stale), -1);
  EXPECT_EQ(IsSoundPlaying(reused), 0);
  // Even with a valid handle, play type 5 is refused.
  EXPECT_EQ(StartSound(h, 5, PlayFromStart), -1);  // no such play type
}

TEST_F(SoundTest, TableHoldsFourThousandNinetySixSounds) {
  // Four frames per sound keep the 4096 loads small.
  std::vector<uint8_t> wave = PcmWave(Constant(4, 100), 2, Rate);
  std::vector<int> handles;
  for (int i = 0; i < 4096; ++i) {
    int h = Load(wave, SoundLoadDecoded, 1);
    ASSERT_GE(h, 0) << i;
    handles.push_back(h);
  }
  // The 4097th load fails because the table is full.
  EXPECT_EQ(Load(wave, SoundLoadDecoded, 1), -1);
  ASSERT_EQ(FreeSound(handles[100], SoundFreeQuiet), 0);
  // The only free slot is the one just freed, so the new handle's low 16 bits are 100.
  int again = Load(wave, SoundLoadDecoded, 1);
  EXPECT_EQ(again & 0xFFFF, 100);
}

TEST_F(SoundTest, FreeingAPlayingSoundSilencesIt) {
  int h = Load(PcmWave(Constant(Frames(1000), 700), 2, Rate), SoundLoadDecoded);
  int s = Load(PcmWave(Constant(Frames(1000), 700), 2, Rate), SoundLoadStream);
  ASSERT_GE(h, 0);
  ASSERT_GE(s, 0);
  StartSound(h, PlayLoop, PlayFromStart);
  StartSound(s, PlayLoop, PlayFromStart);
  std::vector<int16_t> mix;
  Run(100, &mix);
  // One decoded and one streamed voice of 700 each sum to 1400.
  EXPECT_EQ(Left(mix, 50), 1400);
  EXPECT_EQ(FreeSound(h, SoundFreeQuiet), 0);
  EXPECT_EQ(FreeSound(s, SoundFreeQuiet), 0);
  mix.clear();
  Run(100, &mix);
  // After FreeSound on both, nothing of either sound reaches the mix.
  EXPECT_EQ(Peak(mix, 0, 100), 0);
}

// The mixer on a thread of its own, as the device's audio thread runs it,
// while the frame thread loads, starts, restarts, stops and frees sounds: it
// only ever reads live sounds (the sanitizer build checks that) and every
// sample it mixes is a sum of whole voices (each sound here holds 700), with
// no torn or stale ring data.
TEST_F(SoundTest, MixerOnItsOwnThreadBesideLoadsAndFrees) {
  // Every sound here holds the constant 700, so a well-formed mix sample is always a multiple of
  // 700.
  const std::vector<uint8_t> effect = PcmWave(Constant(Frames(200), 700), 2, Rate);
  const std::vector<uint8_t> music = PcmWave(Constant(Frames(3000), 700), 2, Rate);
  std::atomic<bool> stop{false};
  std::atomic<int> strange{0};
  std::thread device([&] {
    // Each pull mixes 512 frames of two channels into this buffer.
    std::vector<int16_t> out(512 * 2);
    while (!stop) {
      media::sound::MixCallback(nullptr, out.data(), 512);
      for (int16_t v : out)
        if (v < 0 || v > 4 * 700 || v % 700 != 0) ++strange;
    }
  });
  media::sound::TakeMixerCounts();
  for (int round = 0; round < 60; ++round) {
    int e = Load(effect, 0);
    // From round to round the music alternates between load modes 2 and 3, so both paths run
    // beside the mixer thread.
    int m = Load(music, round % 2 ? 2 : 3);
    ASSERT_GE(e, 0);
    ASSERT_GE(m, 0);
    EXPECT_EQ(StartSound(m, PlayLoop, PlayFromStart), 0);
    // Four effect starts on three voices make the last start reuse a voice, with ProcessMessage
    // between the starts.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(StartSound(e, PlayBackground, PlayFromStart), 0);
      ProcessMessage();
    }
    // The music restarts while playing, then both sounds are stopped or freed while the mixer
    // thread keeps pulling.
    EXPECT_EQ(StartSound(m, PlayLoop, PlayFromStart), 0);  // from the top while it plays
    EXPECT_EQ(StopSound(e), 0);
    EXPECT_EQ(FreeSound(e, SoundFreeQuiet), 0);
    EXPECT_EQ(FreeSound(m, SoundFreeQuiet), 0);
  }
  // The thread is joined before counts and strange are read, so both hold only its finished work.
  stop = true;
  device.join();
  const media::sound::MixerCounts counts = media::sound::TakeMixerCounts();
  // The take after the join must show that the mixer thread pulled at least once.
  EXPECT_GT(counts.pulls, 0u);
  EXPECT_EQ(strange, 0);
}

// ---- the device ---------------------------------------------------------------------

TEST_F(SoundTest, MixCarriesOnWhenTheDeviceComesBack) {
  // The counter wraps at 16000, so frame f reads f % 16000 + 1.
  int h = Load(PcmWave(Counter(Frames(3000), 16000), 2, Rate), SoundLoadStream);
  int e = Load(PcmWave(Counter(Frames(3000), 16000), 2, Rate), SoundLoadDecoded);
  ASSERT_GE(h, 0);
  ASSERT_GE(e, 0);
  ASSERT_EQ(StartSound(h, PlayLoop, PlayFromStart), 0);
  // A streamed and a decoded copy of the same counter loop in step, so every left sample is 2 * (f
  // % 16000 + 1).
  ASSERT_EQ(StartSound(e, PlayLoop, PlayFromStart), 0);
  std::vector<int16_t> mix;
  Run(320, &mix);
  // The device is dropped here; the first ProcessMessage of the next Run reopens it.
  headless::LoseAudioDevice();
  Run(320, &mix);  // the first ProcessMessage reopens the device
  Run(320, &mix);
  // More than 900 of the 960 run milliseconds must be captured.
  ASSERT_GT(mix.size(), static_cast<size_t>(Frames(900)) * 2);
  // Every frame across the loss must match, so neither sound skips or repeats frames while the
  // device is gone.
  for (size_t f = 0; f < mix.size() / 2; ++f) ASSERT_EQ(mix[f * 2], 2 * static_cast<int>(f % 16000 + 1)) << f;
  EXPECT_EQ(IsSoundPlaying(h), 1);
}

TEST(SoundWithoutDevice, EveryOperationFails) {
  // The platform is set up by hand instead of by the fixture, with audio made unavailable before
  // MediaInit.
  headless::Reset(1000);
  SetLogOutput(0);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  headless::SetAudioAvailable(false);
  // MediaInit still succeeds without audio.
  ASSERT_EQ(MediaInit(), 0);
  std::vector<uint8_t> wave = PcmWave(Constant(100, 100), 2, Rate);
  // This handle has the form the handle test expects; no sound is ever loaded in this test.
  const int handle = 0x10000000;
  const std::function<int()> ops[] = {
      [] { return SetSoundLoadMode(SoundLoadDecoded); },
      [] { return LoadSound("data/res/se/ok.ogg", SoundVoices, SoundUnusedArgument); },
      [&] { return media::LoadSoundFromMemory(wave.data(), wave.size(), 3); },
      [&] { return StartSound(handle, PlayBackground, PlayFromStart); },
      [&] { return StopSound(handle); },
      [&] { return IsSoundPlaying(handle); },
      [&] { return SetSoundVolume(10000, handle); },
      [&] { return FreeSound(handle, SoundFreeQuiet); },
  };
  // Each operation, including setting the load mode and loading, returns -1.
  for (size_t i = 0; i < std::size(ops); ++i) EXPECT_EQ(ops[i](), -1) << "operation " << i;
  // The frame loop keeps running without audio.
  EXPECT_EQ(ProcessMessage(), 0);
  MediaEnd();
  // Makes audio available again for the tests that follow.
  headless::SetAudioAvailable(true);
}

// Failed loads leave the log lines a maintainer looks for, in both load modes.
TEST(SoundLog, FailuresAreLogged) {
  qmtest::ScratchDir dir(true);
  headless::Reset(1000);
  // Log output is on for this test only and is switched off again after MediaEnd.
  SetLogOutput(1);
  ChangeWindowMode(1);
  SetAllowMultipleInstances(1);
  ASSERT_EQ(MediaInit(), 0);
  std::vector<uint8_t> mpeg(512, 0x55);
  memcpy(mpeg.data(), "ID3\x03\x00", 5);
  SetSoundLoadMode(SoundLoadDecoded);
  // A missing file and an undecodable buffer are tried in the decoded mode, and again below in the
  // streamed mode.
  EXPECT_EQ(LoadSound("no/such/effect.ogg", SoundVoices, SoundUnusedArgument), -1);
  EXPECT_EQ(media::LoadSoundFromMemory(mpeg.data(), mpeg.size(), 3), -1);
  SetSoundLoadMode(SoundLoadStream);
  EXPECT_EQ(LoadSound("no/such/music.ogg", SoundVoices, SoundUnusedArgument), -1);
  EXPECT_EQ(media::LoadSoundFromMemory(mpeg.data(), mpeg.size(), 3), -1);
  MediaEnd();
  SetLogOutput(0);
  // MediaEnd comes before the read, so the shutdown line is already in the file.
  std::vector<uint8_t> bytes = qmtest::ReadFileBytes(dir / "Log.txt");
  std::string log(bytes.begin(), bytes.end());
  // Full lines end in CRLF; the entries without a line end are prefixes whose trailing name is not
  // matched.
  const char* lines[] = {
      "DirectSound の初期化を行います\r\n",
      "右記の音声ファイルのロードに失敗しました_1：no/such/effect.ogg\r\n",
      "音声ファイルのＰＣＭへの変換に失敗しました\r\n",
      "右記の音声ファイルのロードに失敗しました_2：",
      "右記のＷＡＶファイルのロードに失敗しました：no/such/music.ogg \r\n",
      "右記のＷＡＶファイルのセットアップに失敗しました：",
      "DirectSound の終了処理は正常に終了しました\r\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order; a missing line fails and leaves the start position unchanged.
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << line;
    if (found != std::string::npos) at = found;
  }
}

// ---- through the data files ------------------------------------------------------------

TEST_F(SoundTest, LoadsThroughTheDataFiles) {
  qmtest::ScratchDir dir;
  dir.Write("counter.wav", PcmWave(Counter(Frames(300)), 2, Rate));
  dir.Write("tone.ogg", EncodeOgg(soundtest::Sine(Frames(300), 2, Rate, 441.0, 9000.0), 2, Rate));
  DataFileHandle probe = DataFileOpen((dir / "counter.wav").c_str(), 0);
  // The whole test is skipped when a data file cannot be opened from the scratch directory.
  if (!probe) GTEST_SKIP() << "data files cannot be opened yet";
  DataFileClose(probe);
  for (int mode : {SoundLoadDecoded, SoundLoadMemoryCopy, SoundLoadStream}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(SetSoundLoadMode(mode), 0);
    // A missing path fails in every mode.
    EXPECT_EQ(LoadSound((dir / "missing.wav").c_str(), SoundVoices, SoundUnusedArgument), -1);
    int h = LoadSound((dir / "counter.wav").c_str(), SoundVoices, SoundUnusedArgument);
    int t = LoadSound((dir / "tone.ogg").c_str(), SoundVoices, SoundUnusedArgument);
    ASSERT_GE(h, 0);
    ASSERT_GE(t, 0);
    headless::TakeAudio();
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    std::vector<int16_t> mix;
    Run(400, &mix);
    // The first 300 ms must equal the counter exactly, so each mode passes the WAVE through
    // unchanged.
    for (int f = 0; f < Frames(300); ++f) ASSERT_EQ(mix[static_cast<size_t>(f) * 2], f + 1) << f;
    EXPECT_EQ(IsSoundPlaying(h), 0);
    ASSERT_EQ(StartSound(t, PlayBackground, PlayFromStart), 0);
    mix.clear();
    Run(400, &mix);
    // The 9000-amplitude tone must rise above 6000 within its first 250 ms.
    EXPECT_GT(Peak(mix, 0, 250), 6000);
    FreeSound(h, SoundFreeQuiet);
    FreeSound(t, SoundFreeQuiet);
  }
}

// An effect decoded ahead plays as it would without, sample for sample; a
// second load decodes anew; music (load mode 3) streams as usual from a
// prepared file; a file that does not decode still fails at its load.
TEST_F(SoundTest, PreparedEffectsPlayAsUnpreparedOnes) {
  qmtest::ScratchDir dir;
  dir.Write("tone.ogg", EncodeOgg(soundtest::Sine(Frames(300), 2, Rate, 441.0, 9000.0), 2, Rate));
  dir.Write("bad.ogg", std::vector<uint8_t>(200, 0x4F));
  const std::string tone = dir / "tone.ogg", bad = dir / "bad.ogg";
  DataFileHandle probe = DataFileOpen(tone.c_str(), 0);
  if (!probe) GTEST_SKIP() << "data files cannot be opened yet";
  DataFileClose(probe);
  struct Case {
    const char* what;
    bool prepare;
    int mode;
    int loads;  // played from the last of them
  };
  // The unprepared case runs first, so its mix becomes the reference every prepared case must
  // match.
  const Case cases[] = {{"unprepared", false, 0, 1},
                        {"prepared", true, 0, 1},
                        {"prepared, loaded twice", true, 0, 2},
                        {"prepared, streamed", true, 3, 1}};
  std::vector<int16_t> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prepare) {
      ASSERT_EQ(PrepareSound(tone.c_str()), 0);
    }
    ASSERT_EQ(SetSoundLoadMode(c.mode), 0);
    int h = -1;
    // With loads = 2 the file is loaded twice and the second handle plays, so a repeated load of a
    // prepared file must give the same samples.
    for (int i = 0; i < c.loads; ++i) h = LoadSound(tone.c_str(), SoundVoices, SoundUnusedArgument);
    ASSERT_GE(h, 0);
    headless::TakeAudio();
    ASSERT_EQ(StartSound(h, PlayBackground, PlayFromStart), 0);
    std::vector<int16_t> mix;
    Run(400, &mix);
    // Only the sound's 300 ms are compared; the silent tail is dropped.
    mix.resize(static_cast<size_t>(Frames(300)) * 2);
    if (reference.empty()) reference = mix;
    EXPECT_EQ(mix, reference);
    EXPECT_GT(Peak(mix, 0, 250), 6000);
    FreeSound(h, SoundFreeQuiet);
  }
  ASSERT_EQ(SetSoundLoadMode(SoundLoadDecoded), 0);
  EXPECT_EQ(PrepareSound((dir / "missing.ogg").c_str()), -1);
  // Preparing a missing file fails, but an undecodable one is accepted; its failure surfaces at
  // LoadSound.
  EXPECT_EQ(PrepareSound(bad.c_str()), 0);
  EXPECT_EQ(LoadSound(bad.c_str(), SoundVoices, SoundUnusedArgument), -1);
}

}  // namespace

// ---- nobody listening ----------------------------------------------------------

// A sound measured instead of decoded and mixed (SetSoundSilent) starts,
// loops and ends on the very clock step where the mixed one does: a run
// without a listener waits for a music's end as a heard one does. Lengths
// that do not fall on a pull's edge, resampled ones and looping ones alike.
class SilentSoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MediaEnd();
    // Silent mode is switched off after MediaEnd, so later tests mix audio again.
    SetSoundSilent(0);
  }

  // The clock steps (31 ms frames, ProcessMessage after each) until the sound
  // stops playing, at most `limit`; a looping one is stopped after `stopAt`
  // steps, then started again once.
  static int StepsUntilEnd(bool silent, const std::vector<uint8_t>& file, int mode, int type, int limit, int stopAt) {
    headless::Reset(1000);
    SetLogOutput(0);
    ChangeWindowMode(1);
    SetAllowMultipleInstances(1);
    // Silent mode is set before MediaInit; the opposite setting after it must be refused.
    EXPECT_EQ(SetSoundSilent(silent ? 1 : 0), 0);
    EXPECT_EQ(MediaInit(), 0);
    EXPECT_EQ(SetSoundSilent(silent ? 0 : 1), -1) << "only while the sound area is down";
    EXPECT_EQ(SetSoundLoadMode(mode), 0);
    const int h = media::LoadSoundFromMemory(file.data(), file.size(), 3);
    EXPECT_GE(h, 0);
    // The 7 ms offset after Reset places the start between pulls.
    headless::AdvanceMs(7);  // starts off a pull's edge
    EXPECT_EQ(StartSound(h, type, PlayFromStart), 0);
    int steps = 0;
    // Round 0 runs until the sound ends, stops at step stopAt, or steps reaches limit. Round 1
    // restarts it once without looping and runs to its end. steps counts across both rounds, so
    // limit caps the total.
    for (int round = 0; round < 2; ++round) {
      while (IsSoundPlaying(h) == 1 && steps < limit) {
        // A stopAt of -1 never matches, so sounds that do not loop play out.
        if (steps == stopAt) StopSound(h);
        headless::AdvanceMs(31);
        ProcessMessage();
        ++steps;
      }
      if (round == 0) StartSound(h, PlayBackground, PlayFromStart);
    }
    MediaEnd();
    // The total step count is what the mixed and silent runs must agree on.
    return steps;
  }
};

TEST_F(SilentSoundTest, EndsOnTheSameStepAsTheMixedSound) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int mode, type, stopAt;
  };
  const Case cases[] = {
      {"wave effect", PcmWave(Counter(Frames(500) + 17), 2, Rate), SoundLoadDecoded, PlayBackground, -1},
      {"resampled wave effect", PcmWave(Counter(11025 * 3 / 4 + 5, 20000), 1, 22050), SoundLoadDecoded, PlayBackground,
       -1},
      {"ogg effect", EncodeOgg(soundtest::Sine(Frames(700) + 3, 2, Rate, 440, 0.3), 2, Rate), SoundLoadDecoded,
       PlayBackground, -1},
      {"resampled ogg stream", EncodeOgg(soundtest::Sine(32000 * 2 + 123, 1, 32000, 330, 0.3), 1, 32000),
       SoundLoadStream, PlayBackground, -1},
      {"ogg stream from memory", EncodeOgg(soundtest::Sine(Frames(1300), 2, Rate, 550, 0.3), 2, Rate),
       SoundLoadMemoryCopy, PlayBackground, -1},
      {"looping effect", PcmWave(Counter(Frames(90) + 1), 2, Rate), SoundLoadDecoded, PlayLoop, 40},
      {"looping stream", EncodeOgg(soundtest::Sine(Frames(400), 2, Rate, 660, 0.3), 2, Rate), SoundLoadStream, PlayLoop,
       70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    // The same file, mode and type run first mixed and then silent; their step counts must match.
    const int mixed = StepsUntilEnd(false, c.file, c.mode, c.type, 1000, c.stopAt);
    const int silent = StepsUntilEnd(true, c.file, c.mode, c.type, 1000, c.stopAt);
    // More than 3 and fewer than 1000 steps shows the sound really played and ended before the
    // limit.
    EXPECT_GT(mixed, 3);
    EXPECT_LT(mixed, 1000);
    EXPECT_EQ(silent, mixed);
  }
}

// The length read from the headers is the length a full decode gives.
TEST(SoundLength, HeadersAgreeWithAFullDecode) {
  // Stereo and mono sources at 44100, 22050, 48000 and 32000 Hz, with frame counts that are not
  // whole seconds.
  const std::vector<uint8_t> files[] = {
      PcmWave(Counter(12345), 2, Rate),
      PcmWave(Counter(12345), 1, 22050),
      PcmWave(Counter(999), 2, 48000),
      EncodeOgg(soundtest::Sine(54321, 2, Rate, 440, 0.3), 2, Rate),
      EncodeOgg(soundtest::Sine(32000 + 7, 1, 32000, 440, 0.3), 1, 32000),
      EncodeOgg(soundtest::Sine(22050 * 3 + 1, 2, 22050, 440, 0.3), 2, 22050),
  };
  for (const auto& file : files) {
    auto source = media::sound::MemoryViewSource(file.data(), file.size());
    // The decoder must report a positive frame count before the lengths are compared.
    ASSERT_GT(media::sound::OpenDecoder(source.get())->Frames(), 0);
    const int64_t length = media::sound::OutputLength(source.get());
    std::vector<int16_t> pcm;
    ASSERT_TRUE(media::sound::DecodeToOutput(source.get(), &pcm));
    // Half the decoded sample count is the frame count, which must equal the length read from the
    // headers.
    EXPECT_EQ(length, static_cast<int64_t>(pcm.size() / 2));
  }
}
