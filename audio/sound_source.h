#pragma once

#include "audio/sound_flags.h"

class sound_system_c;
class vector3_c;

// One playing sound: a whole wave in memory or a stream decoded while it
// plays. It is the virtual base of every source class, so that a back end can
// join a format part (wave or decoder: Read and the four queries) with a
// device part (buffer or ring: the playback slots).
//
// Units: volumes in decibels (0 as recorded, -100 silence), pan in decibels of
// attenuation of the opposite channel (negative sounds left), pitch as a
// factor of the recorded rate, times in seconds, distances in world units.
// Every setting and playback operation that the source's kind or flags do not
// support reports false and changes nothing; none of them throws.
//
// A source registers with its system from the end of its constructor to the
// start of its destructor; it is deleted through the virtual destructor by
// whoever asked for it.
class sound_source_c {
public:
  sound_source_c(sound_system_c* _system, int _flags);
  // Registers the copy with the other's system.
  sound_source_c(const sound_source_c& _other);
  sound_source_c& operator=(const sound_source_c& _other);
  virtual ~sound_source_c();

  // A new, independent, stopped source of the same sound, with the same
  // system and flags.
  virtual sound_source_c* Clone() const = 0;
  // Interleaved PCM bytes written; fewer at the end of the data. A static
  // source reads its file again and throws file_error_c when it cannot: a
  // device part lets that fail its creation, and answers false from Play.
  virtual unsigned Read(void* _buffer, unsigned _count) = 0;
  virtual bool SetPitch(float _factor);
  virtual bool SetVolume(float _decibels);
  virtual bool SetPan(float _decibels);
  // Within this distance the sound keeps full volume.
  virtual bool SetNominalDistance(float _distance);
  virtual bool SetPosition(const vector3_c& _position);
  virtual bool SetVelocity(const vector3_c& _velocity);  // for the Doppler effect
  virtual bool SetPriority(float _priority);             // 0..1, higher wins a voice
  virtual bool SetLoopStart(float _seconds);             // where a looping stream restarts
  virtual bool SetLoop(bool _loop);
  virtual bool Seek(float _seconds);
  virtual bool IsPlaying();
  virtual bool Play();
  // Pauses: Play continues from the same place.
  virtual bool Stop();
  // Refills a stream that has no thread of its own.
  virtual bool Update();
  virtual int GetChannels() = 0;
  virtual int GetSampleRate() = 0;
  virtual int GetBitsPerSample() = 0;
  virtual float GetDuration() = 0;

  sound_system_c* GetSystem() const { return system; }
  int GetFlags() const { return flags; }
  bool HasFlags(int _flags) const { return (flags & _flags) == _flags; }

private:
  sound_system_c* system;
  int flags;
};
