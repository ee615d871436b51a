/*
 * Keeps a registry of collision bodies and works out, once per Update, which of them touch.
 * AddBody files a body, Update then places every filed body at its owner's transformation, and
 * SearchPartners asks the octree for the neighbours of each non-static one and tests them. The
 * contacts map is both the result and the record of pairs already found. Contacts hold plain body
 * pointers, so RemoveBody and ForgetBody also drop the contacts of the body that leaves. The mask
 * is a square table over class indexes whose size is fixed at construction.
 */
#include "world/collision_context.h"

#include <algorithm>
#include <stdexcept>

#include "world/collision_body.h"
#include "world/game_object.h"
#include "world/object_factory.h"
#include "world/octree.h"

namespace {

// Has the same value as collision_kind_respond in the manager's header; GetPairMask also returns
// it for classes without cells, so the two must stay equal.
constexpr int mask_default = 3;

// The order matches the cases of GetStatisticValue, so a new statistic needs the same place in
// both.
const char* const statistic_names[collision_context_c::statistic_count] = {
    "Total number of collision objects tested",
    "Avg number of collision objects tested",
    "Total number of nodes tested",
    "Avg number of nodes tested per object",
    "Number of objects in context",
    "Number of dynamic objects in context",
};

} // namespace

uint64 MakeCollisionPairKey(int _uid_a, int _uid_b)
{
  const int larger = _uid_a > _uid_b ? _uid_a : _uid_b;
  const int smaller = _uid_a > _uid_b ? _uid_b : _uid_a;
  // The step through uint32 keeps the sign bits of a negative uid out of the other half. Uids 5
  // and 9 give 9 * 2^32 + 5 in either order.
  return (static_cast<uint64>(static_cast<uint32>(larger)) << 32) | static_cast<uint32>(smaller);
}

// --- collision_context_c ------------------------------------------------------

collision_context_c::collision_context_c(octree_c* _octree)
    : class_count(object_factory_c::GetInstance().GetRegistrationCount()),
      mask(static_cast<size_t>(class_count) * static_cast<size_t>(class_count), mask_default), octree(_octree)
{
}

collision_context_c::~collision_context_c()
{
  // The models of the derived context are destroyed before this base destructor runs, so the loop
  // may only clear the pointers and must not look through them.
  for (auto& [uid, body] : bodies) {
    body->context = nullptr;
    body->model = nullptr;
  }
}

void collision_context_c::AddBody(collision_body_c* _body)
{
  if (_body == nullptr || _body->context != nullptr || _body->owner == nullptr)
    return;
  // A second body under one uid could never be told apart from the first
  // when it leaves; it stays unregistered.
  if (!bodies.emplace(_body->GetUid(), _body).second)
    return;
  // Set only once the uid was accepted, because a non-null context is what marks a body as
  // registered in AddBody, RemoveBody and ForgetBody.
  _body->context = this;
  matrix34_c transformation;
  _body->owner->GetTransformation(transformation);
  _body->ResetTransformation(transformation);
}

void collision_context_c::RemoveBody(collision_body_c* _body)
{
  if (_body == nullptr || _body->context != this)
    return;
  const auto found = bodies.find(_body->GetUid());
  if (found == bodies.end() || found->second != _body)
    throw std::logic_error("Trying to remove object that's not on the list!");
  bodies.erase(found);
  _body->context = nullptr;
  DropContactsOf(_body);
}

void collision_context_c::ForgetBody(collision_body_c* _body) noexcept
{
  if (_body == nullptr || _body->context != this)
    return;
  auto found = bodies.find(_body->GetUid());
  if (found == bodies.end() || found->second != _body)
    found = std::find_if(bodies.begin(), bodies.end(), [_body](const auto& _entry) { return _entry.second == _body; });
  if (found != bodies.end())
    bodies.erase(found);
  // Cleared even when no entry was found, so the body never keeps pointing at this context.
  _body->context = nullptr;
  DropContactsOf(_body);
}

bool collision_context_c::HasBody(const collision_body_c* _body) const
{
  if (_body == nullptr)
    return false;
  // The pointer is compared as well as the uid, because a body that AddBody turned away can carry
  // the same uid as the filed one.
  const auto found = bodies.find(_body->GetUid());
  return found != bodies.end() && found->second == _body;
}

// A contact must not outlive the registration of either body: the body may
// be deleted next, and the contacts stay until the next update.
void collision_context_c::DropContactsOf(const collision_body_c* _body)
{
  for (auto* list : {&contacts, &scene_contacts}) {
    std::erase_if(*list, [_body](const auto& _entry) {
      return _entry.second.body == _body || _entry.second.other == _body;
    });
  }
}

int collision_context_c::GetClassIndex(class_id_t _id) const
{
  const object_creator_t* creator = object_factory_c::GetInstance().FindClass(_id);
  if (creator == nullptr || creator->index < 0 || creator->index >= class_count)
    return -1;
  return creator->index;
}

void collision_context_c::SetPairMask(class_id_t _a, class_id_t _b, int _value)
{
  const int a = GetClassIndex(_a), b = GetClassIndex(_b);
  // Rows belong to the first class and columns to the second: with 4 classes, a = 2 and b = 1 name
  // cell 2 * 4 + 1 = 9.
  if (a >= 0 && b >= 0)
    mask[static_cast<size_t>(a) * class_count + b] = _value;
}

