/*
 * Turns the contacts found by the collision context into calls of game responses. Tick first lets
 * the context refresh its contacts, then ProcessContacts walks them and passes each approaching
 * one to the response table. The table picks a function by the class indexes of the two owners, or
 * by one index when the other side is the static scene. The manager owns both context and table,
 * and its mask and body methods just forward to the context.
 */
#include "world/collision_manager.h"

#include <map>

#include "world/collision_body.h"
#include "world/collision_context.h"
#include "world/collision_responses.h"
#include "world/game_object.h"
#include "world/object_factory.h"

namespace {

// Enough for a pile of contacts to push itself apart; a contact that keeps
// approaching (or has no response) runs them all.
constexpr int max_contact_passes = 50;

} // namespace

// --- collision_response_table_c -------------------------------------------------

collision_response_table_c::collision_response_table_c()
    : class_count(object_factory_c::GetInstance().GetRegistrationCount()),
      pairs(static_cast<size_t>(class_count) * static_cast<size_t>(class_count)),
      singles(static_cast<size_t>(class_count))
{
}

// The tables are sized once from class_count, so this check keeps a class registered later from
// indexing past their end; callers treat −1 as having no entry.
int collision_response_table_c::GetClassIndex(class_id_t _id) const
{
  const object_creator_t* creator = object_factory_c::GetInstance().FindClass(_id);
  if (creator == nullptr || creator->index < 0 || creator->index >= class_count)
    return -1;
  return creator->index;
}

void collision_response_table_c::AddPairResponse(class_id_t _a, class_id_t _b, collision_response_t _function,
                                                 int _symmetric)
{
  const int a = GetClassIndex(_a), b = GetClassIndex(_b);
  if (a < 0 || b < 0)
    return;
  // A later call for the same pair replaces the earlier entry.
  pairs[static_cast<size_t>(a) * class_count + b] = {_function, false};
  // The mirrored cell stores the same function marked swapped, so a response is written for one
  // order only. For a class paired with itself both writes land on one cell, and the swapped entry
  // is the one that remains.
  if (_symmetric == 1)
    pairs[static_cast<size_t>(b) * class_count + a] = {_function, true};
}

void collision_response_table_c::AddSingleResponse(class_id_t _a, collision_response_t _function)
{
  const int a = GetClassIndex(_a);
  if (a >= 0)
    singles[a] = {_function, false};
}

void collision_response_table_c::Dispatch(game_object_c* _a, game_object_c* _b, collision_hit_t& _hit,
                                          collision_manager_c* _manager)
{
  if (_a == nullptr)
    return;
  const int a = GetClassIndex(_a->GetClassId());
  if (a < 0)
    return;
  entry_t entry;
  if (_b != nullptr) {
    const int b = GetClassIndex(_b->GetClassId());
    if (b < 0)
      return;
    entry = pairs[static_cast<size_t>(a) * class_count + b];
  } else {
    entry = singles[a];
  }
  if (entry.function == nullptr)
    return;
  // Only the two objects change places, while the hit is passed as it is. When a meteor is the
  // tested body and a user plane the other, the response gets the plane first, yet _hit.body is
  // still the meteor's body and the normals keep their meaning.
  if (entry.swapped)
    entry.function(_b, _a, _hit, _manager);
  else
    entry.function(_a, _b, _hit, _manager);
}

