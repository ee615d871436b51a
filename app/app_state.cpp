#include "app/app_state.h"

#include "app/application.h"

app_state_c::app_state_c(class_id_t _name) : name(_name), owner(application_c::GetInstance())
{
  owner->AddState(this);
}

app_state_c::~app_state_c()
{
  // The application may be gone first only at the very end of the program.
  if (application_c::GetInstance() == owner)
    owner->RemoveState(this);
}

void app_state_c::Enter(const char*)
{
  frames_since_enter = 0;
}

void app_state_c::Leave()
{
  frames_since_enter = -1;
}

void app_state_c::Tick(float)
{
  if (frames_since_enter < 100)
    ++frames_since_enter;
}
