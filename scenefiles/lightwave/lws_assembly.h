#pragma once

#include <deque>
#include <string>

#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/lightwave/lws_records.h"

class null_object_c;
class renderer_c;
class scene_c;

// How the LightWave scene readers turn their records into a scene: the
// object factory of null-object names, the rules that make item names
// unique, the hand-over of every item to the scene with its links, and
// lens flares.

// A colour from 0xRRGGBB, each byte divided by 255.
vector3_c ColorFromRgb(uint _rgb);

// An object of any drawable class made from a null object's name:
// "[class]rest" makes an object of the class word (ignoring case) that keeps
// the whole name; "<file>" loads the file's object with the scene library's
// loader (its errors propagate). Null for any other name.
null_object_c* CreateNamedObject(const string_c& _name, renderer_c* _renderer);

// Name rules of version 3: cameras, lights (with their flares) and objects
// of the same name numbered " (1)", " (2)", ...; objects of one file with
// several layers named "file:layer" first.
void MakeNamesUnique(lws_cameras_t& _cameras, lws_lights_t& _lights, lws_objects_t& _objects);
// Version 1 numbers lights (with flares) and objects only.
void MakeNamesUnique1(lws_lights_t& _lights, lws1_objects_t& _objects);

// Hands the cameras, lights, objects, bones and flares to the scene (the
// camera of index _current_camera becomes current) and resolves the links.
// Returns the empty text, or "Could not find item!" when an id resolves to
// nothing; the items handed over stay with the scene.
std::string AssembleScene(scene_c* _scene, int _current_camera, lws_cameras_t& _cameras, lws_lights_t& _lights,
                          lws_objects_t& _objects, const lws_items_t& _items, renderer_c* _renderer);
// Version 1: the one camera (null for none) and links by object and bone
// numbers; "Could not find object!" or "Could not find bone!" on failure.
std::string AssembleScene1(scene_c* _scene, lws_camera_t* _camera, lws_lights_t& _lights, lws1_objects_t& _objects,
                           const lws1_items_t& _items, renderer_c* _renderer);

// The entity an item id names, or null: kind in the top four bits (1
// object, 2 light, 3 camera with the list index in the low 28 bits; 4 bone
// with the object index in bits 0-15 and the bone index in bits 16-27).
entity_c* FindItem(uint _id, const lws_objects_t& _objects, const lws_lights_t& _lights,
                   const lws_cameras_t& _cameras);

// Applies "LensFlareOptions" bits to a light's flare definition and flare.
void ApplyFlareOptions(lws_light_t& _light, int _options);
