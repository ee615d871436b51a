/*
 * Reads a version 1 LightWave scene by keyword: the table pairs each word with a handler that
 * takes its values from the shared token stream. Handlers that begin an object, bone or camera set
 * the current pointers, and later handlers apply their values through those, so the order of lines
 * in the file decides what a value belongs to. Parent and target numbers are just stored on the
 * items. When the whole text has been read, Read makes the names unique and has the scene
 * assembled from the collected records.
 */
#include "scenefiles/lightwave/lws1_reader.h"

#include <cstring>
#include <vector>

#include "foundation/file_error.h"
#include "scene/envelope.h"
#include "scene/scene.h"
#include "scenefiles/lightwave/lws_assembly.h"

namespace {

// The words of one key of a motion: nine values, frame, linear flag,
// tension, continuity and bias.
constexpr int motion_key_words = 14;
// Of an envelope key: value, frame, linear flag, tension, continuity, bias.
constexpr int envelope_key_words = 6;
// Motion channels: position, rotation, scale.
constexpr int motion_channels = 9;

// The length is compared first, so a file shorter than the text is not read past its end.
bool BeginsWith(const ifs_file_c& _file, const char* _text)
{
  const size_t length = std::strlen(_text);
  return _file.GetRemaining() >= length && std::memcmp(_file.GetCurrent(), _text, length) == 0;
}

// Any non-zero flag means linear; zero selects the shape that uses tension, continuity and bias.
uint ShapeOf(int _linear)
{
  return _linear != 0 ? envelope_shape_linear : envelope_shape_tcb;
}

} // namespace

lws1_reader_c::lws1_reader_c(const ifs_file_c& _file) : lws_reader_base_c(_file) {}

bool lws1_reader_c::CanRead(const ifs_file_c& _file)
{
  // Either line ending is accepted between the signature and the version digit.
  return BeginsWith(_file, "LWSC\n1") || BeginsWith(_file, "LWSC\r\n1");
}

const lws1_reader_c::keywords_t<lws1_reader_c>& lws1_reader_c::GetKeywords()
{
  // Built on the first call and shared by all later readers; the handlers are member pointers, so
  // the table holds no state of one reader.
  static const keywords_t<lws1_reader_c> keywords = MakeKeywords<lws1_reader_c>({
      {"LoadObject", &lws1_reader_c::ReadLoadObject},
      {"AddNullObject", &lws1_reader_c::ReadAddNullObject},
      {"ObjectMotion", &lws1_reader_c::ReadObjectMotion},
      {"PivotPoint", &lws1_reader_c::ReadPivotPoint},
      {"ParentObject", &lws1_reader_c::ReadParentObject},
      {"TargetObject", &lws1_reader_c::ReadTargetObject},
      {"PathAlignment", &lws1_reader_c::ReadPathAlignment},
      {"LookAheadFrames", &lws1_reader_c::ReadLookAheadFrames},
      {"ObjDissolve", &lws1_reader_c::ReadObjectDissolve},
      {"AddBone", &lws1_reader_c::ReadAddBone},
      {"BoneName", &lws1_reader_c::ReadBoneName},
      {"BoneMotion", &lws1_reader_c::ReadBoneMotion},
      {"AmbientColor", &lws1_reader_c::ReadAmbientColor},
      {"AmbIntensity", &lws1_reader_c::ReadAmbientIntensity},
      {"EnableLensFlare", &lws1_reader_c::ReadEnableLensFlares},
      {"LightMotion", &lws1_reader_c::ReadLightMotion},
      {"LightColor", &lws1_reader_c::ReadLightColor},
      {"LgtIntensity", &lws1_reader_c::ReadLightIntensity},
      {"NoDiffuse", &lws1_reader_c::ReadNoDiffuse},
      {"NoSpecular", &lws1_reader_c::ReadNoSpecular},
      {"ConeAngle", &lws1_reader_c::ReadConeAngle},
      {"EdgeAngle", &lws1_reader_c::ReadEdgeAngle},
      {"LensFlare", &lws1_reader_c::ReadLensFlare1},
      {"FlareRingColor", &lws1_reader_c::ReadFlareRingColor},
      {"FlareRotationAngle", &lws1_reader_c::ReadFlareRotationAngle1},
      {"ShadowColor", &lws1_reader_c::ReadShadowColor},
      {"ShowCamera", &lws1_reader_c::ReadShowCamera},
      {"CameraMotion", &lws1_reader_c::ReadCameraMotion},
      {"BackdropColor", &lws1_reader_c::ReadBackdropColor},
      {"FogMinDist", &lws1_reader_c::ReadFogMinDistance},
      {"FogMaxDist", &lws1_reader_c::ReadFogMaxDistance},
      {"FogColor", &lws1_reader_c::ReadFogColor},
      {"BGImage", &lws1_reader_c::ReadBGImage},
      {"FGImage", &lws1_reader_c::ReadFGImage},
  });
  return keywords;
}

