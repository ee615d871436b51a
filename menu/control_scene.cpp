/*
 * Loads control scenes through one replaceable loader shared by the whole program.
 * SetControlSceneLoader has to install it before the first LoadControlScene, which otherwise
 * throws.
 */
#include "menu/control_scene.h"

#include <utility>

#include "foundation/file_error.h"
#include "foundation/reading_place.h"

namespace {

// A static inside the function is built on first use, so a loader can be installed even during
// static initialisation.
control_scene_loader_t& Loader()
{
  static control_scene_loader_t loader;
  return loader;
}

} // namespace

// Returns the previous loader, so a caller can put it back later.
control_scene_loader_t SetControlSceneLoader(control_scene_loader_t _loader)
{
  return std::exchange(Loader(), std::move(_loader));
}

std::unique_ptr<control_scene_c> LoadControlScene(const char* _path, renderer_c* _renderer)
{
  const char* path = _path != nullptr ? _path : "";
  reading_place_c::scope_c reading(path);
  if (!Loader())
    throw file_error_c(path, file_error_c::cause_unknown_format, "No scene reader installed");
  // A null result becomes an exception, so callers never receive a null scene.
  std::unique_ptr<control_scene_c> scene = Loader()(path, _renderer);
  if (scene == nullptr)
    throw file_error_c(path, file_error_c::cause_unknown_format);
  return scene;
}
