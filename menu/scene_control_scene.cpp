/*
 * Puts a scene of the scene library behind the interface the menus draw through. Calls go straight
 * to the scene, except that the aspect asked for is kept here and corrected for the display at
 * Prepare.
 */
#include "menu/scene_control_scene.h"

#include "menu/menu_rect.h"
#include "scene/null_object.h"
#include "scene/scene.h"

#include <cfloat>

// The aspect is read from the loaded scene, so the scene member must stay declared before it.
scene_control_scene_c::scene_control_scene_c(const char* _path, renderer_c* _renderer)
    : scene(scene_c::Load(_path, _renderer)), aspect(scene->GetAspect())
{
}

// Defined here because the header only forward-declares scene_c, and deleting it needs the full
// type.
scene_control_scene_c::~scene_control_scene_c() = default;

void scene_control_scene_c::SetPlayRange(float _origin, float _start, float _end, bool _loop)
{
  scene->SetTimeRange(_origin, _start, _end, _loop);
}

float scene_control_scene_c::Advance(float _time, bool _children)
{
  return scene->Advance(_time, _children);
}

void scene_control_scene_c::Prepare()
{
  // The stretch is applied to the kept aspect, not to the scene's own, or it would compound: 1.3
  // with a stretch of 1.2 gives 1.56 at each call, not 1.872 at the second.
  scene->SetAspect(aspect * GetScreenStretch(scene->GetRenderer()));
  scene->Prepare();
}

void scene_control_scene_c::Render()
{
  scene->Render();
}

void scene_control_scene_c::SetViewport(float _x, float _y, float _width, float _height)
{
  scene->SetViewport(_x, _y, _width, _height);
}

void scene_control_scene_c::SetClipPlanes(float _near, float _far)
{
  scene->SetClipPlanes(_near, _far);
}

void scene_control_scene_c::SetAspect(float _aspect)
{
  aspect = _aspect;
  scene->SetAspect(_aspect);
}

void scene_control_scene_c::SetDissolve(float _dissolve)
{
  scene->dissolve = _dissolve;
}

void scene_control_scene_c::SetDepthTest(bool _on)
{
  scene->SetFlag(object_depth_test, _on);
}

const char* scene_control_scene_c::Pick(float _x, float _y)
{
  intersection_t hit;
  null_object_c* object = scene->Pick(hit, _x, _y, true, true, FLT_MAX);
  return object ? object->name.GetData() : nullptr;
}

void InstallSceneControlSceneLoader()
{
  SetControlSceneLoader([](const char* _path, renderer_c* _renderer) -> std::unique_ptr<control_scene_c> {
    return std::make_unique<scene_control_scene_c>(_path, _renderer);
  });
}