void lws1_reader_c::Read(scene_c* _scene, renderer_c* _renderer)
{
  ReadScene(_scene, _renderer, GetKeywords());
  MakeNamesUnique1(lights, objects);
  // Only the last "ShowCamera" counts; earlier cameras go with the reader.
  lws_camera_t* camera = cameras.empty() ? nullptr : &cameras.back();
  // A non-empty result from the assembly refuses the file. The camera pointer goes into the
  // cameras list, so no camera may be added between taking it and this call.
  if (!AssembleScene1(scene, camera, lights, objects, items, renderer).empty()) Refuse();
}

// Supplies the reader's frame rate, which the version 1 format needs to turn key frames into
// seconds.
int lws1_reader_c::ReadValue(float& _target, channel_animation_c* _owner, float _factor)
{
  return ReadEnvelopeValue1(_target, _owner, _factor, frame_rate);
}

void lws1_reader_c::AddItem(entity_c* _entity)
{
  // The item refers to the entity by a plain pointer; ownership stays with the object or camera
  // record.
  current_item = &items.emplace_back();
  current_item->entity = _entity;
}

// --- Values.

vector3_c lws1_reader_c::ReadColor255()
{
  constexpr float scale = 1.0f / 255.0f;
  // Each number is read in its own statement because the order in which call arguments are
  // evaluated is not fixed, and the stream must give red, green, blue. Just the low byte counts:
  // 255 becomes 1.0, 256 becomes 0.
  const int red = tokens.ReadInt();
  const int green = tokens.ReadInt();
  const int blue = tokens.ReadInt();
  return vector3_c(static_cast<float>(red & 0xFF) * scale, static_cast<float>(green & 0xFF) * scale,
                   static_cast<float>(blue & 0xFF) * scale);
}

int lws1_reader_c::ReadEndBehavior()
{
  Expect("EndBehavior");
  const int behaviour = tokens.ReadInt();
  // A value other than reset or repeat falls back to constant, so no unknown number reaches an
  // envelope.
  return behaviour == envelope_behaviour_reset || behaviour == envelope_behaviour_repeat ? behaviour
                                                                                         : envelope_behaviour_constant;
}

// Reads either a plain number or, after the word "(envelope)", a list of keys. Returns how many
// controllers were added: 0 for a number or a single key, 1 for an animated value. _owner is used
// just in the animated case and must not be null there.
int lws1_reader_c::ReadEnvelopeValue1(float& _target, channel_animation_c* _owner, float _factor, float _frame_rate)
{
  const string_c word = tokens.ReadWord();
  if (std::strcmp(word.GetData(), "(envelope)") != 0) {
    _target = word.ToFloat() * _factor;
    return 0;
  }
  // The first number is the channel count, and a single value can have just one.
  if (tokens.ReadInt() != 1) Refuse();
  const int count = ReadCount(envelope_key_words);
  if (count < 1) Refuse();
  // One key is a constant, so no envelope is made. The rest of the key and its end behaviour are
  // still read, to leave the stream at the next keyword.
  if (count == 1) {
    _target = tokens.ReadFloat() * _factor;
    tokens.ReadInt();
    tokens.ReadInt();
    for (int k = 0; k < 3; ++k) tokens.ReadFloat();
    ReadEndBehavior();
    return 0;
  }
  auto envelope = std::make_unique<envelope_c>("(envelope)");
  // The count comes from the file, so the memory is asked for before the list reserves it.
  memory_ceiling_c::AskFor(static_cast<size_t>(count), sizeof(envelope_key_t));
  envelope->keys.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    envelope_key_t key;
    key.value = tokens.ReadFloat() * _factor;
    // Frames become seconds: frame 45 at 30 frames a second is 1.5.
    key.time = static_cast<float>(tokens.ReadInt()) / _frame_rate;
    key.shape = ShapeOf(tokens.ReadInt());
    key.tension = tokens.ReadFloat();
    key.continuity = tokens.ReadFloat();
    key.bias = tokens.ReadFloat();
    envelope->keys.push_back(key);
  }
  envelope->post_behaviour = ReadEndBehavior();
  // The target starts at the first key's value, which it holds until the controller first changes
  // it.
  _target = envelope->keys.front().value;
  _owner->AddController(envelope.get(), _target);
  // Released after AddController has returned, so if that call throws the envelope is still freed
  // here.
  envelope.release();
  return 1;
}

