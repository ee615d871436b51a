#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/file_error.h"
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

  // Reads _bytes as the object at path into _object with a reader_t of its
  // own, whose counts the loaders' readers do not show, and hands the
  // reader to _check.
  template <typename reader_t, typename check_t>
  void ReadWith(const std::string& _bytes, geom_object_c& _object, check_t&& _check)
  {
    files.AddFile(path, _bytes);
    ifs_file_c file(path);
    reader_t reader(file);
    if constexpr (requires { reader.Read(&_object, 0, &renderer); }) reader.Read(&_object, 0, &renderer);
    else reader.Read(&_object, &renderer);
    _check(static_cast<const reader_t&>(reader));
  }

  // Sets each byte after the form type in turn to 0xFF (huge lengths,
  // counts and indices) and to 0x00, and loads the result, which must be an
  // object or a file error of one of the causes.
  void LoadEveryDamage(const std::string& _whole, std::initializer_list<file_error_c::cause_e> _causes)
  {
    for (size_t at = 12; at < _whole.size(); ++at)
      for (char value : {'\xFF', '\0'}) {
        std::string damaged = _whole;
        damaged[at] = value;
        files.AddFile(path, damaged);
        try {
          std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &renderer, 0));
          EXPECT_NE(object, nullptr);
        } catch (const file_error_c& error) {
          EXPECT_NE(std::find(_causes.begin(), _causes.end(), error.GetCause()), _causes.end()) << "byte " << at;
        }
      }
  }

  // The log as lines.
  std::string LogText() const { return renderer.GetLog().GetStdString(); }
  bool Logged(const std::string& _warning) const
  {
    return LogText().find(std::string("[").append(path).append("] ").append(_warning).append("\n")) != std::string::npos;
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
