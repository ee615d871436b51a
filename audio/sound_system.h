#pragma once

#include "audio/sound_flags.h"
#include "foundation/types.h"

#include <list>

class sound_source_c;
class vector3_c;
class matrix33_c;

// The audio device: one per program, made by the engine services from the
// chosen back end. It creates every source, keeps the list of live sources
// in creation order and holds the 3D listener.
//
// Creation reports failures by throwing (file_error_c from the readers, the
// back end's own error, std::logic_error for a refused clone). Settings never
// throw: an unsupported one answers false and changes nothing. In the 3D back
// ends listener settings, rolloff and Doppler wait for CommitSettings.
//
// Main thread only: the refill threads of streams never create or delete a
// source, so the list has no lock.
class sound_system_c {
public:
  explicit sound_system_c(int _flags);
  sound_system_c(const sound_system_c&) = delete;
  sound_system_c& operator=(const sound_system_c&) = delete;

  // Empties the list without deleting the sources. Back ends call
  // DeleteAllSources first, while their device is still there.
  virtual ~sound_system_c() = 0;

  // The base makes plain sources: they decode and answer Read and the
  // queries, but every playback operation reports false.
  virtual sound_source_c* CreateStaticSource(const char* _path, int _flags);
  // _buffer_length is the device ring in seconds; the base does not use it.
  virtual sound_source_c* CreateMp3Stream(const char* _path, float _buffer_length, int _flags);
  virtual sound_source_c* CreateOggStream(const char* _path, float _buffer_length, int _flags);

  virtual bool SetCutOffVolume(float _decibels);
  virtual bool SetRolloffFactor(float _factor);
  virtual bool SetDopplerFactor(float _factor);
  virtual bool SetListenerPosition(const vector3_c& _position);
  virtual bool SetListenerVelocity(const vector3_c& _velocity);  // world units per second
  // Row 2 is the front direction, row 1 the up direction.
  virtual bool SetListenerOrientation(const matrix33_c& _rotation);
  // Has no meaning in any back end; always false.
  virtual bool SetParameter(uint32 _value);
  virtual bool CommitSettings();

  // Deletes the source at the head of the list until the list is empty, so
  // sources go in creation order.
  void DeleteAllSources();

  int GetFlags() const { return flags; }
  const std::list<sound_source_c*>& GetSources() const { return sources; }

private:
  friend class sound_source_c;
  void AddSource(sound_source_c* _source);
  void RemoveSource(sound_source_c* _source);  // every entry equal to the pointer

  std::list<sound_source_c*> sources;
  int flags;
};
