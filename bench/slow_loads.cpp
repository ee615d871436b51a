// Loads of files that are small for the work they could make a reader do,
// each at two sizes ten times apart (tests/support/slow_load_files.h): an
// object whose smoothed triangles all share three points with windings
// alternating (corner normals), an LWO2 object of a surface tag per
// triangle with long names sharing their beginning, an LWOB object of a
// surface per triangle (long names and one-byte names), and a LightWave
// scene of null objects each the parent of the one before (the evaluation
// order of the first frame). Every file is served from memory and loaded
// through the scene library's loaders as the program loads it, with a
// renderer that records what it is asked. Besides them, two tagged chunk
// files read from memory: stored bindings whose chunk is zeros after its
// count of actions (KiB), read as the game reads a blob from the registry,
// and a chunk of int fields each with a tag of its own read last field
// first (fields).
//
// Times are the thread's processor time per load. The program closes with
// a table of each reader's time at both sizes and their ratio over ten: 1
// where the load grows in proportion to the file, 10 where it grows with
// its square.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/input/controllers.h"
#include "foundation/file_error.h"
#include "platform/input/fake_input.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/lightwave_readers.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"
#include "support/slow_load_files.h"

namespace {

double ThreadSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The least time of each reader at each size, for the closing table.
class ratio_table_c {
public:
  void Record(const std::string& _reader, int _size, double _seconds)
  {
    auto [at, added] = rows[_reader].emplace(_size, _seconds);
    if (!added && _seconds < at->second) at->second = _seconds;
  }
  ~ratio_table_c()
  {
    if (rows.empty()) return;
    std::printf("\n%-40s %10s %12s %10s %12s %14s\n", "reader", "size", "ms", "size x10", "ms", "ratio / 10");
    for (const auto& [reader, sizes] : rows) {
      if (sizes.size() != 2) continue;
      const auto small = sizes.begin();
      const auto large = std::next(small);
      std::printf("%-40s %10d %12.3f %10d %12.3f %14.2f\n", reader.c_str(), small->first, small->second * 1e3,
                  large->first, large->second * 1e3, large->second / small->second / 10.0);
    }
  }

private:
  std::map<std::string, std::map<int, double>> rows;
};

ratio_table_c table;

struct loaded_t {
  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

// Loads _bytes as _path through _load(path, renderer) once per iteration.
template <typename load_t>
void TimeLoads(benchmark::State& _state, const std::string& _reader, const char* _path, const std::string& _bytes,
               load_t&& _load)
{
  RegisterLightWaveReaders();
  for (auto _ : _state) {
    auto loaded = std::make_unique<loaded_t>();
    loaded->files.AddFile(_path, _bytes);
    const double start = ThreadSeconds();
    _load(_path, &loaded->renderer);
    const double seconds = ThreadSeconds() - start;
    _state.SetIterationTime(seconds);
    table.Record(_reader, int(_state.range(0)), seconds);
  }
  _state.counters["file bytes"] = double(_bytes.size());
}

void LoadObject(const char* _path, renderer_c* _renderer)
{
  std::unique_ptr<geom_object_c> object(geom_object_c::Load(_path, _renderer, 0));
  benchmark::DoNotOptimize(object.get());
}

void CornerNormals(benchmark::State& _state)
{
  const std::string bytes = velmora_test::AlternatingFanObject(int(_state.range(0)));
  TimeLoads(_state, "LWO2 alternating windings (triangles)", "objects\\fan.lwo", bytes, LoadObject);
}

void SurfaceTags(benchmark::State& _state)
{
  const std::string bytes = velmora_test::TaggedTrianglesObject(int(_state.range(0)), 200);
  TimeLoads(_state, "LWO2 tag per triangle (tags)", "objects\\tags.lwo", bytes, LoadObject);
}

void LwobLongNames(benchmark::State& _state)
{
  const std::string bytes = velmora_test::LwobSurfacePerTriangle(int(_state.range(0)), 190);
  TimeLoads(_state, "LWOB surface per triangle (surfaces)", "objects\\surfaces.lwo", bytes, LoadObject);
}

void LwobShortNames(benchmark::State& _state)
{
  const std::string bytes = velmora_test::LwobSurfacePerTriangle(int(_state.range(0)), 1);
  TimeLoads(_state, "LWOB one-byte names (surfaces)", "objects\\short.lwo", bytes, LoadObject);
}

void ParentChain(benchmark::State& _state)
{
  const std::string text = velmora_test::ParentChainScene(int(_state.range(0)));
  TimeLoads(_state, "LWS parent chain (null objects)", "scenes\\chain.lws", text,
            [](const char* _path, renderer_c* _renderer) {
              std::unique_ptr<scene_c> scene(scene_c::Load(_path, _renderer));
              // The order is made where the first frame asks for it.
              benchmark::DoNotOptimize(scene->GetEvaluationOrder().data());
            });
}

// A tagged chunk record.
std::string ChunkRecord(const char* _tag, const std::string& _payload)
{
  std::string record(_tag, 4);
  const uint32 size = uint32(_payload.size());
  record.append(reinterpret_cast<const char*>(&size), 4);
  return record + _payload;
}

template <typename value_t>
std::string ChunkValue(const char* _tag, value_t _value)
{
  return ChunkRecord(_tag, std::string(reinterpret_cast<const char*>(&_value), sizeof(_value)));
}

void BindingsOfZeros(benchmark::State& _state)
{
  const size_t bytes = size_t(_state.range(0)) << 10;
  std::string records = ChunkValue("musS", 10.0f) + ChunkValue("nuac", int32(1000));
  records.resize(bytes - 8, '\0');
  const std::string blob = ChunkRecord("acac", records);
  controllers_c controllers(nullptr, std::make_unique<fake_input_system_c>());
  TimeLoads(_state, "bindings chunk of zeros (KiB)", "bindings", blob, [&](const char*, renderer_c*) {
    CChunkSaver saver;
    if (!saver.OpenBuffer(CChunkSaver::mode_load, blob.data(), int(blob.size())) || controllers.Serialize(saver))
      _state.SkipWithError("the damaged bindings were taken");
  });
}

void FieldsLastFirst(benchmark::State& _state)
{
  const int count = int(_state.range(0));
  const auto tag = [](int _i) {
    return std::string{'f', char('a' + _i / 676 % 26), char('a' + _i / 26 % 26), char('a' + _i % 26)};
  };
  std::string fields;
  for (int i = 0; i < count; ++i)
    fields += ChunkValue(tag(i).c_str(), int32(i));
  const std::string document = ChunkRecord("doc ", fields);
  TimeLoads(_state, "chunk fields last first (fields)", "document", document, [&](const char*, renderer_c*) {
    CChunkSaver saver;
    saver.OpenBuffer(CChunkSaver::mode_load, document.data(), int(document.size()));
    saver.BeginChunk("doc ");
    for (int i = count - 1; i >= 0; --i) {
      int32 value = -1;
      if (!saver.ExchangeData(tag(i).c_str(), &value, 4) || value != i)
        _state.SkipWithError("a field was not found");
    }
    saver.EndChunk();
  });
}

} // namespace

BENCHMARK(CornerNormals)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SurfaceTags)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LwobLongNames)->Arg(3276)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LwobShortNames)->Arg(3276)->Arg(32767)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParentChain)->Arg(800)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BindingsOfZeros)->Arg(1024)->Arg(10240)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FieldsLastFirst)->Arg(1700)->Arg(17000)->UseManualTime()->Unit(benchmark::kMillisecond);
