#include "world/gom.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "scene/node_bytes.h"
#include "world/footprint.h"
#include "world/game_object.h"
#include "world/object_factory.h"

namespace {

// What an entry of the generated group keeps until the level ends: its
// description and its place in the group's tree. Its object exists only
// while in view, and the group's pool bounds those.
constexpr size_t generated_entry_bytes = sizeof(object_desc_t) + 64;
// A game object's own record beyond its model: the object with its
// parameters, collision body, sounds and lights, as a plane or a building
// of the demo data takes them.
constexpr size_t game_object_record_bytes = 16 * 1024;

// Counts the objects being made while it lives.
struct making_t {
  int& depth;
  explicit making_t(int& _depth) : depth(_depth) { ++depth; }
  ~making_t() { --depth; }
  making_t(const making_t&) = delete;
  making_t& operator=(const making_t&) = delete;
};

} // namespace

size_t EstimateGameObjectBytes(basic_game_object_c& _object)
{
  size_t bytes = game_object_record_bytes;
  if (auto* object = dynamic_cast<game_object_c*>(&_object))
    bytes += EstimateNodeBytes(object->GetModel());
  return bytes;
}

gom_c::gom_c()
{
  group.SetPool(&pool);
}

gom_c::~gom_c()
{
  RemoveAllGameObjects();
}

int gom_c::AddGameObject(const object_desc_t& _desc, int _mode)
{
  if (octree == nullptr)
    throw std::runtime_error("gom_c::AddGameObject() octree == 0");
  const object_creator_t* creator = object_factory_c::GetInstance().FindClass(_desc.class_id);
  if (creator == nullptr) {
    char text[5];
    std::string message("Cannot add object of class with ID: ");
    message.append(ClassIdToText(_desc.class_id, text));
    throw std::runtime_error(message);
  }
  if ((creator->kind == generation_always && (_mode == 0 || _mode == 1)) ||
      (creator->kind == generation_on_request && _mode == 1)) {
    Charge(generated_entry_bytes);
    return -group.AddGameObject(_desc);
  }

  const creation_params_t params = MakeCreationParams(_desc);
  basic_game_object_c* object = nullptr;
  pool.Take(_desc.class_id, _desc.param_id, false, object);
  if (object != nullptr) {
    try {
      const making_t made(making);
      object->Init(params);
    } catch (...) {
      // It has left the pool and gets no id: nobody else would delete it.
      delete object;
      throw;
    }
  } else {
    {
      const making_t made(making);
      object = object_factory_c::GetInstance().CreateInstance(_desc.class_id, params);
    }
    ChargeNewObject(object, _desc.class_id, _desc.param_id);
  }
  const int id = next_id++;
  objects[id] = object_entry_t{object, _desc.class_id, _desc.param_id};
  CountEntryIntoWorld(_desc.class_id);
  return id;
}

void gom_c::Charge(size_t _bytes)
{
  if (footprint == nullptr)
    return;
  if (making > 0)
    footprint->ChargeUnchecked(_bytes);
  else
    footprint->Charge(_bytes);
}

void gom_c::ChargeNewObject(basic_game_object_c* _object, class_id_t _class_id, class_id_t _param_id)
{
  try {
    Charge(EstimateGameObjectBytes(*_object));
  } catch (...) {
    // Made but over the bound: it takes no id and waits in the pool like
    // any removed object, so that nothing deletes an object that may have
    // entered the world.
    _object->Remove();
    pool.Put(_object, _class_id, _param_id);
    throw;
  }
}

void gom_c::Process(float _time)
{
  // Ids only grow, so objects added by an update come after the walk's
  // position; the map's iterators survive insertions.
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (!it->second.object->IsRemoved())
      it->second.object->Update(_time);
  }
  group.Process(_time);
  for (auto it = objects.begin(); it != objects.end();) {
    if (!it->second.object->IsRemoved()) {
      ++it;
      continue;
    }
    pool.Put(it->second.object, it->second.class_id, it->second.param_id);
    it = objects.erase(it);
  }
}

basic_game_object_c* gom_c::GetGameObject(int _id)
{
  // The generated groups' entries have the negative ids; the lowest int
  // has no positive counterpart and names nothing.
  if (_id == INT_MIN)
    return nullptr;
  if (_id < 0)
    return group.GetGameObject(-_id);
  const auto found = objects.find(_id);
  return found != objects.end() ? found->second.object : nullptr;
}

basic_game_object_c* gom_c::FindGameObject(const char* _name) const
{
  for (const auto& [id, entry] : objects) {
    if (entry.object->GetName() == _name)
      return entry.object;
  }
  return nullptr;
}

int gom_c::GetGameObjectIds(class_id_t _class_id, std::vector<int>& _ids) const
{
  int count = 0;
  for (const auto& [id, entry] : objects) {
    if (entry.class_id == _class_id) {
      _ids.push_back(id);
      ++count;
    }
  }
  return count;
}

int gom_c::GetGameObjectsOfClass(class_id_t _class_id, std::vector<game_object_c*>& _objects) const
{
  int count = 0;
  for (const auto& [id, entry] : objects) {
    if (entry.class_id == _class_id) {
      _objects.push_back(dynamic_cast<game_object_c*>(entry.object));
      ++count;
    }
  }
  return count;
}

void gom_c::ReserveObjects(class_id_t _class_id, class_id_t _param_id, int _count)
{
  creation_params_t params;
  params.class_id = _class_id;
  params.scale = -1.0f;
  params.param_id = _param_id;
  for (int i = 1; i <= _count; ++i) {
    basic_game_object_c* object = nullptr;
    {
      const making_t made(making);
      object = object_factory_c::GetInstance().CreateInstance(_class_id, params);
    }
    try {
      if (i == _count)
        object->PreloadResources(_count);
      object->Remove();
    } catch (...) {
      delete object;
      throw;
    }
    pool.Put(object, _class_id, _param_id);
    Charge(EstimateGameObjectBytes(*object));
  }
}

void gom_c::CreateOctree(const vector3_c& _min, const vector3_c& _max, int _levels)
{
  octree.reset();
  octree = std::make_unique<octree_c>(bounding_box_c(_min, _max), _levels);
}

void gom_c::RemoveAllGameObjects()
{
  group.Clear(0);
  auto live = std::move(objects);
  objects.clear();
  for (auto& [id, entry] : live)
    delete entry.object;
  pool.Clear();
  octree.reset();
}
