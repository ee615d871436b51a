/*
 * Implements the renderer interface with calls that do no work, so that code written against
 * renderer_c can go through a whole frame without drawing. The class adds no fields: the size and
 * viewport its constructor receives go to renderer_c, and no call here depends on an earlier one.
 */
#pragma once

#include "scene/renderer.h"

// A renderer that keeps the display size and draws nothing: the engine
// services stand it in for the full-screen renderer until that one is part
// of the build (see engine_backends.cpp). It hands out no resources (every
// acquisition answers null) and every frame operation succeeds.
class null_renderer_c : public renderer_c {
public:
  null_renderer_c(int _width, int _height);

  using renderer_c::SetViewport;

  // Callers have to accept a null handle as the ordinary answer. The release, update and rebuild
  // calls ignore their argument, so passing that null back is harmless.
  geometry_handle_c* AcquireGeometry(const geometry_def_c&) override { return nullptr; }
  void ReleaseGeometry(geometry_handle_c*) override {}
  void UpdateGeometry(geometry_handle_c*) override {}
  void RebuildGeometry(geometry_handle_c*) override {}
  texture_handle_c* AcquireTexture(const texture_def_c&) override { return nullptr; }
  void ReleaseTexture(texture_handle_c*) override {}
  void RebuildTexture(texture_handle_c*) override {}
  font_handle_c* AcquireFont(const font_def_c&) override { return nullptr; }
  void ReleaseFont(font_handle_c*) override {}
  void RebuildFont(font_handle_c*) override {}
  void PurgeGeometries() override {}
  void PurgeTextures() override {}
  void PurgeFonts() override {}

  void Swap() override {}
  void Clear(const vector3_c&, int, bool, bool, bool, bool) override {}
  // The image is left as the caller passed it, so its contents are not a picture of the frame.
  int CaptureFrame(image_c&) override { return 0; }
  // No pairing is checked: EndFrame answers true even without a BeginFrame before it.
  bool BeginFrame() override { return true; }
  bool EndFrame() override { return true; }
  bool Begin3D(const scene_c&, const camera_c&, const std::vector<light_c*>&, const light_c*) override { return true; }
  void End3D() override {}

  void DrawShadow(const vector3_c&, float) override {}
  void DrawForest(const forest_c&, const std::vector<mesh_c*>&) override {}
  void DrawWater(const water_c&, const mesh_c*, float) override {}
  void DrawTerrain(const terrain_c&) override {}
  void DrawSkyBox(const sky_box_c&) override {}
  void DrawTrail(const trail_c&, const mesh_c*, const vector3_c*, const mesh_c*, const vector3_c*, float) override {}
  void DrawEmitter(const emitter_c&, const mesh_c*, float) override {}
  void DrawAnimSprite(const anim_sprite_c&, float) override {}
  void DrawSprite(const sprite_c&) override {}
  void DrawGeomObject(const geom_object_c&, float, int) override {}
  void DrawShadowVolume(const geom_object_c&, const vector3_c&, float) override {}
  void DrawBone(const bone_c&, const vector3_c&, float) override {}
  void DrawBox(const bounding_box_c&, const vector3_c&, float, const matrix34_c&) override {}
  void DrawLight(const light_c&) override {}

  bool Fill(const vector3_c&, int, bool, bool, bool) override { return true; }
  void DrawMapAt(map_c&, int, int, float, bool, bool) override {}
  void DrawMap(map_c&, float, bool, bool) override {}
  void Blend(const vector3_c&, float, bool, bool) override {}
  void BlendMap(map_c&, const vector3_c&, float, bool, bool) override {}
  void Glow(float) override {}

  // Writes zero to both sizes, so a caller's uninitialised variables become defined. Centring text
  // in 640 pixels then gives (640 - 0) / 2 = 320.
  int MeasureText(const font_c&, int& _width, int& _height, const char16_t*) override;
  void DrawText(const font_c&, int, int, int, int, const char16_t*, const vector3_c*, float) override {}

protected:
  void SetDisplaySize(int, int) override {}
  // Declaring this override hides the base class's other SetViewport overloads; the
  // using-declaration above brings them back, and the constructor needs the five-argument one.
  void SetViewport(int, int, int, int) override {}
  void SetGammaRamp(const std::vector<vector3_c>&) override {}
};
