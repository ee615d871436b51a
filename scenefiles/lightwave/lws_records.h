#pragma once

#include <deque>
#include <memory>

#include "foundation/string.h"
#include "foundation/types.h"
#include "image/flare.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/null_object.h"

// An object a scene reader made: owned until the scene takes it, and still
// reachable afterwards so that links can be resolved against it. Whatever is
// not handed over is deleted with the record, so an error halfway through a
// file leaks nothing.
template <typename object_t>
class lws_owned_c {
public:
  lws_owned_c() = default;
  explicit lws_owned_c(object_t* _object) : object(_object), owner(_object) {}

  object_t* Get() const { return object; }
  bool IsOwned() const { return owner != nullptr; }
  // The caller owns it from now on; the pointer stays for lookups.
  object_t* HandOver()
  {
    owner.release();
    return object;
  }

private:
  object_t* object = nullptr;
  std::unique_ptr<object_t> owner;
};

// One object, light, camera or bone of a version-3 file. Links are kept as
// item ids until every item is known.
struct lws_item_t {
  entity_c* entity = nullptr;
  uint parent_id = 0;  // 0: none
  uint target_id = 0;  // 0: none
  bool aim_heading = true;
  bool aim_pitch = true;
  bool align_heading = false;
  bool align_pitch = false;
};

// One object or bone of a version-1 file: links are object numbers from 1
// (for bones: bone numbers of the same object).
struct lws1_item_t {
  entity_c* entity = nullptr;
  int parent = 0;  // 0: none
  int target = 0;  // 0: none
};

struct lws_bone_t {
  lws_owned_c<bone_c> bone;
  string_c weight_map_name;
};

template <typename item_t>
struct lws_object_record_t {
  lws_owned_c<null_object_c> object;
  // The same object when it came from an object file.
  geom_object_c* geometry = nullptr;
  int layer = 0;
  string_c layer_name;
  std::deque<item_t> bone_items;
  std::deque<lws_bone_t> bones;
};

using lws_object_t = lws_object_record_t<lws_item_t>;
using lws1_object_t = lws_object_record_t<lws1_item_t>;

struct lws_light_t {
  lws_owned_c<light_c> light;
  std::unique_ptr<flare_def_c> flare_def;
  lws_owned_c<flare_c> flare;
  // "FlareDistortFactor" applies.
  bool distortion = false;
};

struct lws_camera_t {
  lws_owned_c<camera_c> camera;
};

// Record lists keep file order; deques keep the current records in place
// while more are appended.
using lws_items_t = std::deque<lws_item_t>;
using lws_objects_t = std::deque<lws_object_t>;
using lws1_items_t = std::deque<lws1_item_t>;
using lws1_objects_t = std::deque<lws1_object_t>;
using lws_lights_t = std::deque<lws_light_t>;
using lws_cameras_t = std::deque<lws_camera_t>;
