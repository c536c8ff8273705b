// Archive coder and data-file benchmarks, each side by side with zlib on the
// same bytes:
//   - LZ decoding against zlib inflate of the same members packed at level 6;
//   - LZ packing, with the packed size against zlib level 9 as counters;
//   - opening a member of an open archive of a few hundred members.
// The synthetic corpus: rendered pictures as 32-bit pixels, PCM sound effects
// and music notes, and stage/script text, split into file-sized members as a
// data set would be.
//
// When the data set has been built (the folder in QM_BENCH_RES, else
// QM_RUN_DIR/data/res), the same measurements also run on its renderings: its
// pictures decoded to 32-bit BMP bytes and its Ogg sounds to 16-bit PCM WAV
// bytes, a share of each kind by decoded size up to QM_BENCH_RES_MIB MiB
// (default 32; 0 = all), plus its own small members (text, stages, tables) as
// they are.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "media/file/archive_format.h"
#include "media/file/file.h"
#include "media/image/image_internal.h"

namespace ar = media::archive;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void PutPixel(Bytes* img, int w, int x, int y, uint32_t argb) {
  memcpy(img->data() + (static_cast<size_t>(y) * w + x) * 4, &argb, 4);
}

uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// A background: a vertical gradient with a horizontal sheen and a tiled pattern.
Bytes Background(int w, int h, std::mt19937& rng) {
  Bytes img(static_cast<size_t>(w) * h * 4);
  int r0 = rng() % 200, g0 = rng() % 200, b0 = rng() % 200, tile = 16 << (rng() % 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool mark = ((x / tile) + (y / tile)) % 2 == 0 && (x % tile) > 2 && (y % tile) > 2;
      int shade = y * 80 / h + (x * 16 / w) + (mark ? 12 : 0);
      PutPixel(&img, w, x, y, Rgb(r0 + shade, g0 + shade / 2, b0 + shade * 3 / 4));
    }
  return img;
}

// A sprite sheet: rows of animation frames (each design drawn eight times,
// bobbing and with a moving limb), outlined and shaded, on transparent magenta.
Bytes SpriteSheet(int w, int h, std::mt19937& rng) {
  Bytes img(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PutPixel(&img, w, x, y, 0xFFFF00FFu);
  const int cell = 32;
  for (int cy = 0; cy + cell <= h; cy += cell) {
    int radius = 8 + static_cast<int>(rng() % 6);
    int r = rng() % 256, g = rng() % 256, b = rng() % 256;
    for (int frame = 0, cx = 0; cx + cell <= w; cx += cell, ++frame) {
      int bob = frame % 2, limb = frame % 4;
      for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
          int dx = x - cell / 2, dy = y - cell / 2 + bob, d2 = dx * dx + dy * dy;
          bool body = d2 <= radius * radius;
          bool arm = y >= cell / 2 + limb && y < cell / 2 + limb + 3 && x >= 3 && x < cell / 2 - radius + 3;
          if (!body && !arm) continue;
          bool edge = body && d2 > (radius - 1) * (radius - 1);
          int light = (dx + dy < 0) ? 40 : 0;
          PutPixel(&img, w, cx + x, cy + y,
                   edge  ? Rgb(0, 0, 0)
                   : arm ? Rgb(r / 2, g / 2, b / 2)
                         : Rgb(r + light, g + light, b + light));
        }
    }
  }
  return img;
}

void PutSample(Bytes* pcm, size_t frame, int16_t left, int16_t right) {
  memcpy(pcm->data() + frame * 4, &left, 2);
  memcpy(pcm->data() + frame * 4 + 2, &right, 2);
}

// One note: square, triangle or sine at an integer period, with a stepped
// (tracker-style) or a smoothly decaying envelope.
void Note(Bytes* pcm, size_t at, size_t len, int kind, int period, int volume) {
  for (size_t i = 0; i < len; ++i) {
    int phase = static_cast<int>(i % period);
    double v;
    if (kind == 0) {
      v = (phase < period / 2 ? 1.0 : -1.0) * (1.0 - static_cast<double>(i * 8 / len) / 8);
    } else if (kind == 1) {
      v = (phase < period / 2 ? phase * 4.0 - period : 3.0 * period - phase * 4.0) / period *
          (1.0 - static_cast<double>(i * 4 / len) / 4);
    } else {
      v = std::exp(-3.0 * static_cast<double>(i) / len) * std::sin(2 * M_PI * phase / period);
    }
    int16_t s = static_cast<int16_t>(v * volume);
    PutSample(pcm, at + i, s, static_cast<int16_t>(s * 3 / 4));
  }
}

