#pragma once

#include <map>
#include <memory>

#include "world/class_id.h"

class basic_game_object_c;
struct creation_params_t;

// How objects of a class come into being.
enum generation_e {
  // Only while in view, as entries of the manager's generated group.
  generation_always = 0,
  // Like generation_always when the request asks for generation, otherwise
  // a normal live object.
  generation_on_request = 1,
  // Always a normal live object.
  generation_never = 2,
};

// Allocates an object of one class, constructs it and initialises it with
// basic_game_object_c::Init; the caller owns the result.
using create_function_t = basic_game_object_c* (*)(const creation_params_t& _params);

// The create function of a class: a new object, initialised.
template <typename object_t>
basic_game_object_c* CreateGameObject(const creation_params_t& _params)
{
  std::unique_ptr<object_t> object = std::make_unique<object_t>();
  object->Init(_params);
  return object.release();
}

struct object_creator_t {
  // The registration number of the class, counted from 0 in the order of the
  // RegisterClass calls: a small dense index of classes.
  int index = 0;
  create_function_t create = nullptr;
  generation_e kind = generation_never;
};

// The process-wide registry of game-object classes by class id. Each class
// registers itself from a static initialiser of its own module; the registry
// comes into being at the first registration, so the order in which modules
// are initialised decides only the indexes.
class object_factory_c {
public:
  static object_factory_c& GetInstance();

  object_factory_c(const object_factory_c&) = delete;
  object_factory_c& operator=(const object_factory_c&) = delete;

  // Stores the entry under the id with the next registration number (the
  // given index is ignored); true when the id was new. Every call takes a
  // number, also one refused because the id is already registered, in which
  // case the first entry stays.
  bool RegisterClass(class_id_t _id, const object_creator_t& _creator);
  // The entry of the id, or null.
  const object_creator_t* FindClass(class_id_t _id) const;
  // A new object made by the class's create function, whatever its kind.
  // An unregistered id (or one registered without a create function) throws
  // std::runtime_error "Cannot create instance of class with ID: " and the
  // id's four characters.
  basic_game_object_c* CreateInstance(class_id_t _id, const creation_params_t& _params) const;

  // The registration numbers taken so far: every index is below it, so it
  // sizes tables indexed by class.
  int GetRegistrationCount() const { return registration_counter; }

private:
  object_factory_c() = default;

  std::map<class_id_t, object_creator_t> creators;
  int registration_counter = 0;
};
