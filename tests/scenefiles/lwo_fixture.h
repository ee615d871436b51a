#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lwo_builder.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lightwave_readers.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

// Loads LightWave objects built in memory through the scene library's
// loaders, with the readers installed and a renderer that keeps the log.
class lightwave_fixture_c : public ::testing::Test {
protected:
  // The reader stack's entries may raise on destruction; a test fixture may not.
  ~lightwave_fixture_c() noexcept override {}

  static constexpr const char* path = "objects\\ship.lwo";

  void SetUp() override { RegisterLightWaveReaders(); }

  std::unique_ptr<geom_object_c> Load(const std::string& _bytes, int _layer = 0)
  {
    files.AddFile(path, _bytes);
    return std::unique_ptr<geom_object_c>(geom_object_c::Load(path, &renderer, _layer));
  }

  // The log as lines.
  std::string LogText() const { return renderer.GetLog().GetStdString(); }
  bool Logged(const std::string& _warning) const
  {
    return LogText().find("[" + std::string(path) + "] " + _warning + "\n") != std::string::npos;
  }

  template <typename set_t>
  static std::shared_ptr<set_t> SetOf(const mesh_c* _mesh, size_t _index)
  {
    if (_mesh == nullptr || _index >= _mesh->GetGeometry().primitive_sets.size()) return nullptr;
    return std::dynamic_pointer_cast<set_t>(_mesh->GetGeometry().primitive_sets[_index]);
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};