// Reads a motion of nine channels and applies the first _channels of them to the entity: 9 for
// objects and bones, 6 for lights and cameras, whose scale is read and dropped. Returns the number
// of controllers added, 0 when a single key sets the channels directly.
int lws1_reader_c::ReadMotion1(entity_c* _entity, int _channels, float _frame_rate)
{
  // The word before the channel count is consumed and not used.
  tokens.ReadWord();
  if (tokens.ReadInt() != motion_channels) Refuse();
  const int count = ReadCount(motion_key_words);
  if (count < 1) Refuse();
  const auto read_values = [&](float _values[motion_channels]) {
    for (int k = 0; k < motion_channels; ++k) _values[k] = tokens.ReadFloat();
    // Channels 3 to 5 are the rotation, in degrees in the file: 90 becomes about 1.5708 radians.
    for (int k = 3; k < 6; ++k) _values[k] *= static_cast<float>(0.017453292519943295);
  };
  if (count == 1) {
    float values[motion_channels];
    read_values(values);
    // This relies on the entity numbering its position, rotation and scale channels in a row, in
    // the order of the file.
    for (int k = 0; k < _channels; ++k) *_entity->GetChannel(entity_c::position_channel + k) = values[k];
    tokens.ReadInt();
    tokens.ReadInt();
    for (int k = 0; k < 3; ++k) tokens.ReadFloat();
    ReadEndBehavior();
    return 0;
  }
  std::vector<std::unique_ptr<envelope_c>> envelopes;
  // Keys are stored across channels in the file but along time in an envelope, so each applied
  // channel gets its own envelope, filled in parallel.
  for (int k = 0; k < _channels; ++k) envelopes.push_back(std::make_unique<envelope_c>("(envelope)"));
  for (int key_index = 0; key_index < count; ++key_index) {
    float values[motion_channels];
    read_values(values);
    envelope_key_t key;
    key.time = static_cast<float>(tokens.ReadInt()) / _frame_rate;
    key.shape = ShapeOf(tokens.ReadInt());
    key.tension = tokens.ReadFloat();
    key.continuity = tokens.ReadFloat();
    key.bias = tokens.ReadFloat();
    // Time, shape and spline values are shared by the whole key; just the value differs. With 9
    // channels, a key at frame 30 and 30 frames a second adds nine keys at time 1.0.
    for (int k = 0; k < _channels; ++k) {
      key.value = values[k];
      envelopes[static_cast<size_t>(k)]->keys.push_back(key);
    }
  }
  // The end behaviour stands once after the last key and holds for every channel.
  const int behaviour = ReadEndBehavior();
  for (int k = 0; k < _channels; ++k) {
    std::unique_ptr<envelope_c>& envelope = envelopes[static_cast<size_t>(k)];
    envelope->post_behaviour = behaviour;
    float& member = *_entity->GetChannel(entity_c::position_channel + k);
    // The channel takes the first key's value before its controller is added, as for a single
    // envelope, and ownership is again given up last.
    member = envelope->keys.front().value;
    _entity->AddController(envelope.get(), member);
    envelope.release();
  }
  return _channels;
}

// --- Items.

void lws1_reader_c::AddObject(std::unique_ptr<null_object_c> _object, geom_object_c* _geometry)
{
  // Takes ownership of the object into a new record and makes it the target of the lines that
  // follow. _geometry is the same object seen as geometry, or null for a null object. The record
  // is remembered as well, since bones are attached to it.
  lws1_object_t& record = objects.emplace_back();
  record.object = lws_owned_c<null_object_c>(_object.release());
  record.geometry = _geometry;
  current_object = record.object.Get();
  current_object_record = &record;
  current_entity = current_object;
  AddItem(current_object);
}

void lws1_reader_c::ReadLoadObject()
{
  const string_c name = GetFileName(ReadPath());
  std::unique_ptr<geom_object_c> object(geom_object_c::Load(name.GetData(), renderer, 0));
  // The plain pointer is taken before the move, which leaves the unique pointer empty.
  geom_object_c* geometry = object.get();
  AddObject(std::move(object), geometry);
}

void lws1_reader_c::ReadAddNullObject()
{
  AddObject(std::make_unique<null_object_c>(tokens.ReadLine().GetData()), nullptr);
}

void lws1_reader_c::ReadObjectMotion()
{
  if (current_object != nullptr) ReadMotion1(current_object, motion_channels, frame_rate);
}

void lws1_reader_c::ReadPivotPoint()
{
  // Applies to the entity begun last, whether object, bone or camera, unlike the motion handlers,
  // which each have their own current pointer.
  if (current_entity != nullptr) current_entity->SetPivotPosition(tokens.ReadVector());
}

void lws1_reader_c::ReadParentObject()
{
  // The number is kept as written; no entity is looked up while the file is still being read.
  if (current_item != nullptr) current_item->parent = tokens.ReadInt();
}