void collision_context_c::SetRowMask(class_id_t _a, int _value)
{
  const int a = GetClassIndex(_a);
  if (a < 0)
    return;
  for (int b = 0; b < class_count; ++b)
    mask[static_cast<size_t>(a) * class_count + b] = _value;
}

int collision_context_c::GetPairMask(class_id_t _a, class_id_t _b) const
{
  const int a = GetClassIndex(_a), b = GetClassIndex(_b);
  if (a < 0 || b < 0)
    return mask_default;
  return mask[static_cast<size_t>(a) * class_count + b];
}

void collision_context_c::AddContact(const collision_hit_t& _hit, int _uid_a, int _uid_b)
{
  contacts.emplace(MakeCollisionPairKey(_uid_a, _uid_b), _hit);
}

bool collision_context_c::HasContact(int _uid_a, int _uid_b) const
{
  return contacts.contains(MakeCollisionPairKey(_uid_a, _uid_b));
}

void collision_context_c::AddSceneContact(const collision_hit_t& _hit, int _uid)
{
  scene_contacts.emplace(MakeCollisionPairKey(_uid, collision_scene_uid), _hit);
}

void collision_context_c::Update(float _time)
{
  // Old contacts must go before the search, since SearchPartners skips pairs that are already
  // filed and would never test them again.
  contacts.clear();
  // All bodies are placed in this loop before the first search, so no pair is tested with one side
  // still at last frame's position.
  for (auto& [uid, body] : bodies) {
    matrix34_c transformation;
    body->owner->GetTransformation(transformation);
    body->SetTransformation(transformation, _time);
    if (!body->is_static && octree != nullptr)
      octree->UpdateGameObject(body->owner, body->box);
  }

  objects_tested = 0;
  nodes_tested = 0;
  dynamic_count = 0;
  // One vector serves all searches, so its storage is reused from body to body.
  std::vector<game_object_c*> found;
  for (auto& [uid, body] : bodies) {
    if (!body->is_static)
      SearchPartners(body, found);
  }
  // Without a moving body there is nothing to average.
  avg_objects_tested = dynamic_count > 0 ? static_cast<float>(objects_tested) / static_cast<float>(dynamic_count) : 0.0f;
  // Integer division drops the fraction: 7 nodes over 2 moving bodies give 3, while the object
  // average above keeps it.
  avg_nodes_tested = dynamic_count > 0 ? nodes_tested / dynamic_count : 0;

  // Scene contacts reported since the last update wait in their own map, which is why the clear at
  // the start does not lose them. They join after the search, and insert leaves an existing entry
  // under the same key alone.
  for (const auto& entry : scene_contacts)
    contacts.insert(entry);
  scene_contacts.clear();
}

void collision_context_c::SearchPartners(collision_body_c* _body, std::vector<game_object_c*>& _found)
{
  const bounding_box_c& box = _body->box;
  // The query box grows on each side by 2 percent of the box's radius, so a radius of 10 widens it
  // by 0.2 and neighbours just outside the box are still considered.
  const float margin = 0.02f * box.GetRadius();
  const vector3_c grow(margin, margin, margin);
  const bounding_box_c query(box.min - grow, box.max + grow);
  _found.clear();
  int visited = 0;
  if (octree != nullptr)
    octree->GetGameObjects(query, _found, &visited);
  for (game_object_c* object : _found) {
    collision_body_c* other = object->GetCollisionBody();
    if (other == nullptr || other == _body)
      continue;
    // Two moving bodies can each find the other. If the first search filed a contact for the pair,
    // the second one stops here; if it did not, the pair is tested again from the other side.
    if (!HasContact(_body->GetUid(), other->GetUid()))
      _body->TestCollision(other);
  }
  // One is taken off for the searching body's own object, so 4 objects found add 3.
  objects_tested += static_cast<int>(_found.size()) - 1;
  nodes_tested += visited;
  ++dynamic_count;
}

const char* collision_context_c::GetStatisticName(int _index) const
{
  return _index >= 0 && _index < statistic_count ? statistic_names[_index] : "";
}

float collision_context_c::GetStatisticValue(unsigned _index) const
{
  // The index is unsigned, so a negative argument turns into a large number and ends in the
  // default case.
  switch (_index) {
  case 0: return static_cast<float>(objects_tested);
  case 1: return avg_objects_tested;
  case 2: return static_cast<float>(nodes_tested);
  case 3: return static_cast<float>(avg_nodes_tested);
  case 4: return static_cast<float>(static_cast<unsigned>(bodies.size()));
  case 5: return static_cast<float>(dynamic_count);
  default: return 0.0f;
  }
}

// --- coldet_collision_context_c -------------------------------------------------

collision_model_c* coldet_collision_context_c::GetModel(const void* _key)
{
  // The lookup creates a null entry for a new key. Should making the model throw, that entry stays
  // null and the next request tries again.
  std::unique_ptr<collision_model_c>& model = models[_key];
  if (model == nullptr)
    model = std::make_unique<coldet_collision_model_c>(this);
  return model.get();
}
