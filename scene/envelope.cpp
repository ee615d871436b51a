/*
 * Evaluates a keyframed scalar curve and stores it in chunks. GetValue first brings a time outside
 * the keys back into their range, or answers straight from the end behaviour, then finds the
 * segment around the time and blends it by the shape of the later key. The tangents for that blend
 * come from Outgoing and Incoming, which also supply the slope when the curve continues as a line.
 * Both the segment walk and the wrapping rely on keys ascending by time. Read fills the same
 * fields from a chunk, or hands text data to a process-wide reader that has to be installed
 * beforehand.
 */
#include "scene/envelope.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "scene/chunk.h"

namespace {

// Bezier handles whose time offset is this small would divide by nearly 0;
// the slope is scaled by the inverse of the bound instead.
constexpr float handle_time_guard = 0.00001f;
constexpr float handle_time_guard_scale = 100000.0f;
constexpr float one_third = 0.33333334f;
// The Bezier segment is solved for its curve parameter to this many
// seconds. A steep curve can step over the asked time by more than that
// between two neighbouring float parameters, so the bisection also stops
// after more halvings than a float parameter can tell apart.
constexpr float bezier_time_tolerance = 0.0001f;
constexpr int bezier_max_halvings = 64;

constexpr char text_envelope_magic[] = "{ Envelope";
// The terminating zero is left out, so 10 characters are compared.
constexpr uint text_envelope_magic_length = sizeof(text_envelope_magic) - 1;

envelope_text_reader_t text_reader = nullptr;

bool IsKnownBehaviour(int _behaviour)
{
  // Relies on the enumerators running without gaps from reset (0) to linear (5); -1 and 6 are
  // unknown. A behaviour added after linear needs this bound moved, or GetValue will hold the end
  // value for it.
  return _behaviour >= envelope_behaviour_reset && _behaviour <= envelope_behaviour_linear;
}

// A Bezier handle's value offset per segment length over its time offset.
float BezierSlope(float _value_offset, float _time_offset, float _span)
{
  if (std::fabs(_time_offset) <= handle_time_guard) return _value_offset * _span * handle_time_guard_scale;
  // The result is a value change per whole segment, the unit the Hermite blend expects: a value
  // offset of 0.5 over a time offset of 0.25 in a segment of 2 seconds gives 4.
  return _value_offset * _span / _time_offset;
}

// The tangent leaving _k0 towards _k1, by _k0's shape; _previous may be absent.
float Outgoing(const envelope_key_t& _k0, const envelope_key_t& _k1, const envelope_key_t* _previous)
{
  const float d = _k1.value - _k0.value;
  // Weighs the tangent for uneven key spacing. With keys at 0, 1 and 4 seconds and _k0 at 1, the
  // ratio is 3 / 4 = 0.75; even spacing gives 0.5.
  const float ratio = _previous != nullptr ? (_k1.time - _k0.time) / (_k1.time - _previous->time) : 1.0f;
  switch (_k0.shape) {
  case envelope_shape_tcb: {
    const float a = (1.0f - _k0.tension) * (1.0f + _k0.continuity) * (1.0f + _k0.bias);
    const float b = (1.0f - _k0.tension) * (1.0f - _k0.continuity) * (1.0f - _k0.bias);
    if (_previous == nullptr) return b * d;
    // With tension, continuity and bias at 0, both a and b are 1, so even spacing yields the mean
    // of the two neighbouring value differences.
    return ratio * (a * (_k0.value - _previous->value) + b * d);
  }
  case envelope_shape_hermite:
    return _k0.params[1] * ratio;
  case envelope_shape_bezier:
    return BezierSlope(_k0.params[3], _k0.params[2], _k1.time - _k0.time);
  case envelope_shape_linear:
    return _previous != nullptr ? ratio * (_k0.value - _previous->value + d) : d;
  // Stepped and unknown shapes leave flat, so a linear behaviour beyond such an end key stays at
  // that key's value.
  default:
    return 0.0f;
  }
}

// The tangent arriving at _k1 from _k0, by _k1's shape; _next may be absent.
float Incoming(const envelope_key_t& _k0, const envelope_key_t& _k1, const envelope_key_t* _next)
{
  const float d = _k1.value - _k0.value;
  const float ratio = _next != nullptr ? (_k1.time - _k0.time) / (_next->time - _k0.time) : 1.0f;
  switch (_k1.shape) {
  case envelope_shape_tcb: {
    // Continuity has the opposite sign to that in Outgoing, which is how it bends the curve at a
    // key: at continuity 1 the incoming a is 0 and b is 2, while the outgoing a is 2 and b is 0.
    const float a = (1.0f - _k1.tension) * (1.0f - _k1.continuity) * (1.0f + _k1.bias);
    const float b = (1.0f - _k1.tension) * (1.0f + _k1.continuity) * (1.0f - _k1.bias);
    if (_next == nullptr) return a * d;
    return ratio * (b * (_next->value - _k1.value) + a * d);
  }
  case envelope_shape_hermite:
    return _k1.params[0] * ratio;
  case envelope_shape_bezier:
    return BezierSlope(_k1.params[1], _k1.params[0], _k1.time - _k0.time);
  case envelope_shape_linear:
    return _next != nullptr ? ratio * (_next->value - _k1.value + d) : d;
  default:
    return 0.0f;
  }
}

float Cubic(float _p0, float _p1, float _p2, float _p3, float _s)
{
  // Turns the four control values into polynomial coefficients. At _s = 0 the result is _p0, and
  // at 1 the terms add up to _p3.
  const float c = 3.0f * (_p1 - _p0);
  const float b = 3.0f * (_p2 - _p1) - c;
  const float a = _p3 - _p0 - c - b;
  return _p0 + c * _s + b * _s * _s + a * _s * _s * _s;
}

// The segment as a curve through time and value handles: the curve
// parameter whose time is _time, then the value there.
float BezierValue(const envelope_key_t& _k0, const envelope_key_t& _k1, float _time)
{
  const bool k0_bezier = _k0.shape == envelope_shape_bezier;
  const float x0 = _k0.time;
  // An earlier key of another shape has no time handle, so one is placed a third of the way along,
  // and y1 takes a third of params[1] to match. That gives the curve params[1] as its starting
  // tangent per segment.
  const float x1 = k0_bezier ? _k0.time + _k0.params[2] : _k0.time + (_k1.time - _k0.time) * one_third;
  // The incoming offset is added, so a handle lying before the key has a negative one: key time 2
  // with params[0] = -0.5 puts it at 1.5.
  const float x2 = _k1.time + _k1.params[0];
  const float x3 = _k1.time;

  float low = 0.0f;
  float high = 1.0f;
  float s = 0.5f;
  for (int halving = 0; halving < bezier_max_halvings; ++halving) {
    const float x = Cubic(x0, x1, x2, x3, s);
    // The negated comparison also ends the search at once when the time is NaN.
    if (!(std::fabs(_time - x) > bezier_time_tolerance)) break;
    // Halving presumes that time grows with s. If x equals s and 0.3 is asked, s goes 0.5, 0.25,
    // 0.375 and so on towards 0.3.
    if (_time < x)
      high = s;
    else
      low = s;
    s = (low + high) * 0.5f;
  }

  const float y0 = _k0.value;
  const float y1 = k0_bezier ? _k0.value + _k0.params[3] : _k0.value + _k0.params[1] * one_third;
  const float y2 = _k1.value + _k1.params[1];
  const float y3 = _k1.value;
  return Cubic(y0, y1, y2, y3, s);
}

} // namespace

