#include "tools/demo_data/demo_data.h"

#include "scene/scene.h"

// The scenes of the front end: the loading scene whose one second of time
// the menu state runs through while the menus load, and the career's
// mission maps (empty boards for now), in the engine's own scene format.
namespace demo {

void MakeFrontEnd(const std::string& _data)
{
  scene_c loading("loading", nullptr);
  loading.SetTimeRange(0.0f, 0.0f, 1.0f, false);
  loading.Save((_data + "/menu/gfx/loading1.k7s").c_str());
  for (const char* map : {"map01", "map02", "map03"}) {
    scene_c scene(map, nullptr);
    scene.SetTimeRange(0.0f, 0.0f, 1.0f, true);
    scene.Save((_data + "/menu/gfx/" + map + ".k7s").c_str());
  }
}

} // namespace demo
