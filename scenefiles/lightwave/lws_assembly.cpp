/*
 * Turns the records of the LightWave scene readers into a scene. The naming functions work on the
 * records by index, while AssembleScene and AssembleScene1 hand the items over first and resolve
 * parent and target links only afterwards, so a link may name an item that comes later in the
 * file. The records stay in use after the hand-over: their holders still give the pointers of
 * items the scene now has, and links are looked up through them. Flare options must be applied
 * before assembly, because painting a flare tests the sizes they set to zero.
 */
#include "scenefiles/lightwave/lws_assembly.h"

#include <cfloat>
#include <set>
#include <string>

#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/emitter.h"
#include "scene/folded_name_map.h"
#include "scene/forest.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"

namespace {

constexpr const char* item_not_found = "Could not find item!";
constexpr const char* object_not_found = "Could not find object!";
constexpr const char* bone_not_found = "Could not find bone!";

// --- Object factory.

using object_maker_t = null_object_c* (*)(const char* _name, renderer_c* _renderer);

// Gives the classes built from a name and a renderer one function signature, so the table below
// can hold them as plain pointers. null_object_c takes only a name and needs its own lambda there.
template <typename object_t>
null_object_c* Make(const char* _name, renderer_c* _renderer)
{
  return new object_t(_name, _renderer);
}

struct object_class_t {
  const char* word;
  object_maker_t make;
};

const object_class_t object_classes[] = {
    {"null_object", [](const char* _name, renderer_c*) -> null_object_c* { return new null_object_c(_name); }},
    {"aggregate", Make<aggregate_c>},
    {"scene", Make<scene_c>},
    {"geom_object", Make<geom_object_c>},
    {"sprite", Make<sprite_c>},
    {"anim_sprite", Make<anim_sprite_c>},
    {"flare", Make<flare_c>},
    {"emitter", Make<emitter_c>},
    {"trail", Make<trail_c>},
    {"sky_box", Make<sky_box_c>},
    {"terrain", Make<terrain_c>},
    {"water", Make<water_c>},
    {"forest", Make<forest_c>},
};

// --- Name rules.

// The records not yet stepped over, by their current name (ignoring case),
// so each step finds the later records of its name at once.
class name_index_c {
public:
  template <typename name_of_t>
  name_index_c(size_t _count, name_of_t _name_of)
  {
    for (size_t k = 0; k < _count; ++k) Add(k, _name_of(k));
  }
  // Drops record _index and takes out the later records named _name.
  std::set<size_t> TakeLater(size_t _index, const string_c& _name)
  {
    // Take removes the whole group, so a caller that goes on must Add the returned records back
    // under their current names, or they drop out of later steps. Earlier records have already
    // left the index in their own steps, which is why only later ones remain.
    std::set<size_t> later = groups.Take(_name.GetData());
    later.erase(_index);
    return later;
  }
  void Add(size_t _index, const string_c& _name) { groups.Add(_name.GetData(), {}).first->insert(_index); }

private:
  folded_name_map_c<std::set<size_t>> groups;
};

// For each record in order, the later records of the same name get " (2)",
// " (3)", ... and then the record itself " (1)".
template <typename name_of_t, typename append_t>
void NumberEqualNames(size_t _count, name_of_t _name_of, append_t _append)
{
  name_index_c index(_count, _name_of);
  for (size_t k = 0; k < _count; ++k) {
    const std::set<size_t> equals = index.TakeLater(k, _name_of(k));
    if (equals.empty()) continue;
    uint number = 1;
    // The set runs in ascending order, so the numbers follow the order of the records.
    for (const size_t other : equals) {
      _append(other, Format(" (%u)", ++number));
      // A renamed record goes back under its new name, so it can meet a later record that already
      // had it. With "A", "A", "A (2)", step 0 makes record 1 "A (2)"; step 1 then makes record 2
      // "A (2) (2)" and record 1 "A (2) (1)".
      index.Add(other, _name_of(other));
    }
    _append(k, string_c(" (1)"));
  }
}

template <typename objects_t>
void NumberObjects(objects_t& _objects)
{
  NumberEqualNames(
      _objects.size(), [&](size_t _k) -> const string_c& { return _objects[_k].object.Get()->name; },
      [&](size_t _k, const string_c& _suffix) { _objects[_k].object.Get()->name += _suffix; });
}

void NumberLights(lws_lights_t& _lights)
{
  NumberEqualNames(
      _lights.size(), [&](size_t _k) -> const string_c& { return _lights[_k].light.Get()->name; },
      [&](size_t _k, const string_c& _suffix) {
        _lights[_k].light.Get()->name += _suffix;
        // Only the lights' own names are compared; the flare takes the same suffix so that it can
        // still be matched to its light.
        if (flare_c* flare = _lights[_k].flare.Get()) flare->name += _suffix;
      });
}

// Objects of one file read from several layers become "name:layer".
void NameLayers(lws_objects_t& _objects)
{
  const auto name_of = [&](size_t _k) -> const string_c& { return _objects[_k].object.Get()->name; };
  const auto append_layer = [&](size_t _k) {
    _objects[_k].object.Get()->name += ":";
    _objects[_k].object.Get()->name += _objects[_k].layer_name;
  };
  name_index_c index(_objects.size(), name_of);
  for (size_t k = 0; k < _objects.size(); ++k) {
    const std::set<size_t> equals = index.TakeLater(k, name_of(k));
    bool other_layer = false;
    // One differing layer is enough to extend the whole group. Three "car" records with layers 1,
    // 2, 2 named a, b, b become "car:a", "car:b", "car:b", and the two still equal are left for
    // NumberObjects.
    for (const size_t other : equals) other_layer = other_layer || _objects[other].layer != _objects[k].layer;
    if (other_layer) {
      for (const size_t other : equals) append_layer(other);
      append_layer(k);
    }
    // Needed even when no name changed, since each of these records still has its own turn in the
    // loop.
    for (const size_t other : equals) index.Add(other, name_of(other));
  }
}

// --- Assembly.

bool IsBlackIn8Bits(const vector3_c& _color)
{
  // Clamps and truncates, so a component must reach about 1/255 to count: 0.003 gives 0.765 and
  // becomes 0, 0.004 gives 1.02 and becomes 1.
  const auto byte = [](float _value) { return _value >= 1.0f ? 255 : _value > 0.0f ? int(_value * 255.0f) : 0; };
  return byte(_color.x) == 0 && byte(_color.y) == 0 && byte(_color.z) == 0;
}

// Paints the flare's image from its definition and puts the flare under its
// light.
void AddFlare(scene_c* _scene, lws_light_t& _light, renderer_c* _renderer)
{
  flare_def_c& definition = *_light.flare_def;
  flare_c* flare = _light.flare.Get();
  // A part counts only if its number and sizes are all nonzero, so one size set to zero by
  // ApplyFlareOptions switches it off here.
  const bool rays = definition.primary_rays != 0 && definition.primary_ray_size != 0.0f;
  const bool secondary_rays = definition.secondary_rays != 0 && definition.secondary_ray_size != 0.0f;
  const bool streaks = definition.streaks != 0 && definition.streak_size != 0.0f &&
                       definition.streak_thickness != 0.0f && definition.streak_brightness != 0.0f;
  const bool ring = !IsBlackIn8Bits(definition.ring_color) && definition.ring_size != 0.0f &&
                    definition.ring_thickness != 0.0f;
  if (rays || streaks) {
    definition.size = 1.0f;
  } else {
    // The factor is 1/1.8 and the size set below is 1.8, so their product with the distance is
    // unchanged: 9 becomes 5, and 5 times 1.8 is 9 again. The lower limit keeps the distance above
    // zero.
    const float distance = flare->GetNominalDistance() * 0.5555556f;
    flare->SetNominalDistance(distance > FLT_EPSILON ? distance : FLT_EPSILON);
    definition.size = 1.8f;
  }
  // The definition is passed on here, so its size has to be set by now. A ring, rays or streaks
  // ask for an image of 256, a flare with none of them for 64.
  flare->SetFlareMap(definition, ring || rays || secondary_rays || streaks ? 256 : 64);
  _scene->AddObject(_light.flare.HandOver());
  _scene->SetParent(flare, _light.light.Get());
  if ((flare->GetFlags() & flare_fade_behind_objects) != 0 && _renderer != nullptr)
    _renderer->Log(Format("[%s] [%s] Ray tracing enabled!", _scene->name.GetData(), flare->name.GetData()).GetData());
}

// Lights, objects, the bones of objects read from files, and lens flares.
template <typename objects_t>
void HandOverItems(scene_c* _scene, lws_lights_t& _lights, objects_t& _objects, renderer_c* _renderer)
{
  // Lights and objects go in before the bones and flares that are attached to them.
  for (lws_light_t& light : _lights) _scene->AddLight(light.light.HandOver());
  for (auto& object : _objects) _scene->AddObject(object.object.HandOver());
  for (auto& object : _objects) {
    // Without geometry there is nothing to take the bones, so they stay with the record.
    if (object.geometry == nullptr) continue;
    for (lws_bone_t& bone : object.bones) object.geometry->AddBone(bone.bone.HandOver())->weight_map_name = bone.weight_map_name;
  }
  for (lws_light_t& light : _lights)
    if (light.flare_def != nullptr && light.flare.Get() != nullptr) AddFlare(_scene, light, _renderer);
}

// Bones of objects that did not come from a file are not kept: a link to
// one would outlive it.
bool IsDiscardedBone(uint _id, const lws_objects_t& _objects)
{
  // Kind 4 is a bone: 0x40020003 is bone 2 of object 3, discarded if object 3 has no geometry. An
  // object index past the end gives false, but callers have by then had FindItem turn it down.
  if ((_id >> 28) != 4) return false;
  const uint object = _id & 0xFFFFu;
  return object < _objects.size() && _objects[object].geometry == nullptr;
}

template <typename objects_t>
null_object_c* FindObject(int _number, const objects_t& _objects)
{
  // Numbers count from 1; an index below 0 counts from the end.
  int64 index = int64{_number} - 1;
  // With five objects, 1 gives index 0, 5 gives 4, and -1 gives -2, which becomes 3. The 64-bit
  // index keeps the subtraction from overflowing at the lowest int. Callers take 0 as "no link"
  // and do not pass it.
  if (index < 0) index += static_cast<int64>(_objects.size());
  if (index < 0 || index >= static_cast<int64>(_objects.size())) return nullptr;
  return _objects[static_cast<size_t>(index)].object.Get();
}

} // namespace