ofs_file_c& operator<<(ofs_file_c& _file, const envelope_key_t& _key)
{
  // The order must match operator>>, and the shape keeps just its lowest byte.
  _file << _key.value << _key.time << static_cast<uchar>(_key.shape);
  _file << _key.tension << _key.continuity << _key.bias;
  for (float param : _key.params) _file << param;
  return _file;
}

ifs_file_c& operator>>(ifs_file_c& _file, envelope_key_t& _key)
{
  uchar shape = static_cast<uchar>(_key.shape);
  _file >> _key.value >> _key.time >> shape;
  _key.shape = shape;
  _file >> _key.tension >> _key.continuity >> _key.bias;
  for (float& param : _key.params) _file >> param;
  return _file;
}

void SetEnvelopeTextReader(envelope_text_reader_t _reader)
{
  text_reader = _reader;
}

envelope_c::envelope_c(const char* _name) : channel_controller_c(_name) {}

channel_controller_c* envelope_c::Clone() const
{
  return new envelope_c(*this);
}

void envelope_c::Reset(const channel_targets_c& _targets)
{
  // Takes the first key's value whatever pre_behaviour says, whereas GetValue before the first key
  // may give 0 or a wrapped value. A missing target is skipped.
  if (float* target = _targets.Get(0)) *target = keys.empty() ? 0.0f : keys.front().value;
}

