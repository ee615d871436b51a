/*
 * Holds one table of functions for working with scene objects, current_access, which starts as a
 * copy of the defaults defined here. SetSceneAccess replaces its members and GetSceneAccess
 * returns a reference to it, so callers see a newly installed table through a reference they
 * already hold. Each member is always filled, so they can call it without testing for null.
 */
#include "world/scene_access.h"

#include "foundation/file_error.h"
#include "scene/geom_object.h"

namespace {

int KindOfClass(const null_object_c* _node)
{
  return dynamic_cast<const geom_object_c*>(_node) != nullptr ? int(resource_geometry) : int(resource_object);
}

null_object_c* LoadGeometryOnly(int _kind, const char* _path, renderer_c* _renderer)
{
  if (_kind == resource_geometry)
    return geom_object_c::Load(_path, _renderer, 0);
  // Without aggregates and scenes no file holds one that could be read.
  throw file_error_c(_path, file_error_c::cause_unknown_format);
}

void RestartNothing(null_object_c*) {}

bool NoAnimation(const null_object_c*, float&)
{
  // _length is left untouched, so it counts only after a true result.
  return false;
}

bool NoChildren(const null_object_c*, const null_object_c*)
{
  return false;
}

void AddNothing(null_object_c*, null_object_c*, const null_object_c*) {}

void RemoveNothing(null_object_c*, null_object_c*) {}

bool TakeNoCamera(scene_c*, camera_c*)
{
  // False leaves the camera with the caller, so DeleteNoCamera has none to delete.
  return false;
}

void DeleteNoCamera(scene_c*, camera_c*) {}

// The functions stand in the member order of scene_access_t.
constexpr scene_access_t default_access{KindOfClass, LoadGeometryOnly, RestartNothing,
                                        NoAnimation, NoChildren, AddNothing,
                                        RemoveNothing, TakeNoCamera, DeleteNoCamera};

scene_access_t current_access = default_access;

template <typename function_t>
void Take(function_t& _target, function_t _given, function_t _default)
{
  // A null member takes the default, not what an earlier table installed: after a table with only
  // Load set, the other eight are the defaults.
  _target = _given != nullptr ? _given : _default;
}

} // namespace

const scene_access_t& GetSceneAccess()
{
  return current_access;
}

void SetSceneAccess(const scene_access_t* _access)
{
  if (_access == nullptr) {
    current_access = default_access;
    return;
  }
  Take(current_access.GetResourceKind, _access->GetResourceKind, default_access.GetResourceKind);
  Take(current_access.Load, _access->Load, default_access.Load);
  Take(current_access.RestartTrails, _access->RestartTrails, default_access.RestartTrails);
  Take(current_access.GetAnimationLength, _access->GetAnimationLength, default_access.GetAnimationLength);
  Take(current_access.ContainsObject, _access->ContainsObject, default_access.ContainsObject);
  Take(current_access.AddObject, _access->AddObject, default_access.AddObject);
  Take(current_access.RemoveObject, _access->RemoveObject, default_access.RemoveObject);
  Take(current_access.AddCamera, _access->AddCamera, default_access.AddCamera);
  Take(current_access.DeleteCamera, _access->DeleteCamera, default_access.DeleteCamera);
}