vector3_c ColorFromRgb(uint _rgb)
{
  // This is 1/255 rounded: 0xFF8000 gives about 1, 0.502 and 0.
  constexpr float scale = 0.003921569f;
  return vector3_c(static_cast<float>((_rgb >> 16) & 0xFF) * scale, static_cast<float>((_rgb >> 8) & 0xFF) * scale,
                   static_cast<float>(_rgb & 0xFF) * scale);
}

null_object_c* CreateNamedObject(const string_c& _name, renderer_c* _renderer)
{
  const std::string name = _name.GetStdString();
  if (name.size() > 2 && name.front() == '[') {
    const size_t close = name.find(']');
    // Text must follow the bracket. In "[sprite]smoke" the bracket is at 7 and the word is the six
    // letters from 1; in "[sprite]" it is the last character, so no object is made. An unknown
    // word also ends in null.
    if (close != std::string::npos && close > 0 && close < name.size() - 1) {
      const string_c word(name.substr(1, close - 1));
      for (const object_class_t& object_class : object_classes)
        if (word == object_class.word) return object_class.make(_name.GetData(), _renderer);
    }
  }
  if (name.size() > 2 && name.front() == '<' && name.back() == '>')
    return null_object_c::Load(name.substr(1, name.size() - 2).c_str(), _renderer, 0);
  return nullptr;
}