void envelope_c::Evaluate(const channel_targets_c& _targets, float _time)
{
  if (float* target = _targets.Get(0)) *target = GetValue(_time);
}

float envelope_c::GetValue(float _time) const
{
  const size_t count = keys.size();
  if (count == 0) return 0.0f;
  const envelope_key_t& first = keys.front();
  const envelope_key_t& last = keys.back();
  // A single key ignores the behaviours, and leaving here guarantees that keys[1] and keys[count -
  // 2] exist below.
  if (count == 1) return first.value;

  float time = _time;
  float offset = 0.0f;
  const bool before = time < first.time;
  if (before || time > last.time) {
    int behaviour = before ? pre_behaviour : post_behaviour;
    // Unknown behaviours would walk past the last key: hold the end value.
    if (!IsKnownBehaviour(behaviour)) behaviour = envelope_behaviour_constant;
    switch (behaviour) {
    case envelope_behaviour_reset:
      return 0.0f;
    case envelope_behaviour_constant:
      return before ? first.value : last.value;
    case envelope_behaviour_linear: {
      if (before) {
        const envelope_key_t& next = keys[1];
        // Outgoing is a change per segment, so dividing by the segment length makes it a slope per
        // second. Linear keys with value 0 at 0 s and 1 at 2 s give -0.5 at -1 s.
        return first.value + (time - first.time) * Outgoing(first, next, nullptr) / (next.time - first.time);
      }
      const envelope_key_t& previous = keys[count - 2];
      return last.value + (time - last.time) * Incoming(previous, last, nullptr) / (last.time - previous.time);
    }
    default: {
      const float range = last.time - first.time;
      float periods = 0.0f;
      // Keys that share one time have no period to wrap by, and dividing by the range would fail.
      if (range == 0.0f) {
        time = first.time;
      } else {
        const float time_before = time;
        // Keys from 1 to 3 s asked at 6 s: floor(5 / 2) is 2, so the time becomes 6 - 4 = 2.
        time = time - range * std::floor((time - first.time) / range);
        const float shift = (time - time_before) / range;
        // Rounds the shift to the nearest whole number, so that float error cannot lose a period.
        // In the example the shift is -2 and periods is 2; times before the first key give
        // negative periods.
        periods = -std::trunc(shift + (time > time_before ? 0.5f : -0.5f));
      }
      // Odd periods run backwards: with keys from 1 to 3 s, 3.5 wraps to 1.5 and is mirrored to
      // 2.5. The fmod of a negative odd count is -1, so this works before the first key too.
      if (behaviour == envelope_behaviour_oscillate && std::fmod(periods, 2.0f) != 0.0f)
        time = first.time + last.time - time;
      if (behaviour == envelope_behaviour_offset) offset = periods * (last.value - first.value);
      break;
    }
    }
  }

  // The walk ends at the last segment whatever the time, so a time that
  // rounding left just outside the keys still finds a segment.
  size_t k0_index = 0;
  while (k0_index + 2 < count && time > keys[k0_index + 1].time) ++k0_index;
  const envelope_key_t& k0 = keys[k0_index];
  const envelope_key_t& k1 = keys[k0_index + 1];
  // Exact hits return the key's own value, so a stepped segment already shows k1 at its time. When
  // keys share a time the earlier one wins: times 0, 1, 1, 2 asked at 1 give keys[1].
  if (time == k0.time) return k0.value + offset;
  if (time == k1.time) return k1.value + offset;

  const float u = (time - k0.time) / (k1.time - k0.time);
  // The later key selects the interpolation; the shape of k0 matters just for the tangent or
  // handle that leaves it.
  switch (k1.shape) {
  case envelope_shape_tcb:
  case envelope_shape_hermite: {
    // Neighbours are not taken from the other end when time is repeated, so the end segments use
    // one-sided tangents.
    const envelope_key_t* previous = k0_index > 0 ? &keys[k0_index - 1] : nullptr;
    const envelope_key_t* next = k0_index + 2 < count ? &keys[k0_index + 2] : nullptr;
    const float out = Outgoing(k0, k1, previous);
    const float in = Incoming(k0, k1, next);
    const float u2 = u * u;
    const float u3 = u2 * u;
    // Hermite weights: h1 and h2 blend the values, h3 and h4 the tangents. At u = 0.5 they are
    // 0.5, 0.5, 0.125 and -0.125.
    const float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h2 = 3.0f * u2 - 2.0f * u3;
    const float h3 = u3 - 2.0f * u2 + u;
    const float h4 = u3 - u2;
    return h1 * k0.value + h2 * k1.value + h3 * out + h4 * in + offset;
  }
  case envelope_shape_bezier:
    return BezierValue(k0, k1, time) + offset;
  case envelope_shape_linear:
    return k0.value + u * (k1.value - k0.value) + offset;
  case envelope_shape_stepped:
    return k0.value + offset;
  default:
    return offset;
  }
}

