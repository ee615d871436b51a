#pragma once

#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/parameter_object.h"

// A place that is activated when something reaches it (type 7, "Control
// Point"): inside a sphere, inside an upright cylinder without height
// limit, or through a ring crossed from its front (+z) to its back. It
// carries an id, an order, a counter, a speed, an angle tolerance and a
// script file for its users, and it is the kind that stores its user
// parameters.
//
// Records: "name", "posi", "rota", "scal", "acOr", "acTy", "acSz", "acCo",
// "acSp", "acAT", "iden", "scrp", then a "prms" chunk with the user
// parameters; no envelopes.
class control_point_object_c : public parameter_object_c {
public:
  enum activation_type_e : int { activation_sphere = 0, activation_cylinder = 1, activation_ring = 2 };
  // The "Type" values, null-terminated.
  static constexpr const char* type_names[] = {"Sphere", "Cylinder", "Passing Ring", nullptr};

  std::unique_ptr<parameter_object_c> Clone() override;
  int GetType() const override { return parameter_object_control_point; }
  const char* GetTypeName() const override { return "Control Point"; }
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  // Rebuilds the visual when there is one and BuildVisual left an
  // aggregate and a renderer.
  void ApplyParameters() override;
  // Shows the activation shape as white lines in a geometry object named
  // after the point, which becomes the visual (added to the aggregate once).
  void BuildVisual(aggregate_c* _aggregate, renderer_c* _renderer) override;
  // Whether the movement from _from to _to activates the point; every
  // comparison is strict, and an unknown type is never activated.
  virtual bool TestActivation(const vector3_c& _from, const vector3_c& _to) const;

  aggregate_c* aggregate = nullptr;
  renderer_c* renderer = nullptr;
  int order = -1;
  int type = activation_sphere;
  float size = 1.0f;
  int counter = 1;
  float speed = -1.0f;
  float angle_tolerance = 0.0f;
  int identifier = 0;
  string_c script;
};