void MakeNamesUnique(lws_cameras_t& _cameras, lws_lights_t& _lights, lws_objects_t& _objects)
{
  NumberEqualNames(
      _cameras.size(), [&](size_t _k) -> const string_c& { return _cameras[_k].camera.Get()->name; },
      [&](size_t _k, const string_c& _suffix) { _cameras[_k].camera.Get()->name += _suffix; });
  NumberLights(_lights);
  // Layers must come before numbers: once numbered, the objects of one file would no longer have
  // equal names and NameLayers would not find them.
  NameLayers(_objects);
  NumberObjects(_objects);
}

void MakeNamesUnique1(lws_lights_t& _lights, lws1_objects_t& _objects)
{
  NumberLights(_lights);
  NumberObjects(_objects);
}

entity_c* FindItem(uint _id, const lws_objects_t& _objects, const lws_lights_t& _lights,
                   const lws_cameras_t& _cameras)
{
  const uint index = _id & 0x0FFFFFFFu;
  switch (_id >> 28) {
  case 1: return index < _objects.size() ? _objects[index].object.Get() : nullptr;
  case 2: return index < _lights.size() ? _lights[index].light.Get() : nullptr;
  case 3: return index < _cameras.size() ? _cameras[index].camera.Get() : nullptr;
  case 4: {
    const uint object = _id & 0xFFFFu;
    const uint bone = (_id >> 16) & 0xFFFu;
    // The object is checked first, because its bone list can only be read through a valid index.
    if (object >= _objects.size() || bone >= _objects[object].bones.size()) return nullptr;
    return _objects[object].bones[bone].bone.Get();
  }
  // An id of 0 also ends here, so callers test for 0, meaning no link, before they treat null as
  // an error.
  default: return nullptr;
  }
}

