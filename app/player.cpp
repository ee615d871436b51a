/*
 * Loads, saves and advances the career progress, which lives in the registry under the current
 * user.
 */
#include "app/player.h"

#include "app/settings.h"
#include "app/shared_flags.h"
#include "platform/registry_key.h"

void player_c::Load()
{
  const std::string path = GetProductKeyPath(settings_company, settings_product);
  registry_key_c key;
  key.Open(registry_store_c::CurrentUser(), path.c_str());
  if (!key.ReadDword(progress_value, progress)) {
    progress = 0;
    // Closed first, since Save opens the same key itself.
    key.Close();
    Save();
  }
}

bool player_c::Save() const
{
  registry_store_c& store = registry_store_c::CurrentUser();
  registry_batch_c batch(store);
  registry_key_c key;
  const bool written = key.Create(store, GetProductKeyPath(settings_company, settings_product).c_str()) &&
                       key.WriteDword(progress_value, progress);
  // Commit comes first so that it runs even when a write failed.
  return batch.Commit() && written;
}

void player_c::MissionCompleted()
{
  if (mission < progress || mission >= max_missions)
    return;
  // Winning mission 18 unlocks 19; winning 19 leaves the progress at 19.
  if (mission < max_missions - 1)
    progress = mission + 1;
  if (mission == max_missions - 1)
    shared_flags[shared_flag_play_outro] = true;
}
