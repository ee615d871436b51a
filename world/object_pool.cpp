#include "world/object_pool.h"

#include "foundation/usage_record.h"
#include "world/game_object.h"

void CountEntryIntoWorld(class_id_t _class_id)
{
  if (usage_record_c::IsEnabled()) {
    char text[5];
    usage_record_c::Count("class", ClassIdToText(_class_id, text));
  }
}

object_pool_c::~object_pool_c()
{
  Clear();
}

void object_pool_c::Put(basic_game_object_c* _object, class_id_t _class_id, class_id_t _param_id)
{
  if (_object == nullptr)
    return;
  // A multimap inserts after the equal keys already there.
  classes[_class_id].emplace(_param_id, _object);
}

class_id_t object_pool_c::Take(class_id_t _class_id, class_id_t _param_id, bool _any,
                               basic_game_object_c*& _object)
{
  _object = nullptr;
  const auto found_class = classes.find(_class_id);
  if (found_class == classes.end() || found_class->second.empty())
    return 0;
  auto& objects = found_class->second;
  // The first one put under the pair: find() may answer any of them.
  auto found = objects.lower_bound(_param_id);
  if (found == objects.end() || found->first != _param_id) {
    if (!_any)
      return 0;
    found = objects.begin();
  }
  const class_id_t param_id = found->first;
  _object = found->second;
  objects.erase(found);
  if (objects.empty())
    classes.erase(found_class);
  return param_id;
}

bool object_pool_c::Contains(class_id_t _class_id, class_id_t _param_id) const
{
  const auto found_class = classes.find(_class_id);
  return found_class != classes.end() && found_class->second.count(_param_id) != 0;
}

void object_pool_c::Clear()
{
  // Taken out before deletion, so that a destructor never sees a pool that
  // still lists its object.
  auto pooled = std::move(classes);
  classes.clear();
  for (auto& entry : pooled) {
    for (auto& object : entry.second)
      delete object.second;
  }
}

int object_pool_c::GetCount(class_id_t _class_id, class_id_t _param_id) const
{
  const auto found_class = classes.find(_class_id);
  if (found_class == classes.end())
    return 0;
  if (_param_id == 0)
    return static_cast<int>(found_class->second.size());
  return static_cast<int>(found_class->second.count(_param_id));
}
