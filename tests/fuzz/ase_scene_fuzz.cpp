// Feeds arbitrary bytes to the ASE reader as "scenes\fuzz.ase". Seeds:
// seeds/ase_scene, and any folder of real exports given as a further corpus
// (Debian's assimp-testmodels puts some under /usr/share/assimp/models/ASE).
#include "max_scene_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  velmora_fuzz::LoadMaxScene("scenes\\fuzz.ase", _data, _size);
  return 0;
}
