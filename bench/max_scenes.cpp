// Loads every ASE and 3DS file of a model folder (VELMORA_MAX_MODELS, or
// the one Debian's assimp-testmodels installs) through the scene readers and,
// where it is built in, through Assimp, both from memory. One benchmark per
// file and reader; its counters give the triangles read and whether the
// file loaded at all (a file error counts as not loaded, any other fault
// ends the run). Assimp runs without post-processing steps: its ASE and 3DS
// importers compute smoothing-group normals themselves, as the readers do.

#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scenefiles/max_scene_readers.h"
#include "support/memory_access.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

struct model_file_t {
  std::string name;       // relative to the folder, for the benchmark's name
  std::string extension;  // lower case, without the dot
  std::string bytes;
};

std::string Lower(std::string _text)
{
  std::transform(_text.begin(), _text.end(), _text.begin(), [](unsigned char _c) { return char(std::tolower(_c)); });
  return _text;
}

std::vector<model_file_t> FindModels()
{
  const char* folder = std::getenv("VELMORA_MAX_MODELS");
  const std::filesystem::path root = folder != nullptr ? folder : "/usr/share/assimp/models";
  std::vector<model_file_t> models;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    std::fprintf(stderr, "no model folder %s (install assimp-testmodels or set VELMORA_MAX_MODELS)\n",
                 root.c_str());
    return models;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = Lower(entry.path().extension().string());
    if (extension != ".ase" && extension != ".3ds") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    model_file_t model;
    model.name = std::filesystem::relative(entry.path(), root).string();
    model.extension = extension.substr(1);
    model.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    models.push_back(std::move(model));
  }
  std::sort(models.begin(), models.end(),
            [](const model_file_t& _a, const model_file_t& _b) { return _a.name < _b.name; });
  return models;
}

size_t CountTriangles(const scene_c& _scene)
{
  size_t triangles = 0;
  for (const null_object_c* object : _scene.GetObjects()) {
    const auto* geometry = dynamic_cast<const geom_object_c*>(object);
    if (geometry == nullptr) continue;
    for (int m = 0; m < geometry->GetMeshCount(); ++m)
      for (const auto& set : geometry->GetMesh(m)->GetGeometry().primitive_sets)
        if (const auto* triangles_of_set = dynamic_cast<const triangle_set_c*>(set.get()))
          triangles += triangles_of_set->triangles.size();
  }
  return triangles;
}

void LoadVelmora(benchmark::State& _state, const model_file_t* _model)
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
      triangles = CountTriangles(*scene);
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
    benchmark::RegisterBenchmark(("Velmora/" + model.name).c_str(), LoadVelmora, &model)
        ->Unit(benchmark::kMicrosecond);
#if VELMORA_BENCH_ASSIMP
    benchmark::RegisterBenchmark(("Assimp/" + model.name).c_str(), LoadAssimp, &model)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  return true;
}();

} // namespace
