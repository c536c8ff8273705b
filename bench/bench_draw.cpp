// A busy game frame, recorded as a draw list and replayed into the back
// buffer, side by side with SDL2's own software blitting of the same list:
//   - a 640 x 480 opaque background;
//   - 84 board cells of 64 x 96 cut from a colour-keyed sheet, at row brightness;
//   - 40 objects of 64 x 96 and 20 rings of 96 x 96 with alpha;
//   - 27 particles at fractional positions with fading alpha;
//   - two 1024 x 480 front-layer copies at partial alpha;
//   - four full-width black bands at alpha 150 and the score digits.
// Ours runs on each kernel path the processor has (the portable binary picks
// the widest at run time); SDL uses SDL_BlitScaled with colour and alpha
// modulation and blend mode, and its software renderer for the bands.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "media/image/image_internal.h"
#include "media/layer.h"
#include "media/media.h"
#include "platform/headless/headless.h"

namespace {

struct Picture {
  int w, h;
  std::vector<uint32_t> px;  // 0xAARRGGBB
  bool alpha;                // soft alpha (else opaque or colour-keyed)
  bool keyed;                // magenta marks transparent pixels
};

struct Op {
  enum Kind { Image, Rect } kind;
  int picture;         // index into the picture list
  int sx, sy, sw, sh;  // source rectangle (a cell of a sheet)
  float x, y;
  int mode, param;
  int bright;  // grey brightness 0-255
  int transparent;
  int rx1, ry1, rx2, ry2;  // rectangles
};

struct Scene {
  std::vector<Picture> pictures;
  std::vector<Op> ops;
};

Picture MakePicture(int w, int h, std::mt19937& rng, bool alpha, bool keyed) {
  Picture p{w, h, std::vector<uint32_t>(size_t(w) * size_t(h)), alpha, keyed};
  const float cx = w / 2.0f, cy = h / 2.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t rgb = (uint32_t(x * 255 / w) << 16) | (uint32_t(y * 255 / h) << 8) | (rng() & 0x3F);
      uint32_t a = 255;
      float d = std::hypot((x - cx) / cx, (y - cy) / cy);
      if (alpha) a = d >= 1.0f ? 0 : uint32_t(255 * (1.0f - d * d));
      if (keyed && d > 0.9f) rgb = 0xFF00FF;
      p.px[size_t(y) * size_t(w) + size_t(x)] = (a << 24) | rgb;
    }
  return p;
}

Scene BuildScene() {
  std::mt19937 rng(2024);
  Scene s;
  enum { Background, Sheet, Object, Ring, Particle, Front, Digits };
  s.pictures.push_back(MakePicture(640, 480, rng, false, false));
  s.pictures.push_back(MakePicture(64 * 8, 96 * 4, rng, false, true));  // 32 cells
  s.pictures.push_back(MakePicture(64, 96, rng, true, false));
  s.pictures.push_back(MakePicture(96, 96, rng, true, false));
  s.pictures.push_back(MakePicture(12, 12, rng, true, false));
  s.pictures.push_back(MakePicture(1024, 480, rng, true, false));
  s.pictures.push_back(MakePicture(16 * 10, 24, rng, false, true));
  auto image = [&](int pic, int sx, int sy, int sw, int sh, float x, float y, int mode, int param, int bright,
                   int transparent) {
    s.ops.push_back(Op{Op::Image, pic, sx, sy, sw, sh, x, y, mode, param, bright, transparent, 0, 0, 0, 0});
  };
  image(Background, 0, 0, 640, 480, 0, 0, 0, 255, 255, 0);
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 12; ++col) {
      int cell = int(rng() % 32);
      image(Sheet, 64 * (cell % 8), 96 * (cell / 8), 64, 96, float(-24 + 56 * col), float(-30 + 64 * row), 1, 255,
            150 + 15 * row, 1);
    }
  for (int i = 0; i < 40; ++i) image(Object, 0, 0, 64, 96, float(rng() % 600), float(rng() % 400), 1, 255, 255, 1);
  for (int i = 0; i < 20; ++i) image(Ring, 0, 0, 96, 96, float(rng() % 560), float(rng() % 400), 1, 200, 255, 1);
  for (int i = 0; i < 27; ++i)
    image(Particle, 0, 0, 12, 12, float(rng() % 6200) / 10.0f + 0.25f, float(rng() % 4600) / 10.0f + 0.5f, 1,
          255 - 9 * i, 255, 1);
  image(Front, 0, 0, 1024, 480, -100.0f, 0, 1, 180, 255, 1);
  image(Front, 0, 0, 1024, 480, -300.0f, 0, 1, 120, 255, 1);
  for (int i = 0; i < 4; ++i)
    s.ops.push_back(Op{Op::Rect, 0, 0, 0, 0, 0, 0, 0, 1, 150, 255, 0, 0, 60 * i, 640, 60 * i + 24});
  for (int i = 0; i < 8; ++i) image(Digits, 16 * ((i * 3) % 10), 0, 16, 24, float(500 + 16 * i), 8, 1, 255, 255, 1);
  return s;
}

