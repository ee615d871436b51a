// DXT compression through the image library (ConvertPixels and the
// compressor layer over libsquish) against libsquish's own CompressImage on
// the same pixels with the same colour fit, so the layer's cost shows: the
// library asks for the quick fit (range fit), and the compressor's best
// quality (cluster fit, through the compressor directly) is set against
// libsquish's default. Ours is the ImageLibrary or Compressor line, the
// peer the Squish line under it; goal: ours at least as fast.

#include "image/image.h"
#include "image/image_convert.h"
#include "platform/dxt_compressor.h"
#include "image_bench_support.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <vector>

namespace {

constexpr int side = 512;

void ImageLibrary(benchmark::State& _state, format_e _target)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgra);
  image_c destination(side, side, _target);
  for (auto _ : _state) {
    ConvertPixels(destination.GetData(), 0, _target, source.GetData(), 0, format_e::bgra, side, side);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void Squish(benchmark::State& _state, int _flags)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgra);
  std::vector<uint8> blocks(squish::GetStorageRequirements(side, side, _flags));
  for (auto _ : _state) {
    squish::CompressImage(source.GetData(), side, side, side * 4, blocks.data(), _flags);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

int AcceptBlocks(const void*, const dxt_level_info_t*, uint64)
{
  return 0;
}

void Compressor(benchmark::State& _state, dxt_texture_format_e _format)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgra);
  dxt_compress_options_t options;
  options.texture_format = _format;
  options.quality = dxt_quality_e::best;
  for (auto _ : _state) {
    dxt_compressor_c::GetCurrent().Compress(source.GetData(), side, side, side * 4, options, 4, AcceptBlocks);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void Decode(benchmark::State& _state, format_e _source)
{
  const image_c source = MakeNoiseImage(side, side, _source);
  image_c destination(side, side, format_e::bgra);
  for (auto _ : _state) {
    ConvertPixels(destination.GetData(), 0, format_e::bgra, source.GetData(), 0, _source, side, side);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void SquishDecode(benchmark::State& _state, int _flags)
{
  const image_c source = MakeNoiseImage(side, side, _flags == squish::kDxt1 ? format_e::dxt1 : format_e::dxt5);
  std::vector<uint8> pixels(side * side * 4);
  for (auto _ : _state) {
    squish::DecompressImage(pixels.data(), side, side, source.GetData(), _flags);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

} // namespace

BENCHMARK_CAPTURE(ImageLibrary, dxt1, format_e::dxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Squish, dxt1_range_fit, squish::kDxt1 | squish::kColourRangeFit)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(ImageLibrary, dxt5, format_e::dxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Squish, dxt5_range_fit, squish::kDxt5 | squish::kColourRangeFit)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
BENCHMARK_CAPTURE(Compressor, dxt1_best, dxt_texture_format_e::dxt1_alpha)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Squish, dxt1, squish::kDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Decode, dxt1, format_e::dxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SquishDecode, dxt1, squish::kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, dxt5, format_e::dxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SquishDecode, dxt5, squish::kDxt5)->Unit(benchmark::kMillisecond);