void envelope_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteControllerPart(body);
  body << static_cast<uint>(keys.size());
  for (const envelope_key_t& key : keys) body << key;
  // Each behaviour is cut to one byte; -1 comes back as 255, which GetValue also treats as
  // constant.
  body << static_cast<uchar>(pre_behaviour) << static_cast<uchar>(post_behaviour);
  WriteChunk(_file, envelope_chunk, body);
}

envelope_c* envelope_c::Read(ifs_file_c& _file)
{
  // Looks at the bytes without moving the position, so data that are not text can still be opened
  // as a chunk.
  const uint8* at = _file.GetCurrent();
  if (at != nullptr && _file.GetRemaining() >= text_envelope_magic_length &&
      std::memcmp(at, text_envelope_magic, text_envelope_magic_length) == 0) {
    if (text_reader == nullptr) return nullptr;
    // Held by a unique_ptr so that the envelope is freed if the reader throws.
    auto envelope = std::make_unique<envelope_c>(GetSceneFileTitle(_file.GetPath()).GetData());
    text_reader(_file, *envelope);
    return envelope.release();
  }

  ifs_file_c body;
  if (OpenChunk(_file, envelope_chunk, body) != chunk_open_e::opened) return nullptr;
  auto envelope = std::make_unique<envelope_c>(unnamed_object_name);
  envelope->ReadControllerPart(body);
  uint count = 0;
  body >> count;
  constexpr uint key_size = sizeof(envelope_key_t);
  // Dividing the remaining bytes avoids a product that could overflow, and bounds the count before
  // memory is taken: 100 bytes left allow 2 keys of 40.
  if (count > body.GetRemaining() / key_size)
    throw file_error_c(body.GetPath(), file_error_c::cause_unexpected_end_of_file);
  memory_ceiling_c::AskFor(count, key_size);
  envelope->keys.resize(count);
  for (envelope_key_t& key : envelope->keys) body >> key;
  uchar behaviour = 0;
  // The behaviours are optional at the end of the body; whichever is absent stays constant.
  if (body.GetRemaining() >= 1) {
    body >> behaviour;
    envelope->pre_behaviour = behaviour;
  }
  if (body.GetRemaining() >= 1) {
    body >> behaviour;
    envelope->post_behaviour = behaviour;
  }
  return envelope.release();
}

envelope_c* envelope_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}
