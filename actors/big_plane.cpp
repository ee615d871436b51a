/*
 * Assembles one aircraft from separately managed game objects and moves it along a path.
 * ReadParameter collects part records, BuildParts turns them into objects through the game-object
 * manager, and the position and orientation setters pass moves on to those objects. Update drops
 * parts that have gone, sums the energy and shield of the rest and decides from the result whether
 * the plane may still move. Initialize has to run before Update, since it supplies the starting
 * totals that losses are measured against.
 */
#include "actors/big_plane.h"

#include <algorithm>
#include <cfloat>
#include <stdexcept>

#include "actors/building.h"
#include "foundation/script_loader.h"
#include "scenefiles/walk_path.h"
#include "world/gom.h"
#include "world/level_services.h"

namespace {

constexpr float max_step = 0.2f;
const class_id_t building_class = MakeClassId("buil");
const class_id_t engine_part = MakeClassId("engi");

string_c& PartIdCounter()
{
  static string_c counter("0001");
  return counter;
}

// 1 − part / whole, or 1 when there was nothing to begin with.
float Lost(float _part, float _whole)
{
  return _whole <= FLT_EPSILON ? 1.0f : 1.0f - _part / _whole;
}

} // namespace

string_c big_plane_c::TakeNextPartId()
{
  string_c& counter = PartIdCounter();
  // Copied before the digits change, so the caller gets the current id and the counter already
  // holds the following one.
  const string_c id = counter;
  std::string digits = counter.GetStdString();
  // A digit that would become '9' becomes '0' and carries to its left; the
  // leftmost carries no further.
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
    // From "0008" the last digit reaches '9', turns to '0' and carries, giving "0010"; "0888"
    // carries three times and gives "1000". After "8888" the ids start over at "0000".
    ++digits[size_t(i)];
    if (digits[size_t(i)] != '9')
      break;
    digits[size_t(i)] = '0';
  }
  counter = digits.c_str();
  return id;
}

void big_plane_c::ResetPartIds()
{
  PartIdCounter() = "0001";
}

void big_plane_c::ReadParameter(script_loader_c& _reader, const string_c& _keyword)
{
  if (_keyword == "add_subobject") {
    record_t record;
    record.class_id = MakeClassId(_reader.GetParameter(1u));
    record.param_id = MakeClassId(_reader.GetParameter(2u));
    // The counter advances only for parts listed without an id of their own, so explicit ids use
    // up no numbers.
    record.part_id = _reader.GetParameterCount() == 3 ? MakeClassId(_reader.GetParameter(3u))
                                                     : MakeClassId(TakeNextPartId().GetData());
    records.push_back(record);
  } else if (_keyword == "speed") {
    path_speed = _reader.GetFloat(1u);
  }
}

void big_plane_c::Initialize(const creation_params_t& _params)
{
  game_object_c::Initialize(_params);
  // Records survive a second Initialize; reading the text again would list the parts twice.
  if (records.empty())
    LoadParameters(_params);
  // Written as a negated comparison so that a NaN scale is turned away along with zero and
  // negative ones. The records are loaded by then, the parts are not built.
  if (!(_params.scale > 0.0f))
    return;
  // The parts must exist before the two setters below run, because those hand the placement on to
  // them.
  BuildParts(_params);
  SetPosition(_params.position);
  SetOrientation(_params.orientation);
  frame.SetForward(vector3_c(_params.orientation));
  first_update = true;
}

