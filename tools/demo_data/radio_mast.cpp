// The ground base's radio mast, kept in LightWave's older formats: the
// model as an LWOB object and the scene that places it as a version-1
// scene, so that the game's readers of both meet real files in play.
#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/lwo_writer.h"

#include <fstream>
#include <stdexcept>

namespace demo {

void MakeRadioMast(const std::string& _data)
{
  const std::string objects = _data + "/objects/";
  lwo_writer_c mast;
  const auto flat = [](const char* _name, float _r, float _g, float _b, float _luminosity) {
    surface_t surface;
    surface.name = _name;
    surface.color = {_r, _g, _b};
    surface.luminosity = _luminosity;
    return surface;
  };
  const int steel = mast.AddSurface(flat("MastSteel", 0.55f, 0.57f, 0.6f, 0.0f));
  const int paint = mast.AddSurface(flat("MastPaint", 0.85f, 0.2f, 0.15f, 0.0f));
  const int lamp = mast.AddSurface(flat("MastLamp", 1.0f, 0.3f, 0.2f, 1.0f));
  // A tapering four-sided tower 40 m high, its top third painted, a
  // platform under the top and the warning lamp on it.
  mast.AddColumn(0.0f, 0.0f, 0.0f, 27.0f, 2.5f, 1.1f, 4, steel);
  mast.AddColumn(0.0f, 0.0f, 27.0f, 40.0f, 1.1f, 0.3f, 4, paint);
  mast.AddBox({-2.0f, 30.0f, -2.0f}, {2.0f, 30.6f, 2.0f}, steel);
  mast.AddColumn(0.0f, 0.0f, 40.0f, 41.2f, 0.6f, 0.6f, 6, lamp);
  mast.SaveLwob(objects + "mast.lwo");

  // One key: the tower stands where the mission puts the scene.
  std::ofstream scene(objects + "mast.lws", std::ios::binary | std::ios::trunc);
  scene << "LWSC\n"
           "1\n"
           "\n"
           "FirstFrame 1\n"
           "LastFrame 60\n"
           "FrameStep 1\n"
           "\n"
           "LoadObject Objects/mast.lwo\n"
           "ObjectMotion (unnamed)\n"
           "  9\n"
           "  1\n"
           "  0 0 0 0 0 0 1 1 1\n"
           "  0 0 0 0 0\n"
           "EndBehavior 1\n"
           "ShadowOptions 7\n";
  if (!scene) throw std::runtime_error("cannot write " + objects + "mast.lws");
}

} // namespace demo
