#pragma once

// What each mission command makes or keeps on the script's behalf, and how
// it counts in the mission's footprint (world/footprint.h): each thing
// weighed by an estimate of what it costs (a visual of a 1 MB model weighs
// about 1 MB, scene/node_bytes.h), which says which command kept what.
// Charged as it is made; released where it ends before the mission. What
// bounds the mission is the game's memory ceiling
// (foundation/memory_ceiling.h), which measures what the game really holds,
// what the estimates leave out included; the footprint has no bound of its
// own unless a harness sets one. What the Lua state holds (tables a command
// returns) is under the state's own memory limit and the ceiling.
//
// Charged as made, kept until the mission ends:
//   CreateObject               the object, weighed by its model, or an entry
//                              of the generated group; an object the pool
//                              hands out again was charged when made
//   CreateObjectsFromSce       each object of the scene file, as made (the
//                              file's records are read and dropped)
//   CreateObjectsFromGeometry  each object of each vertex, as made (the
//                              geometry is read and dropped)
//   ReserveObjects             each reserved object, as made
//   CreateVisual               the visual (a copy of its own of the model)
//   CreateBackVisual           the visual, in the sky scene
//   CreateMergedVisual         the model's parts, moved into the world scene
//   LoadSce                    the scene document: templates, instances,
//                              forests, waters, maps and parameter objects
// Charged until they end:
//   PlayFX                     the effect, weighed by its model, until its
//                              lifetime (the script's) has passed
//   AddCyclicMessage           the message and its text, until removed
//   RemoveCyclicMessage        releases the handle's messages
//   AddTarget                  the group with its ids, until removed
//   RemoveTarget               releases the group
//   AddSpecialTarget           each mark, until removed or its object is
//                              destroyed or gone (the next target check)
//   RemoveSpecialTarget        releases the mark
//   Timer                      the timer with its name, until killed
//   KillTimer                  releases the timer
// Kept one at a time, each call replacing the last (charged to an account
// that the next call empties first):
//   Planet                     the planet model; drops what PlanetAddSce
//                              added to the planet before
//   PlanetAddSce               the document's visuals, handed to the planet
//                              (read and dropped without a planet)
//   StarsEffect                the star model
//   LoadingScreen              the loading scene, until the first run has
//                              ended (the mission drops it then)
// Kept one at a time or bounded where they are kept, not charged:
//   Music, Talk                one stream each, replaced by the next
//   Message                    a HUD message: the HUD keeps its newest 128
//   Play3DSound                a one-shot sound: the effects manager keeps at
//                              most its sound limit + 1
//   HUD                        the HUD file, loaded once per level
//   GameArea                   the octree, replaced by the next
//   Skybox                     a face's texture, replaced; the texture cache
//                              keeps one copy per file of the data tree
//   RegisterTypes              the type file's records, one per type and
//                              parameter set it names; bounded by the data
//   DustEffect                 the dust's values and its model in the
//                              cache; the dust effects are the level's, and
//                              what they would hold at once asks the ceiling
//   PatrolArea, AttackTarget,  orders on AI planes: a navigator keeps at
//   GuardObject                most 64, part of the plane's weight
//   SendEvent, TurnOff         events to objects; a TIME event schedules the
//                              object's next one in the level's scheduler,
//                              which bounds its queue
// Keep nothing beyond values in what exists, or answer only:
//   LockInGameMenu, UserGameArea, CameraParams, FogParams, DynamicFog,
//   SkyboxParams, Light, Light2, Ambient, LoadingProgress, RemoveObject (the
//   object goes to the pool at the next update, charged already),
//   CameraTarget, CameraRotate, CameraMove, CameraReset, FreeCam,
//   FadeScreen, ResetAnim, SetObjectOnTrack, SetIFF, DisableSteering,
//   EnableWeapon, EnableAllWeapons, SetSecondaryWeapon, GetSubObjects,
//   GetPosition, Achived, AchivedDistance, AchivedAll, AchivedAny,
//   WaitTarget, WaitAllTargets, WaitAnyTarget, Wait, WaitTalk, EndMission,
//   ExitToMenu.

#include <cstddef>

#include "world/footprint.h"

struct lua_State;
class footprint_c;
class game_object_c;
class gom_c;
class mission_c;
class scene_document_c;

// The running command's hold on the mission's footprint: charges made
// through it, or by the game-object manager while it lives, are in the
// command's name.
class command_footprint_c {
public:
  command_footprint_c(lua_State* _state, mission_c& _mission);
  ~command_footprint_c();
  command_footprint_c(const command_footprint_c&) = delete;
  command_footprint_c& operator=(const command_footprint_c&) = delete;

  footprint_c& Get() { return footprint; }

private:
  footprint_c& footprint;
  footprint_c::charger_scope_c charger;
  gom_c* gom;
  footprint_c* gom_footprint;
};

// The records a command keeps outside the Lua state, with the text or ids
// they carry.
constexpr size_t kept_record_bytes = 128;
// A special target's mark: the object and its id.
constexpr size_t special_target_bytes = sizeof(game_object_c*) + sizeof(int);

// What a scene document keeps: its templates, instances, forests, waters,
// maps and parameter objects with their visuals.
size_t EstimateDocumentBytes(const scene_document_c& _document);
