// The decoders on tiny files of every format, their refusal of truncated and
// oversized input, and loading through LoadImage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file/archive_fixture.h"
#include "image/image_files.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "support/test_support.h"

namespace {

using imgtest::Bytes;
using imgtest::Pixels;
using media::DecodedImage;
using media::DecodeImage;

// 3 x 2: red, green, blue / white, half-transparent grey, magenta.
const Pixels SamplePixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0x80808080u, 0xFFFF00FFu};

uint32_t Opaque(uint32_t p) { return p | 0xFF000000u; }

struct FormatCase {
  const char* name;
  Bytes file;
  bool hasAlpha;
  Pixels expected;
};

std::vector<FormatCase> Cases() {
  Pixels opaque;
  for (uint32_t p : SamplePixels) opaque.push_back(Opaque(p));
  Pixels keyed = opaque;
  keyed[1] = 0x0000FF00u;  // the tRNS colour
  Pixels flat(12 * 3, 0xFF204060u);
  flat[5] = 0xFF000000u;
  return {
      {"bmp24", imgtest::Bmp(3, 2, 24, SamplePixels), false, opaque},
      {"bmp32 top-down", imgtest::Bmp(3, 2, 32, SamplePixels, true), false, opaque},
      {"png rgba", imgtest::Png(3, 2, SamplePixels, true), true, SamplePixels},
      {"png tRNS", imgtest::Png(3, 2, SamplePixels, false, 0x00FF00), true, keyed},
      {"raw8", imgtest::RawBgra(3, 2, 1, SamplePixels), true, SamplePixels},
      {"raw16", imgtest::RawBgra(3, 2, 2, SamplePixels), true, SamplePixels},
      {"tga32", imgtest::Tga(3, 2, 32, SamplePixels, false), true, SamplePixels},
      {"tga24 rle", imgtest::Tga(12, 3, 24, flat, true), false, flat},
      {"tga32 rle top-down", imgtest::Tga(3, 2, 32, SamplePixels, true, true), true, SamplePixels},
      {"dds", imgtest::Dds(3, 2, SamplePixels), true, SamplePixels},
  };
}

TEST(Decode, EachFormatGivesItsPixels) {
  for (const FormatCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    DecodedImage img;
    ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), &img));
    EXPECT_EQ(img.hasAlpha, c.hasAlpha);
    ASSERT_EQ(img.pixels.size(), c.expected.size());
    EXPECT_EQ(Pixels(img.pixels.begin(), img.pixels.end()), c.expected);
  }
}

TEST(Decode, JpegIsNearTheOriginal) {
  Pixels px(16 * 16, 0xFF3070B0u);
  Bytes file = imgtest::Jpeg(16, 16, px);
  DecodedImage img;
  ASSERT_TRUE(DecodeImage(file.data(), file.size(), &img));
  EXPECT_EQ(img.width, 16);
  EXPECT_FALSE(img.hasAlpha);
  for (uint32_t p : img.pixels) {
    EXPECT_EQ(p >> 24, 255u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(int((p >> (8 * c)) & 255), int((0x3070B0u >> (8 * c)) & 255), 3);
  }
}

// Every file cut short, at several places, is refused: none crashes or
// reads past its end (the asan build checks the latter).
TEST(Decode, TruncatedFilesAreRefused) {
  std::vector<FormatCase> cases = Cases();
  cases.push_back({"jpeg", imgtest::Jpeg(16, 16, Pixels(256, 0xFF3070B0u)), false, {}});
  for (const FormatCase& c : cases) {
    for (size_t keep : {size_t(0), size_t(3), size_t(17), c.file.size() / 2, c.file.size() - 1}) {
      SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(keep));
      Bytes cut(c.file.begin(), c.file.begin() + std::ptrdiff_t(keep));
      DecodedImage img;
      EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), &img));
    }
  }
}

// Where a JPEG's entropy-coded data of its first scan starts.
size_t ScanDataStart(const Bytes& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
  return 0;
}

