// The HUD definition files: a command file read command by command into the
// HUD's scene, layers, slots, sounds and light.
#include "app/hud.h"

#include "foundation/ifs_file.h"
#include "foundation/script_loader.h"
#include "scene/camera.h"
#include "scene/font.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "world/game_object.h"
#include "world/gom.h"
#include "world/level_services.h"
#include "world/resource_cache.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int sight_slots = 10;
// The parts of a marker kind that live in the world scene.
constexpr int first_world_part = 2;

// The file is refused as a whole (its marker slots), after its commands.
[[noreturn]] void Refuse(const char* _path, const char* _command, const std::string& _what)
{
  throw std::runtime_error(std::string(_path) + ": " + _command + ": " + _what);
}

// A command's refusal: the reader tells the file and the line before it.
[[noreturn]] void RefuseCommand(const char* _command, const std::string& _what)
{
  throw std::runtime_error(std::string(_command) + ": " + _what);
}

// Goes one level down only: objects in a group within the group keep their flags.
void ClearLayerFlags(null_object_c* _object)
{
  _object->ClearFlags(object_depth_test | object_affected_by_fog);
  if (auto* group = dynamic_cast<aggregate_c*>(_object))
    for (null_object_c* child : group->GetObjects())
      child->ClearFlags(object_depth_test | object_affected_by_fog);
}

} // namespace

void hud_c::Load(const char* _path)
{
  // The pointer belongs to the game object manager, so one from an earlier file is dropped before
  // reading.
  life_object = nullptr;
  energy_layers.clear();
  shield_layers.clear();
  centre_sight = false;

  script_loader_c loader(_path);
  // Commands take effect one by one, in file order. Those that look a layer up at once, such as
  // the gauge and weapon commands, need the layer to have been added by an earlier line.
  while (loader.GetNextCommand() != nullptr)
    loader.RunCommand([&] { ReadCommand(loader); });

  // MakePools indexes the slots unchecked up to the last part of the last kind, 10 + 10 × 5 + 4 =
  // 64, so there must be at least 65.
  if (int(slots.size()) < min_slots)
    throw std::runtime_error("Za malo wskaznikow!");
  // Comes after all commands, because it clones the layers they stored. Filling the pools is also
  // what makes IsLoaded true.
  MakePools(_path);
  EnsureMessageFont();
}

void hud_c::ReadCommand(command_c& _command)
{
  const string_c name = _command.GetCommand();
  if (name == "add_hud_layer") {
    // Without a name the object keeps the one it was loaded with; the animated form below gives
    // the name first and the file second.
    AddHudLayer(_command.GetParameter(1u), nullptr);
  } else if (name == "add_anim_hud_layer") {
    AddHudLayer(_command.GetParameter(2u), _command.GetParameter(1u));
  } else if (name == "set_load") {
    load_layer = _command.GetParameter(1u);
    load_scale = _command.GetFloat(2u);
  } else if (name == "set_distance") {
    distance_layer = _command.GetParameter(1u);
    distance_near = _command.GetFloat(2u);
    distance_far = _command.GetFloat(3u);
    distance_scale = _command.GetFloat(4u);
  } else if (name == "set_timer") {
    timer_layer = _command.GetParameter(1u);
    timer_period = _command.GetFloat(2u);
    timer_scale = _command.GetFloat(3u);
    // A new set_timer starts the count again from zero.
    timer_accumulator = 0.0f;
  } else if (name == "set_life") {
    life_layer = _command.GetParameter(1u);
    const char* object_name = _command.GetParameter(2u);
    life_scale = _command.GetFloat(3u);
    // Looked up once, while the file is read, so the object has to exist by then. If it does not,
    // the pointer stays null and UpdateNamedLayers leaves the life layer alone.
    gom_c* gom = level != nullptr ? level->GetGameObjectManager() : nullptr;
    life_object = gom != nullptr ? dynamic_cast<game_object_c*>(gom->FindGameObject(object_name)) : nullptr;
  } else if (name == "add_energy_anim_layer") {
    AddAnimLayer(energy_layers, _command, true);
  } else if (name == "add_compass_anim_layer") {
    // The compass is turned and not played by frames, so it has no start and end times to read.
    AddAnimLayer(compass_layers, _command, false);
  } else if (name == "add_altitude_anim_layer") {
    AddAnimLayer(altitude_layers, _command, true);
  } else if (name == "add_shield_anim_layer") {
    AddAnimLayer(shield_layers, _command, true);
  } else if (name == "add_speed_anim_layer") {
    AddAnimLayer(speed_layers, _command, true);
  } else if (name == "add_boost_anim_layer") {
    AddAnimLayer(boost_layers, _command, true);
  } else if (name == "add_ammo_anim_layer") {
    AddAnimLayer(ammo_layers, _command, true);
  } else if (name == "add_charging_anim_layer") {
    AddAnimLayer(charging_layers, _command, true);
  } else if (name == "add_weapon_layer") {
    AddWeaponLayer(_command);
  } else if (name == "add_talking_head") {
    AddTalkingHead(_command);
  } else if (name == "add_sight") {
    AddSight(_command);
  } else if (name == "add_frame") {
    AddFrame(_command);
  } else if (name == "add_weapon_sound") {
    AddWeaponSound(_command);
  } else if (name == "add_light") {
    AddLight(_command);
  }
  // Other commands are skipped: files may carry commands of other versions.
}

