#include "app/hidden_state.h"

#include "app/application.h"
#include "platform/input/keyboard_keys.h"
#include "scene/renderer.h"

// The scene "data\hidden\hidden.lws" joins this state once the scene
// library reads whole scenes; until then the state shows empty frames.

void hidden_state_c::Enter(const char* _argument)
{
  app_state_c::Enter(_argument);
}

void hidden_state_c::Leave()
{
  app_state_c::Leave();
}

void hidden_state_c::Tick(float _time)
{
  app_state_c::Tick(_time);
  application_c* application = GetOwner();
  renderer_c* renderer = application->GetRenderer();
  renderer->BeginFrame();
  renderer->EndFrame();
  renderer->Swap();
  if (application->IsKeyReleased(vk_escape))
    application->Quit();
}
