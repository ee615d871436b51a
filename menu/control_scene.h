#pragma once

#include <functional>
#include <memory>

class renderer_c;

// The small scene a control draws itself with, as far as the controls use
// it: a play range, the per-frame Advance, Prepare and Render passes, a
// viewport in fractions of the display, clip planes, aspect, dissolve, the
// root object's depth test and a pick through a display position.
//
// The scene library's scene class is wrapped behind this so that the
// controls depend only on these operations; the wrapper is installed with
// SetControlSceneLoader by whoever joins the two (tests install recorders).
class control_scene_c {
public:
  virtual ~control_scene_c() = default;

  // Time origin, range start and end, looping.
  virtual void SetPlayRange(float _origin, float _start, float _end, bool _loop) = 0;
  // Animates the scene (and, with the flag, its children); the local time.
  virtual float Advance(float _time, bool _children) = 0;
  virtual void Prepare() = 0;
  virtual void Render() = 0;
  // Fractions of the display, each clamped to 0..1 by the scene.
  virtual void SetViewport(float _x, float _y, float _width, float _height) = 0;
  virtual void SetClipPlanes(float _near, float _far) = 0;
  virtual void SetAspect(float _aspect) = 0;
  // 0 opaque, 1 invisible.
  virtual void SetDissolve(float _dissolve) = 0;
  // Depth test of the scene's root object.
  virtual void SetDepthTest(bool _on) = 0;
  // The name of the nearest object the camera ray through the display
  // position hits, or null without a camera or a hit.
  virtual const char* Pick(float _x, float _y) = 0;
};

using control_scene_loader_t =
    std::function<std::unique_ptr<control_scene_c>(const char* _path, renderer_c* _renderer)>;

// Installs the loader and returns the one it replaces.
control_scene_loader_t SetControlSceneLoader(control_scene_loader_t _loader);

// Reads the scene file; file_error_c when it cannot be read or no loader is
// installed. Never returns null.
std::unique_ptr<control_scene_c> LoadControlScene(const char* _path, renderer_c* _renderer);