void hud_c::AddHudLayer(const char* _file, const char* _name)
{
  // Held by a smart pointer until the scene takes it over, so an exception on the way does not
  // leak it.
  std::unique_ptr<null_object_c> object(LoadSceneResource(resource_object, _file, renderer));
  if (_name != nullptr)
    object->name = _name;
  // The first camera of the first scene layer that has one becomes the
  // HUD's camera.
  if (auto* loaded = dynamic_cast<scene_c*>(object.get()); loaded != nullptr && GetCamera() == nullptr &&
                                                            !loaded->GetCameras().empty())
    scene->AddCamera(loaded->RemoveCamera(loaded->GetCameras().front()));
  scene->AddObject(object.release());
}

void hud_c::AddAnimLayer(std::vector<hud_anim_layer_t>& _layers, const command_c& _command, bool _times)
{
  hud_anim_layer_t layer;
  const char* name = _command.GetParameter(1u);
  if (_times) {
    layer.start_time = _command.GetFloat(2u);
    layer.end_time = _command.GetFloat(3u);
  }
  // A name that is not in the scene is passed over without an error, and the gauge just lacks that
  // layer. AddWeaponLayer is stricter and throws.
  layer.object = FindLayer(name);
  if (layer.object != nullptr)
    _layers.push_back(layer);
}

void hud_c::AddWeaponLayer(const command_c& _command)
{
  const char* weapon_name = _command.GetParameter(1u);
  const char* charging_name = _command.GetParameter(2u);
  hud_anim_layer_t charging;
  charging.start_time = _command.GetFloat(3u);
  charging.end_time = _command.GetFloat(4u);
  null_object_c* weapon = FindLayer(weapon_name);
  // Both names are checked before either list grows. That keeps weapon_layers and
  // weapon_charging_layers equally long, with the same index for the same weapon.
  if (weapon == nullptr)
    throw std::runtime_error(Format("Cannot find weapon layer with name %s on a HUD scene", weapon_name).GetData());
  charging.object = FindLayer(charging_name);
  if (charging.object == nullptr)
    throw std::runtime_error(
        Format("Cannot find weapon charging layer [%s] on a HUD scene.", charging_name).GetData());
  // The first weapon of the file is visible from the start; the others wait for
  // UpdateChargingLayers to choose them.
  const bool first = weapon_layers.empty();
  weapon->SetFlag(object_visible, first);
  charging.object->SetFlag(object_visible, first);
  weapon_layers.push_back(weapon);
  weapon_charging_layers.push_back(charging);
}

