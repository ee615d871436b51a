/*
 * Keeps creators by class id; CreateInstance finds one through FindClass and calls its stored
 * function.
 */
#include "world/object_factory.h"

#include <stdexcept>
#include <string>

object_factory_c& object_factory_c::GetInstance()
{
  static object_factory_c instance;
  return instance;
}

bool object_factory_c::RegisterClass(class_id_t _id, const object_creator_t& _creator)
{
  object_creator_t entry = _creator;
  // A number is spent even when the insertion below is refused: registering ids A, B, A, C gives A
  // 0, B 1 and C 3.
  entry.index = registration_counter++;
  return creators.try_emplace(_id, entry).second;
}

const object_creator_t* object_factory_c::FindClass(class_id_t _id) const
{
  const auto found = creators.find(_id);
  // Map entries stay where they are, so this pointer survives later registrations.
  return found != creators.end() ? &found->second : nullptr;
}

basic_game_object_c* object_factory_c::CreateInstance(class_id_t _id,
                                                      const creation_params_t& _params) const
{
  const object_creator_t* creator = FindClass(_id);
  if (creator == nullptr || creator->create == nullptr) {
    char text[5];
    throw std::runtime_error(std::string("Cannot create instance of class with ID: ") +
                             ClassIdToText(_id, text));
  }
  return creator->create(_params);
}
