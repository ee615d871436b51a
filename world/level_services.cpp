/*
 * Holds one unowned process-wide pointer; setting replaces it, null clears it.
 */
#include "world/level_services.h"

namespace {
level_services_c* current_services = nullptr;
}

level_services_c* GetLevelServices()
{
  return current_services;
}

void SetLevelServices(level_services_c* _services)
{
  current_services = _services;
}
