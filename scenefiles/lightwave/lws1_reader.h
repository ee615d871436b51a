#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/vector.h"
#include "scenefiles/lightwave/lws_reader_base.h"

// Reads the older LightWave scenes of text version 1 ("LWSC", then "1")
// into a scene: the single pass of the version-3 reader with the older
// keywords, colours as three integers 0-255, envelopes and motions in the
// older layout (keys at frame numbers), parents and targets as object
// numbers, and one camera. No comment scripts, plug-ins or clip blocks.
//
// Errors as in version 3: file_error_c with the scene's path, cause 10 at an
// early end of the text, cause 12 for bad envelopes and motions, counts the
// text cannot hold and numbers that name no object or bone; the object
// loader's own errors for "LoadObject".
class lws1_reader_c : public lws_reader_base_c {
public:
  explicit lws1_reader_c(const ifs_file_c& _file);
  ~lws1_reader_c() noexcept(false) = default;

  // The bytes at the file's position begin "LWSC\n1" or "LWSC\r\n1".
  static bool CanRead(const ifs_file_c& _file);

  void Read(scene_c* _scene, renderer_c* _renderer);

  // A number, or "(envelope)", a channel count of 1, keys of value, frame,
  // linear flag, tension, continuity and bias, and "EndBehavior"; more than
  // one key binds an envelope to _target on _owner (result 1), keys at frame
  // / _frame_rate seconds.
  int ReadEnvelopeValue1(float& _target, channel_animation_c* _owner, float _factor, float _frame_rate);
  // A motion of nine channels per key (position, rotation in degrees,
  // scale, then frame, linear flag, tension, continuity, bias); the first
  // _channels drive the entity's position, rotation and scale.
  int ReadMotion1(entity_c* _entity, int _channels, float _frame_rate);
  // "EndBehavior" and its value: 0 reset, 2 repeat, anything else constant.
  int ReadEndBehavior();
  // Three integers, each taken by its low 8 bits and divided by 255.
  vector3_c ReadColor255();

protected:
  int ReadValue(float& _target, channel_animation_c* _owner, float _factor) override;
  void AddItem(entity_c* _entity) override;
  void ClearItem() override { current_item = nullptr; }

private:
  static const keywords_t<lws1_reader_c>& GetKeywords();

  void AddObject(std::unique_ptr<null_object_c> _object, geom_object_c* _geometry);

  void ReadLoadObject();
  void ReadAddNullObject();
  void ReadObjectMotion();
  void ReadPivotPoint();
  void ReadParentObject();
  void ReadTargetObject();
  void ReadPathAlignment();
  void ReadLookAheadFrames();
  void ReadAddBone();
  void ReadBoneName();
  void ReadBoneMotion();
  void ReadAmbientColor();
  void ReadLightMotion();
  void ReadLightColor();
  void ReadNoDiffuse();
  void ReadNoSpecular();
  void ReadLensFlare1();
  void ReadFlareRingColor();
  void ReadFlareRotationAngle1();
  void ReadShadowColor();
  void ReadShowCamera();
  void ReadCameraMotion();
  void ReadBackdropColor();
  void ReadFogColor();
  void ReadBGImage();
  void ReadFGImage();

  lws1_item_t* current_item = nullptr;
  lws1_object_t* current_object_record = nullptr;
  lws1_items_t items;
  lws1_objects_t objects;
};
