#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/file_error.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "world/scene_access.h"

// A sound device and scene classes for the game world's tests: sources that
// record what they are told, and aggregates and scenes that the installed
// scene access recognises.
namespace world_test {

class fake_sound_system_c;

// A source without sound data whose settings and playback are recorded; it
// plays until told to stop or until the test ends it.
class fake_source_c : public sound_source_c {
public:
  fake_source_c(fake_sound_system_c* _system, std::string _name, int _flags);
  fake_source_c(const fake_source_c& _other);
  ~fake_source_c() override;

  sound_source_c* Clone() const override { return new fake_source_c(*this); }
  unsigned Read(void*, unsigned) override { return 0; }
  int GetChannels() override { return 1; }
  int GetSampleRate() override { return 22050; }
  int GetBitsPerSample() override { return 16; }
  float GetDuration() override { return 1.0f; }

  bool SetPitch(float _factor) override { return Note("pitch", pitch = _factor); }
  bool SetVolume(float _decibels) override { return Note("volume", volume = _decibels); }
  bool SetNominalDistance(float _distance) override { return Note("distance", distance = _distance); }
  bool SetPosition(const vector3_c& _position) override
  {
    position = _position;
    return Note("position", _position.x);
  }
  bool SetVelocity(const vector3_c& _velocity) override
  {
    velocity = _velocity;
    return Note("velocity", _velocity.x);
  }
  bool SetPriority(float _priority) override { return Note("priority", priority = _priority); }
  bool SetLoop(bool _loop) override
  {
    loop = _loop;
    return Note("loop", _loop ? 1.0f : 0.0f);
  }
  bool IsPlaying() override { return playing; }
  bool Play() override
  {
    playing = true;
    ++plays;
    log.push_back("play");
    return true;
  }
  bool Stop() override
  {
    playing = false;
    ++stops;
    log.push_back("stop");
    return true;
  }
  bool Update() override
  {
    ++updates;
    return true;
  }

  std::string name;
  bool is_clone = false;
  std::vector<std::string> log; // settings as "<name> <value>", then play/stop
  float pitch = 1.0f, volume = 0.0f, distance = 0.0f, priority = 0.0f;
  vector3_c position, velocity;
  bool loop = false, playing = false;
  int plays = 0, stops = 0, updates = 0;

private:
  bool Note(const char* _what, float _value)
  {
    log.push_back(std::string(_what) + " " + std::to_string(_value));
    return true;
  }

  fake_sound_system_c* device;
};

// Makes fake sources for any path except those listed as missing, and
// records creations and deletions.
class fake_sound_system_c : public sound_system_c {
public:
  fake_sound_system_c() : sound_system_c(11) {}
  ~fake_sound_system_c() override { DeleteAllSources(); }

  sound_source_c* CreateStaticSource(const char* _path, int _flags) override
  {
    if (std::find(missing.begin(), missing.end(), _path) != missing.end())
      throw file_error_c(_path, file_error_c::cause_does_not_exist);
    created.push_back(std::string(_path) + " " + std::to_string(_flags));
    return new fake_source_c(this, _path, _flags);
  }

  // The live clones (copies handed out), in creation order.
  std::vector<fake_source_c*> Clones() const
  {
    std::vector<fake_source_c*> clones;
    for (sound_source_c* source : GetSources()) {
      auto* fake = static_cast<fake_source_c*>(source);
      if (fake->is_clone)
        clones.push_back(fake);
    }
    return clones;
  }

  std::vector<std::string> created;  // "<path> <flags>" per master made
  std::vector<std::string> deleted;  // names of deleted sources, clones marked "+"
  std::vector<std::string> missing;  // paths that raise "File does not exist"
};

inline fake_source_c::fake_source_c(fake_sound_system_c* _system, std::string _name, int _flags)
    : sound_source_c(_system, _flags), name(std::move(_name)), device(_system)
{
}

inline fake_source_c::fake_source_c(const fake_source_c& _other)
    : sound_source_c(_other), name(_other.name), is_clone(true), device(_other.device)
{
}

inline fake_source_c::~fake_source_c()
{
  device->deleted.push_back(name + (is_clone ? "+" : ""));
}

// A group node that the scene access treats as an aggregate (or, with an
// animation length, as a scene): it holds children it does not own here and
// counts the trail restarts of its copies.
class fake_group_c : public null_object_c {
public:
  fake_group_c(const char* _name, int _kind, float _animation_length = 0.0f)
      : null_object_c(_name), kind(_kind), animation_length(_animation_length)
  {
  }
  fake_group_c(const fake_group_c&) = default;

