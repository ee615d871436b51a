// The settings store at its bounds against a player's everyday store: the
// start's reads of the settings, the bindings and the career, a won
// mission's save and one click on the music slider (the options' save), each
// through the game's own savers on a store file in a temporary folder.
//
// The stores: "small", the game's own values alone; "short values", the
// most keys and values a store holds besides the game's (262,143 short
// values under one key, 5.8 MB); "long keys", sibling keys of long names up
// to the largest file a store reads (16 MiB). A save writes the whole file
// and flushes it to the disk, so its time is the disk's as much as the
// program's. Times are wall-clock per operation.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/input/controllers.h"
#include "app/player.h"
#include "app/settings.h"
#include "platform/input/fake_input.h"
#include "platform/registry_store.h"

namespace {

enum store_e { small_store, short_values, long_keys };

const char* const store_names[] = {"small", "short values", "long keys"};

// The others' part of each store file: what another program, or a player's
// hand, left there.
std::string OthersText(store_e _store)
{
  std::string text;
  if (_store == short_values) {
    text += "key \"Software\\\\Other\"\n";
    for (size_t i = 1; i < registry_max_entries; ++i)
      text += "dword \"v" + std::to_string(i) + "\" 1\n";
  } else if (_store == long_keys) {
    // Room is left for the game's own values.
    const size_t room = 64 << 10;
    const std::string name(240, 'k');
    for (size_t i = 0; text.size() + room < registry_max_file_size; ++i)
      text += "key \"Software\\\\Other\\\\" + name + std::to_string(i) + "\"\n";
  }
  return text;
}

// A folder holding the store, with the game's own values saved into it, as
// the current user's store.
class store_folder_c {
public:
  explicit store_folder_c(store_e _store)
  {
    char name[] = "/tmp/velmora-bench-XXXXXX";
    folder = mkdtemp(name);
    std::ofstream(folder / "registry.txt", std::ios::binary)
        << "velmora registry 1\n" << OthersText(_store) << "end\n";
    Start();
    settings_c settings;
    settings.Load();
    settings.Save();
    player_c career;
    career.Load();
    controllers_c controllers(nullptr, std::make_unique<fake_input_system_c>());
    controllers.SaveToRegistry(settings_company, settings_product, bindings_registry_value, bindings_registry_version);
  }
  ~store_folder_c()
  {
    registry_store_c::SetCurrentUserFolder({});
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // The store as a new start of the game meets it.
  void Start()
  {
    registry_store_c::SetCurrentUserFolder(folder);
    PrepareSettingsStore();
  }

private:
  std::filesystem::path folder;
};

void StartReadsTheStore(benchmark::State& _state)
{
  const store_e store = store_e(_state.range(0));
  store_folder_c folder(store);
  controllers_c controllers(nullptr, std::make_unique<fake_input_system_c>());
  for (auto _ : _state) {
    folder.Start();
    settings_c settings;
    settings.Load();
    controllers.LoadFromRegistry(settings_company, settings_product, bindings_registry_value, bindings_registry_version);
    player_c career;
    career.Load();
    benchmark::DoNotOptimize(career.progress);
  }
  _state.SetLabel(store_names[store]);
}

// Times one save after another; `_saver` readies what saves (on the store
// it was made for) and gives the save of one change.
void TimeSaves(benchmark::State& _state, const std::function<std::function<bool()>()>& _saver)
{
  const store_e store = store_e(_state.range(0));
  store_folder_c folder(store);
  const std::function<bool()> save = _saver();
  for (auto _ : _state)
    if (!save())
      _state.SkipWithError("the save did not land");
  _state.SetLabel(store_names[store]);
}

void WinSavesTheCareer(benchmark::State& _state)
{
  TimeSaves(_state, [] {
    auto career = std::make_shared<player_c>();
    career->Load();
    return [career] {
      // Wins of missions 3 and 2 in turn: the career goes 4, 3, 4, ...
      career->mission = career->progress = career->progress == 4 ? 2 : 3;
      career->MissionCompleted();
      return career->Save();
    };
  });
}

void SliderClickSavesTheOptions(benchmark::State& _state)
{
  TimeSaves(_state, [] {
    auto settings = std::make_shared<settings_c>();
    settings->Load();
    return [settings] {
      settings->options.music_volume = settings->options.music_volume == 0.5f ? 0.55f : 0.5f;
      return settings->Save();
    };
  });
}

void EveryStore(benchmark::internal::Benchmark* _benchmark)
{
  _benchmark->Arg(small_store)->Arg(short_values)->Arg(long_keys)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(StartReadsTheStore)->Apply(EveryStore);
BENCHMARK(WinSavesTheCareer)->Apply(EveryStore);
BENCHMARK(SliderClickSavesTheOptions)->Apply(EveryStore);

} // namespace
