#pragma once

// Shared by the MPEG audio benchmarks: decoding a whole stream with our
// decoder and with libmpg123 (where the build found it), the PSNR between
// two outputs, and the timing of both decoders side by side. Both decoders
// write into one output buffer that is allocated and touched before any
// timing, so that the times are the decoders' and not the allocator's.
#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_synthesis_kernels.h"

#include <benchmark/benchmark.h>
#if VELMORA_BENCH_MPG123
#include <mpg123.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace mpeg_bench {

// Room for the decoded stream: its 16-bit samples, channels interleaved.
inline std::vector<int16>& Output(size_t _samples)
{
  static std::vector<int16> output;
  if (output.size() < _samples)
    output.assign(_samples, 0);
  return output;
}

// 16-bit output of our decoder, channels as the stream has them; the
// number of samples written to _out.
inline size_t DecodeOurs(const std::vector<uint8>& _stream, std::vector<int16>& _out)
{
  memory_stream_c input;
  input.Open(const_cast<uint8*>(_stream.data()), int64(_stream.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  if (decoder.Open(&input, rate, stereo, 1, 0, 0) != 0)
    return 0;
  int64 got = decoder.Read(_out.data(), int64(_out.size() * 2));
  return size_t(got / 2);
}

#if VELMORA_BENCH_MPG123
// 16-bit stereo output of libmpg123 with the named decoder (null: its
// default, the fastest its build has for the processor), every frame out
// as ours (no gapless trimming).
inline size_t DecodeMpg123(const std::vector<uint8>& _stream, std::vector<int16>& _out, long _rate, const char* _decoder)
{
  static const bool initialised = mpg123_init() == MPG123_OK;
  int error = 0;
  if (!initialised)
    return 0;
  mpg123_handle* handle = mpg123_new(_decoder, &error);
  if (!handle)
    return 0;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(handle);
  mpg123_format(handle, _rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(handle);
  mpg123_feed(handle, _stream.data(), _stream.size());
  size_t done = 0;
  for (;;) {
    size_t room = std::min<size_t>((_out.size() - done) * 2, size_t(1) << 16);
    size_t got = 0;
    int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(_out.data() + done), room, &got);
    done += got / 2;
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (result != MPG123_OK || room == 0)
      break;
  }
  mpg123_delete(handle);
  return done;
}
#endif

inline double Psnr(const int16* _a, size_t _a_count, const int16* _b, size_t _b_count)
{
  size_t count = std::min(_a_count, _b_count);
  double squares = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double difference = double(_a[i]) - double(_b[i]);
    squares += difference * difference;
  }
  return squares == 0.0 ? 200.0 : 10.0 * std::log10(32767.0 * 32767.0 / (squares / double(count)));
}

using decode_f = size_t (*)(const std::vector<uint8>&, std::vector<int16>&);

// Times one decoder over the stream; reports seconds of audio per second.
inline void RunDecoder(benchmark::State& _state, const std::vector<uint8>& _stream, double _seconds, size_t _samples,
                       decode_f _decode)
{
  std::vector<int16>& out = Output(_samples);
  for (auto _ : _state)
    benchmark::DoNotOptimize(_decode(_stream, out));
  _state.counters["audio_s_per_s"] =
      benchmark::Counter(_seconds * double(_state.iterations()), benchmark::Counter::kIsRate);
}

inline double Median(std::vector<double> _values)
{
  std::sort(_values.begin(), _values.end());
  size_t middle = _values.size() / 2;
  return _values.size() % 2 ? _values[middle] : 0.5 * (_values[middle - 1] + _values[middle]);
}

// CPU time of the calling thread in milliseconds: on a loaded machine it
// leaves out the time the thread waited for the processor.
inline double ThreadMilliseconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// Times ours and theirs alternately: speed ratio of the medians (their time
// / ours, above 1 means we are faster) beside the goal, both medians, and
// the PSNR between the two outputs; the same from the thread's CPU time
// (cpu_*). _kernels narrows our decoder to one form of its inner loops
// (null: the widest this processor runs).
inline void RunComparison(benchmark::State& _state, const std::vector<uint8>& _stream, size_t _samples,
                          decode_f _theirs, double _goal, const mpeg_synthesis::kernels_t* _kernels = nullptr)
{
  using clock = std::chrono::steady_clock;
  mpeg_synthesis::NarrowKernels(_kernels);
  _state.SetLabel(mpeg_synthesis::BestKernels().name);
  std::vector<int16>& ours = Output(_samples);
  std::vector<int16> theirs(ours.size(), 0);
  std::vector<double> ours_times, theirs_times, ours_cpu, theirs_cpu;
  size_t ours_count = 0, theirs_count = 0;
  for (auto _ : _state) {
    auto start = clock::now();
    double cpu_start = ThreadMilliseconds();
    ours_count = DecodeOurs(_stream, ours);
    auto middle = clock::now();
    double cpu_middle = ThreadMilliseconds();
    theirs_count = _theirs(_stream, theirs);
    auto end = clock::now();
    double cpu_end = ThreadMilliseconds();
    ours_times.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    theirs_times.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    ours_cpu.push_back(cpu_middle - cpu_start);
    theirs_cpu.push_back(cpu_end - cpu_middle);
  }
  mpeg_synthesis::NarrowKernels(nullptr);
  double ours_ms = Median(ours_times), theirs_ms = Median(theirs_times);
  _state.counters["ours_ms"] = ours_ms;
  _state.counters["theirs_ms"] = theirs_ms;
  _state.counters["speed_ratio"] = theirs_ms / ours_ms;
  _state.counters["cpu_speed_ratio"] = Median(theirs_cpu) / Median(ours_cpu);
  _state.counters["goal"] = _goal;
  _state.counters["psnr_db"] = Psnr(ours.data(), ours_count, theirs.data(), theirs_count);
}

} // namespace mpeg_bench