// A sound effect: a few notes, then silence.
Bytes Effect(std::mt19937& rng) {
  size_t frames = 11025 + rng() % 22050;
  Bytes pcm(frames * 4);
  for (size_t at = 0; at + 2000 < frames * 3 / 4;) {
    size_t len = 1500 + rng() % 4000;
    len = std::min(len, frames - at);
    Note(&pcm, at, len, static_cast<int>(rng() % 3), 30 + static_cast<int>(rng() % 150), 9000);
    at += len;
  }
  return pcm;
}

// A music loop rendered from patterns: four bars of eight notes, played in
// the order A A B A C A B A, so that whole bars repeat.
Bytes Music(std::mt19937& rng) {
  const size_t noteFrames = 5512, barFrames = noteFrames * 8;
  std::vector<Bytes> bars;
  for (int b = 0; b < 3; ++b) {
    Bytes bar(barFrames * 4);
    int kind = static_cast<int>(rng() % 3);
    for (int n = 0; n < 8; ++n)
      if (rng() % 5) Note(&bar, n * noteFrames, noteFrames, kind, 50 + static_cast<int>(rng() % 8) * 25, 7000);
    bars.push_back(std::move(bar));
  }
  Bytes pcm;
  for (int b : {0, 0, 1, 0, 2, 0, 1, 0}) pcm.insert(pcm.end(), bars[b].begin(), bars[b].end());
  return pcm;
}

// Stage files (seven rows of cell letters) and novel scripts (commands with
// arguments from the scenes' small sets of pictures, positions and waits).
Bytes Text(size_t bytes, std::mt19937& rng) {
  static const char* commands[] = {"wait", "show", "face", "text", "music", "fade", "bg", "se", "hide", "move"};
  static const char* pictures[] = {"nv_bg01", "nv_bg02", "ch_quill_a", "ch_quill_b", "ch_moss", "ev_marsh"};
  std::string s;
  if (rng() % 2) {
    int width = 120 + static_cast<int>(rng() % 200);
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < width; ++col) {
        int pick = static_cast<int>(rng() % 40);
        s += pick < 30 ? '.' : pick < 34 ? '#' : "oO^v<>=IE1234"[rng() % 13];
      }
      s += "\r\n";
    }
  }
  while (s.size() < bytes) {
    const char* cmd = commands[rng() % 10];
    s += cmd;
    s += ",";
    s += pictures[rng() % 6];
    s += ",";
    s += std::to_string((rng() % 5) * 160) + "," + std::to_string((rng() % 4) * 120) + "," +
         std::to_string((rng() % 4) * 16);
    s += "\r\n";
  }
  s.resize(bytes);
  return Bytes(s.begin(), s.end());
}

enum Kind { Pictures, Sprites, Effects, MusicLoops, Texts, KindCount };
const char* const KindNames[KindCount] = {"pictures", "sprites", "effects", "music", "text"};

struct Member {
  Kind kind;
  Bytes bytes;
};

// About 27 MiB of members.
const std::vector<Member>& Members() {
  static std::vector<Member> members = [] {
    std::mt19937 rng(1234);
    std::vector<Member> m;
    for (int i = 0; i < 12; ++i) m.push_back({Pictures, Background(640, 480, rng)});
    for (int i = 0; i < 16; ++i) m.push_back({Sprites, SpriteSheet(256, 256, rng)});
    for (int i = 0; i < 40; ++i) m.push_back({Effects, Effect(rng)});
    for (int i = 0; i < 3; ++i) m.push_back({MusicLoops, Music(rng)});
    for (int i = 0; i < 60; ++i) m.push_back({Texts, Text(6000 + (i % 5) * 5000, rng)});
    return m;
  }();
  return members;
}

