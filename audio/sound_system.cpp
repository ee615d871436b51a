#include "audio/sound_system.h"

#include "audio/sound_source.h"

sound_system_c::sound_system_c(int _flags) : flags(_flags) {}

sound_system_c::~sound_system_c() {
  sources.clear();
}

bool sound_system_c::SetCutOffVolume(float) {
  return false;
}

bool sound_system_c::SetRolloffFactor(float) {
  return false;
}

bool sound_system_c::SetDopplerFactor(float) {
  return false;
}

bool sound_system_c::SetListenerPosition(const vector3_c&) {
  return false;
}

bool sound_system_c::SetListenerVelocity(const vector3_c&) {
  return false;
}

bool sound_system_c::SetListenerOrientation(const matrix33_c&) {
  return false;
}

bool sound_system_c::SetParameter(uint32) {
  return false;
}

bool sound_system_c::CommitSettings() {
  return false;
}

void sound_system_c::DeleteAllSources() {
  // The entry leaves the list before the source is deleted, so a source whose
  // destructor could not unregister cannot keep this loop going forever.
  while (!sources.empty()) {
    sound_source_c* head = sources.front();
    sources.pop_front();
    delete head;
  }
}

void sound_system_c::AddSource(sound_source_c* _source) {
  sources.push_back(_source);
}

void sound_system_c::RemoveSource(sound_source_c* _source) {
  sources.remove(_source);
}
