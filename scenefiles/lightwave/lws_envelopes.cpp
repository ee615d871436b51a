/*
 * Reads animated values from scene text and binds them to the channels they drive. Colours,
 * motions and morph values all come down to ReadEnvelopeBlock, which stores a single key as a
 * plain number and turns several into an envelope owned by the channel's owner; the results count
 * the envelopes bound. All readers share one token stream, so each must consume its block to the
 * closing brace even when the value is not wanted. The last part reads a single light by reusing
 * keyword handlers of the scene reader.
 */
#include <cstring>
#include <memory>

#include "scene/envelope.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scenefiles/lightwave/lws_reader.h"

namespace {

// "Key" and its nine numbers.
constexpr int key_words = 10;

// Compares exactly, case included, whereas the == of string_c used in ReadPlugin ignores case.
bool IsWord(const string_c& _word, const char* _expected)
{
  return std::strcmp(_word.GetData(), _expected) == 0;
}

uint ShapeOfSpan(int _span)
{
  switch (_span) {
  case 1:
  case 2: return envelope_shape_hermite;  // Bezier spans are read as Hermite
  case 3: return envelope_shape_linear;
  case 4: return envelope_shape_stepped;
  case 5: return envelope_shape_bezier;
  default: return envelope_shape_tcb;
  }
}

int BehaviourOf(int _value)
{
  // The file's numbers are the enum's own values, so a known one passes through unchanged and an
  // unknown one holds the end value.
  switch (_value) {
  case envelope_behaviour_reset:
  case envelope_behaviour_repeat:
  case envelope_behaviour_oscillate:
  case envelope_behaviour_offset:
  case envelope_behaviour_linear: return _value;
  default: return envelope_behaviour_constant;
  }
}

} // namespace

// --- Envelopes.

void lws_reader_c::ReadEnvelopeKeys(envelope_c& _envelope, int _count, float _factor)
{
  // Callers have read the opening brace, "Envelope" and the count, and have refused counts below
  // 1, so the cast is sound. The memory is asked for before the reserve.
  memory_ceiling_c::AskFor(static_cast<size_t>(_count), sizeof(envelope_key_t));
  _envelope.keys.reserve(static_cast<size_t>(_count));
  int remaining = _count;
  for (string_c word = tokens.ReadWord(); !IsWord(word, "}"); word = tokens.ReadWord()) {
    // Once the announced number is reached, a further "Key" is passed over word by word like any
    // unknown word.
    if (IsWord(word, "Key") && remaining > 0) {
      envelope_key_t key;
      key.value = tokens.ReadFloat() * _factor;
      key.time = tokens.ReadFloat();
      key.shape = ShapeOfSpan(tokens.ReadInt());
      float parameters[6];
      // All six are read whatever the shape, to keep the stream in step. TCB uses the first three,
      // Hermite the fourth and fifth, Bezier the first four; linear and stepped use none.
      for (float& parameter : parameters) parameter = tokens.ReadFloat();
      if (key.shape == envelope_shape_tcb) {
        key.tension = parameters[0];
        key.continuity = parameters[1];
        key.bias = parameters[2];
      } else if (key.shape == envelope_shape_hermite) {
        key.params[0] = parameters[3];
        key.params[1] = parameters[4];
      } else if (key.shape == envelope_shape_bezier) {
        for (int k = 0; k < 4; ++k) key.params[k] = parameters[k];
      }
      _envelope.keys.push_back(key);
      --remaining;
    } else if (IsWord(word, "Behaviors")) {
      _envelope.pre_behaviour = BehaviourOf(tokens.ReadInt());
      _envelope.post_behaviour = BehaviourOf(tokens.ReadInt());
    } else if (IsWord(word, "{")) {
      // A nested block is skipped whole, so that its closing brace does not end the envelope.
      SkipPast("}");
    }
  }
  if (remaining > 0) Refuse();
}

int lws_reader_c::ReadEnvelopeBlock(float& _target, channel_animation_c* _owner, float _factor)
{
  Expect("{");
  Expect("Envelope");
  const int count = ReadCount(key_words);
  if (count < 1) Refuse();
  // One key never changes, so its value goes straight into the target and no envelope is made.
  if (count == 1) {
    SkipPast("Key");
    _target = tokens.ReadFloat() * _factor;
    SkipPast("}");
    return 0;
  }
  auto envelope = std::make_unique<envelope_c>("(envelope)");
  ReadEnvelopeKeys(*envelope, count, _factor);
  // The target starts at the first key, already scaled by the factor. This needs at least one key,
  // which the checks on the count ensure.
  _target = envelope->keys.front().value;
  // Without an owner the block is only read past.
  if (_owner == nullptr) return 0;
  // The envelope is released only after AddController returns, so it is still freed if that call
  // throws.
  _owner->AddController(envelope.get(), _target);
  envelope.release();
  return 1;
}

int lws_reader_c::ReadEnvelopeValue(float& _target, channel_animation_c* _owner, float _factor)
{
  const string_c word = tokens.ReadWord();
  if (IsWord(word, "(envelope)")) return ReadEnvelopeBlock(_target, _owner, _factor);
  _target = word.ToFloat() * _factor;
  return 0;
}

int lws_reader_c::ReadColorValue(float _target[3], channel_animation_c* _owner)
{
  const string_c word = tokens.ReadWord();
  if (IsWord(word, "(envelope)")) {
    int bound = 0;
    // One "(envelope)" word stands before all three blocks, so they are read directly and not
    // through ReadEnvelopeValue. The result is 0 to 3.
    for (int k = 0; k < 3; ++k) bound += ReadEnvelopeBlock(_target[k], _owner, 1.0f);
    return bound;
  }
  _target[0] = word.ToFloat();
  _target[1] = tokens.ReadFloat();
  _target[2] = tokens.ReadFloat();
  return 0;
}

