#pragma once

#include "menu/control_scene.h"

#include <memory>

class renderer_c;
class scene_c;

// The control scene over a scene of the scene library, read from a scene
// file with the renderer given. The dissolve is the root's; the depth test
// is the root object's flag; a pick is precise, counts translucent objects
// and has no distance limit. The aspect given is one on the menus' 4:3
// screen (GetScreenStretch), so the scene fills its rectangle alike on a
// display of any shape.
class scene_control_scene_c : public control_scene_c {
public:
  // Reads the file; the scene loader's file_error_c propagates.
  scene_control_scene_c(const char* _path, renderer_c* _renderer);
  ~scene_control_scene_c() override;

  void SetPlayRange(float _origin, float _start, float _end, bool _loop) override;
  float Advance(float _time, bool _children) override;
  void Prepare() override;
  void Render() override;
  void SetViewport(float _x, float _y, float _width, float _height) override;
  void SetClipPlanes(float _near, float _far) override;
  void SetAspect(float _aspect) override;
  void SetDissolve(float _dissolve) override;
  void SetDepthTest(bool _on) override;
  const char* Pick(float _x, float _y) override;

  scene_c& GetScene() { return *scene; }

private:
  std::unique_ptr<scene_c> scene;
  // As the file or the control gave it; the scene's own is this on the
  // display drawn to.
  float aspect;
};

// Makes LoadControlScene read scene files into scene_control_scene_c.
void InstallSceneControlSceneLoader();
