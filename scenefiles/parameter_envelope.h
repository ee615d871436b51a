#pragma once

#include <vector>

#include "foundation/string.h"
#include "foundation/types.h"
#include "scene/envelope.h"

class CChunkSaver;

// Which field of a parameter object an envelope drives.
enum parameter_envelope_kind_e : int {
  parameter_envelope_other = 0,
  parameter_envelope_position = 1,
  parameter_envelope_rotation = 2,
  parameter_envelope_scale = 3,
};

// One animated channel of a parameter object: an envelope bound to a float
// field of the object, with the editor's display data. Its scene-library
// name stays "dummy_name"; the label names it in the editor.
class parameter_envelope_c : public envelope_c {
public:
  // The float with bits 0x404BB8BB: how rotation channels are scaled for display.
  static constexpr float rotation_display_scale = 3.18315f;

  parameter_envelope_c() : envelope_c("dummy_name") {}

  float display_scale_a = 1.0f;
  float display_scale_b = 1.0f;
  int kind = parameter_envelope_other;
  int component = 0;  // x, y, z or heading, pitch, bank
  string_c label;     // the object name and a suffix such as ".Position.X"
  float* target = nullptr;
  std::vector<uint8> key_flags;  // one per key, 0 after creation and loading
};

// The envelope block inside the open chunk, written with the file shell's
// aligned typed writes (gaps count from the start of the file): a reserved
// 0, the key count, the keys of 40 bytes each, the pre and the post
// behaviour as one byte each. Saving writes it; loading, in a chunk that was
// found, replaces the keys and behaviours and returns true. A block that
// does not fit its chunk is not read, and the envelope stays as it was.
bool ExchangeEnvelopeBlock(CChunkSaver& _saver, envelope_c& _envelope);
