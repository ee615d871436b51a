#pragma once

#include "audio/stream_ring.h"

#include <utility>

class vector3_c;

// Joins a decoder class (mp3_stream_c, ogg_stream_c) with a back end's
// stream part (a stream_ring_c) into a playing stream. The decoder answers
// Read and the four queries, the stream part the playback slots; every
// operation that reaches the decoder or the device runs under the stream's
// lock: the settings from SetPitch to SetPriority (the device part's), the
// loop settings and Seek (the decoder's). Play, Stop and Update take the
// lock in the stream part; IsPlaying takes none.
//
// The back end's named class derives from this, builds the two virtual
// bases itself, opens the ring at the end of its constructors, closes it at
// the start of its destructor and decides what Clone does.
template <class decoder_t, class device_t>
class locked_stream_c : public decoder_t, public device_t {
public:
  bool SetPitch(float _factor) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetPitch(_factor);
  }
  bool SetVolume(float _decibels) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetVolume(_decibels);
  }
  bool SetPan(float _decibels) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetPan(_decibels);
  }
  bool SetNominalDistance(float _distance) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetNominalDistance(_distance);
  }
  bool SetPosition(const vector3_c& _position) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetPosition(_position);
  }
  bool SetVelocity(const vector3_c& _velocity) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetVelocity(_velocity);
  }
  bool SetPriority(float _priority) override {
    critical_section_guard_c hold(this->GetLock());
    return device_t::SetPriority(_priority);
  }
  bool SetLoopStart(float _seconds) override {
    critical_section_guard_c hold(this->GetLock());
    return streamed_source_c::SetLoopStart(_seconds);
  }
  bool SetLoop(bool _loop) override {
    critical_section_guard_c hold(this->GetLock());
    return streamed_source_c::SetLoop(_loop);
  }
  // Moves the decoder only: PCM already in the ring is still heard.
  bool Seek(float _seconds) override {
    critical_section_guard_c hold(this->GetLock());
    return decoder_t::Seek(_seconds);
  }

protected:
  // The virtual bases named here are built only by the most derived class.
  template <class... device_args_t>
  locked_stream_c(sound_system_c* _system, const char* _path, int _flags, device_args_t&&... _device_args)
      : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags), decoder_t(_system, _path, _flags),
        device_t(std::forward<device_args_t>(_device_args)...) {}
  locked_stream_c(const locked_stream_c& _other)
      : sound_source_c(_other), streamed_source_c(_other), decoder_t(_other), device_t(_other) {}

  // Assignment: the ring is closed, the decoder takes the other's image and
  // loop settings and starts again, and a ring of the other's length opens.
  void AssignStream(const locked_stream_c& _other) {
    if (this == &_other) return;
    this->CloseRing();
    decoder_t::operator=(_other);
    this->TakeBufferLength(_other);
    this->OpenRing();
  }
};
