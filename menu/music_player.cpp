/*
 * Plays named, looping Ogg streams and moves between them by timed fades. AddTrack fills the list;
 * SwitchTo notes the names, start and duration and starts the incoming stream silent; Update,
 * called with the same clock, sets the volumes from the elapsed time and ends the transition. Play
 * and StopAll work at once and drop a running fade. Tracks are referred to by name, so a name
 * without a track finds no source and its calls do nothing.
 */
#include "menu/music_player.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "audio/decibels.h"
#include "audio/sound_flags.h"
#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/bound_text.h"

namespace {

constexpr float silence_decibels = -100.0f;
constexpr float stream_buffer_seconds = 1.0f;

} // namespace

music_player_c::music_player_c(sound_system_c* _sound_system) : sound_system(_sound_system) {}

music_player_c::~music_player_c()
{
  for (track_t& track : tracks)
    if (track.source)
      track.source->Stop();
  tracks.clear();
}

void music_player_c::AddTrack(const char* _name, const char* _file)
{
  // Without a sound system the list stays empty, and the other methods then find no source to act
  // on.
  if (sound_system == nullptr)
    return;
  std::unique_ptr<sound_source_c> source;
  try {
    source.reset(sound_system->CreateOggStream(_file, stream_buffer_seconds, volume_control | own_thread));
  } catch (const std::exception& error) {
    // A missing file, or a back end that refuses a further stream (wave-out
    // lends its one device to one stream at a time): the menus go on
    // without this track.
    const char* reason = *error.what() ? error.what() : "the sound device refused the stream";
    std::fprintf(stderr, "Velmora: music \"%s\" is not played: %s\n", TellableText(_file ? _file : "").c_str(),
                 TellableText(reason).c_str());
    return;
  }
  if (!source)
    return;
  source->SetLoop(true);
  tracks.push_back({string_c(_name), std::move(source)});
}

sound_source_c* music_player_c::Find(const string_c& _name) const
{
  // An empty name stands for no track, as current and next use it.
  if (_name.GetLength() == 0)
    return nullptr;
  for (const track_t& track : tracks)
    if (track.name == _name)
      return track.source.get();
  return nullptr;
}

sound_source_c* music_player_c::GetSource(const char* _name) const
{
  return Find(string_c(_name));
}

void music_player_c::SetLinearVolume(sound_source_c* _source, float _volume)
{
  if (_source)
    _source->SetVolume(LinearToDecibels(_volume));
}

void music_player_c::Silence(sound_source_c* _source)
{
  if (!_source)
    return;
  _source->Stop();
  _source->SetVolume(silence_decibels);
}

// Does not wind the track back. A name without a track silences all the others and still becomes
// current.
void music_player_c::Play(const char* _name)
{
  const string_c name(_name);
  for (track_t& track : tracks) {
    if (track.name == name) {
      SetLinearVolume(track.source.get(), volume);
      track.source->Play();
    } else {
      Silence(track.source.get());
    }
  }
  current = name;
  next.Clear();
  mode = transition_none;
}

void music_player_c::StopAll()
{
  for (track_t& track : tracks)
    Silence(track.source.get());
  current.Clear();
  next.Clear();
  mode = transition_none;
}

void music_player_c::StartTrack(const string_c& _name)
{
  sound_source_c* source = Find(_name);
  if (!source)
    return;
  // Stop only pauses a stream, so the credits are wound back as well: they
  // are heard from their beginning every time the page is entered.
  if (_name == "credits") {
    source->Stop();
    source->Seek(0.0f);
  }
  // Silent until the next Update sets the volume its fade asks for.
  source->SetVolume(silence_decibels);
  source->Play();
}

void music_player_c::SwitchTo(const char* _name, float _time, float _duration)
{
  // Cutting a transition short clears current too, so the new track then fades in from silence
  // instead of cross-fading.
  if (mode != transition_none)
    StopAll();
  start = _time;
  duration = _duration;
  next = string_c(_name);
  const bool no_current = current.GetLength() == 0;
  const bool no_next = next.GetLength() == 0;
  if (no_current && no_next) {
    mode = transition_none;
  } else if (no_current) {
    mode = transition_fade_in;
    StartTrack(next);
  } else if (no_next) {
    mode = transition_fade_out;
  } else {
    mode = transition_cross_fade;
    StartTrack(next);
  }
}

void music_player_c::Update(float _time)
{
  // A transition of no length is over at once (0 / 0 would give the
  // sources an undefined volume).
  const float elapsed = _time - start;
  switch (mode) {
  case transition_none:
    // Set again on each Update, so that a changed volume is heard without a transition.
    SetLinearVolume(Find(current), volume);
    break;
  case transition_fade_in: {
    float f = duration > 0.0f ? elapsed / duration : 1.0f;
    // Looked up before next is cleared, since the volume is set after that. With volume 0.8 and a
    // quarter of the duration gone it gets 0.2.
    sound_source_c* incoming = Find(next);
    if (f >= 1.0f) {
      current = next;
      next.Clear();
      mode = transition_none;
      f = 1.0f;
    }
    SetLinearVolume(incoming, volume * f);
    break;
  }
  case transition_fade_out: {
    float f = duration > 0.0f ? 1.0f - elapsed / duration : 0.0f;
    sound_source_c* outgoing = Find(current);
    if (f <= 0.0f) {
      current.Clear();
      next.Clear();
      mode = transition_none;
      if (outgoing)
        outgoing->Stop();
      f = 0.0f;
    }
    SetLinearVolume(outgoing, volume * f);
    break;
  }
  case transition_cross_fade: {
    // The tracks fade one after the other, not together. With a duration of 2, elapsed 0.5 gives
    // out 0.5 and in 0, elapsed 1.5 gives out 0 and in 0.5, and at 2 in reaches 1 and the switch
    // is done.
    const float half = duration / 2.0f;
    const float out = half > 0.0f ? std::max(0.0f, 1.0f - elapsed / half) : 0.0f;
    const float in = out > 0.0f ? 0.0f : half > 0.0f ? std::min(1.0f, (elapsed - half) / half) : 1.0f;
    sound_source_c* outgoing = Find(current);
    sound_source_c* incoming = Find(next);
    SetLinearVolume(outgoing, volume * out);
    SetLinearVolume(incoming, volume * in);
    if (in >= 1.0f) {
      if (outgoing)
        outgoing->Stop();
      current = next;
      next.Clear();
      mode = transition_none;
    }
    break;
  }
  }
}
