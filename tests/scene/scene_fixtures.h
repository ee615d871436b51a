/*
 * Gives the scene tests a drawable whose answers are scripted and a way to read back what was
 * written to memory. A test sets the drawable's public fields and adds it to a scene; the scene's
 * culling, shadow, collision and picking queries are then answered from those fields. Draw and
 * collision calls become text entries in a log the test owns, so the order of calls can be
 * compared as a list of strings.
 */
#pragma once

#include <string>
#include <vector>

#include "foundation/ofs_file.h"
#include "foundation/ifs_file.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"

namespace scene_test {

// A drawable whose culling answer, pass lists, box and collisions the test
// sets; it writes the calls it gets into a shared log.
class fake_drawable_c : public null_object_c {
public:
  enum kind_e { hidden, solid, translucent, both };

  fake_drawable_c(const char* _name, std::vector<std::string>* _log, kind_e _kind = solid)
      : null_object_c(_name), log(_log), kind(_kind)
  {
    SetFlags(object_visible | object_ray_testable);
  }

  // The copy keeps the same log pointer, so a clone writes into the log of its original.
  null_object_c* Clone() const override { return new fake_drawable_c(*this); }
  const bounding_box_c& GetBoundingBox() const override { return box; }
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c*,
            const camera_c& _camera, uint, int) override
  {
    if (kind == hidden) return false;
    CalculateViewTransformation(_camera);
    if (kind == solid || kind == both) _solid.push_back(this);
    if (kind == translucent || kind == both) _translucent.push_back(this);
    SetClipFlags(0x7F);
    return true;
  }
  // Does not look at kind, so a drawable hidden from culling can still cast a shadow.
  bool CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c&) override
  {
    if (!casts_shadow) return false;
    _casters.push_back(this);
    return true;
  }
  bool CollectColliders(std::vector<null_object_c*>& _colliders, uint _mask) override
  {
    if ((_mask & collision_mask) == 0) return false;
    _colliders.push_back(this);
    return true;
  }
  uint DetectCollision(std::vector<collision_c>& _collision_array, null_object_c* _object, bool) override
  {
    Note("collide " + std::string(_object->name.GetData()));
    collision_c record;
    record.object_a = this;
    record.object_b = _object;
    _collision_array.push_back(record);
    return 1;
  }
  bool FindNearestIntersection(intersection_t& _hit, const ray_t&, bool, bool, float _max_distance) override
  {
    // The strict comparison makes the default of FLT_MAX a miss even when the limit is FLT_MAX
    // too.
    if (!(hit_distance < _max_distance)) return false;
    _hit = intersection_t();
    _hit.distance = hit_distance;
    _hit.object = this;
    return true;
  }
  void Draw(int _pass) override { Note("draw " + std::to_string(_pass) + " " + std::string(name.GetData())); }
  void DrawShadowVolume() override { Note("shadow " + std::string(name.GetData())); }

  void Note(const std::string& _entry)
  {
    if (log != nullptr) log->push_back(_entry);
  }

  std::vector<std::string>* log;
  kind_e kind;
  bounding_box_c box;
  bool casts_shadow = false;
  float hit_distance = FLT_MAX;
};

// The bytes of a memory file as a reader over them (the writer must
// outlive the reader).
inline ifs_file_c ReaderOf(const ofs_file_c& _file)
{
  return ifs_file_c(_file.GetData(), _file.GetSize());
}

} // namespace scene_test
