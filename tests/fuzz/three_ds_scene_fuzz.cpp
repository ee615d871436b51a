// Feeds arbitrary bytes to the 3DS reader as "scenes\fuzz.3ds". Seeds:
// seeds/three_ds_scene, and any folder of real files given as a further
// corpus (Debian's assimp-testmodels puts some under /usr/share/assimp/models/3DS).
#include "max_scene_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  velmora_fuzz::LoadMaxScene("scenes\\fuzz.3ds", _data, _size);
  return 0;
}