int lws_reader_c::ReadMotion(entity_c* _entity, int _channels)
{
  Expect("NumChannels");
  // "Channel", its number and at least an empty block.
  const int count = ReadCount(4);
  if (count < _channels) Refuse();
  int bound = 0;
  for (int channel = 0; channel < count; ++channel) {
    Expect("Channel");
    // Channels must be numbered 0, 1, 2 and so on in order, since the number picks the entity's
    // channel. With nine in the file and six wanted, 0 to 5 are read and 6 to 8 skipped.
    if (tokens.ReadInt() != channel) Refuse();
    if (channel < _channels) {
      bound += ReadEnvelopeBlock(*_entity->GetChannel(entity_c::position_channel + channel), _entity, 1.0f);
    } else {
      Expect("{");
      SkipPast("}");
    }
  }
  return bound;
}

mesh_c* lws_reader_c::FindMesh(const geom_object_c* _object, const string_c& _name)
{
  // An object may have a mesh per morph target and a block per target:
  // its meshes are named once, not looked through for each.
  if (_object != meshes_named_of || _object->GetMeshCount() != meshes_named) {
    mesh_names.Clear();
    for (int k = 0; k < _object->GetMeshCount(); ++k)
      mesh_names.Add(_object->GetMesh(k)->name.GetData(), _object->GetMesh(k));
    meshes_named_of = _object;
    meshes_named = _object->GetMeshCount();
  }
  mesh_c* const* found = mesh_names.Find(_name);
  return found != nullptr ? *found : nullptr;
}

void lws_reader_c::ReadPlugin(geom_object_c* _object)
{
  const string_c plugin_class = tokens.ReadWord();
  tokens.ReadInt();
  const string_c server = tokens.ReadWord();
  if (plugin_class == "DisplacementHandler" && server == "LW_MorphMixer") {
    // A group: "{", "MorfForm", a name, a value and an envelope block.
    int morphs = ReadCount(8);
    tokens.ReadInt();
    while (morphs != 0) {
      // Words outside a group are passed over, and a group that is not "MorfForm" is skipped
      // without lowering the count.
      if (!IsWord(tokens.ReadWord(), "{")) continue;
      if (IsWord(tokens.ReadWord(), "MorfForm")) {
        const string_c name = tokens.ReadQuoted();
        mesh_c* mesh = FindMesh(_object, name);
        const float value = tokens.ReadFloat();
        if (mesh != nullptr) {
          mesh->morph_value = value;
          // The block overwrites the value just stored with its first key. It also consumes its
          // own closing brace, so the skip below ends the surrounding group.
          ReadEnvelopeBlock(mesh->morph_value, mesh, 1.0f);
        } else {
          // No mesh of that name: the group is read past.
          float unused = value;
          ReadEnvelopeBlock(unused, nullptr, 1.0f);
        }
        --morphs;
      }
      SkipPastIgnoringCase("}");
    }
  }
  SkipPastIgnoringCase("EndPlugin");
}

void lws_reader_c::ReadEnvelope(envelope_c* _envelope)
{
  // The envelope may have been used before, and the text may lack "Behaviors", so keys and
  // behaviours are reset first. Unlike ReadEnvelopeBlock, a single key is kept as a key.
  _envelope->keys.clear();
  _envelope->pre_behaviour = envelope_behaviour_constant;
  _envelope->post_behaviour = envelope_behaviour_constant;
  Expect("{");
  Expect("Envelope");
  const int count = ReadCount(key_words);
  if (count < 1) Refuse();
  ReadEnvelopeKeys(*_envelope, count, 1.0f);
}

// --- One light from a scene file.

const lws_reader_c::keywords_t<lws_reader_c>& lws_reader_c::GetLightKeywords()
{
  // Built once, on first use. The handlers are copied with at(), which throws if the scene's table
  // lacks one of the words, so a keyword renamed there must be renamed here.
  static const keywords_t<lws_reader_c> keywords = [] {
    keywords_t<lws_reader_c> light_keywords = {
        {"AddLight", &lws_reader_c::ReadLightBlockStart},
        {"LoadObjectLayer", &lws_reader_c::ReadLightBlockEnd},
        {"AddNullObject", &lws_reader_c::ReadLightBlockEnd},
        {"AddBone", &lws_reader_c::ReadLightBlockEnd},
        {"AddCamera", &lws_reader_c::ReadLightBlockEnd},
        {"LightName", &lws_reader_c::ReadLightBlockName},
    };
    // These act on the light exactly as in a scene.
    for (const char* word : {"PivotPosition", "PivotRotation", "LightMotion", "LightColor", "LightIntensity",
                             "AffectDiffuse", "AffectSpecular", "LightType", "LightFalloffType", "LightRange",
                             "LightConeAngle", "LightEdgeAngle", "ShadowType", "ShadowColor"})
      light_keywords.emplace(word, GetKeywords().at(word));
    return light_keywords;
  }();
  return keywords;
}

void lws_reader_c::ReadLight(light_c* _light)
{
  light_to_read = _light;
  ReadKeywords(GetLightKeywords());
}

void lws_reader_c::ReadLightBlockStart()
{
  // Each "AddLight" selects the same light, so the settings of a later light in the text are
  // applied over those of an earlier one.
  current_light = light_to_read;
  current_entity = light_to_read;
}

void lws_reader_c::ReadLightBlockEnd()
{
  // Another item begins here, and its pivot or other shared keywords must not reach the light.
  current_light = nullptr;
  current_entity = nullptr;
}

void lws_reader_c::ReadLightBlockName()
{
  // Outside a light block the name is ignored and the rest of its line is not read here.
  if (current_light != nullptr) current_light->name = tokens.ReadLine();
}
