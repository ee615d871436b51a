#pragma once

#include <memory>
#include <vector>

#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/parameter.h"
#include "scenefiles/parameter_envelope.h"

class CChunkSaver;
class aggregate_c;
class entity_c;
class null_object_c;
class renderer_c;

enum parameter_object_type_e : int {
  parameter_object_unknown = 0,
  parameter_object_walk_path = 1,
  parameter_object_emitter = 2,
  parameter_object_sprite = 3,
  parameter_object_flare = 4,
  parameter_object_animsprite = 5,
  parameter_object_vob = 6,
  parameter_object_control_point = 7,
};

// The editable object of a scene document: a name, a placement, animation
// envelopes bound to its fields, user parameters and, once a kind builds
// one, a visual that shows it in a scene. Each kind overrides its
// serialization in the tagged chunk file, its property sheet and the
// building of its visual.
//
// Records written by the base inside the caller's chunk: "name", "posi",
// "rota" (radians), "scal" (12 bytes each but the name), then an "Envs"
// chunk holding one "env" chunk with an envelope block per envelope.
class parameter_object_c {
public:
  parameter_object_c() = default;
  parameter_object_c(const parameter_object_c&) = delete;
  parameter_object_c& operator=(const parameter_object_c&) = delete;

  // With a visual: copies the placement field group that envelope _index
  // drives (position, rotation or scale) to the visual.
  virtual void OnEnvelopeChanged(int _index);
  // Deletes the visual while this object still owns it.
  virtual ~parameter_object_c();
  // A copy of the same kind; the base has none.
  virtual std::unique_ptr<parameter_object_c> Clone();
  // Replaces the envelopes by the nine placement envelopes (position x, y,
  // z, rotation heading, pitch, bank, scale x, y, z); kinds with further
  // animated fields append theirs after calling this.
  virtual void CreateEnvelopes();
  // Adds copies of the nine placement envelopes as controllers of the
  // target's position, rotation and scale, in that order.
  virtual void BindEnvelopes(entity_c& _target) const;
  virtual int GetType() const { return parameter_object_unknown; }
  virtual const char* GetTypeName() const { return "Unknown"; }
  // Moves the local time on and evaluates every envelope into its field,
  // calling OnEnvelopeChanged for each field whose value changed.
  virtual void Advance(float _dt);
  // Saving takes the visual's placement first; loading creates the
  // envelopes from the loaded placement before reading their blocks.
  virtual void Serialize(CChunkSaver& _saver, renderer_c* _renderer);
  // _apply false describes the object into the list (kinds clear it
  // first); _apply true takes the list's values and calls ApplyParameters.
  virtual void ExchangeParameters(parameter_list_t& _list, bool _apply);
  // Pushes the fields to the visual.
  virtual void ApplyParameters();
  virtual void RenumberKeys();
  virtual void SnapToGround(aggregate_c& _ground);
  virtual void BuildVisual(aggregate_c* _aggregate, renderer_c* _renderer);

  // Appends an envelope with one key: the target's current value at time 0.
  void AddEnvelope(const char* _label, int _component, int _kind, float _display_scale_a, float _display_scale_b,
                   float* _target);
  // Each envelope's first key takes its field's current value.
  void StoreValuesInEnvelopes();
  // The target gets copies of the user parameters and this object's
  // property sheet.
  void CopyParametersTo(parameter_object_c& _target);
  // Makes the object the visual, owned by this object until it is handed
  // to an aggregate; an owned visual before it is deleted.
  void SetOwnedVisual(null_object_c* _visual);

  string_c name;
  // Owned by the aggregate it was added to, not by this object; until it
  // is added, owns_visual says this object deletes it.
  null_object_c* visual = nullptr;
  bool owns_visual = false;
  vector3_c position;
  euler_c rotation;
  vector3_c scale{1.0f, 1.0f, 1.0f};
  std::vector<std::unique_ptr<parameter_envelope_c>> envelopes;
  float time = 0.0f;
  parameter_list_t parameters;

protected:
  // The records every kind begins with: "name", "posi", "rota", "scal";
  // saving first takes the visual's placement when there is a visual.
  void ExchangeNameAndPlacement(CChunkSaver& _saver);
  // "Position", "Rotation#R" (degrees in the sheet) and, when asked,
  // "Scale": the head of every effect object's property sheet.
  void ExchangePlacementParameters(parameter_list_t& _list, bool _apply, bool _with_scale);
  // The visual takes the object's position, rotation and, when asked, scale.
  void PushPlacementToVisual(bool _with_scale);
  // The copy gets a copy of this object's visual and its placement.
  void ClonePlacementInto(parameter_object_c& _copy, bool _with_scale) const;
};

// A new object of type 1 to 7 with its defaults; null for any other id.
std::unique_ptr<parameter_object_c> CreateParameterObject(int _type);
