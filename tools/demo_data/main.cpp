// make_demo_data <data folder>: writes the demo's models, textures, sounds,
// music, ground and scenery below the folder. The build runs it (target
// demo_data) whenever a generator changes; its files are not checked in.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/demo_data/demo_data.h"

int main(int _argc, char** _argv)
{
  if (_argc != 2) {
    std::fprintf(stderr, "usage: make_demo_data <data folder>\n");
    return 2;
  }
  const std::string data = _argv[1];
  try {
    for (const char* folder : {"objects", "sky", "textures", "hud", "menu/textures", "menu/gfx", "sounds", "music", "world"})
      std::filesystem::create_directories(data + "/" + folder);
    demo::MakeModels(data);
    demo::MakeTurret(data);
    demo::MakeEffects(data);
    demo::MakeMaxModels(data);
    demo::MakeActors(data);
    demo::MakeRadioMast(data);
    demo::MakeTextures(data);
    demo::MakeSkyCopies(data);
    demo::MakeSounds(data);
    demo::MakeMusic(data);
    demo::MakeTalk(data);
    demo::MakeTerrain(data);
    demo::MakeFrontEnd(data);
    demo::MakeHud(data);
    demo::MakeScenery(data);
  } catch (const std::exception& _error) {
    std::fprintf(stderr, "make_demo_data: %s\n", _error.what());
    return 1;
  }
  return 0;
}
