/*
 * Reads envelope and clip chunks into lists, finds the records again by their index, and expands a
 * clip into the frame names of an image sequence. Each list has a table from index to position in
 * which the first record of an index wins. A clip may refer to another clip, so ResolveClip has to
 * follow the references before the image names in a clip can be used.
 */
#include <climits>
#include <cmath>
#include <algorithm>

#include "scenefiles/lwo2_reader.h"

namespace {

// XREF chains longer than this are taken for loops and resolve to nothing.
constexpr int max_reference_depth = 16;

// x + 0.5 truncated toward zero, or false when it does not fit an int.
bool RoundFrame(double _x, int& _frame)
{
  const double rounded = std::trunc(_x + 0.5);
  // The test is written as a negation so that NaN, which fails every comparison, is refused along
  // with infinities and values too large. For values that fit, 2.4 gives 2 and 2.5 gives 3.
  if (!(rounded >= double(INT_MIN) && rounded <= double(INT_MAX))) return false;
  _frame = static_cast<int>(rounded);
  return true;
}

} // namespace

lwo2_reader_c::warning_t lwo2_reader_c::ReadEnvelope(iff_chunk_c& _chunk)
{
  warning_t warning;
  const int index = static_cast<int>(_chunk.ReadVX());
  // The size before the append is the place the new record is about to take. With a repeated index
  // the earlier entry stays, so the later envelope is stored but not found by number.
  envelope_numbers.try_emplace(index, envelopes.size());
  lwo2_envelope_t& record = envelopes.emplace_back();
  record.index = index;
  record.envelope = std::make_unique<envelope_c>("(envelope)");
  envelope_c& envelope = *record.envelope;

  // Sub-chunks inside a chunk store their size in 2 bytes, while the chunks of the form itself use
  // 4.
  for (iff_chunk_c sub = _chunk.OpenSubChunk(2); sub.remaining > 0; sub = _chunk.OpenSubChunk(2)) {
    switch (sub.tag) {
    case IffTag("PRE "):
    case IffTag("POST"): {
      const uint behaviour = sub.ReadU2();
      int& target = sub.tag == IffTag("PRE ") ? envelope.pre_behaviour : envelope.post_behaviour;
      if (behaviour <= 5) {
        target = static_cast<int>(behaviour);
      } else {
        target = envelope_behaviour_constant;
        warning = "Unsupported behavior!";
      }
      break;
    }
    case IffTag("KEY "): {
      envelope_key_t key;
      key.time = sub.ReadF4();
      key.value = sub.ReadF4();
      envelope.keys.push_back(key);
      break;
    }
    case IffTag("SPAN"): {
      // A SPAN describes the key read just before it, so it has no meaning until there is one.
      if (envelope.keys.empty()) {
        warning = "Key not found!";
        break;
      }
      envelope_key_t& key = envelope.keys.back();
      const uint32 curve = sub.ReadID4();
      auto read_parameters = [&key, &sub]() {
        // Parameters missing at the end of the sub-chunk become 0: with 8 bytes left, the first
        // two are read and the rest are zero. The TCB case has no such allowance, and a short one
        // raises the end-of-file error.
        for (float& parameter : key.params) parameter = sub.remaining >= 4 ? sub.ReadF4() : 0.0f;
      };
      switch (curve) {
      case IffTag("TCB "):
        key.shape = envelope_shape_tcb;
        key.tension = sub.ReadF4();
        key.continuity = sub.ReadF4();
        key.bias = sub.ReadF4();
        break;
      case IffTag("HERM"):
      case IffTag("BEZI"):
        key.shape = envelope_shape_hermite;
        read_parameters();
        break;
      case IffTag("BEZ2"):
        key.shape = envelope_shape_bezier;
        read_parameters();
        break;
      case IffTag("LINE"):
        key.shape = envelope_shape_linear;
        break;
      case IffTag("STEP"):
        key.shape = envelope_shape_stepped;
        break;
      default:
        key.shape = envelope_shape_tcb;
        key.tension = key.continuity = key.bias = 0.0f;
        warning = "Unsupported interpolation algorithm!";
        break;
      }
      break;
    }
    default:
      break;
    }
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ReadClip(iff_chunk_c& _chunk)
{
  lwo2_clip_t clip;
  clip.index = static_cast<int>(_chunk.ReadU4());
  for (iff_chunk_c sub = _chunk.OpenSubChunk(2); sub.remaining > 0; sub = _chunk.OpenSubChunk(2)) {
    switch (sub.tag) {
    case IffTag("STIL"):
      sub.CheckWholeFileName();
      clip.still = sub.ReadFileName();
      break;
    case IffTag("ISEQ"):
      clip.digits = sub.ReadU1();
      clip.looping = sub.ReadU1() & 1;
      clip.offset = sub.ReadI2();
      sub.ReadU2();
      clip.start = sub.ReadI2();
      clip.end = sub.ReadI2();
      {
        // Prefix and suffix, each ended by its NUL, fill the rest: a byte
        // after them means a NUL inside one, and both are refused as the
        // file holds them (CheckWholeFileName).
        const iff_chunk_c names = sub;
        clip.prefix = sub.ReadFileName();
        clip.suffix = sub.ReadString();
        // Zero bytes left over are accepted. The copy in names was taken before the two reads, so
        // the check sees the names from their start.
        if (std::any_of(sub.cursor, sub.cursor + sub.remaining, [](uint8 _byte) { return _byte != 0; }))
          names.CheckWholeFileName();
      }
      break;
    case IffTag("XREF"):
      clip.reference = static_cast<int>(sub.ReadU4());
      break;
    case IffTag("TIME"):
      clip.start_time = sub.ReadF4();
      clip.duration = sub.ReadF4();
      clip.frame_rate = sub.ReadF4();
      break;
    default:
      break;
    }
  }
  // A clip that names no image and refers to no other is dropped before it gets a number, which
  // leaves its index free for a later clip.
  if (clip.still.GetLength() == 0 && clip.prefix.GetLength() == 0 && clip.suffix.GetLength() == 0 &&
      clip.reference == 0)
    return "Unsupported image definition!";
  clip_numbers.try_emplace(clip.index, clips.size());
  clips.push_back(clip);
  return {};
}

lwo2_envelope_t* lwo2_reader_c::FindEnvelope(int _index)
{
  const auto found = envelope_numbers.find(_index);
  // The pointer leads into a vector, so it holds only until the next envelope is added.
  return found != envelope_numbers.end() ? &envelopes[found->second] : nullptr;
}

bool lwo2_reader_c::ResolveClip(int _index, lwo2_clip_t& _out, int _depth) const
{
  // Index 0 stands for no clip. The depth limit ends chains that loop, such as clip 1 referring to
  // 2 and 2 back to 1.
  if (_index == 0 || _depth > max_reference_depth) return false;
  const auto found = clip_numbers.find(_index);
  if (found == clip_numbers.end()) return false;
  const lwo2_clip_t& clip = clips[found->second];
  if (clip.reference == 0) {
    _out = clip;
    return true;
  }
  // Work goes on in a copy, so _out is unchanged when the chain leads nowhere.
  lwo2_clip_t referenced = _out;
  if (!ResolveClip(clip.reference, referenced, _depth + 1)) return false;
  _out = referenced;
  // The image comes from the end of the chain and the timing from the clip that refers to it, even
  // where that timing is only the default. In a longer chain the outermost clip writes last and
  // wins.
  _out.start_time = clip.start_time;
  _out.duration = clip.duration;
  _out.frame_rate = clip.frame_rate;
  return true;
}

void lwo2_reader_c::MakeSequenceNames(const lwo2_clip_t& _clip, std::vector<string_c>& _names)
{
  _names.clear();
  int64 first = _clip.start;
  int64 last = _clip.end;
  int frame = 0;
  // Start time, duration and rate narrow the stored range. With frames 1 to 100, start 1 s,
  // duration 2 s and 30 frames a second, first becomes 30 and last 90 - 1 = 89, which makes 60
  // names. The default duration gives a frame too large for an int, so the stored end stands.
  if (RoundFrame(double(_clip.start_time) * _clip.frame_rate, frame)) first = std::max<int64>(first, frame);
  if (RoundFrame((double(_clip.start_time) + _clip.duration) * _clip.frame_rate, frame))
    last = std::min<int64>(last, int64(frame) - 1);
  // Digits beyond what a frame number needs only pad; the name is cut at
  // the formatter's length anyway.
  const int digits = std::min(_clip.digits, 64);
  // The 64-bit counter can step past any int without overflow. When first lies beyond last, the
  // list stays empty.
  for (int64 n = first; n <= last; ++n) {
    memory_ceiling_c::CheckBuilding();
    // The number is padded with zeros to the given digits: prefix "sea", 3 digits, frame 7 and
    // suffix ".tga" give "sea007.tga".
    const string_c text = Format("%s%0*d%s", _clip.prefix.GetData(), digits, int(n), _clip.suffix.GetData());
    _names.push_back(LastPathComponent(text.GetData()));
  }
}