std::string AssembleScene(scene_c* _scene, int _current_camera, lws_cameras_t& _cameras, lws_lights_t& _lights,
                          lws_objects_t& _objects, const lws_items_t& _items, renderer_c* _renderer)
{
  for (size_t k = 0; k < _cameras.size(); ++k) {
    camera_c* camera = _scene->AddCamera(_cameras[k].camera.HandOver());
    // A negative index or one past the end matches no camera, and none is made current here.
    // Comparing in 64 bits keeps -1 from turning into a large unsigned number.
    if (static_cast<int64>(k) == _current_camera) _scene->SetCurrentCamera(camera);
  }
  HandOverItems(_scene, _lights, _objects, _renderer);

  for (const lws_item_t& item : _items) {
    if (item.parent_id != 0) {
      entity_c* parent = FindItem(item.parent_id, _objects, _lights, _cameras);
      // Returning here leaves the items and the links made so far in the scene.
      if (parent == nullptr) return item_not_found;
      // A discarded bone still resolves, because its record holds it, so the link is dropped
      // silently instead of being reported.
      if (!IsDiscardedBone(item.parent_id, _objects)) _scene->SetParent(item.entity, parent);
    }
    if (item.target_id != 0) {
      entity_c* target = FindItem(item.target_id, _objects, _lights, _cameras);
      if (target == nullptr) return item_not_found;
      if (!IsDiscardedBone(item.target_id, _objects))
        _scene->SetTarget(item.entity, target, item.aim_heading, item.aim_pitch);
    }
    if (item.entity->path_alignment > 0.0f) item.entity->SetPathAlignment(item.align_heading, item.align_pitch);
  }

  // Bone links have their own pass because they go through the geometry, not the scene. The cast
  // below is unchecked, so bone_items may hold nothing but bones; a parent may be an item of any
  // kind.
  for (lws_object_t& object : _objects) {
    if (object.geometry == nullptr) continue;
    for (const lws_item_t& bone_item : object.bone_items) {
      if (bone_item.parent_id == 0) continue;
      entity_c* parent = FindItem(bone_item.parent_id, _objects, _lights, _cameras);
      if (parent == nullptr) return item_not_found;
      if (!IsDiscardedBone(bone_item.parent_id, _objects))
        object.geometry->SetBoneParent(static_cast<bone_c*>(bone_item.entity), parent);
    }
  }
  return {};
}

std::string AssembleScene1(scene_c* _scene, lws_camera_t* _camera, lws_lights_t& _lights, lws1_objects_t& _objects,
                           const lws1_items_t& _items, renderer_c* _renderer)
{
  if (_camera != nullptr) _scene->AddCamera(_camera->camera.HandOver());
  HandOverItems(_scene, _lights, _objects, _renderer);

  for (const lws1_item_t& item : _items) {
    // Numbers are looked up among the objects alone, so a light or camera cannot be a parent or
    // target here.
    if (item.parent != 0) {
      null_object_c* parent = FindObject(item.parent, _objects);
      if (parent == nullptr) return object_not_found;
      _scene->SetParent(item.entity, parent);
    }
    if (item.target != 0) {
      null_object_c* target = FindObject(item.target, _objects);
      if (target == nullptr) return object_not_found;
      // Both aim flags are fixed to true, where AssembleScene takes them from the item.
      _scene->SetTarget(item.entity, target, true, true);
    }
  }

  for (lws1_object_t& object : _objects) {
    if (object.geometry == nullptr) continue;
    for (const lws1_item_t& bone_item : object.bone_items) {
      if (bone_item.parent == 0) continue;
      const int64 index = int64{bone_item.parent} - 1;
      // Bone numbers count from 1 within the same object and, unlike object numbers, do not wrap:
      // 1 is the first bone and a negative number is an error.
      if (index < 0 || index >= static_cast<int64>(object.bones.size())) return bone_not_found;
      object.geometry->SetBoneParent(static_cast<bone_c*>(bone_item.entity),
                                     object.bones[static_cast<size_t>(index)].bone.Get());
    }
  }
  return {};
}

void ApplyFlareOptions(lws_light_t& _light, int _options)
{
  // The definition must exist, and the flare too if bit 0x200 is set. With options 0x001 only the
  // glow size survives, the glow colour becomes red, and AddFlare then finds no ring, rays or
  // streaks and paints the 64 image at size 1.8.
  flare_def_c& definition = *_light.flare_def;
  if ((_options & 0x001) == 0) definition.glow_size = 0.0f;
  if ((_options & 0x002) == 0) definition.ring_thickness = 0.0f;
  if ((_options & 0x004) == 0) {
    definition.primary_ray_size = 0.0f;
    definition.secondary_ray_size = 0.0f;
  }
  if ((_options & 0x008) == 0) definition.streak_size = 0.0f;
  if ((_options & 0x020) == 0) definition.glow_color = ColorFromRgb(0xFF0000);
  _light.distortion = (_options & 0x040) != 0;
  // The flare's glow shows behind objects: it is depth-tested.
  if ((_options & 0x200) != 0) _light.flare.Get()->SetFlags(object_depth_test);
}
