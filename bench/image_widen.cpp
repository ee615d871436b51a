// Loading a 2048 x 2048 24-bit BMP from memory, which widens every 3-byte
// pixel into a 4-byte bgr one, against memcpy of the 16 MiB the load writes:
// copying the output is the least a load can cost. The goal is a load into a
// reused image at no less than 0.7 of memcpy's speed (time at most memcpy's
// / 0.7). The load into a fresh image each time shows what the allocation
// and its first-touch page faults add.
//
// Compare medians of interleaved repetitions on one core, e.g. with
// taskset -c 3 and --benchmark_repetitions=15
// --benchmark_enable_random_interleaving=true
// --benchmark_report_aggregates_only=true.

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "image_bench_support.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int side = 2048;

const std::string& GetBmp24()
{
  static const std::string bytes = [] {
    const image_c image = MakeNoiseImage(side, side, format_e::bgr);
    ofs_file_c out;
    image.Save(out, image_base_c::type_e::bmp);
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }();
  return bytes;
}

void SetPixelsProcessed(benchmark::State& _state)
{
  _state.SetBytesProcessed(int64_t(_state.iterations()) * side * side * 4);
}

void LoadBmp24ReusedImage(benchmark::State& _state)
{
  const std::string& bytes = GetBmp24();
  image_c image;
  for (auto _ : _state) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    image.Load(file);
    benchmark::DoNotOptimize(image.GetData());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(_state);
  _state.SetLabel("goal: time <= MemcpyOutput / 0.7");
}

void LoadBmp24FreshImage(benchmark::State& _state)
{
  const std::string& bytes = GetBmp24();
  for (auto _ : _state) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    image_c image;
    image.Load(file);
    benchmark::DoNotOptimize(image.GetData());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(_state);
}

void MemcpyOutput(benchmark::State& _state)
{
  const image_c source = MakeNoiseImage(side, side, format_e::bgr);
  std::vector<uint8> target(source.GetDataSize());
  for (auto _ : _state) {
    std::memcpy(target.data(), source.GetData(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(_state);
}

} // namespace

BENCHMARK(LoadBmp24ReusedImage)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadBmp24FreshImage)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyOutput)->Unit(benchmark::kMillisecond);
