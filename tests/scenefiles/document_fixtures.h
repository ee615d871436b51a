#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/ofs_file.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/object_document.h"
#include "support/file_bytes.h"

namespace velmora_test {

// The bytes a routine writes into a saving chunk file.
template <typename routine_t>
std::string SaveWith(routine_t&& _routine)
{
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  _routine(saver);
  return Bytes(*saver.GetOutput());
}

// Runs a routine over the bytes in a loading chunk file.
template <typename routine_t>
void LoadWith(const std::string& _bytes, routine_t&& _routine)
{
  CChunkSaver saver;
  ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())));
  _routine(saver);
}

// An empty geometry object, placed, with a pivot.
inline std::unique_ptr<geom_object_c> Geometry(const char* _name, const vector3_c& _position,
                                               const vector3_c& _pivot = vector3_c(0.0f, 0.0f, 0.0f))
{
  auto geometry = std::make_unique<geom_object_c>(_name, nullptr);
  geometry->position = _position;
  geometry->SetPivotPosition(_pivot);
  return geometry;
}

// A model file of one plain node.
inline std::string NodeFile(const char* _name)
{
  ofs_file_c file;
  null_object_c(_name).Write(file);
  return Bytes(file);
}

// The files of a small harbour scene: the scene, the hut template it places
// and the model file of its lamp.
inline constexpr const char* scene_path = "levels\\bay.scn";
inline constexpr const char* hut_path = "models\\hut.op";
inline constexpr const char* lamp_path = "models\\lamp.k7s";

// The hut: one game-object group with an empty geometry.
inline std::string HutDocument()
{
  object_document_c document;
  auto group = std::make_unique<object_group_c>();
  group->name = "hut";
  group->game_object = true;
  group->geometry = Geometry("hut", vector3_c(0.0f, 0.0f, 0.0f));
  document.groups.push_back(std::move(group));
  return SaveWith([&](CChunkSaver& _saver) { document.Read(_saver, nullptr); });
}

} // namespace velmora_test
