/*
 * Links the class names used in the data to the functions that create the objects.
 * RegisterGameObjectClasses walks the table from top to bottom, turns each name into a class id
 * and gives the factory the matching creator. Since position in the table decides the registration
 * index, a new entry in the middle shifts the classes after it.
 */
#include "actors/class_table.h"

#include "actors/big_plane.h"
#include "actors/building.h"
#include "actors/cloud.h"
#include "actors/meteor.h"
#include "actors/plane_ai.h"
#include "actors/plane_user.h"
#include "actors/robot.h"
#include "actors/user_cannon.h"
#include "actors/weapons/bullet.h"
#include "actors/weapons/laser_gun.h"
#include "actors/weapons/plasma_gun.h"
#include "actors/weapons/rocket.h"
#include "actors/weapons/rocket_launcher.h"
#include "actors/weapons/torpedo.h"
#include "actors/weapons/torpedo_launcher.h"
#include "world/object_factory.h"

namespace {

// The name is the text given to MakeClassId; the creator carries the creating function and the
// generation policy, which is generation_always only for clouds and meteors.
struct class_entry_t {
  const char* name;
  object_creator_t creator;
};

// In the order of the class table; each class joins at its place.
// Bullets of the three kinds share one class: their ids only keep them apart
// in the pool and in the data.
const class_entry_t class_table[] = {
    {"bigp", {0, CreateGameObject<big_plane_c>, generation_never}},
    {"buil_ding", {0, CreateGameObject<building_c>, generation_never}},
    {"bullet", {0, CreateGameObject<bullet_c>, generation_never}},
    {"plbu", {0, CreateGameObject<bullet_c>, generation_never}},
    {"prbu", {0, CreateGameObject<bullet_c>, generation_never}},
    {"clou_d", {0, CreateGameObject<cloud_c>, generation_always}},
    {"aiplane", {0, CreateGameObject<game_object_plane_ai2_c>, generation_never}},
    {"usrplane", {0, CreateGameObject<game_object_plane_user_c>, generation_never}},
    {"lsrg", {0, CreateGameObject<laser_gun_c>, generation_never}},
    {"mete_or", {0, CreateGameObject<meteor_c>, generation_always}},
    {"plgu", {0, CreateGameObject<plasma_gun_c>, generation_never}},
    {"robo_t", {0, CreateGameObject<robot_c>, generation_never}},
    {"rckt", {0, CreateGameObject<rocket_c>, generation_never}},
    {"rlau", {0, CreateGameObject<rocket_launcher_c>, generation_never}},
    {"trpd", {0, CreateGameObject<torpedo_c>, generation_never}},
    {"tlau", {0, CreateGameObject<torpedo_launcher_c>, generation_never}},
    {"usrc", {0, CreateGameObject<user_cannon_c>, generation_never}},
};

} // namespace

void RegisterGameObjectClasses()
{
  // The flag lives as long as the process, so the entries are not registered a second time when
  // another level starts.
  static bool registered = false;
  if (registered)
    return;
  // Set before the loop, so a call made while registration is still running also returns at once.
  registered = true;
  object_factory_c& factory = object_factory_c::GetInstance();
  for (const class_entry_t& entry : class_table)
    factory.RegisterClass(MakeClassId(entry.name), entry.creator);
}
