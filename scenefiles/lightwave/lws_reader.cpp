/*
 * Reads the words of a version 3 LightWave scene and builds objects, bones and cameras from them,
 * with lights created by the base class. A keyword table picks the handler, which reads the words
 * that follow and applies them to whatever is current. For bones and cameras one keyword clears
 * the current item and the name keyword creates the new one, so handlers in between find null and
 * do nothing. Records gather in lists with parent and target ids still unresolved, and Read passes
 * them to AssembleScene once the text is done.
 */
#include "scenefiles/lightwave/lws_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/file_error.h"
#include "scene/scene.h"
#include "scenefiles/lightwave/lws_assembly.h"
#include "scenefiles/lua_scene.h"

namespace {

// Compares bytes at the current position without moving it. The length test must come first: it
// keeps memcmp inside the remaining bytes, so a file shorter than the text is simply no match.
bool BeginsWith(const ifs_file_c& _file, const char* _text)
{
  const size_t length = std::strlen(_text);
  return _file.GetRemaining() >= length && std::memcmp(_file.GetCurrent(), _text, length) == 0;
}

} // namespace

lws_reader_c::lws_reader_c(const ifs_file_c& _file) : lws_reader_base_c(_file) {}

bool lws_reader_c::CanRead(const ifs_file_c& _file)
{
  // The comparison is byte for byte, so both line endings need their own test.
  return BeginsWith(_file, "LWSC\n3") || BeginsWith(_file, "LWSC\r\n3");
}

bool lws_reader_c::CanReadEnvelope(const ifs_file_c& _file)
{
  return BeginsWith(_file, "{ Envelope");
}

const lws_reader_c::keywords_t<lws_reader_c>& lws_reader_c::GetKeywords()
{
  // Built on the first call and shared by later readers. Some handlers are inherited, such as
  // ReadConeAngle for "LightConeAngle"; the base's shared table does not list those keywords, so
  // they have to be named here.
  static const keywords_t<lws_reader_c> keywords = MakeKeywords<lws_reader_c>({
      {"LoadObjectLayer", &lws_reader_c::ReadLoadObjectLayer},
      {"AddNullObject", &lws_reader_c::ReadAddNullObject},
      {"AddBone", &lws_reader_c::ReadAddBone},
      {"BoneName", &lws_reader_c::ReadBoneName},
      {"AddCamera", &lws_reader_c::ReadAddCamera},
      {"CameraName", &lws_reader_c::ReadCameraName},
      {"ObjectMotion", &lws_reader_c::ReadObjectMotion},
      {"BoneMotion", &lws_reader_c::ReadBoneMotion},
      {"LightMotion", &lws_reader_c::ReadLightMotion},
      {"CameraMotion", &lws_reader_c::ReadCameraMotion},
      {"PivotPosition", &lws_reader_c::ReadPivotPosition},
      {"HController", &lws_reader_c::ReadHController},
      {"PController", &lws_reader_c::ReadPController},
      {"PathAlignLookAhead", &lws_reader_c::ReadPathAlignLookAhead},
      {"ParentItem", &lws_reader_c::ReadParentItem},
      {"TargetObject", &lws_reader_c::ReadTargetObject},
      {"TargetItem", &lws_reader_c::ReadTargetItem},
      {"Plugin", &lws_reader_c::ReadPluginKeyword},
      {"ObjectDissolve", &lws_reader_c::ReadObjectDissolve},
      {"BoneWeightMapName", &lws_reader_c::ReadBoneWeightMapName},
      {"LightColor", &lws_reader_c::ReadLightColor},
      {"LightIntensity", &lws_reader_c::ReadLightIntensity},
      {"AffectDiffuse", &lws_reader_c::ReadAffectDiffuse},
      {"AffectSpecular", &lws_reader_c::ReadAffectSpecular},
      {"LightFalloffType", &lws_reader_c::ReadLightFalloffType},
      {"LightRange", &lws_reader_c::ReadLightRange},
      {"LightConeAngle", &lws_reader_c::ReadConeAngle},
      {"LightEdgeAngle", &lws_reader_c::ReadEdgeAngle},
      {"ShadowColor", &lws_reader_c::ReadShadowColor},
      {"LensFlare", &lws_reader_c::ReadLensFlare3},
      {"FlareRingColor", &lws_reader_c::ReadFlareRingColor},
      {"FlareRotationAngle", &lws_reader_c::ReadFlareRotationAngle3},
      {"CurrentCamera", &lws_reader_c::ReadCurrentCamera},
      {"AmbientColor", &lws_reader_c::ReadAmbientColor},
      {"AmbientIntensity", &lws_reader_c::ReadAmbientIntensity},
      {"EnableLensFlares", &lws_reader_c::ReadEnableLensFlares},
      {"BackdropColor", &lws_reader_c::ReadBackdropColor},
      {"FogMinDistance", &lws_reader_c::ReadFogMinDistance},
      {"FogMaxDistance", &lws_reader_c::ReadFogMaxDistance},
      {"FogColor", &lws_reader_c::ReadFogColor},
      {"BGImage", &lws_reader_c::ReadBGImage},
      {"FGImage", &lws_reader_c::ReadFGImage},
      {"//", &lws_reader_c::ReadComment},
  });
  return keywords;
}