collision_response_table_c* CreateCollisionResponseTable()
{
  const class_id_t user_plane = MakeClassId("usrp");
  const class_id_t ai_plane = MakeClassId("aipl");
  const class_id_t meteor = MakeClassId("mete");
  const class_id_t building = MakeClassId("buil");
  const class_id_t robot = MakeClassId("robo");
  // The caller takes ownership of the table; the manager's constructor puts it straight into a
  // unique_ptr.
  auto* table = new collision_response_table_c();
  // The class order here must match the parameter order of the response, since Dispatch restores
  // exactly this order for mirrored contacts.
  table->AddPairResponse(user_plane, ai_plane, RespondUserPlaneToAiPlane, 1);
  table->AddPairResponse(user_plane, meteor, RespondUserPlaneToMeteor, 1);
  table->AddPairResponse(ai_plane, meteor, RespondAiPlaneToMeteor, 1);
  table->AddPairResponse(meteor, meteor, RespondMeteorToMeteor, 1);
  table->AddPairResponse(user_plane, building, RespondPlaneToBuilding, 1);
  table->AddPairResponse(ai_plane, building, RespondPlaneToBuilding, 1);
  table->AddPairResponse(user_plane, robot, RespondPlaneToRobot, 1);
  table->AddPairResponse(ai_plane, robot, RespondPlaneToRobot, 1);
  // Only the two plane classes have a response to the scene; a scene contact of another class
  // finds an empty entry and Dispatch returns.
  table->AddSingleResponse(user_plane, RespondPlaneToScene);
  table->AddSingleResponse(ai_plane, RespondPlaneToScene);
  return table;
}

// --- collision_manager_c ------------------------------------------------------------

collision_manager_c::collision_manager_c(octree_c* _octree)
    : context(std::make_unique<coldet_collision_context_c>(_octree)), responses(CreateCollisionResponseTable())
{
}

// Defined here because the header only forward-declares collision_context_c, and unique_ptr needs
// the full type to delete it.
collision_manager_c::~collision_manager_c() = default;

void collision_manager_c::AddBody(collision_body_c* _body)
{
  context->AddBody(_body);
}

void collision_manager_c::RemoveBody(collision_body_c* _body)
{
  context->RemoveBody(_body);
}

void collision_manager_c::SetResponseKind(class_id_t _a, class_id_t _b, int _kind)
{
  context->SetPairMask(_a, _b, _kind);
}

void collision_manager_c::SetResponseKind(class_id_t _a, int _kind)
{
  context->SetRowMask(_a, _kind);
}

int collision_manager_c::GetResponseKind(class_id_t _a, class_id_t _b) const
{
  return context->GetPairMask(_a, _b);
}

collision_body_c* collision_manager_c::CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry,
                                                           const void* _key)
{
  // Held by a unique_ptr so that the body is freed if building its model throws; release then
  // hands ownership to the caller.
  auto body = std::make_unique<collision_body_c>(_owner);
  body->BuildModel(_key, _geometry, context.get());
  return body.release();
}

void collision_manager_c::DeleteCollisionBody(collision_body_c* _body)
{
  delete _body;
}

void collision_manager_c::Tick(float _time)
{
  // The update must come first, because it clears and refills the contacts that ProcessContacts
  // walks.
  context->Update(_time);
  ProcessContacts();
}

void collision_manager_c::ProcessContacts()
{
  if (responses == nullptr || context == nullptr)
    return;
  const std::map<uint64, collision_hit_t>& contacts = context->GetContacts();
  // The reference shows the context's live map, so the emptiness check also ends the passes once
  // responses have removed the last contact.
  for (int pass = 0; pass < max_contact_passes && !contacts.empty(); ++pass) {
    bool marked = false;
    // A response may take a body out of the world, and its contacts with
    // it; the walk goes on from the key it stood on.
    for (auto entry = contacts.begin(); entry != contacts.end();) {
      const uint64 key = entry->first;
      // A copy, because the response may erase the map entry while it is still using the hit.
      // Changes a response makes to the hit therefore do not reach the next pass.
      collision_hit_t hit = entry->second;
      // Asked anew on every pass, so a response that changed the motion of one contact can make a
      // neighbouring contact approach, which the next pass then picks up.
      if (IsContactApproaching(hit)) {
        responses->Dispatch(hit.body->GetOwner(), hit.other != nullptr ? hit.other->GetOwner() : nullptr, hit,
                            this);
        marked = true;
      }
      // With keys 10, 20 and 30, a response at 10 that removes both 10 and 20 continues at 30; a
      // stored iterator could point at an erased entry.
      entry = contacts.upper_bound(key);
    }
    if (!marked)
      break;
  }
}
