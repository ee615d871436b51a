// Pixel-format conversion at 2048 x 2048 against a memcpy of the same
// source bytes: how far each conversion is from the memory bound.

#include "image/image.h"
#include "image/image_convert.h"
#include "image_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int side = 2048;

// Random bytes can be read as pixels or as DXT blocks, so noise serves as input for every source
// format used here. The destination is allocated once, outside the loop, so only the conversion is
// timed.
void ConvertPair(benchmark::State& _state, format_e _source_format, format_e _destination_format)
{
  const image_c source = MakeNoiseImage(side, side, _source_format);
  image_c destination(side, side, _destination_format);
  for (auto _ : _state) {
    ConvertPixels(destination.GetData(), 0, _destination_format, source.GetData(), 0, _source_format, side, side);
    benchmark::ClobberMemory();
  }
  // Counts the bytes read, not those written, to match Memcpy of the same source format:
  // 565_to_bgra counts 2 bytes per pixel, 8 MiB a pass, though it writes 16 MiB.
  _state.SetBytesProcessed(int64_t(_state.iterations()) * source.GetDataSize());
}

void Memcpy(benchmark::State& _state, format_e _format)
{
  const image_c source = MakeNoiseImage(side, side, _format);
  // The vector zero-fills itself, so its pages are already touched when the timed copies start.
  std::vector<uint8> destination(source.GetDataSize());
  for (auto _ : _state) {
    std::memcpy(destination.data(), source.GetData(), source.GetDataSize());
    benchmark::ClobberMemory();
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * source.GetDataSize());
}

} // namespace

// bgra_bytes is the bound for the bgra sources, 16bit_bytes for the 565 and 4444 ones. The macro
// only turns its second argument into text, which is why a name may start with a digit.
BENCHMARK_CAPTURE(Memcpy, bgra_bytes, format_e::bgra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Memcpy, 16bit_bytes, format_e::bgr_565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, bgra_to_565, format_e::bgra, format_e::bgr_565)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, bgra_to_4444, format_e::bgra, format_e::bgra_4444)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, bgra_to_grayscale, format_e::bgra, format_e::grayscale)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, 565_to_bgra, format_e::bgr_565, format_e::bgra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, 4444_to_bgra, format_e::bgra_4444, format_e::bgra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, 565_to_555, format_e::bgr_565, format_e::bgr_555)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, grayscale_to_bgra, format_e::grayscale, format_e::bgra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, grayscale_to_uv, format_e::grayscale, format_e::uv)->Unit(benchmark::kMillisecond);
// At 8 bytes per 4x4 block DXT1 counts 2 MiB a pass, and DXT5 at 16 bytes counts 4 MiB, so their
// byte rates look low beside the 16 MiB written.
BENCHMARK_CAPTURE(ConvertPair, dxt1_to_bgra, format_e::dxt1, format_e::bgra)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertPair, dxt5_to_bgra, format_e::dxt5, format_e::bgra)->Unit(benchmark::kMillisecond);
