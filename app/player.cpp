#include "app/player.h"

#include "app/settings.h"
#include "app/shared_flags.h"
#include "platform/registry_key.h"

namespace {

constexpr const char* progress_value = "current player";

} // namespace

void player_c::Load()
{
  const std::string path = GetProductKeyPath(settings_company, settings_product);
  registry_key_c key;
  key.Open(registry_store_c::CurrentUser(), path.c_str());
  if (!key.ReadDword(progress_value, progress)) {
    progress = 0;
    key.Close();
    Save();
  }
}

void player_c::Save() const
{
  registry_key_c key;
  key.Create(registry_store_c::CurrentUser(), GetProductKeyPath(settings_company, settings_product).c_str());
  key.WriteDword(progress_value, progress);
}

void player_c::MissionCompleted()
{
  if (mission < progress || mission >= max_missions)
    return;
  if (mission < max_missions - 1)
    progress = mission + 1;
  Save();
  if (mission == max_missions - 1)
    shared_flags[shared_flag_play_outro] = true;
}