void lws_reader_c::Read(scene_c* _scene, renderer_c* _renderer)
{
  ReadScene(_scene, _renderer, GetKeywords());
  // Comes after reading, so comment scripts and their log lines have used the names as the file
  // gives them, and before assembly, which takes the finished lists.
  MakeNamesUnique(cameras, lights, objects);
  // A non-empty result means the assembly failed. Its content is dropped: the error raised carries
  // just the scene's path and the invalid-data cause.
  if (!AssembleScene(scene, current_camera_index, cameras, lights, objects, items, renderer).empty()) Refuse();
}

// Base handlers such as ReadZoomFactor call this virtual, which lets them take a plain number or
// an envelope block in this version's syntax.
int lws_reader_c::ReadValue(float& _target, channel_animation_c* _owner, float _factor)
{
  return ReadEnvelopeValue(_target, _owner, _factor);
}

void lws_reader_c::AddItem(entity_c* _entity)
{
  // The pointer leads into the list, so it is taken afresh with each addition.
  current_item = &items.emplace_back();
  current_item->entity = _entity;
}

// Clamps instead of cutting to 32 bits: 110000001 cut short would become 10000001, a plausible
// object id, whereas 0xFFFFFFFF names no item. A word without hexadecimal digits gives 0.
uint lws_reader_c::ReadItemId()
{
  const unsigned long long id = std::strtoull(tokens.ReadWord().GetData(), nullptr, 16);
  return id > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint>(id);
}

void lws_reader_c::AddObject(std::unique_ptr<null_object_c> _object, geom_object_c* _geometry, int _layer,
                             const string_c& _layer_name)
{
  lws_object_t& record = objects.emplace_back();
  // The record becomes the owner. The geometry pointer and the current pointers only refer to the
  // object and must not outlive the record's hold on it.
  record.object = lws_owned_c<null_object_c>(_object.release());
  record.geometry = _geometry;
  record.layer = _layer;
  record.layer_name = _layer_name;
  current_object = record.object.Get();
  current_object_record = &record;
  current_entity = current_object;
  AddItem(current_object);
}

// --- Items.

void lws_reader_c::ReadLoadObjectLayer()
{
  const int layer = tokens.ReadInt();
  // The folder written in the scene is dropped: "Objects/ship.lwo" becomes "Objects\ship.lwo" in
  // ReadPath and "ship.lwo" here, which is then looked up in the current folder.
  const string_c name = GetFileName(ReadPath());
  ifs_file_c file(name);
  // Layers count from 1 in the file; anything below names no layer.
  const int index = layer >= 1 ? layer - 1 : -1;
  const string_c layer_name = geom_object_c::ReadName(file, index);
  std::unique_ptr<geom_object_c> object(geom_object_c::Read(file, renderer, index));
  // The error names the object file, not the scene, so the user learns which of the two could not
  // be read.
  if (object == nullptr) throw file_error_c(file.GetPath(), file_error_c::cause_unknown_format);
  // Taken before the move below, which leaves the unique_ptr empty.
  geom_object_c* geometry = object.get();
  AddObject(std::move(object), geometry, index, layer_name);
}

void lws_reader_c::ReadAddNullObject()
{
  // "<file>" names a file to load.
  const string_c name = tokens.ReadFileNameLine();
  std::unique_ptr<null_object_c> object(CreateNamedObject(name, renderer));
  // With no object made from the text, the whole line becomes the name of a plain null object.
  // Either way the record gets a null geometry, so ReadPluginKeyword passes over it.
  if (object == nullptr) object = std::make_unique<null_object_c>(name.GetData());
  AddObject(std::move(object), nullptr, 0, string_c());
}

void lws_reader_c::ReadAddBone()
{
  // Until BoneName arrives there is no current bone; otherwise the keywords in between would
  // change the previous one. The current object is kept, because ReadBoneName adds the bone to it.
  current_bone = nullptr;
  current_bone_record = nullptr;
  current_entity = nullptr;
  current_item = nullptr;
}

