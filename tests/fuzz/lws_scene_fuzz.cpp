// Feeds arbitrary bytes to the LightWave scene readers (both text versions,
// chosen by the header the bytes begin with) as "scenes\fuzz.lws", served
// from memory beside a small two-layer object "scenes\ship.lwo" and a scene
// "scenes\other.lws" that names the fuzzed file back. The same bytes go to
// the light and envelope readers. A scene that loads is advanced once. Only
// file errors may come out.
#include "foundation/file_access.h"
#include "fuzz/fuzz_files.h"
#include "foundation/file_error.h"
#include "scene/envelope.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/lwo_builder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {


std::string Ship()
{
  using namespace lwo_bytes;
  return Form("LWO2", Layer(0, "hull") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}}) +
                          Layer(1, "gun") + Points({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}) + Faces({{0, 1, 2}}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  static const bool registered = (RegisterLightWaveReaders(), true);
  (void)registered;
  fuzz_files_c reader;
  reader.files["scenes\\fuzz.lws"] = std::string(reinterpret_cast<const char*>(_data), _size);
  reader.files["scenes\\ship.lwo"] = Ship();
  reader.files["scenes\\other.lws"] = "LWSC\n3\nAddNullObject <fuzz.lws>\n";

  try {
    std::unique_ptr<scene_c> scene(scene_c::Load("scenes\\fuzz.lws", nullptr));
    scene->Advance(0.0f, true);
    scene->Advance(0.5f, true);
  } catch (const file_error_c&) {
  }
  try {
    std::unique_ptr<light_c> light(light_c::Load("scenes\\fuzz.lws"));
  } catch (const file_error_c&) {
  }
  try {
    std::unique_ptr<envelope_c> envelope(envelope_c::Load("scenes\\fuzz.lws"));
    if (envelope != nullptr) envelope->GetValue(0.25f);
  } catch (const file_error_c&) {
  }
  return 0;
}
