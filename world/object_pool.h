#pragma once

#include <map>

#include "world/class_id.h"

class basic_game_object_c;

// A managed object with the pair it was made for, under which it goes back
// into the pool.
struct object_entry_t {
  basic_game_object_c* object = nullptr;
  class_id_t class_id = 0;
  class_id_t param_id = 0;
};

// Tells the usage record (foundation/usage_record.h) that an object of the
// class entered the world: added to the manager or spawned by its group.
// Objects made for the reserve at a level's start are not counted there, so
// a class counts only when the game really put one into play.
void CountEntryIntoWorld(class_id_t _class_id);

// Spare game objects kept for re-use, by class id and parameter id. Objects
// put under the same pair come out in the order they went in.
class object_pool_c {
public:
  object_pool_c() = default;
  // Deletes what is still pooled.
  ~object_pool_c();

  object_pool_c(const object_pool_c&) = delete;
  object_pool_c& operator=(const object_pool_c&) = delete;

  // Owns the object from then on; stores it after those under the pair.
  void Put(basic_game_object_c* _object, class_id_t _class_id, class_id_t _param_id);
  // The first object under exactly the pair; failing that, with _any, the
  // first one of the class's smallest parameter id. The object leaves the
  // pool and _object gets it; the result is its parameter id, 0 (and a null
  // object) when there is none.
  class_id_t Take(class_id_t _class_id, class_id_t _param_id, bool _any, basic_game_object_c*& _object);
  // Whether Take would find an object under exactly the pair.
  bool Contains(class_id_t _class_id, class_id_t _param_id) const;
  // Deletes every pooled object.
  void Clear();

  // How many objects of the class (and parameter id, unless 0) are pooled.
  int GetCount(class_id_t _class_id, class_id_t _param_id = 0) const;

private:
  std::map<class_id_t, std::multimap<class_id_t, basic_game_object_c*>> classes;
};
