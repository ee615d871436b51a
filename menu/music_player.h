#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"

class sound_source_c;
class sound_system_c;

// The music of the front end: named Ogg Vorbis tracks, each streamed on a
// refill thread of its own and looping, of which one plays at a time, with
// timed fades from one to the next. Volumes are linear (0..1) and reach the
// sources as decibels; a stopped or faded-out track sits at -100 dB.
//
// Music is never worth ending the game for: without a sound system the
// player holds no tracks, and a track whose stream cannot be made (a
// missing file, a device that takes one stream only) is left out with a
// line on the standard error stream. Every operation on a name the player
// does not hold leaves the sources alone and keeps the bookkeeping.
class music_player_c {
public:
  enum transition_e : int {
    transition_none = 0,
    transition_fade_in = 1,
    transition_fade_out = 2,
    transition_cross_fade = 3,
  };

  explicit music_player_c(sound_system_c* _sound_system);
  // Stops and deletes every source.
  ~music_player_c();
  music_player_c(const music_player_c&) = delete;
  music_player_c& operator=(const music_player_c&) = delete;

  // A looping stream of the file (a 1-s buffer, volume control, its own
  // thread), appended under the name.
  void AddTrack(const char* _name, const char* _file);
  // The named track plays at the player's volume, set before its first
  // buffer is heard (a track that started loud and took the volume at the
  // next Update sounded for a moment even at volume 0); every other one
  // stops. No transition runs afterwards.
  void Play(const char* _name);
  void StopAll();
  // Fades from the current track to the named one over _duration seconds
  // from _time: a fade-in when nothing plays, a fade-out for an empty name,
  // else a cross-fade whose first half fades the old track out and whose
  // second half fades the new one in. A running transition is cut short
  // first. The "credits" track always starts from its beginning.
  void SwitchTo(const char* _name, float _time, float _duration);
  void SetVolume(float _volume) { volume = _volume; }
  // Moves the transition on to _time and sets the volumes.
  void Update(float _time);

  const string_c& GetCurrentTrack() const { return current; }
  const string_c& GetNextTrack() const { return next; }
  transition_e GetTransition() const { return mode; }
  float GetVolume() const { return volume; }
  int GetTrackCount() const { return int(tracks.size()); }
  // The stream of the named track; null when the player does not hold it.
  sound_source_c* GetSource(const char* _name) const;

private:
  struct track_t {
    string_c name;
    std::unique_ptr<sound_source_c> source;
  };

  sound_source_c* Find(const string_c& _name) const;
  void StartTrack(const string_c& _name);
  static void SetLinearVolume(sound_source_c* _source, float _volume);
  static void Silence(sound_source_c* _source);

  std::vector<track_t> tracks;
  sound_system_c* sound_system;
  string_c current;
  string_c next;
  float start = 0.0f;
  float duration = 0.0f;
  transition_e mode = transition_none;
  float volume = 1.0f;
};