void big_plane_c::BuildParts(const creation_params_t& _params)
{
  if (!parts.empty())
    return;
  engine_lost = false;
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  if (gom == nullptr)
    throw std::runtime_error("big_plane_c: no game-object manager for the sub-objects");
  float total_shield = 0.0f;
  float total_energy = 0.0f;
  bounding_box_c box;
  for (size_t i = 0; i < records.size(); ++i) {
    const record_t& record = records[i];
    object_desc_t desc;
    desc.class_id = record.class_id;
    desc.param_id = record.param_id;
    desc.position = _params.position;
    desc.orientation = _params.orientation;
    desc.scale = 1.0f;
    const int id = gom->AddGameObject(desc, 0);
    auto* object = dynamic_cast<game_object_c*>(gom->GetGameObject(id));
    char text[5];
    ClassIdToText(record.part_id, text);
    // The map refuses a second part with the same id, and that ends the build with an exception
    // instead of silently losing a part.
    if (!parts.emplace(record.part_id, big_plane_part_t{id, string_c(text), object}).second)
      throw std::runtime_error(Format("Subobj ID: %s not unique!", text).GetData());
    // A part whose object could not be obtained keeps its entry, so the size check after the loop
    // still holds; the first Update erases it.
    if (object == nullptr)
      continue;
    if (object->GetClassId() == building_class)
      if (auto* building = dynamic_cast<building_c*>(object))
        building->SetOwner(i == 0, this);
    total_energy += object->start_energy;
    total_shield += object->start_shield;
    box.SetUnion(box, object->GetWorldBoundingBox());
  }
  if (parts.size() != records.size())
    throw std::runtime_error("Unexpected error, size mismatch!");
  start_shield = shield = total_shield;
  start_energy = energy = total_energy;
  destruction = 0.0f;
  // A plane that starts without shield counts as having lost it, the same answer Lost gives for an
  // empty whole.
  shield_loss = total_shield == 0.0f ? 1.0f : 0.0f;
  // Stored relative to the plane: parts reaching from 90 to 130 along an axis, with the plane at
  // 100, give −10 to 30.
  if (box.IsValid())
    bounding_box = bounding_box_c(box.min - _params.position, box.max - _params.position);
}

void big_plane_c::SetPosition(const vector3_c& _position)
{
  game_object_c::SetPosition(_position);
  for (auto& [id, part] : parts) {
    if (part.object != nullptr)
      part.object->SetPosition(_position);
  }
}

void big_plane_c::SetOrientation(const euler_c& _orientation)
{
  game_object_c::SetOrientation(_orientation);
  for (auto& [id, part] : parts) {
    if (part.object != nullptr)
      part.object->SetOrientation(_orientation);
  }
}

vector3_c big_plane_c::GetPathPosition(float _u) const
{
  if (path == nullptr)
    return position;
  return path->Evaluate(_u) + path->position;
}

bool big_plane_c::IsStopped() const
{
  // Covers total loss of energy and an engine already erased from the table. The lookup below
  // handles an engine that is destroyed but still present as a wreck; a plane without such a part
  // is not stopped by it.
  if (std::fabs(destruction - 1.0f) <= FLT_EPSILON || engine_lost)
    return true;
  const auto engine = parts.find(engine_part);
  return engine != parts.end() && engine->second.object != nullptr && engine->second.object->IsDestroyed();
}

void big_plane_c::Update(float _time)
{
  // A long gap between updates moves the plane by at most one step: from 10.0 to 11.5 the path
  // time grows by 0.2, not 1.5.
  const float dt = std::min(_time - last_update_time, max_step);
  last_update_time = _time;
  path_time += dt;
  // The team is handed down here, so the parts get whatever team the plane has by its first
  // update. Resetting the path time discards the step just added, and the flight starts at the
  // beginning of the path.
  if (first_update) {
    for (auto& [id, part] : parts) {
      if (part.object != nullptr)
        part.object->SetTeam(team);
    }
    path_time = 0.0f;
    if (level_services_c* services = GetLevelServices())
      last_update_time = services->GetLevelTime();
    first_update = false;
  }
  energy = 0.0f;
  shield = 0.0f;
  for (auto part = parts.begin(); part != parts.end();) {
    if (part->second.object == nullptr || part->second.object->IsRemoved()) {
      // A destroyed part without a wreck leaves the world: a lost engine
      // still keeps the plane where it is.
      if (part->first == engine_part && part->second.object != nullptr && part->second.object->IsDestroyed())
        engine_lost = true;
      // Erasing returns the following entry, which keeps the loop valid while the map shrinks.
      part = parts.erase(part);
      continue;
    }
    energy += part->second.object->energy;
    shield += part->second.object->shield;
    ++part;
  }
  // With 400 energy at the start and 100 left this gives 0.75. It must be set before IsStopped,
  // which reads it.
  destruction = Lost(energy, start_energy);
  shield_loss = Lost(shield, start_shield);
  if (IsStopped() || path == nullptr)
    return;
  // A path without length has nowhere to lead: its end is its start.
  const float u = path->path_length > 0.0f ? std::min(1.0f, path_time * path_speed / path->path_length) : 1.0f;
  // At path time 10, speed 0.5 and length 20, u is 0.25. Once u reaches 1 the plane stays at the
  // end of the path.
  SetPosition(GetPathPosition(u));
}
