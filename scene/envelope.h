#pragma once

#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/channel.h"

// Interpolation of the segment that ends at a key, and the kind of the
// key's tangents.
enum envelope_shape_e : uint {
  envelope_shape_tcb = 0,
  envelope_shape_hermite = 1,
  envelope_shape_bezier = 2,  // two-dimensional: time and value handles
  envelope_shape_linear = 3,
  envelope_shape_stepped = 4,  // the earlier key's value
};

// How times before the first key (pre) and after the last key (post) are
// treated.
enum envelope_behaviour_e : int {
  envelope_behaviour_reset = 0,      // the value 0
  envelope_behaviour_constant = 1,   // the first (last) key's value
  envelope_behaviour_repeat = 2,     // time wrapped into the key range
  envelope_behaviour_oscillate = 3,  // wrapped, mirrored in every odd period
  envelope_behaviour_offset = 4,     // wrapped, raised by periods × (last - first value)
  envelope_behaviour_linear = 5,     // the line through the end key with its slope
};

struct envelope_key_t {
  float value = 0.0f;
  float time = 0.0f;  // seconds
  uint shape = envelope_shape_tcb;  // one byte in files
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  // Hermite: [0] incoming, [1] outgoing slope. Bezier: [0], [1] incoming
  // handle, [2], [3] outgoing handle, each as time and value offsets.
  float params[4] = {};
};

static_assert(sizeof(envelope_key_t) == 40);

// A key as value, time, shape byte and the seven curve floats (aligned
// values, so three zero bytes follow the shape). The editor documents store
// keys the same way.
ofs_file_c& operator<<(ofs_file_c& _file, const envelope_key_t& _key);
ifs_file_c& operator>>(ifs_file_c& _file, envelope_key_t& _key);

// The keyframed controller: keys ascending by time, five segment shapes and
// six behaviours at either end. A behaviour outside the table counts as
// constant.
class envelope_c : public channel_controller_c {
public:
  // No keys, both behaviours constant.
  explicit envelope_c(const char* _name);
  envelope_c(const envelope_c& _other) = default;
  envelope_c& operator=(const envelope_c& _other) = default;

  channel_controller_c* Clone() const override;
  // Chunk "ENVL".
  void Write(ofs_file_c& _file) const override;
  // The first key's value, or 0 without keys.
  void Reset(const channel_targets_c& _targets) override;
  void Evaluate(const channel_targets_c& _targets, float _time) override;

  // The value at the time; allocates nothing.
  float GetValue(float _time) const;

  // A LightWave text envelope (data beginning "{ Envelope", named after the
  // file's title and filled by the installed text reader) or an "ENVL"
  // chunk of version 1 (named "(Unnamed)" until its own name is read). A
  // chunk of another version gives null with the chunk consumed; any other
  // data give null and consume nothing. A key count beyond the block's bytes
  // raises file_error_c cause 10.
  static envelope_c* Read(ifs_file_c& _file);
  // Read over a whole file; null becomes file_error_c cause 11.
  static envelope_c* Load(const char* _path);

  // The filler (a reader, an editor) keeps them ascending by time.
  std::vector<envelope_key_t> keys;
  int pre_behaviour = envelope_behaviour_constant;
  int post_behaviour = envelope_behaviour_constant;
};

// Fills an envelope from a LightWave text envelope at the file's position.
using envelope_text_reader_t = void (*)(ifs_file_c& _file, envelope_c& _envelope);
// Installs the reader of LightWave text envelopes (null removes it); without
// one, such data are not recognised.
void SetEnvelopeTextReader(envelope_text_reader_t _reader);