void lws_reader_c::ReadBoneName()
{
  // A bone needs an object to hold it. Without one nothing is created and the current pointers
  // stay as they were.
  if (current_object_record == nullptr) return;
  const string_c name = tokens.ReadLine();
  lws_bone_t& record = current_object_record->bones.emplace_back();
  record.bone = lws_owned_c<bone_c>(new bone_c(name.GetData()));
  current_bone = record.bone.Get();
  current_bone_record = &record;
  current_entity = current_bone;
  // Bone items are kept in the object's own list, not in the scene-wide one, which is why AddItem
  // is not used here.
  current_item = &current_object_record->bone_items.emplace_back();
  current_item->entity = current_bone;
}

void lws_reader_c::ReadAddCamera()
{
  // As with bones, keywords between AddCamera and CameraName must not reach the previous camera or
  // item.
  current_camera = nullptr;
  current_entity = nullptr;
  current_item = nullptr;
}

void lws_reader_c::ReadCameraName()
{
  const string_c name = tokens.ReadLine();
  lws_camera_t& record = cameras.emplace_back();
  record.camera = lws_owned_c<camera_c>(new camera_c(name.GetData()));
  current_camera = record.camera.Get();
  // From here on comments run against the scene, since RunItemComment compares this pointer with
  // the current camera.
  current_entity = current_camera;
  AddItem(current_camera);
}

// --- Motions, links and pivots.

void lws_reader_c::ReadObjectMotion()
{
  // Nine channels cover position, rotation and scale; lights and cameras take six, which leaves
  // scale out.
  if (current_object != nullptr) ReadMotion(current_object, 9);
}

void lws_reader_c::ReadBoneMotion()
{
  if (current_bone != nullptr) ReadMotion(current_bone, 9);
}

void lws_reader_c::ReadLightMotion()
{
  if (current_light != nullptr) ReadMotion(current_light, 6);
}

void lws_reader_c::ReadCameraMotion()
{
  if (current_camera != nullptr) ReadMotion(current_camera, 6);
}

void lws_reader_c::ReadPivotPosition()
{
  // Applies to whichever kind of entity was named last: object, bone, light or camera.
  if (current_entity != nullptr) current_entity->SetPivotPosition(tokens.ReadVector());
}

void lws_reader_c::ReadHController()
{
  if (current_item == nullptr) return;
  const int controller = tokens.ReadInt();
  // Both flags are assigned, so a later controller line replaces an earlier one: 1 aims, 2 aligns
  // to the path, and other values switch both off.
  current_item->aim_heading = controller == 1;
  current_item->align_heading = controller == 2;
}

void lws_reader_c::ReadPController()
{
  if (current_item == nullptr) return;
  const int controller = tokens.ReadInt();
  current_item->aim_pitch = controller == 1;
  current_item->align_pitch = controller == 2;
}

void lws_reader_c::ReadPathAlignLookAhead()
{
  if (current_entity == nullptr) return;
  const float look_ahead = tokens.ReadFloat();
  // Written so that zero, a negative number and a NaN all end as 0.
  current_entity->path_alignment = look_ahead > 0.0f ? look_ahead : 0.0f;
}

void lws_reader_c::ReadParentItem()
{
  if (current_item != nullptr) current_item->parent_id = ReadItemId();
}

// Turns the number into the form of an item id: object 3 gives 2 | 0x10000000 = 0x10000002, so it
// can be resolved like the ids from ReadTargetItem. Unsigned arithmetic makes object 0 wrap to
// 0xFFFFFFFF, the value ReadItemId uses for ids out of range.
void lws_reader_c::ReadTargetObject()
{
  if (current_item == nullptr) return;
  // Object n counted from 1.
  current_item->target_id = (static_cast<uint>(tokens.ReadInt()) - 1u) | 0x10000000u;
}

void lws_reader_c::ReadTargetItem()
{
  if (current_item != nullptr) current_item->target_id = ReadItemId();
}

void lws_reader_c::ReadPluginKeyword()
{
  // Goes by the last object even when a bone, light or camera has become current since.
  if (current_object_record != nullptr && current_object_record->geometry != nullptr)
    ReadPlugin(current_object_record->geometry);
}

void lws_reader_c::ReadBoneWeightMapName()
{
  if (current_bone == nullptr || current_bone_record == nullptr) return;
  // Only the name is kept here; the record carries it to the assembly.
  current_bone_record->weight_map_name = tokens.ReadLine();
}

// --- Lights.

