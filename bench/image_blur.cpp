// Gaussian blur (sigma 2, the font shadow's) and the 3x3 filter on bgra
// images, against ImageMagick's Gaussian blur limited to one thread.

#include "image/image.h"
#include "image_bench_support.h"

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_MAGICK
#include <wand/MagickWand.h>
#endif

namespace {

// Each pass blurs the result of the one before, in place, so no copy is timed and the picture gets
// smoother as the iterations add up.
void Blur(benchmark::State& _state)
{
  const int side = static_cast<int>(_state.range(0));
  const image_c original = MakeNoiseImage(side, side, format_e::bgra);
  image_c image = original;
  for (auto _ : _state) {
    image.GaussianBlur(2.0f, false);
    benchmark::ClobberMemory();
  }
  // The cast comes first so that the whole product is computed in 64 bits: 2048 * 2048 is
  // 4,194,304 pixels, and 512 iterations of that already pass the int limit.
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void Filter(benchmark::State& _state)
{
  const int side = static_cast<int>(_state.range(0));
  // The weights add up to 5 - 4 = 1, so a flat area of value v keeps it: 5v - 4v = v.
  const int sharpen[3][3] = {{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}};
  image_c image = MakeNoiseImage(side, side, format_e::bgra);
  for (auto _ : _state) {
    image.Filter(sharpen);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

#if VELMORA_BENCH_MAGICK
void MagickBlur(benchmark::State& _state)
{
  const int side = static_cast<int>(_state.range(0));
  const image_c original = MakeNoiseImage(side, side, format_e::bgra);
  // Genesis has to come before the other MagickWand calls, and Terminus after the wand is
  // destroyed.
  MagickWandGenesis();
  SetMagickResourceLimit(ThreadResource, 1);
  MagickWand* wand = NewMagickWand();
  // CharPixel means one byte per channel, so this reads side * side * 4 bytes with no gap between
  // rows.
  MagickConstituteImage(wand, side, side, "BGRA", CharPixel, original.GetData());
  for (auto _ : _state) {
    // Radius 6 is the radius our integer kernel reaches for sigma 2.
    MagickGaussianBlurImage(wand, 6.0, 2.0);
    benchmark::ClobberMemory();
  }
  DestroyMagickWand(wand);
  MagickWandTerminus();
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}
#endif

} // namespace

BENCHMARK(Blur)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(Filter)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
#if VELMORA_BENCH_MAGICK
BENCHMARK(MagickBlur)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);
#endif