// A JPEG cut inside its scan data and closed with an end-of-image marker is
// refused, however the cut falls: the decoder reports the missing data.
TEST(Decode, JpegCutInsideItsScanIsRefused) {
  Pixels noise(64 * 64);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"baseline colour", imgtest::Jpeg(64, 64, noise)},
      {"progressive grey", imgtest::GreyJpeg(64, 64, noise, {false, 1})},
  };
  for (const Case& c : cases) {
    size_t start = ScanDataStart(c.file);
    ASSERT_GT(start, 0u) << c.name;
    DecodedImage whole;
    ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), &whole)) << c.name;
    for (size_t keep : {start, start + 1, start + (c.file.size() - start) / 2, c.file.size() - 3}) {
      SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(keep) + " of " + std::to_string(c.file.size()));
      Bytes cut(c.file.begin(), c.file.begin() + std::ptrdiff_t(keep));
      cut.push_back(0xFF);
      cut.push_back(0xD9);
      DecodedImage img;
      EXPECT_FALSE(DecodeImage(cut.data(), cut.size(), &img));
    }
  }
}

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

struct NamedFile {
  const char* name;
  Bytes file;
};

Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t v : bytes) b[at++] = v;
  return b;
}

// An 8 x 8 grey baseline JPEG; *sof is set to the offset of its frame marker.
Bytes SmallGreyJpeg(size_t* sof) {
  Bytes jpeg = imgtest::GreyJpeg(8, 8, Pixels(64, 0xFF808080u), {});
  *sof = 0;
  for (size_t i = 2; i + 1 < jpeg.size() && !*sof; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) *sof = i;
  return jpeg;
}

