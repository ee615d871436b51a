// Loads every ASE and 3DS file of a model folder (VELMORA_MAX_MODELS, or
// the one Debian's assimp-testmodels installs) through the scene readers and,
// where it is built in, through Assimp, both from the file's bytes in
// memory: scene_c::Read over a view of them, Assimp's ReadFileFromMemory.
// Both answer a file they cannot read with null (a file error counts as
// not loaded too, any other fault ends the run). One benchmark per file and
// reader; its counters give the triangles read and whether the file loaded
// at all. Assimp runs without post-processing steps: its ASE and 3DS
// importers compute smoothing-group normals themselves, as the readers do.
//
// VelmoraByPath loads the same files through scene_c::Load and the memory
// file reader, as the program does: the path is resolved, the bytes are
// copied, and a file that nothing reads throws file_error_c (an exception
// costs microseconds, more than reading a small file). The table at the end
// holds the memory reads against Assimp; goal: ours at least as fast.

#include "bench/support/peer_summary.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "scene_bench_support.h"
#include "scenefiles/max_scene_readers.h"
#include "support/memory_access.h"

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

using scene_bench::model_file_t;
using peer_summary::loop_timer_c;
using peer_summary::side_e;

std::string Row(const model_file_t* _model)
{
  return _model->name + " (Assimp)";
}

std::vector<model_file_t> FindModels()
{
  return scene_bench::FindModels("VELMORA_MAX_MODELS", [](const model_file_t& _model) {
    return _model.extension == "ase" || _model.extension == "3ds";
  });
}

void ReadVelmora(benchmark::State& _state, const model_file_t* _model)
{
  static const bool registered = (RegisterMaxSceneReaders(), true);
  (void)registered;
  size_t triangles = 0;
  bool loaded = true;
  const loop_timer_c timer(_state, {Row(_model)}, side_e::ours, 1e6);
  for (auto _ : _state) {
    try {
      ifs_file_c file(_model->bytes.data(), static_cast<uint>(_model->bytes.size()));
      const std::unique_ptr<scene_c> scene(scene_c::Read(file, nullptr));
      loaded = scene != nullptr;
      triangles = scene != nullptr ? scene_bench::CountTriangles(*scene) : 0;
    } catch (const file_error_c&) {
      loaded = false;
    }
  }
  if (!loaded) peer_summary::Table().Note(Row(_model), "ours does not load it");
  _state.counters["triangles"] = double(triangles);
  _state.counters["loaded"] = loaded ? 1.0 : 0.0;
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(_model->bytes.size()));
}

void LoadVelmoraByPath(benchmark::State& _state, const model_file_t* _model)
{
  static const bool registered = (RegisterMaxSceneReaders(), true);
  (void)registered;
  velmora_test::memory_reader_c reader;
  const std::string path = "models\\model." + _model->extension;
  reader.AddFile(path, _model->bytes);
  size_t triangles = 0;
  bool loaded = true;
  for (auto _ : _state) {
    try {
      const std::unique_ptr<scene_c> scene(scene_c::Load(path.c_str(), nullptr));
      triangles = scene_bench::CountTriangles(*scene);
    } catch (const file_error_c&) {
      loaded = false;
    }
    reader.calls.clear();
  }
  _state.counters["triangles"] = double(triangles);
  _state.counters["loaded"] = loaded ? 1.0 : 0.0;
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(_model->bytes.size()));
}

#if VELMORA_BENCH_ASSIMP
void LoadAssimp(benchmark::State& _state, const model_file_t* _model)
{
  Assimp::Importer importer;
  size_t triangles = 0;
  bool loaded = true;
  const loop_timer_c timer(_state, {Row(_model)}, side_e::peer, 1e6);
  for (auto _ : _state) {
    const aiScene* scene = importer.ReadFileFromMemory(_model->bytes.data(), _model->bytes.size(), 0,
                                                       _model->extension.c_str());
    loaded = scene != nullptr;
    triangles = 0;
    if (scene != nullptr)
      for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f)
          triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3 ? 1 : 0;
    importer.FreeScene();
  }
  if (!loaded) peer_summary::Table().Note(Row(_model), "Assimp does not load it");
  _state.counters["triangles"] = double(triangles);
  _state.counters["loaded"] = loaded ? 1.0 : 0.0;
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(_model->bytes.size()));
}
#endif

// The files live as long as the process; the benchmarks point at them.
const std::vector<model_file_t>& Models()
{
  static const std::vector<model_file_t> models = FindModels();
  return models;
}

const bool registered = [] {
  for (const model_file_t& model : Models()) {
    peer_summary::Table().Describe(Row(&model), "us", 1.0);
    benchmark::RegisterBenchmark(("Velmora/" + model.name).c_str(), ReadVelmora, &model)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("VelmoraByPath/" + model.name).c_str(), LoadVelmoraByPath, &model)
        ->Unit(benchmark::kMicrosecond);
#if VELMORA_BENCH_ASSIMP
    benchmark::RegisterBenchmark(("Assimp/" + model.name).c_str(), LoadAssimp, &model)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  return true;
}();

} // namespace