// ---- ours ----

struct OurFrame {
  std::vector<int> handles;  // picture handles
  std::vector<int> cells;    // one handle per image op (sub-images)
};

std::vector<uint8_t> RawFile(const Picture& p) {
  std::vector<uint8_t> b = {'B', 'G', 'R', 'A', 8, 8, 8, 8};
  for (uint32_t v : {uint32_t(p.w), uint32_t(p.h)})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  for (uint32_t v : p.px)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

OurFrame Prepare(const Scene& s) {
  OurFrame f;
  SetTransparentColor(255, 0, 255);
  {
    media::FacadeGuard guard;
    for (const Picture& p : s.pictures) {
      std::vector<uint8_t> raw = RawFile(p);
      f.handles.push_back(media::LoadImageFromMemory(raw.data(), raw.size(), "bench"));
    }
  }
  for (const Op& op : s.ops)
    f.cells.push_back(op.kind == Op::Image ? CreateSubImage(op.sx, op.sy, op.sw, op.sh, f.handles[size_t(op.picture)])
                                           : -1);
  return f;
}

void DrawOurs(const Scene& s, const OurFrame& f) {
  for (size_t i = 0; i < s.ops.size(); ++i) {
    const Op& op = s.ops[i];
    SetBlendMode(op.mode, op.param);
    if (op.kind == Op::Rect) {
      DrawRectangle(op.rx1, op.ry1, op.rx2, op.ry2, PackColor(0, 0, 0), RectFilled);
      continue;
    }
    SetDrawBrightness(op.bright, op.bright, op.bright);
    DrawImage(op.x, op.y, f.cells[i], op.transparent);
  }
}

void BM_FrameOurs(benchmark::State& state) {
  media::KernelPath path = media::KernelPath(state.range(0));
  const media::KernelPath best = media::ActiveKernelPath();
  if (!qmbench::StartMedia() || !media::ForceKernelPath(path)) {
    state.SkipWithError("kernel path not available on this processor");
    return;
  }
  static Scene scene = BuildScene();
  static OurFrame frame = Prepare(scene);
  for (auto _ : state) {
    DrawOurs(scene, frame);
    benchmark::ClobberMemory();
  }
  const char* names[] = {"scalar", "sse2", "avx2", "avx512"};
  state.SetLabel(names[state.range(0)]);
  media::ForceKernelPath(best);
}
BENCHMARK(BM_FrameOurs)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// ---- SDL2 ----

void BM_FrameSdl(benchmark::State& state) {
  static Scene scene = BuildScene();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  std::vector<std::vector<uint32_t>> store;
  std::vector<SDL_Surface*> pictures;
  for (const Picture& p : scene.pictures) {
    store.push_back(p.px);
    if (!p.alpha)
      for (uint32_t& v : store.back()) v |= 0xFF000000u;
    SDL_Surface* surf =
        SDL_CreateRGBSurfaceWithFormatFrom(store.back().data(), p.w, p.h, 32, p.w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (p.keyed) SDL_SetColorKey(surf, SDL_TRUE, 0xFFFF00FFu);
    pictures.push_back(surf);
  }
  if (!target || !renderer) {
    state.SkipWithError("SDL software surfaces unavailable");
    return;
  }
  for (auto _ : state) {
    for (const Op& op : scene.ops) {
      if (op.kind == Op::Rect) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, Uint8(op.param));
        SDL_Rect r{op.rx1, op.ry1, op.rx2 - op.rx1, op.ry2 - op.ry1};
        SDL_RenderFillRect(renderer, &r);
        continue;
      }
      SDL_Surface* src = pictures[size_t(op.picture)];
      SDL_SetSurfaceColorMod(src, Uint8(op.bright), Uint8(op.bright), Uint8(op.bright));
      SDL_SetSurfaceAlphaMod(src, Uint8(op.mode == 0 ? 255 : op.param));
      SDL_SetSurfaceBlendMode(src, op.transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_Rect from{op.sx, op.sy, op.sw, op.sh};
      SDL_Rect to{int(std::nearbyint(op.x)), int(std::nearbyint(op.y)), op.sw, op.sh};
      SDL_BlitScaled(src, &from, target, &to);
    }
    SDL_RenderFlush(renderer);
    benchmark::ClobberMemory();
  }
  for (SDL_Surface* surf : pictures) SDL_FreeSurface(surf);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}
BENCHMARK(BM_FrameSdl)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