void hud_c::AddTalkingHead(const command_c& _command)
{
  const char* file = _command.GetParameter(1u);
  const float x = _command.GetFloat(2u);
  const float y = _command.GetFloat(3u);
  const float width = _command.GetFloat(4u);
  const float height = _command.GetFloat(5u);
  // The cast is unchecked and relies on resource_scene yielding a scene. Heads are numbered from 0
  // in file order, which is the index ShowTalkingHead takes.
  std::unique_ptr<scene_c> head(static_cast<scene_c*>(LoadSceneResource(resource_scene, file, renderer)));
  head->SetViewport(x, y, width, height);
  talking_heads.push_back(std::move(head));
}

null_object_c* hud_c::LoadLayerObject(const char* _file, int _object_number)
{
  if (_object_number >= 0) {
    ifs_file_c file(_file);
    // The name is read first as a test: an empty one means that the file has no such object to
    // offer. AddSight and AddFrame then return and leave the slot as it was.
    if (geom_object_c::ReadName(file, _object_number).GetLength() == 0)
      return nullptr;
    return geom_object_c::Read(file, renderer, _object_number);
  }
  null_object_c* object = LoadSceneResource(resource_object, _file, renderer);
  ClearLayerFlags(object);
  return object;
}

void hud_c::StoreInSlot(int _slot, null_object_c* _object)
{
  // Slots may come in any order; those skipped over are filled with null, which is why users of
  // the list test for it.
  if (_slot >= int(slots.size()))
    slots.resize(size_t(_slot) + 1, nullptr);
  slots[size_t(_slot)] = _object;
}

void hud_c::AddSight(const command_c& _command)
{
  const char* file = _command.GetParameter(1u);
  const int slot = _command.GetInt(2u);
  // Checked before anything is loaded, and before StoreInSlot, which would grow the list to
  // whatever index it is given.
  if (slot < 0 || slot >= max_slots)
    RefuseCommand("add_sight", Format("slot %d out of range", slot).GetStdString());
  // The object number is optional: with exactly three parameters it is read, otherwise -1 asks for
  // the whole file.
  const int number = _command.GetParameterCount() == 3 ? _command.GetInt(3u) : -1;
  null_object_c* sight = LoadLayerObject(file, number);
  if (sight == nullptr)
    return;
  scene->AddObject(sight);
  StoreInSlot(slot, sight);
  // With the camera as parent, the position that UpdateSight sets is measured from the camera.
  scene->SetParent(sight, GetCamera());
}

void hud_c::AddFrame(const command_c& _command)
{
  const char* file = _command.GetParameter(1u);
  const int kind = _command.GetInt(2u);
  const int part = _command.GetInt(3u);
  // Kind 2, part 1 gives 10 + 20 + 1 = 31. The sum is made in long long, so that a huge kind from
  // the file cannot overflow before the range check below.
  const long long slot = sight_slots + 10LL * kind + part;
  if (kind < 0 || part < 0 || slot >= max_slots)
    RefuseCommand("add_frame", Format("marker kind %d part %d out of range", kind, part).GetStdString());
  const int number = _command.GetParameterCount() == 4 ? _command.GetInt(4u) : -1;
  null_object_c* frame = LoadLayerObject(file, number);
  if (frame == nullptr)
    return;
  // Parts 0 and 1 belong to the HUD scene. The others go into the world scene and are recorded in
  // world_objects, so that the destructor can take them out.
  if (part < first_world_part) {
    scene->AddObject(frame);
    scene->SetTarget(frame, GetCamera(), true, true);
  } else {
    AddToWorld(frame);
  }
  StoreInSlot(int(slot), frame);
}