// Headers that the rest of the file cannot honour, and JPEG codings the
// loader does not take (also the fuzzer's regression inputs).
std::vector<NamedFile> ImpossibleFiles() {
  Bytes bmp = imgtest::Bmp(3, 2, 24, SamplePixels);
  size_t sof = 0;
  Bytes jpeg = SmallGreyJpeg(&sof);
  // A whole PNG of 16384 x 16384 with a correct header check sum and no image data.
  Bytes png = imgtest::Png(1, 1, {0xFF000000u}, true);
  png = Patched(png, 16, {0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00});
  uint32_t crc = Crc32(png.data() + 12, 17);
  png = Patched(png, 29, {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  Pixels grey(16 * 16, 0xFF808080u);
  Bytes cut = imgtest::Jpeg(16, 16, grey);
  cut.resize(ScanDataStart(cut) + 2);
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  Bytes bigCut = Patched(cut, 0, {});
  for (size_t i = 2; i + 1 < bigCut.size(); ++i)
    if (bigCut[i] == 0xFF && bigCut[i + 1] == 0xC0) {
      bigCut = Patched(bigCut, i + 5, {0x40, 0x00, 0x40, 0x00});
      break;
    }
  return {
      {"bmp-pixel-offset-0", Patched(bmp, 10, {0, 0, 0, 0})},
      {"bmp-pixel-offset-inside-header", Patched(bmp, 10, {20, 0, 0, 0})},
      {"jpeg-claims-16384", Patched(jpeg, sof + 5, {0x40, 0x00, 0x40, 0x00})},
      {"jpeg-cut-in-scan-with-eoi", cut},
      {"jpeg-claims-16384-cut-in-scan-with-eoi", bigCut},
      {"png-claims-16384", png},
      {"jpeg-arithmetic", imgtest::GreyJpeg(16, 16, grey, {true, -1})},
      {"jpeg-320-scans", imgtest::GreyJpeg(16, 16, grey, {false, 4})},
  };
}

TEST(Decode, RefusesImpossibleHeaders) {
  for (const NamedFile& c : ImpossibleFiles()) {
    DecodedImage img;
    EXPECT_FALSE(DecodeImage(c.file.data(), c.file.size(), &img)) << c.name;
  }
  // Within the limits the same codings decode.
  size_t sof = 0;
  for (const Bytes& file : {imgtest::GreyJpeg(16, 16, Pixels(256, 0xFF808080u), {false, 3}), SmallGreyJpeg(&sof)}) {
    DecodedImage img;
    EXPECT_TRUE(DecodeImage(file.data(), file.size(), &img));
  }
}

TEST(Decode, RefusesOversizeAndUnknownData) {
  Bytes wide = imgtest::RawBgra(1, 1, 1, {0});
  wide[8] = 0x01;  // width 16385
  wide[9] = 0x40;
  wide.resize(16 + 16385 * 4, 0);
  Bytes rawFine = imgtest::RawBgra(1, 1, 1, {0});
  rawFine[8] = 0x00;
  rawFine[9] = 0x40;  // width 16384 is the limit and still allowed
  rawFine.resize(16 + 16384 * 4, 0);
  Bytes badFormat = imgtest::RawBgra(1, 1, 1, {0});
  badFormat[4] = 0x07;
  Bytes text = {'h', 'e', 'l', 'l', 'o'};
  DecodedImage img;
  EXPECT_FALSE(DecodeImage(wide.data(), wide.size(), &img));
  EXPECT_TRUE(DecodeImage(rawFine.data(), rawFine.size(), &img));
  EXPECT_FALSE(DecodeImage(badFormat.data(), badFormat.size(), &img));
  EXPECT_FALSE(DecodeImage(text.data(), text.size(), &img));
  EXPECT_FALSE(DecodeImage(nullptr, 0, &img));
}

class LoadTest : public qmtest::MediaTest {};

// Loaded pictures get the colour key current at load time baked in.
TEST_F(LoadTest, KeyFromLoadTimeAndFailureLeavesNoImage) {
  Bytes bmp = imgtest::Bmp(3, 2, 24, SamplePixels);
  media::FacadeGuard guard;
  SetTransparentColor(255, 0, 255);
  int keyed = media::LoadImageFromMemory(bmp.data(), bmp.size(), "sample.bmp");
  SetTransparentColor(0, 0, 0);
  int unkeyed = media::LoadImageFromMemory(bmp.data(), bmp.size(), "sample.bmp");
  ASSERT_GE(keyed, 0);
  ASSERT_GE(unkeyed, 0);
  SelectDrawTarget(DrawTargetBack);
  DrawRectangle(0, 0, 640, 480, PackColor(0, 0, 40), RectFilled);
  DrawImage(0, 0, keyed, DrawTransparent);
  DrawImage(0, 2, unkeyed, DrawTransparent);
  ASSERT_EQ(PresentFrame(), 0);
  const std::vector<uint32_t>& f = headless::Frame();
  EXPECT_EQ(f[2 * 640 + 0], 0xFF0000u);
  EXPECT_EQ(f[0 * 640 + 2], 0x0000FFu);
  EXPECT_EQ(f[1 * 640 + 2], 0x000028u);  // magenta keyed out: background shows
  EXPECT_EQ(f[3 * 640 + 2], 0xFF00FFu);  // loaded under a black key: magenta drawn

  int before = media::ImageCount();
  Bytes junk(100, 0xAB);
  EXPECT_EQ(media::LoadImageFromMemory(junk.data(), junk.size(), "junk.png"), -1);
  EXPECT_EQ(media::ImageCount(), before);
}

// Through the data-file operations: a plain file and an archive member of
// the same picture load alike; missing and undecodable files give -1.
TEST_F(LoadTest, LoadImageReadsPlainFilesAndArchiveMembers) {
  qmtest::ScratchDir dir(true);
  SetArchiveExtension("zq");
  SetArchiveKey(media::archive::GameKey);
  const Bytes png = imgtest::Png(3, 2, SamplePixels, true);
  dir.Write("plain/pic.png", png);
  qmtest::ArchiveSpec spec;
  spec.files = {{"res/pic.png", png}, {"res/bad.png", Bytes(40, 0x89)}};
  dir.Write("data.zq", qmtest::BuildArchive(spec));
  for (const char* path : {"plain/pic.png", "data/res/pic.png"}) {
    SCOPED_TRACE(path);
    int h = LoadImage(path, ImageTextured);
    ASSERT_GE(h, 0);
    int w = 0, ht = 0;
    ASSERT_TRUE(media::ImageSize(h, &w, &ht));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(ht, 2);
    EXPECT_EQ(FreeImage(h, ImageFreeLogged), 0);
  }
  int before = media::ImageCount();
  EXPECT_EQ(LoadImage("plain/missing.png", ImageTextured), -1);
  EXPECT_EQ(LoadImage("data/res/bad.png", ImageTextured), -1);
  EXPECT_EQ(LoadImage(nullptr, ImageTextured), -1);
  EXPECT_EQ(media::ImageCount(), before);
  SetArchiveExtension(nullptr);
  SetArchiveKey(nullptr);
}

// A picture decoded ahead loads as it would without: the same pixels, the
// colour key current at the load (not at the preparation), a fresh decode
// for a second load; a file that does not decode still fails at its load.
TEST_F(LoadTest, PreparedPicturesLoadAsUnpreparedOnes) {
  qmtest::ScratchDir dir(true);
  dir.Write("pic.bmp", imgtest::Bmp(3, 2, 24, SamplePixels));
  dir.Write("bad.png", Bytes(40, 0x89));
  struct Case {
    const char* what;
    bool prepare;
    int loads;  // the picture is drawn from the last of them
  };
  const Case cases[] = {{"unprepared", false, 1}, {"prepared", true, 1}, {"prepared, loaded twice", true, 2}};
  std::vector<uint32_t> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTransparentColor(0, 0, 0);
    if (c.prepare) {
      ASSERT_EQ(PrepareImage("pic.bmp"), 0);
    }
    SetTransparentColor(255, 0, 255);
    int h = -1;
    for (int i = 0; i < c.loads; ++i) h = LoadImage("pic.bmp", ImageTextured);
    ASSERT_GE(h, 0);
    SelectDrawTarget(DrawTargetBack);
    DrawRectangle(0, 0, 640, 480, PackColor(0, 0, 40), RectFilled);
    DrawImage(0, 0, h, DrawTransparent);
    ASSERT_EQ(PresentFrame(), 0);
    const std::vector<uint32_t> frame(headless::Frame().begin(), headless::Frame().begin() + 2 * 640);
    EXPECT_EQ(frame[1 * 640 + 2], 0x000028u);  // magenta keyed out
    if (reference.empty()) reference = frame;
    EXPECT_EQ(frame, reference);
  }
  EXPECT_EQ(PrepareImage("missing.png"), -1);
  const int before = media::ImageCount();
  EXPECT_EQ(PrepareImage("bad.png"), 0);
  EXPECT_EQ(LoadImage("bad.png", ImageTextured), -1);
  EXPECT_EQ(media::ImageCount(), before);
}

// Writes the fuzzer's seed corpus: run with --gtest_also_run_disabled_tests
// --gtest_filter=Decode.DISABLED_WriteFuzzCorpus.
TEST(Decode, DISABLED_WriteFuzzCorpus) {
  std::string dir = std::string(QM_SOURCE_DIR) + "/fuzz/corpus/image";
  std::filesystem::create_directories(dir);
  std::vector<FormatCase> cases = Cases();
  cases.push_back({"jpeg", imgtest::Jpeg(8, 8, Pixels(64, 0xFF3070B0u), 50), false, {}});
  for (const FormatCase& c : cases) {
    std::string name = c.name;
    for (char& ch : name)
      if (ch == ' ') ch = '-';
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
  }
  for (const NamedFile& c : ImpossibleFiles()) {
    std::ofstream out(dir + "/" + c.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
  }
}

}  // namespace
