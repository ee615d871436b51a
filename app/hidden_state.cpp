/*
 * Loads one scene on entry, draws it each tick at the application's time and drops it on leaving.
 * The scene exists only between Enter and Leave, and Tick draws a frame without it when it is
 * null.
 */
#include "app/hidden_state.h"

#include "app/application.h"
#include "menu/menu_rect.h"
#include "platform/input/keyboard_keys.h"
#include "scene/renderer.h"
#include "scene/scene.h"

hidden_state_c::~hidden_state_c()
{
  delete scene;
}

void hidden_state_c::Enter(const char* _argument)
{
  app_state_c::Enter(_argument);
  scene = scene_c::Load(hidden_scene_path, GetOwner()->GetRenderer());
  // A screen made for 4:3, stretched over the display as the menus are.
  scene->SetAspect(scene->GetAspect() * GetScreenStretch(GetOwner()->GetRenderer()));
}

void hidden_state_c::Leave()
{
  delete scene;
  // Tick tests this pointer and the destructor deletes it again, so it must not keep the old
  // address.
  scene = nullptr;
  app_state_c::Leave();
}

void hidden_state_c::Tick(float _time)
{
  app_state_c::Tick(_time);
  application_c* application = GetOwner();
  renderer_c* renderer = application->GetRenderer();
  if (scene) {
    scene->Clear();
    scene->Advance(application->GetTime(), true);
    scene->Prepare();
  }
  renderer->BeginFrame();
  if (scene)
    scene->Render();
  renderer->EndFrame();
  renderer->Swap();
  if (application->IsKeyReleased(vk_escape))
    application->Quit();
}
