// The walk of an AVI file's header and indexes before FFmpeg opens it, on
// hostile files at two sizes ten times apart: its time must grow with the
// file, no faster (each byte looked at a bounded number of times). The
// shapes: a header of empty chunks, an index of indexes whose entries all
// name one index of chunks (read again for each, until that passes what
// the file holds or the bound of the indexes named), an index after the
// data of an entry per chunk, and indexes of indexes one after the other in
// the header whose entries each run on over the others to the file's end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/disk.h"
#include "platform/movie/movie_container.h"
#include "support/hostile_movie.h"

namespace {

using velmora_test::avi_layout_t;

avi_layout_t EmptyChunks(uint32 _count)
{
  avi_layout_t layout;
  layout.junk_chunks = _count;
  return layout;
}

avi_layout_t IndexNamedAgain(uint32 _count)
{
  avi_layout_t layout;
  layout.super_entries = _count;
  layout.standard_entries = 1;
  layout.standard_entry_bytes = 0;
  return layout;
}

avi_layout_t EntryPerChunk(uint32 _count)
{
  avi_layout_t layout;
  layout.tiny_pictures = _count;
  return layout;
}

avi_layout_t IndexesToTheEnd(uint32 _count)
{
  avi_layout_t layout;
  layout.sound_tracks = 0;
  layout.indexes_to_the_end = _count;
  return layout;
}

void Walk(benchmark::State& _state, const std::function<avi_layout_t(uint32)>& _shape)
{
  const std::filesystem::path path =
    std::filesystem::temp_directory_path() / ("velmora-bench-movie-walk-" + std::to_string(::getpid()) + ".avi");
  if (!velmora_test::WriteAvi(path, _shape(uint32(_state.range(0)))))
    throw std::runtime_error("the file cannot be written");
  const int handle = DiskOpenForReading(path.string().c_str());
  disk_facts_t facts;
  if (handle < 0 || DiskMeasure(handle, facts) < 0)
    throw std::runtime_error("the file cannot be read");
  std::string refusal;
  for (auto _ : _state) {
    const movie_container_t walked = CheckAviContainer(handle, facts.size);
    refusal = walked.refusal;
    benchmark::DoNotOptimize(walked.index_entries);
  }
  DiskClose(handle);
  std::filesystem::remove(path);
  _state.SetBytesProcessed(int64_t(_state.iterations()) * facts.size);
  _state.SetLabel(std::to_string(facts.size >> 10) + " KiB" + (refusal.empty() ? "" : ", refused: " + refusal));
}

} // namespace

BENCHMARK_CAPTURE(Walk, empty_chunks, EmptyChunks)->Arg(90000)->Arg(900000)->Unit(benchmark::kMillisecond);
// Refused once the index read again passes what the file holds, after a
// few dozen reads of it whatever the file's size.
BENCHMARK_CAPTURE(Walk, index_named_again, IndexNamedAgain)->Arg(6000)->Arg(60000)->Arg(900000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Walk, entry_per_chunk, EntryPerChunk)->Arg(90000)->Arg(900000)->Unit(benchmark::kMillisecond);
// Files of 1 MiB and 10 MiB.
BENCHMARK_CAPTURE(Walk, indexes_to_the_end, IndexesToTheEnd)->Arg(32768)->Arg(327680)->Unit(benchmark::kMillisecond);
