#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/vector.h"
#include "scene/folded_name_map.h"
#include "scenefiles/lightwave/lws_reader_base.h"

class envelope_c;
class geom_object_c;
class mesh_c;

// Reads a LightWave scene of text version 3 ("LWSC", then "3") into a
// scene in one pass over its words: item keywords make objects, bones,
// lights and cameras current, the keywords after them apply to the current
// item, scene keywords to the scene. Parents and targets are item ids,
// resolved once every item is known. The same reader also fills one light
// from the light blocks of such a file, and one envelope from an envelope
// file ("{ Envelope").
//
// A reader object reads one file once, on the caller's stack; while it
// exists the file's folder is current, so object and image names resolve
// next to the file. Malformed data raise file_error_c with the scene's path:
// cause 10 at an early end of the text, cause 12 for bad blocks, counts the
// text cannot hold and ids that name no item. A failing comment script is
// logged, not raised.
class lws_reader_c : public lws_reader_base_c {
public:
  explicit lws_reader_c(const ifs_file_c& _file);
  ~lws_reader_c() noexcept(false) = default;

  // The bytes at the file's position begin "LWSC\n3" or "LWSC\r\n3".
  static bool CanRead(const ifs_file_c& _file);
  // The bytes at the file's position begin "{ Envelope".
  static bool CanReadEnvelope(const ifs_file_c& _file);

  // The whole file into the scene; objects that need a renderer get
  // _renderer (which may be null), and its log takes the comment errors.
  void Read(scene_c* _scene, renderer_c* _renderer);
  // Every light block of the file applied to the light: the last one wins.
  void ReadLight(light_c* _light);
  // The envelope file's keys and behaviours, replacing the envelope's.
  void ReadEnvelope(envelope_c* _envelope);

  // --- Animated values, read at the current word.
  // "{ Envelope n ... }": one key sets _target × _factor and binds nothing
  // (0); more keys bind an envelope to _target on _owner (1).
  int ReadEnvelopeBlock(float& _target, channel_animation_c* _owner, float _factor);
  // A number, or "(envelope)" and an envelope block.
  int ReadEnvelopeValue(float& _target, channel_animation_c* _owner, float _factor);
  // Three numbers, or "(envelope)" and three envelope blocks.
  int ReadColorValue(float _target[3], channel_animation_c* _owner);
  // "NumChannels c", then c channel blocks; the first _channels drive
  // position, rotation and scale of the entity in that order.
  int ReadMotion(entity_c* _entity, int _channels);
  // The block after "Plugin": morph values of the object's meshes from a
  // morph-mixer block; other plug-ins are skipped to "EndPlugin".
  void ReadPlugin(geom_object_c* _object);

protected:
  int ReadValue(float& _target, channel_animation_c* _owner, float _factor) override;
  void AddItem(entity_c* _entity) override;
  void ClearItem() override { current_item = nullptr; }

private:
  static const keywords_t<lws_reader_c>& GetKeywords();
  // Those ReadLight acts on.
  static const keywords_t<lws_reader_c>& GetLightKeywords();

  // Keys after the count until the closing "}", into the envelope.
  void ReadEnvelopeKeys(envelope_c& _envelope, int _count, float _factor);
  // A clip block's still image path.
  string_c ReadClipPath();
  void RunItemComment(const string_c& _text);

  // Keywords of this version.
  void ReadLoadObjectLayer();
  void ReadAddNullObject();
  void ReadAddBone();
  void ReadBoneName();
  void ReadAddCamera();
  void ReadCameraName();
  void ReadObjectMotion();
  void ReadBoneMotion();
  void ReadLightMotion();
  void ReadCameraMotion();
  void ReadPivotPosition();
  void ReadHController();
  void ReadPController();
  void ReadPathAlignLookAhead();
  void ReadParentItem();
  void ReadTargetObject();
  void ReadTargetItem();
  void ReadPluginKeyword();
  void ReadBoneWeightMapName();
  void ReadLightColor();
  void ReadAffectDiffuse();
  void ReadAffectSpecular();
  void ReadLightFalloffType();
  void ReadLightRange();
  void ReadShadowColor();
  void ReadLensFlare3();
  void ReadFlareRingColor();
  void ReadFlareRotationAngle3();
  void ReadCurrentCamera();
  void ReadAmbientColor();
  void ReadBackdropColor();
  void ReadFogColor();
  void ReadBGImage();
  void ReadFGImage();
  void ReadComment();
  // In ReadLight.
  void ReadLightBlockStart();
  void ReadLightBlockEnd();
  void ReadLightBlockName();

  // Adds the object and its records and makes them current.
  void AddObject(std::unique_ptr<null_object_c> _object, geom_object_c* _geometry, int _layer,
                 const string_c& _layer_name);
  // A hexadecimal item id; values past 32 bits name no item.
  uint ReadItemId();
  // The object's first mesh of the name, or null.
  mesh_c* FindMesh(const geom_object_c* _object, const string_c& _name);

  // The light ReadLight fills.
  light_c* light_to_read = nullptr;
  int current_camera_index = 0;
  lws_item_t* current_item = nullptr;
  lws_object_t* current_object_record = nullptr;
  lws_bone_t* current_bone_record = nullptr;
  lws_items_t items;
  lws_objects_t objects;
  // The meshes of the object FindMesh looked in last, by name.
  folded_name_map_c<mesh_c*> mesh_names;
  const geom_object_c* meshes_named_of = nullptr;
  int meshes_named = 0;
};
