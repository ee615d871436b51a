// DXT compression through the image library (ConvertPixels and the
// compressor layer over libsquish) against libsquish's own CompressImage on
// the same pixels, so the layer's cost shows. Both make the same blocks
// with libsquish's cluster fit, both on every core (the compressor on
// threads of its own, libsquish on OpenMP): the times are wall-clock. Ours
// is the ImageLibrary line, the peer the Squish line under it; goal: ours
// at least as fast.

#include "image/image.h"
#include "image/image_convert.h"
#include "image_bench_support.h"
#include "bench/support/peer_summary.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <string>
#include <vector>

namespace {

constexpr int side = 512;

using peer_summary::loop_timer_c;
using peer_summary::side_e;

// Describe, our timer and the peer's timer all get the row name from here, so the strings match
// exactly.
std::string CompressRow(const char* _kind)
{
  return std::string(_kind) + " compress, 512 x 512 (libsquish)";
}

std::string DecodeRow(const char* _kind)
{
  return std::string(_kind) + " decode, 512 x 512 (libsquish)";
}

// The lambda runs while the program's globals are initialized, so the rows are described before a
// benchmark starts; the bool only gives it something to initialize.
const bool described = [] {
  for (const char* kind : {"DXT1", "DXT5"}) {
    peer_summary::Table().Describe(CompressRow(kind), "ms", 1.0);
    peer_summary::Table().Describe(DecodeRow(kind), "ms", 0.0);
  }
  return true;
}();

// Whatever is not DXT1 is labelled DXT5, so callers may pass only these two formats.
const char* Kind(bool _dxt1)
{
  return _dxt1 ? "DXT1" : "DXT5";
}

void ImageLibrary(benchmark::State& _state, format_e _target)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgra);
  image_c destination(side, side, _target);
  // Wall clock, because the compressor's own threads do the work and this thread's CPU time would
  // leave theirs out.
  const loop_timer_c timer(_state, {CompressRow(Kind(_target == format_e::dxt1))}, side_e::ours, 1e3,
                           peer_summary::clock_e::wall);
  for (auto _ : _state) {
    ConvertPixels(destination.GetData(), 0, _target, source.GetData(), 0, format_e::bgra, side, side);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void Squish(benchmark::State& _state, int _flags)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgra);
  // 512 / 4 = 128 blocks each way make 16,384 blocks: 131,072 bytes for DXT1 at 8 bytes a block,
  // 262,144 for DXT5 at 16.
  std::vector<uint8> blocks(squish::GetStorageRequirements(side, side, _flags));
  // The test is for equality, so _flags must be the bare format: kDxt1 combined with another flag
  // would be filed under DXT5. With no fit flag given, libsquish uses its cluster fit.
  const loop_timer_c timer(_state, {CompressRow(Kind(_flags == squish::kDxt1))}, side_e::peer, 1e3,
                           peer_summary::clock_e::wall);
  for (auto _ : _state) {
    squish::CompressImage(source.GetData(), side, side, side * 4, blocks.data(), _flags);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

// Every bit pattern decodes to some pixels, so noise stands in for blocks and nothing has to be
// compressed first. The fixed seed gives SquishDecode the same blocks.
void Decode(benchmark::State& _state, format_e _source)
{
  const image_c source = MakeNoiseImage(side, side, _source);
  image_c destination(side, side, format_e::bgra);
  const loop_timer_c timer(_state, {DecodeRow(Kind(_source == format_e::dxt1))}, side_e::ours);
  for (auto _ : _state) {
    ConvertPixels(destination.GetData(), 0, format_e::bgra, source.GetData(), 0, _source, side, side);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

void SquishDecode(benchmark::State& _state, int _flags)
{
  // The flag also picks the source format and so the buffer size. DecompressImage takes no length:
  // told kDxt5, it would read past the end of an image sized for DXT1.
  const image_c source = MakeNoiseImage(side, side, _flags == squish::kDxt1 ? format_e::dxt1 : format_e::dxt5);
  std::vector<uint8> pixels(side * side * 4);
  const loop_timer_c timer(_state, {DecodeRow(Kind(_flags == squish::kDxt1))}, side_e::peer);
  for (auto _ : _state) {
    squish::DecompressImage(pixels.data(), side, side, source.GetData(), _flags);
    benchmark::ClobberMemory();
  }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * side * side);
}

} // namespace

// UseRealTime bases the reported rate on wall-clock time too, in line with the timers'
// clock_e::wall; by default it would rest on the main thread's CPU time.
BENCHMARK_CAPTURE(ImageLibrary, dxt1, format_e::dxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Squish, dxt1, squish::kDxt1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ImageLibrary, dxt5, format_e::dxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Squish, dxt5, squish::kDxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
// The decode timers are built without clock_e::wall, and these four registrations likewise leave
// out UseRealTime.
BENCHMARK_CAPTURE(Decode, dxt1, format_e::dxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SquishDecode, dxt1, squish::kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, dxt5, format_e::dxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SquishDecode, dxt5, squish::kDxt5)->Unit(benchmark::kMillisecond);