const std::vector<Bytes>& Corpus() {
  static std::vector<Bytes> corpus = [] {
    std::vector<Bytes> c;
    for (const Member& m : Members()) c.push_back(m.bytes);
    return c;
  }();
  return corpus;
}

size_t CorpusBytes() {
  size_t n = 0;
  for (const Bytes& b : Corpus()) n += b.size();
  return n;
}

std::vector<Bytes> Packed() {
  std::vector<Bytes> out;
  for (const Bytes& b : Corpus()) out.push_back(ar::LzEncode(b.data(), b.size()));
  return out;
}

std::vector<Bytes> Zlibbed(int level) {
  std::vector<Bytes> out;
  for (const Bytes& b : Corpus()) {
    uLongf size = compressBound(b.size());
    Bytes z(size);
    compress2(z.data(), &size, b.data(), b.size(), level);
    z.resize(size);
    out.push_back(std::move(z));
  }
  return out;
}

size_t Total(const std::vector<Bytes>& v) {
  size_t n = 0;
  for (const Bytes& b : v) n += b.size();
  return n;
}

void BM_LzDecode(benchmark::State& state) {
  static const std::vector<Bytes> packed = Packed();
  Bytes out;
  for (auto _ : state) {
    for (const Bytes& p : packed) {
      if (!ar::LzDecode(p.data(), p.size(), &out)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_LzDecode)->Unit(benchmark::kMillisecond);

// The anchor: zlib inflate of the same members packed at level 6.
void BM_ZlibInflate(benchmark::State& state) {
  static const std::vector<Bytes> packed = Zlibbed(6);
  const std::vector<Bytes>& corpus = Corpus();
  Bytes out;
  for (auto _ : state) {
    for (size_t i = 0; i < packed.size(); ++i) {
      out.resize(corpus[i].size());
      uLongf size = out.size();
      if (uncompress(out.data(), &size, packed[i].data(), packed[i].size()) != Z_OK)
        state.SkipWithError("inflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

void BM_LzEncode(benchmark::State& state) {
  size_t packedSize = 0;
  std::vector<Bytes> packed;
  for (auto _ : state) {
    packed = Packed();
    packedSize = Total(packed);
  }
  // Packed size against zlib level 9, per kind of member.
  static const std::vector<Bytes> z9 = Zlibbed(9);
  double lzKind[KindCount] = {}, zKind[KindCount] = {};
  for (size_t i = 0; i < packed.size(); ++i) {
    lzKind[Members()[i].kind] += static_cast<double>(packed[i].size());
    zKind[Members()[i].kind] += static_cast<double>(z9[i].size());
  }
  for (int k = 0; k < KindCount; ++k) state.counters[std::string(KindNames[k]) + "_vs_zlib9"] = lzKind[k] / zKind[k];
  static const size_t zlib9 = Total(Zlibbed(9));
  static const size_t zlib6 = Total(Zlibbed(6));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
  state.counters["corpus_MiB"] = static_cast<double>(CorpusBytes()) / (1 << 20);
  state.counters["lz_ratio"] = static_cast<double>(packedSize) / static_cast<double>(CorpusBytes());
  state.counters["zlib9_ratio"] = static_cast<double>(zlib9) / static_cast<double>(CorpusBytes());
  state.counters["zlib6_ratio"] = static_cast<double>(zlib6) / static_cast<double>(CorpusBytes());
  state.counters["lz_vs_zlib9"] = static_cast<double>(packedSize) / static_cast<double>(zlib9);
}
BENCHMARK(BM_LzEncode)->Unit(benchmark::kMillisecond)->Iterations(1);

// The anchor for packing speed: zlib level 9 on the same members.
void BM_ZlibDeflate9(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Total(Zlibbed(9)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CorpusBytes()));
}
BENCHMARK(BM_ZlibDeflate9)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- renderings of the built data set ----

void PutLe(Bytes* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A bottom-up 32-bit BMP of the decoded picture, as an image tool would save it.
Bytes BmpBytes(const media::DecodedImage& img) {
  const uint32_t pixelBytes = static_cast<uint32_t>(img.pixels.size() * 4);
  Bytes b{'B', 'M'};
  PutLe(&b, 54 + pixelBytes, 4);
  PutLe(&b, 0, 4);
  PutLe(&b, 54, 4);
  PutLe(&b, 40, 4);
  PutLe(&b, static_cast<uint32_t>(img.width), 4);
  PutLe(&b, static_cast<uint32_t>(img.height), 4);
  PutLe(&b, 1, 2);
  PutLe(&b, 32, 2);
  for (int i = 0; i < 6; ++i) PutLe(&b, 0, 4);
  for (int y = img.height - 1; y >= 0; --y)
    for (int x = 0; x < img.width; ++x) PutLe(&b, img.pixels[static_cast<size_t>(y) * img.width + x], 4);
  return b;
}

// The whole Ogg Vorbis file as a 16-bit PCM WAV file; empty when it does not decode.
Bytes WavBytes(const std::string& path) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return {};
  vorbis_info* info = ov_info(&vf, -1);
  Bytes pcm;
  char buffer[65536];
  int section = 0;
  for (;;) {
    long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got <= 0) break;
    pcm.insert(pcm.end(), buffer, buffer + got);
  }
  const uint32_t channels = info ? static_cast<uint32_t>(info->channels) : 2;
  const uint32_t rate = info ? static_cast<uint32_t>(info->rate) : 44100;
  ov_clear(&vf);
  Bytes b{'R', 'I', 'F', 'F'};
  PutLe(&b, static_cast<uint32_t>(36 + pcm.size()), 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, 16, 4);
  PutLe(&b, 1, 2);
  PutLe(&b, channels, 2);
  PutLe(&b, rate, 4);
  PutLe(&b, rate * channels * 2, 4);
  PutLe(&b, channels * 2, 2);
  PutLe(&b, 16, 2);
  for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
  PutLe(&b, static_cast<uint32_t>(pcm.size()), 4);
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

std::string ResDir() {
  const char* env = getenv("QM_BENCH_RES");
#ifdef QM_RUN_DIR
  if (!env || !*env) return std::string(QM_RUN_DIR) + "/data/res";
#endif
  return env ? env : "";
}

bool HaveRes() {
  std::error_code ec;
  std::string dir = ResDir();
  return !dir.empty() && fs::is_directory(dir, ec);
}

enum ResKind { ResPictures, ResSounds, ResOwn, ResKindCount };
const char* const ResKindNames[ResKindCount] = {"pictures", "sounds", "own"};

struct ResCorpus {
  std::vector<Bytes> rendered;  // pictures then sounds, each in path order
  std::vector<ResKind> kinds;
  std::vector<Bytes> own;  // the data set's other members as they are
  size_t renderedBytes = 0;
};

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const ResCorpus& Res() {
  static ResCorpus corpus = [] {
    ResCorpus c;
    std::vector<fs::path> pictures, sounds, own;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(ResDir(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string ext = it->path().extension().string();
      for (char& ch : ext) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
      (ext == ".png" || ext == ".jpg" || ext == ".jpeg" ? pictures
       : ext == ".ogg"                                  ? sounds
                                                        : own)
          .push_back(it->path());
    }
    for (auto* list : {&pictures, &sounds, &own}) std::sort(list->begin(), list->end());
    // Each kind gets the share of the budget that it has of the whole data
    // set, by decoded size; members are taken whole.
    std::vector<Bytes> renderedPictures;
    size_t pictureBytes = 0, soundBytes = 0;
    for (const fs::path& p : pictures) {
      Bytes file = ReadAll(p);
      media::DecodedImage img;
      if (!media::DecodeImage(file.data(), file.size(), &img)) continue;
      renderedPictures.push_back(BmpBytes(img));
      pictureBytes += renderedPictures.back().size();
    }
    std::vector<uint64_t> soundSizes;
    for (const fs::path& p : sounds) {
      OggVorbis_File vf;
      uint64_t bytes = 0;
      if (ov_fopen(p.c_str(), &vf) == 0) {
        vorbis_info* info = ov_info(&vf, -1);
        ogg_int64_t frames = ov_pcm_total(&vf, -1);
        if (info && frames > 0) bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(info->channels) * 2 + 44;
        ov_clear(&vf);
      }
      soundSizes.push_back(bytes);
      soundBytes += bytes;
    }
    const char* mibText = getenv("QM_BENCH_RES_MIB");
    const double mib = mibText && *mibText ? atof(mibText) : 32.0;
    const double total = static_cast<double>(pictureBytes + soundBytes);
    const double budget = mib > 0 ? mib * (1 << 20) : total;
    const double pictureShare = total > 0 ? budget * pictureBytes / total : 0;
    size_t taken = 0;
    for (Bytes& b : renderedPictures) {
      if (taken > 0 && taken + b.size() > pictureShare) break;
      taken += b.size();
      c.rendered.push_back(std::move(b));
      c.kinds.push_back(ResPictures);
    }
    const double soundShare = budget - pictureShare;
    taken = 0;
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (soundSizes[i] == 0) continue;
      if (taken > 0 && taken + soundSizes[i] > soundShare) continue;  // a smaller one may still fit
      Bytes wav = WavBytes(sounds[i].string());
      if (wav.empty()) continue;
      taken += wav.size();
      c.rendered.push_back(std::move(wav));
      c.kinds.push_back(ResSounds);
    }
    for (const fs::path& p : own) c.own.push_back(ReadAll(p));
    for (const Bytes& b : c.rendered) c.renderedBytes += b.size();
    return c;
  }();
  return corpus;
}

std::vector<Bytes> ZlibAll(const std::vector<Bytes>& members, int level) {
  std::vector<Bytes> out;
  for (const Bytes& b : members) {
    uLongf size = compressBound(b.size());
    Bytes z(size);
    compress2(z.data(), &size, b.data(), b.size(), level);
    z.resize(size);
    out.push_back(std::move(z));
  }
  return out;
}

// Packed size of a member as an archive stores it: LZ when that is smaller.
size_t MemberSize(const Bytes& b) {
  uint32_t storedSize = 0;
  return ar::EncodeMember(b.data(), b.size(), 2, false, &storedSize).size();
}

void BM_LzDecodeRendered(benchmark::State& state) {
  const ResCorpus& res = Res();
  static const std::vector<Bytes> packed = [&] {
    std::vector<Bytes> out;
    for (const Bytes& b : res.rendered) out.push_back(ar::LzEncode(b.data(), b.size()));
    return out;
  }();
  Bytes out;
  for (auto _ : state) {
    for (const Bytes& p : packed) {
      if (!ar::LzDecode(p.data(), p.size(), &out)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * res.renderedBytes));
  state.counters["corpus_MiB"] = static_cast<double>(res.renderedBytes) / (1 << 20);
}

// The anchor: zlib inflate of the same renderings packed at level 6.
void BM_ZlibInflateRendered(benchmark::State& state) {
  const ResCorpus& res = Res();
  static const std::vector<Bytes> packed = ZlibAll(res.rendered, 6);
  Bytes out;
  for (auto _ : state) {
    for (size_t i = 0; i < packed.size(); ++i) {
      out.resize(res.rendered[i].size());
      uLongf size = out.size();
      if (uncompress(out.data(), &size, packed[i].data(), packed[i].size()) != Z_OK)
        state.SkipWithError("inflate failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * res.renderedBytes));
}

// Packing the renderings member by member as the archive tool does; the
// counters give the packed size against zlib level 9 on the same members,
// per kind and for the data set's own members as they are.
void BM_LzEncodeRendered(benchmark::State& state) {
  const ResCorpus& res = Res();
  std::vector<size_t> sizes;
  for (auto _ : state) {
    sizes.clear();
    for (const Bytes& b : res.rendered) sizes.push_back(MemberSize(b));
  }
  static const std::vector<Bytes> z9 = ZlibAll(res.rendered, 9);
  double lz = 0, z = 0, lzKind[ResKindCount] = {}, zKind[ResKindCount] = {};
  for (size_t i = 0; i < sizes.size(); ++i) {
    lzKind[res.kinds[i]] += static_cast<double>(sizes[i]);
    zKind[res.kinds[i]] += static_cast<double>(z9[i].size());
  }
  for (const Bytes& b : res.own) lzKind[ResOwn] += static_cast<double>(MemberSize(b));
  for (const Bytes& b : ZlibAll(res.own, 9)) zKind[ResOwn] += static_cast<double>(b.size());
  for (int k = 0; k < ResKindCount; ++k) {
    if (k != ResOwn) lz += lzKind[k], z += zKind[k];
    if (zKind[k] > 0) state.counters[std::string(ResKindNames[k]) + "_vs_zlib9"] = lzKind[k] / zKind[k];
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * res.renderedBytes));
  state.counters["corpus_MiB"] = static_cast<double>(res.renderedBytes) / (1 << 20);
  state.counters["own_KiB"] = zKind[ResOwn] > 0 ? lzKind[ResOwn] / 1024 : 0;
  state.counters["lz_ratio"] = lz / static_cast<double>(res.renderedBytes);
  state.counters["zlib9_ratio"] = z / static_cast<double>(res.renderedBytes);
  state.counters["lz_vs_zlib9"] = lz / z;
}

// The anchor for packing speed: zlib level 9 on the same renderings.
void BM_ZlibDeflate9Rendered(benchmark::State& state) {
  const ResCorpus& res = Res();
  for (auto _ : state) benchmark::DoNotOptimize(ZlibAll(res.rendered, 9).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * res.renderedBytes));
}

// An archive of 300 members (a few KiB each) in a scratch folder, entered.
struct ArchiveFixture {
  std::string dir, previous;
  explicit ArchiveFixture(bool store) {
    char tmpl[] = "/tmp/qm-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    previous = fs::current_path().string();
    ar::PackNode root;
    root.directory = true;
    ar::PackNode res;
    res.name = "res";
    res.directory = true;
    Bytes data;
    std::mt19937 rng(7);
    for (int folder = 0; folder < 10; ++folder) {
      ar::PackNode sub;
      sub.name = "folder" + std::to_string(folder);
      sub.directory = true;
      for (int i = 0; i < 30; ++i) {
        Bytes file = Text(2000 + (rng() % 4000), rng);
        ar::PackNode node;
        node.name = "file" + std::to_string(i) + ".txt";
        Bytes member = ar::EncodeMember(file.data(), file.size(), 2, store, &node.storedSize);
        node.offset = static_cast<uint32_t>(data.size());
        node.size = static_cast<uint32_t>(file.size());
        data.insert(data.end(), member.begin(), member.end());
        sub.children.push_back(node);
      }
      res.children.push_back(sub);
    }
    root.children.push_back(res);
    ar::Header h;
    h.dataOffset = ar::HeaderSize;
    h.blockOffset = static_cast<uint32_t>(ar::HeaderSize + data.size());
    Bytes block = ar::BuildTableBlock(root, &h);
    Bytes file(ar::HeaderSize);
    ar::EncodeHeader(h, file.data());
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), block.begin(), block.end());
    ar::KeyTable key = ar::MakeKeyTable(ar::GameKey, 8);
    ar::Scramble(file.data(), file.size(), 0, key);
    std::ofstream(dir + "/data.zq", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    fs::current_path(dir);
    SetArchiveExtension("zq");
    SetArchiveKey(ar::GameKey);
  }
  ~ArchiveFixture() {
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Open, read 64 bytes, close; Arg 0 = LZ members (decoded whole at open), 1 = stored.
void BM_DataFileOpenMember(benchmark::State& state) {
  ArchiveFixture fixture(state.range(0) != 0);
  char path[64];
  int i = 0;
  uint8_t buffer[64];
  for (auto _ : state) {
    snprintf(path, sizeof path, "data/res/folder%d/file%d.txt", i % 10, (i / 10) % 30);
    DataFileHandle h = DataFileOpen(path, 0);
    if (!h) state.SkipWithError("open failed");
    DataFileRead(buffer, sizeof buffer, h);
    DataFileClose(h);
    ++i;
  }
}
BENCHMARK(BM_DataFileOpenMember)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The rendered data set is read only when one of these runs.
  if (HaveRes()) {
    benchmark::RegisterBenchmark("BM_LzDecodeRendered", BM_LzDecodeRendered)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ZlibInflateRendered", BM_ZlibInflateRendered)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LzEncodeRendered", BM_LzEncodeRendered)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_ZlibDeflate9Rendered", BM_ZlibDeflate9Rendered)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