void lws_reader_c::ReadLightColor()
{
  if (current_light != nullptr) ReadColorValue(current_light->GetChannel(light_c::color_channel), current_light);
}

void lws_reader_c::ReadAffectDiffuse()
{
  // Read before the light is tested, so the word is consumed in either case. Zero clears the flag,
  // and other values leave it as it stands.
  const int affect = tokens.ReadInt();
  if (current_light != nullptr && affect == 0) current_light->ClearFlags(light_affect_diffuse);
}

void lws_reader_c::ReadAffectSpecular()
{
  const int affect = tokens.ReadInt();
  if (current_light != nullptr && affect == 0) current_light->ClearFlags(light_affect_specular);
}

void lws_reader_c::ReadLightFalloffType()
{
  if (current_light == nullptr) return;
  const int type = tokens.ReadInt();
  // Other types set no falloff flag. This keyword has to precede LightRange, which is ignored on a
  // light without falloff.
  if (type == 2) current_light->SetFlags(light_linear_falloff);
  if (type == 3) current_light->SetFlags(light_squared_falloff);
}

void lws_reader_c::ReadLightRange()
{
  if (current_light == nullptr || !current_light->HasFalloff()) return;
  ReadValue(*current_light->GetChannel(light_c::falloff_distance_channel), current_light, 1.0f);
}

void lws_reader_c::ReadShadowColor()
{
  if (current_light != nullptr) current_light->SetShadowColor(tokens.ReadVector());
}

void lws_reader_c::ReadLensFlare3()
{
  // The argument is the ring colour the flare starts with; a later FlareRingColor replaces it.
  ReadLensFlare(0x4F140A);
}

void lws_reader_c::ReadFlareRingColor()
{
  // The definition is null when the light got no flare, for instance after "LensFlare 0"; the
  // colour is then ignored.
  if (current_light_record == nullptr || current_light_record->flare_def == nullptr) return;
  current_light_record->flare_def->ring_color = tokens.ReadVector();
}

void lws_reader_c::ReadFlareRotationAngle3()
{
  // The factor reverses the sign: an angle of 0.5 is stored as a bank of -0.5.
  ReadFlareRotationAngle(-1.0f);
}

// --- Cameras and the scene.

void lws_reader_c::ReadCurrentCamera()
{
  // Kept as a number because the camera it means may not have been read yet; AssembleScene
  // receives it with the full camera list. Without this keyword it stays 0.
  current_camera_index = tokens.ReadInt();
}

void lws_reader_c::ReadAmbientColor()
{
  scene->ambient_color = tokens.ReadVector();
}

void lws_reader_c::ReadBackdropColor()
{
  scene->background_color = tokens.ReadVector();
}

void lws_reader_c::ReadFogColor()
{
  scene->fog.color = tokens.ReadVector();
}

// For { Clip { Still "maps/sky.tga" } } this returns maps\sky.tga. The two skips consume the rest
// of the inner and the outer block, so the next word read is the one after the clip. A block that
// opens differently is refused.
string_c lws_reader_c::ReadClipPath()
{
  Expect("{");
  Expect("Clip");
  Expect("{");
  Expect("Still");
  std::string image = tokens.ReadFileNameQuoted().GetStdString();
  std::replace(image.begin(), image.end(), '/', '\\');
  SkipPast("}");
  SkipPast("}");
  return string_c(image);
}

void lws_reader_c::ReadBGImage()
{
  SetSceneMap(&scene_c::SetBackgroundMap, ReadClipPath());
}

void lws_reader_c::ReadFGImage()
{
  SetSceneMap(&scene_c::SetForegroundMap, ReadClipPath());
}

void lws_reader_c::ReadComment()
{
  // A comment is Lua that may name files (a map, a list of images).
  RunItemComment(tokens.ReadFileNameLine());
}

void lws_reader_c::RunItemComment(const string_c& _text)
{
  // A comment belongs to the item before it: the camera's stand for the
  // scene, the object's for the object; those of lights and bones, and
  // those before any item, are not run.
  null_object_c* object = nullptr;
  const char* item = nullptr;
  // The null test matters: right after AddCamera both pointers are null and would compare equal,
  // and the name would then be read through a null camera.
  if (current_entity != nullptr && current_entity == current_camera) {
    object = scene;
    item = current_camera->name.GetData();
  } else if (current_entity != nullptr && current_entity == current_object) {
    object = current_object;
    item = current_object->name.GetData();
  } else {
    return;
  }
  // An empty result means success. A failing script is logged under the item's name and reading
  // goes on.
  const std::string error = RunCommentScript(_text.GetData(), object);
  if (!error.empty()) LogCommentError(item, _text, error);
}