  null_object_c* Clone() const override
  {
    auto* copy = new fake_group_c(*this);
    copy->trail_restarts = 0;
    copy->children.clear();
    return copy;
  }

  int kind;
  float animation_length;
  int trail_restarts = 0;
  std::vector<null_object_c*> children;
  std::map<null_object_c*, const null_object_c*> parents;
};

// Installs scene access over the fake classes while it exists; Load makes
// the node registered for the path.
class fake_scene_access_c {
public:
  fake_scene_access_c()
  {
    current = this;
    scene_access_t access{};
    access.GetResourceKind = [](const null_object_c* _node) {
      if (auto* group = dynamic_cast<const fake_group_c*>(_node))
        return group->kind;
      return dynamic_cast<const geom_object_c*>(_node) != nullptr ? int(resource_geometry)
                                                                  : int(resource_object);
    };
    access.Load = [](int _kind, const char* _path, renderer_c*) -> null_object_c* {
      current->loads.push_back(std::to_string(_kind) + " " + _path);
      const auto found = current->files.find(_path);
      if (found == current->files.end())
        throw file_error_c(_path, file_error_c::cause_does_not_exist);
      return found->second->Clone();
    };
    access.RestartTrails = [](null_object_c* _aggregate) {
      static_cast<fake_group_c*>(_aggregate)->trail_restarts++;
    };
    access.GetAnimationLength = [](const null_object_c* _node, float& _length) {
      auto* group = dynamic_cast<const fake_group_c*>(_node);
      if (group == nullptr || group->kind != resource_scene)
        return false;
      _length = group->animation_length;
      return true;
    };
    access.ContainsObject = [](const null_object_c* _aggregate, const null_object_c* _node) {
      auto* group = static_cast<const fake_group_c*>(_aggregate);
      return std::find(group->children.begin(), group->children.end(), _node) != group->children.end();
    };
    access.AddObject = [](null_object_c* _aggregate, null_object_c* _child, const null_object_c* _parent) {
      auto* group = static_cast<fake_group_c*>(_aggregate);
      group->children.push_back(_child);
      group->parents[_child] = _parent;
    };
    access.RemoveObject = [](null_object_c* _aggregate, null_object_c* _child) {
      auto* group = static_cast<fake_group_c*>(_aggregate);
      std::erase(group->children, _child);
      group->parents.erase(_child);
    };
    access.AddCamera = [](scene_c* _scene, camera_c* _camera) {
      if (_scene == nullptr)
        return false;
      current->cameras.push_back(_camera);
      return true;
    };
    access.DeleteCamera = [](scene_c*, camera_c* _camera) {
      std::erase(current->cameras, _camera);
      delete _camera;
      current->deleted_cameras++;
    };
    SetSceneAccess(&access);
  }
  ~fake_scene_access_c()
  {
    SetSceneAccess(nullptr);
    current = nullptr;
  }
  fake_scene_access_c(const fake_scene_access_c&) = delete;
  fake_scene_access_c& operator=(const fake_scene_access_c&) = delete;

  std::map<std::string, std::unique_ptr<null_object_c>> files;
  std::vector<std::string> loads;  // "<kind> <path>" per load
  std::vector<camera_c*> cameras;  // taken by a non-null scene
  int deleted_cameras = 0;

private:
  static inline fake_scene_access_c* current = nullptr;
};

// The bytes of a node's chunk, as a ".k7s" file holds it.
inline std::string ObjectFileBytes(const null_object_c& _object)
{
  ofs_file_c file;
  _object.Write(file);
  return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
}

inline std::string NodeFileBytes(const char* _name)
{
  return ObjectFileBytes(null_object_c(_name));
}

} // namespace world_test
