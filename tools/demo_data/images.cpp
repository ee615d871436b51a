#include "tools/demo_data/demo_data.h"

#include <string>

#include "image/image.h"

namespace demo {

void MakeSkyCopies(const std::string& _data)
{
  // The dogfight's sky is JPEG and the bombing run's is PSD, so the demo
  // missions read every picture format the game takes: each face is the PNG
  // face MakeTextures painted, written again in the other codec. The JPEG
  // faces drop nothing that matters (the sky has no alpha), and a PSD file
  // keeps the pixels unchanged.
  const std::string sky = _data + "/sky/sky_";
  for (const char* face : {"right", "left", "up", "down", "front", "back"}) {
    image_c painted((sky + face + ".png").c_str());
    painted.ChangeFormat(format_e::bgr);
    painted.Save((sky + face + ".jpg").c_str(), image_c::type_e::jpeg);
    painted.Save((sky + face + ".psd").c_str(), image_c::type_e::psd);
  }
}

} // namespace demo
