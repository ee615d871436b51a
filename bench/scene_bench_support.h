#pragma once

// Shared by the scene-file benchmarks: the model files of a folder (the one
// Debian's assimp-testmodels installs, or one named by an environment
// variable) held in memory, and the triangles of what the readers made.
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace scene_bench {

struct model_file_t {
  std::string name;       // relative to the folder, for the benchmark's name
  std::string extension;  // lower case, without the dot
  std::string bytes;
};

inline std::string Lower(std::string _text)
{
  std::transform(_text.begin(), _text.end(), _text.begin(), [](unsigned char _c) { return char(std::tolower(_c)); });
  return _text;
}

// Every file of the folder (recursively, by name) that _accept(file) takes;
// _accept sees the name, the extension and the first 16 bytes only.
template <typename accept_t>
std::vector<model_file_t> FindModels(const char* _variable, accept_t&& _accept)
{
  const char* folder = std::getenv(_variable);
  const std::filesystem::path root = folder != nullptr ? folder : "/usr/share/assimp/models";
  std::vector<model_file_t> models;
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    std::fprintf(stderr, "no model folder %s (install assimp-testmodels or set %s)\n", root.c_str(), _variable);
    return models;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    model_file_t model;
    model.name = std::filesystem::relative(entry.path(), root).string();
    const std::string extension = Lower(entry.path().extension().string());
    model.extension = extension.empty() ? extension : extension.substr(1);
    model.bytes.resize(16);
    model.bytes.resize(size_t(file.read(model.bytes.data(), 16).gcount()));
    if (!_accept(model)) continue;
    file.clear();
    file.seekg(0);
    model.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    models.push_back(std::move(model));
  }
  std::sort(models.begin(), models.end(),
            [](const model_file_t& _a, const model_file_t& _b) { return _a.name < _b.name; });
  return models;
}

inline size_t CountTriangles(const geom_object_c& _object)
{
  size_t triangles = 0;
  for (int m = 0; m < _object.GetMeshCount(); ++m)
    for (const auto& set : _object.GetMesh(m)->GetGeometry().primitive_sets)
      if (const auto* triangles_of_set = dynamic_cast<const triangle_set_c*>(set.get()))
        triangles += triangles_of_set->triangles.size();
  return triangles;
}

inline size_t CountTriangles(const scene_c& _scene)
{
  size_t triangles = 0;
  for (const null_object_c* object : _scene.GetObjects())
    if (const auto* geometry = dynamic_cast<const geom_object_c*>(object)) triangles += CountTriangles(*geometry);
  return triangles;
}

} // namespace scene_bench