void hud_c::AddWeaponSound(const command_c& _command)
{
  const int weapon = _command.GetInt(1u);
  const float step = _command.GetFloat(2u);
  const int count = _command.GetInt(3u);
  const char* file = _command.GetParameter(4u);
  if (weapon < 0 || weapon >= max_weapons)
    RefuseCommand("add_weapon_sound", Format("weapon index %d out of range", weapon).GetStdString());
  // The count comes from the file and sets how many entries are made, so it is bounded before the
  // loop.
  if (count < 0 || count > max_slots)
    RefuseCommand("add_weapon_sound", Format("sound count %d out of range", count).GetStdString());
  if (weapon >= int(weapon_sounds.size()))
    weapon_sounds.resize(size_t(weapon) + 1);
  std::vector<hud_weapon_sound_t>& sounds = weapon_sounds[size_t(weapon)].sounds;
  // A further command for the same weapon goes on from its last threshold. Step 0.25 with count 3
  // gives 0.25, 0.5 and 0.75; a second command with step 0.2 and count 2 adds 0.95 and then 1,
  // where the sum is capped. Steps that are not negative keep the list ascending, as
  // SetWeaponStateLayer needs.
  float threshold = sounds.empty() ? 0.0f : sounds.back().threshold;
  for (int k = 0; k < count; ++k) {
    threshold = std::min(threshold + step, 1.0f);
    hud_weapon_sound_t sound;
    sound.sound.file = file;
    sound.threshold = threshold;
    sounds.push_back(sound);
  }
}

void hud_c::AddLight(const command_c& _command)
{
  const vector3_c colour = _command.GetVector(1u);
  const float intensity = _command.GetFloat(2u);
  const bool diffuse = _command.GetInt(3u) == 1;
  const bool specular = _command.GetInt(4u) == 1;
  // Kept apart from the light's rotation, because Tick works the rotation out afresh from it in
  // each frame, less the angles of the plane.
  light_direction = _command.GetVector(5u);
  auto made = std::make_unique<light_c>("hud light");
  made->SetType(light_distant);
  made->SetColor(colour);
  made->SetIntensity(intensity);
  made->SetFlag(light_affect_diffuse, diffuse);
  made->SetFlag(light_affect_specular, specular);
  const euler_c direction(light_direction);
  made->rotation = euler_c(direction.heading, direction.pitch, 0.0f);
  // The scene takes the light over, and the member only points to it for Tick to turn.
  light = scene->AddLight(made.release());
}

void hud_c::AddToWorld(null_object_c* _object)
{
  // Recorded even without a level, since this list is what the destructor deletes from.
  world_objects.push_back(_object);
  if (level != nullptr)
    level->AddObject(_object);
}

null_object_c* hud_c::CloneSlot(int _slot, const char* _path) const
{
  null_object_c* layer = slots[size_t(_slot)];
  // This runs after the commands, when no command line is left to blame, so the message carries
  // the path itself.
  if (layer == nullptr)
    Refuse(_path, "add_frame", Format("marker slot %d holds no layer", _slot).GetStdString());
  null_object_c* clone = layer->Clone();
  // Clones start hidden and stay so until one is put to use; they also drop the depth test and
  // fog, which a layer loaded by object number may still have.
  clone->ClearFlags(object_visible | object_depth_test | object_affected_by_fog);
  return clone;
}

void hud_c::MakePools(const char* _path)
{
  // One pool and one counter for each slot, including the sights, so that a slot number indexes
  // all three lists.
  pools.assign(slots.size(), {});
  next_free.assign(slots.size(), 0);
  for (int kind = 0; kind < marker_kinds; ++kind) {
    const int base = sight_slots + 10 * kind;
    // Parts 3 and 4 get one instance each in the world scene and the frame, part 0, one in the HUD
    // scene. Parts 1 and 2 start with empty pools, so a missing layer there is not refused here,
    // while one missing for 0, 3 or 4 is.
    for (const int part : {3, 4}) {
      null_object_c* clone = CloneSlot(base + part, _path);
      AddToWorld(clone);
      pools[size_t(base + part)].push_back(clone);
    }
    null_object_c* frame = CloneSlot(base, _path);
    scene->AddObject(frame);
    // The frame hangs on the camera, so its position is measured from there, as with the sights.
    scene->SetParent(frame, GetCamera());
    pools[size_t(base)].push_back(frame);
  }
}
