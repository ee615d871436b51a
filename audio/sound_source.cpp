/*
 * Keeps a source in its system's list from construction to destruction and answers false for each
 * optional operation. The constructors, assignment and destructor go through the system's private
 * AddSource and RemoveSource; a null system means no list at all. Derived classes override the
 * operations they support.
 */
#include "audio/sound_source.h"

#include "audio/sound_system.h"

sound_source_c::sound_source_c(sound_system_c* _system, int _flags) : system(_system), flags(_flags) {
  if (system != nullptr) system->AddSource(this);
}

sound_source_c::sound_source_c(const sound_source_c& _other) : system(_other.system), flags(_other.flags) {
  if (system != nullptr) system->AddSource(this);
}

// Between equal systems, self-assignment included, the list stays untouched and the source keeps
// its place in the deletion order; otherwise it goes to the end of the new list.
sound_source_c& sound_source_c::operator=(const sound_source_c& _other) {
  // The registration follows the system: a source listed with one system but
  // naming another would be missed by its deletion and left dangling in the
  // first system's list.
  if (_other.system != system) {
    if (system != nullptr) system->RemoveSource(this);
    if (_other.system != nullptr) _other.system->AddSource(this);
  }
  system = _other.system;
  flags = _other.flags;
  return *this;
}

sound_source_c::~sound_source_c() {
  // After DeleteAllSources has popped the entry this finds nothing, which std::list::remove
  // accepts. The system must still exist here.
  if (system != nullptr) system->RemoveSource(this);
}

bool sound_source_c::SetPitch(float) {
  return false;
}

bool sound_source_c::SetVolume(float) {
  return false;
}

bool sound_source_c::SetPan(float) {
  return false;
}

bool sound_source_c::SetNominalDistance(float) {
  return false;
}

bool sound_source_c::SetPosition(const vector3_c&) {
  return false;
}

bool sound_source_c::SetVelocity(const vector3_c&) {
  return false;
}

bool sound_source_c::SetPriority(float) {
  return false;
}

bool sound_source_c::SetLoopStart(float) {
  return false;
}

bool sound_source_c::SetLoop(bool) {
  return false;
}

bool sound_source_c::Seek(float) {
  return false;
}

bool sound_source_c::IsPlaying() {
  return false;
}

bool sound_source_c::Play() {
  return false;
}

bool sound_source_c::Stop() {
  return false;
}

bool sound_source_c::Update() {
  return false;
}