void lws1_reader_c::ReadTargetObject()
{
  if (current_item != nullptr) current_item->target = tokens.ReadInt();
}

void lws1_reader_c::ReadPathAlignment()
{
  if (current_item == nullptr) return;
  // A zero leaves the alignment as it is instead of switching it off.
  if (tokens.ReadInt() != 0) current_item->entity->SetPathAlignment(true, true);
}

void lws1_reader_c::ReadLookAheadFrames()
{
  if (current_item == nullptr) return;
  // 15 frames at 30 a second give 0.5 seconds; a negative count gives 0.
  const float look_ahead = static_cast<float>(tokens.ReadInt()) / frame_rate;
  current_item->entity->path_alignment = look_ahead > 0.0f ? look_ahead : 0.0f;
}

// The bone itself is made by "BoneName". Clearing the current pointers keeps lines in between from
// changing the previous bone or object; current_object_record stays, as the new bone needs it.
void lws1_reader_c::ReadAddBone()
{
  current_bone = nullptr;
  current_entity = nullptr;
  current_item = nullptr;
}

void lws1_reader_c::ReadBoneName()
{
  if (current_object_record == nullptr) return;
  const string_c name = tokens.ReadLine();
  // Each bone adds one entry to the object's bones and one to its bone_items, in step. The item is
  // kept with the object and not in items, where objects and cameras go.
  lws_bone_t& record = current_object_record->bones.emplace_back();
  record.bone = lws_owned_c<bone_c>(new bone_c(name.GetData()));
  current_bone = record.bone.Get();
  current_entity = current_bone;
  current_item = &current_object_record->bone_items.emplace_back();
  current_item->entity = current_bone;
}

void lws1_reader_c::ReadBoneMotion()
{
  if (current_bone != nullptr) ReadMotion1(current_bone, motion_channels, frame_rate);
}

// --- Lights.

void lws1_reader_c::ReadAmbientColor()
{
  scene->ambient_color = ReadColor255();
}

void lws1_reader_c::ReadLightMotion()
{
  if (current_light != nullptr) ReadMotion1(current_light, 6, frame_rate);
}

void lws1_reader_c::ReadLightColor()
{
  if (current_light != nullptr) current_light->SetColor(ReadColor255());
}

void lws1_reader_c::ReadNoDiffuse()
{
  // The number is read before the light is tested, so it is consumed either way. The keyword is
  // negative: 1 clears the flag, 0 leaves it.
  const int off = tokens.ReadInt();
  if (current_light != nullptr && off != 0) current_light->ClearFlags(light_affect_diffuse);
}

void lws1_reader_c::ReadNoSpecular()
{
  const int off = tokens.ReadInt();
  if (current_light != nullptr && off != 0) current_light->ClearFlags(light_affect_specular);
}

void lws1_reader_c::ReadLensFlare1()
{
  ReadLensFlare(0x280A05);
}

void lws1_reader_c::ReadFlareRingColor()
{
  // The colour belongs to a flare definition, so without a light that has one the line has no
  // effect.
  if (current_light_record == nullptr || current_light_record->flare_def == nullptr) return;
  current_light_record->flare_def->ring_color = ReadColor255();
}

void lws1_reader_c::ReadFlareRotationAngle1()
{
  ReadFlareRotationAngle(-degrees_factor);
}

void lws1_reader_c::ReadShadowColor()
{
  if (current_light != nullptr) current_light->SetShadowColor(ReadColor255());
}

// --- The camera and the scene.

void lws1_reader_c::ReadShowCamera()
{
  // Two numbers follow the keyword and are not used. Every occurrence makes a new camera, and a
  // later "CameraMotion" applies to the newest.
  tokens.ReadInt();
  tokens.ReadInt();
  lws_camera_t& record = cameras.emplace_back();
  record.camera = lws_owned_c<camera_c>(new camera_c("Camera"));
  current_camera = record.camera.Get();
  current_entity = current_camera;
  AddItem(current_camera);
}

void lws1_reader_c::ReadCameraMotion()
{
  if (current_camera != nullptr) ReadMotion1(current_camera, 6, frame_rate);
}

void lws1_reader_c::ReadBackdropColor()
{
  scene->background_color = ReadColor255();
}

void lws1_reader_c::ReadFogColor()
{
  scene->fog.color = ReadColor255();
}

void lws1_reader_c::ReadBGImage()
{
  // Background and foreground images share one helper and differ just in the scene setter passed
  // to it.
  SetSceneMap(&scene_c::SetBackgroundMap, ReadPath());
}

void lws1_reader_c::ReadFGImage()
{
  SetSceneMap(&scene_c::SetForegroundMap, ReadPath());
}
