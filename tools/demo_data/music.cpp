#include "tools/demo_data/demo_data.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace demo {

namespace {

constexpr int music_rate = 22050;
constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// Encodes interleaved stereo samples as an Ogg Vorbis file at a low quality:
// the demo's music only has to be recognisable, and small in the repository.
void SaveOgg(const std::string& _path, const std::vector<float>& _left, const std::vector<float>& _right)
{
  std::ofstream out(_path, std::ios::binary | std::ios::trunc);
  const auto write = [&out](const ogg_page& _page) {
    out.write(reinterpret_cast<const char*>(_page.header), _page.header_len);
    out.write(reinterpret_cast<const char*>(_page.body), _page.body_len);
  };
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, music_rate, 0.0f) != 0) throw std::runtime_error("vorbisenc refused");
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet headers[3];
  vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
  for (ogg_packet& header : headers) ogg_stream_packetin(&stream, &header);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) write(page);

  const size_t total = _left.size();
  size_t done = 0;
  bool finished = false;
  while (!finished) {
    const size_t count = std::min<size_t>(4096, total - done);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);
      finished = true;
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (size_t i = 0; i < count; ++i) {
        buffer[0][i] = _left[done + i];
        buffer[1][i] = _right[done + i];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      done += count;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) write(page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page) != 0) write(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  if (!out) throw std::runtime_error("cannot write " + _path);
}

// Encodes the stereo samples as an MP3 file (MPEG-2 Layer III at the music's
// rate) for the track the game plays through its own MPEG audio decoder. No
// VBR tag frame: the stream is plain frames from the first byte.
void SaveMp3(const std::string& _path, const std::vector<float>& _left, const std::vector<float>& _right)
{
  lame_global_flags* lame = lame_init();
  if (!lame) throw std::runtime_error("lame_init failed");
  lame_set_in_samplerate(lame, music_rate);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 64);
  lame_set_bWriteVbrTag(lame, 0);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    throw std::runtime_error("lame refused the parameters");
  }
  // The size LAME asks for: 1.25 times the samples plus 7200 bytes.
  std::vector<unsigned char> encoded(_left.size() * 5 / 4 + 7200);
  const int size = lame_encode_buffer_ieee_float(lame, _left.data(), _right.data(), static_cast<int>(_left.size()),
                                                 encoded.data(), static_cast<int>(encoded.size()));
  const int tail = size < 0 ? size
                            : lame_encode_flush(lame, encoded.data() + size, static_cast<int>(encoded.size()) - size);
  lame_close(lame);
  if (size < 0 || tail < 0) throw std::runtime_error("lame could not encode " + _path);
  std::ofstream out(_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(encoded.data()), size + tail);
  if (!out) throw std::runtime_error("cannot write " + _path);
}

float Note(int _semitones_from_a)
{
  return 440.0f * std::pow(2.0f, static_cast<float>(_semitones_from_a) / 12.0f);
}

// A piece of _bars bars of four beats: a pad on each bar's chord, an
// arpeggio of its notes on the beats' eighths and a bass on the root.
// Chords are semitone offsets from A4.
// The file's ending picks the encoder: ".mp3" for MP3, Ogg Vorbis otherwise.
void Compose(const std::string& _path, float _tempo, const std::vector<std::vector<int>>& _chords, int _repeats,
             float _brightness)
{
  const float beat = 60.0f / _tempo;
  const float bar = beat * 4.0f;
  const size_t count = static_cast<size_t>(bar * static_cast<float>(_chords.size() * _repeats) * music_rate);
  std::vector<float> left(count), right(count);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / music_rate;
    const size_t bar_index = static_cast<size_t>(t / bar);
    const std::vector<int>& chord = _chords[bar_index % _chords.size()];
    const float in_bar = t - static_cast<float>(bar_index) * bar;
    float pad = 0;
    for (int note : chord) pad += std::sin(two_pi * Note(note - 12) * t) * 0.08f;
    const int eighth = static_cast<int>(in_bar / (beat / 2));
    const float in_eighth = in_bar - static_cast<float>(eighth) * (beat / 2);
    const int arp_note = chord[static_cast<size_t>(eighth) % chord.size()] + (eighth >= 4 ? 12 : 0);
    const float arp_envelope = std::exp(-in_eighth * 8.0f);
    const float arp_phase = two_pi * Note(arp_note) * t;
    const float arp = (std::sin(arp_phase) + _brightness * std::sin(2.0f * arp_phase)) * 0.12f * arp_envelope;
    const float in_beat = in_bar - std::floor(in_bar / beat) * beat;
    const float bass = std::sin(two_pi * Note(chord[0] - 24) * t) * 0.22f * std::exp(-in_beat * 3.0f);
    // Fade the ends so a looping stream does not click.
    const float fade = std::min({1.0f, t * 4.0f, (static_cast<float>(count) / music_rate - t) * 4.0f});
    left[i] = (pad + arp * 0.8f + bass) * fade;
    right[i] = (pad + arp * 1.2f + bass) * fade;
  }
  if (_path.ends_with(".mp3"))
    SaveMp3(_path, left, right);
  else
    SaveOgg(_path, left, right);
}

// A line of the radio: a voice-like buzz in syllables whose pitch wanders,
// _syllables a second; the same on both sides, as a voice in a headset.
void Speak(const std::string& _path, float _seconds, float _pitch, float _syllables)
{
  const size_t count = static_cast<size_t>(_seconds * music_rate);
  std::vector<float> voice(count);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / music_rate;
    const float pitch = _pitch + 0.2f * _pitch * std::sin(two_pi * 1.7f * t);
    const float syllable = std::max(0.0f, std::sin(two_pi * _syllables * t));
    const float fade = std::min({1.0f, t * 20.0f, (_seconds - t) * 20.0f});
    voice[i] = 0.35f * syllable * fade * std::sin(two_pi * pitch * t) *
               (0.6f + 0.4f * std::sin(two_pi * 3.0f * pitch * t));
  }
  SaveOgg(_path, voice, voice);
}

} // namespace

void MakeTalk(const std::string& _data)
{
  const std::string sounds = _data + "/sounds/";
  // The ground base's briefing, and the warning when its guards wake.
  Speak(sounds + "talk_briefing.ogg", 2.5f, 130.0f, 4.0f);
  Speak(sounds + "talk_warning.ogg", 1.5f, 170.0f, 6.0f);
}

void MakeMusic(const std::string& _data)
{
  const std::string music = _data + "/music/";
  // A minor, F major, C major, G major.
  Compose(music + "menu.ogg", 96, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, 2, 0.2f);
  Compose(music + "credits.ogg", 84, {{-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}, {0, 3, 7}}, 2, 0.1f);
  Compose(music + "mission.ogg", 132, {{0, 3, 7}, {0, 3, 7}, {-2, 2, 5}, {-4, 0, 3}}, 3, 0.5f);
  // The dogfight's own track, in D minor: the demo's MP3 music.
  Compose(music + "dogfight.mp3", 140, {{5, 8, 12}, {5, 8, 12}, {1, 5, 8}, {3, 7, 10}}, 3, 0.6f);
  Compose(music + "victory.ogg", 110, {{3, 7, 10}, {-2, 2, 5}, {3, 7, 10}}, 1, 0.3f);
  Compose(music + "defeat.ogg", 70, {{0, 3, 7}, {-4, 0, 3}, {-5, -2, 2}}, 1, 0.0f);
}

} // namespace demo
