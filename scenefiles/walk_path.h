#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/envelope.h"
#include "scene/ray.h"
#include "scenefiles/parameter_object.h"

// One marker model of a walk path's visual.
struct walk_path_marker_t {
  string_c name;
  vector3_c position;
  float scale = 1.0f;
};

// The group of one key: its marker and the step markers towards the next key.
struct walk_path_key_visual_t {
  string_c aggregate_name;
  walk_path_marker_t key;
  std::vector<walk_path_marker_t> steps;
};

// What a walk path's visual holds, by name and place.
struct walk_path_visual_t {
  std::vector<walk_path_key_visual_t> keys;
  // Segments from key i through its ten steps, in order.
  std::vector<std::pair<vector3_c, vector3_c>> lines;
  string_c line_geometry_name;
  string_c mesh_name;
  string_c material_name;
};

// A path through the world as keyed points (type 1, "Walk Path"): three
// envelopes "path0", "path1", "path2" hold the x, y and z of the points,
// key i of each belonging to point i. Robots and the big plane follow it,
// reading the keys. The file keeps key times normalised to 0 … 1 by path
// length; in memory, after saving, the keys are numbered 1, 2, 3, …
//
// Records inside the scene document's object chunk: "name", "posi",
// "rota", "scal", "vksL", "vkss", "paLe", "sktg" (1 byte), "keIn", then
// three "enve" chunks with an envelope block each. The placement envelopes
// of the base are not used.
class walk_path_c : public parameter_object_c {
public:
  // The "Key interpolation" values, null-terminated; the value is the shape
  // of every key.
  static constexpr const char* interpolation_names[] = {"TCB Spline", "Hermit Spline", "Bezier Spline",
                                                        "Linear Spline", "Stepped Spline", nullptr};
  static constexpr float ground_probe_range = 1000.0f;
  // The model every key and step marker is a copy of.
  static constexpr const char* marker_model = "kulka.lwo";

  walk_path_c();

  std::unique_ptr<parameter_object_c> Clone() override;
  int GetType() const override { return parameter_object_walk_path; }
  const char* GetTypeName() const override { return "Walk Path"; }
  // Saving measures and normalises the path first and renumbers the keys
  // after; loading keeps the three envelopes at one key count. Either way
  // every envelope ends with post behaviour linear.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  // "Vis Key Scale", "Vis Key Step Scale", "Snap keys to ground", "Key
  // interpolation".
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;
  // Writes the interpolation into every key's shape.
  void ApplyParameters() override;
  // Key i gets time i + 1.
  void RenumberKeys() override;
  // Keeps the aggregate and renderer for rebuilding, then shows the path
  // as PlanVisual describes it: a group named after the path (made and
  // added to the aggregate the first time, emptied and the renderer's
  // unused resources purged on a rebuild) holding a group per key with
  // copies of the marker model, and a geometry object of red lines
  // through the steps. Without a visual and an aggregate nothing is made.
  // A marker model that does not load raises its file_error_c and leaves
  // the visual as it was.
  void BuildVisual(aggregate_c* _aggregate, renderer_c* _renderer) override;
  // SnapKeysToGround with the nearest object of the ground group hit
  // (translucent ones included, precise test).
  void SnapToGround(aggregate_c& _ground) override;

  // Finds the ground under a point: true with the hit point when the ray
  // meets something within the range.
  using ground_probe_t = std::function<bool(const ray_t& _ray, float _range, vector3_c& _hit)>;
  // With snap_to_ground set, moves the y of every key down (ray direction
  // (0, -1, 0)) onto the ground the probe finds within ground_probe_range;
  // stops at the first key without ground with std::runtime_error "Couldn't
  // find intersection for path key.", earlier keys keeping their heights.
  void SnapKeysToGround(const ground_probe_t& _probe);

  // path_length := the length of the path sampled 100 times per segment;
  // key i's time := cumulative length i / path_length. A path of length 0
  // (or one that is not finite) gets evenly spaced times 0 … 1.
  void MeasurePath();
  // Keys that all three envelopes have.
  uint GetKeyCount() const;
  vector3_c GetPoint(uint _key) const;
  vector3_c Evaluate(float _time) const;
  // The markers and lines of the visual, named with the id in hex.
  walk_path_visual_t PlanVisual() const;

  aggregate_c* aggregate = nullptr;
  renderer_c* renderer = nullptr;
  float key_scale = 3.0f;
  float step_scale = 1.0f;
  float path_length = 0.0f;
  bool snap_to_ground = false;
  int interpolation = envelope_shape_tcb;
  std::unique_ptr<envelope_c> path[3];
  // Unique to this walk path; names of its visual's nodes carry it.
  const uint id;

private:
  // Cuts the envelopes to their common key count.
  void EqualiseKeyCounts();
};
