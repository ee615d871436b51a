#pragma once

#include "foundation/vector.h"
#include "world/collision_manager.h"

// The relative velocity along the normal is closing faster than 0.001.
bool IsApproaching(const vector3_c& _va, const vector3_c& _vb, const vector3_c& _n);
// The contact's sides approach along its other_normal (the scene stands
// still); false for a contact without a body.
bool IsContactApproaching(const collision_hit_t& _hit);

// The impulse of restitution _e between two bodies of inverse masses _ia and
// _ib closing at relative velocity _v, along _n.
float ContactImpulse(const vector3_c& _v, const vector3_c& _n, float _e, float _ia, float _ib);
// The same against the immovable scene.
float ContactImpulseStatic(const vector3_c& _v, const vector3_c& _n, float _e, float _i);

// The responses of the game's table. Each pair response gets its objects in
// the order of its name; the scene response gets the plane and null.
void RespondUserPlaneToAiPlane(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                               collision_manager_c* _manager);
void RespondUserPlaneToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                              collision_manager_c* _manager);
void RespondAiPlaneToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                            collision_manager_c* _manager);
void RespondMeteorToMeteor(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                           collision_manager_c* _manager);
void RespondPlaneToBuilding(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                            collision_manager_c* _manager);
void RespondPlaneToRobot(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                         collision_manager_c* _manager);
void RespondPlaneToScene(game_object_c* _first, game_object_c* _second, collision_hit_t& _hit,
                         collision_manager_c* _manager);
