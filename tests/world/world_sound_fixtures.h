#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/file_error.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "scene/null_object.h"

// A sound device for the game world's tests, whose sources record what they
// are told, and the bytes of model files.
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
