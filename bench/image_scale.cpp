// Bilinear and bicubic resampling of bgra images against stb_image_resize
// with its triangle (bilinear) and Catmull-Rom (bicubic, a = -0.5) filters.
// The goal for bicubic enlargement (1024 to 2048) is at least 1.2 times
// stb's Catmull-Rom speed: its time at most stb's / 1.2.

#include "image/image.h"
#include "image_bench_support.h"

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_STB
#include <stb/stb_image_resize.h>
#endif

namespace {

void Resample(benchmark::State& _state, resample_e _resample)
{
  const int source_side = static_cast<int>(_state.range(0));
  const int destination_side = static_cast<int>(_state.range(1));
  const image_c source = MakeNoiseImage(source_side, source_side, format_e::bgra);
  image_c destination(destination_side, destination_side, format_e::bgra);
  for (auto _ : _state) {
    ResampleImage(destination.GetData(), destination_side, destination_side, 0, source.GetData(), source_side,
                  source_side, 0, format_e::bgra, _resample);
    benchmark::ClobberMemory();
  }
  // Items are destination pixels: a pass from 1024 to 2048 counts 4,194,304, one from 2048 to 1024
  // counts 1,048,576.
  _state.SetItemsProcessed(int64_t(_state.iterations()) * destination_side * destination_side);
  // Only bicubic enlargement has a goal, so the other runs get no label. If stb takes 12 ms, ours
  // has to stay within 10 ms. The text names the StbResize capture below and must follow if that
  // is renamed.
  if (_resample == resample_e::bicubic && destination_side > source_side)
    _state.SetLabel("goal: time <= StbResize/catmull_rom / 1.2");
}

#if VELMORA_BENCH_STB
void StbResize(benchmark::State& _state, stbir_filter _filter)
{
  const int source_side = static_cast<int>(_state.range(0));
  const int destination_side = static_cast<int>(_state.range(1));
  const image_c source = MakeNoiseImage(source_side, source_side, format_e::bgra);
  image_c destination(destination_side, destination_side, format_e::bgra);
  for (auto _ : _state) {
    // Zero strides mean tightly packed rows. STBIR_ALPHA_CHANNEL_NONE and STBIR_COLORSPACE_LINEAR
    // make stb filter all four bytes alike, with no alpha weighting and no sRGB conversion. Note
    // that stb takes the source first, ResampleImage the destination.
    stbir_resize_uint8_generic(source.GetData(), source_side, source_side, 0, destination.GetData(),
                               destination_side, destination_side, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                               STBIR_EDGE_CLAMP, _filter, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * destination_side * destination_side);
}
#endif

// Apply calls this at registration. Each pair is source side, then destination side, read back as
// range(0) and range(1), so every filter gets one doubling and one halving.
void Sizes(benchmark::internal::Benchmark* _benchmark)
{
  _benchmark->Args({1024, 2048})->Args({2048, 1024})->Unit(benchmark::kMillisecond);
}

} // namespace

// point has no stb counterpart below; bilinear pairs with triangle and bicubic with catmull_rom.
BENCHMARK_CAPTURE(Resample, point, resample_e::point)->Apply(Sizes);
BENCHMARK_CAPTURE(Resample, bilinear, resample_e::bilinear)->Apply(Sizes);
BENCHMARK_CAPTURE(Resample, bicubic, resample_e::bicubic)->Apply(Sizes);
#if VELMORA_BENCH_STB
BENCHMARK_CAPTURE(StbResize, triangle, STBIR_FILTER_TRIANGLE)->Apply(Sizes);
BENCHMARK_CAPTURE(StbResize, catmull_rom, STBIR_FILTER_CATMULLROM)->Apply(Sizes);
#endif
