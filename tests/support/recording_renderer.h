#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scene/renderer.h"

namespace velmora_test {

// A renderer that draws nothing and writes down every call, so scene tests
// can check what a frame asks of the device and in which state.
//
// It keeps the frame and 3D-pass state as the renderer contract describes
// (Begin3D and 2D operations open the frame; Clear, Swap and CaptureFrame
// close pass and frame) and notes that state on every call, but it never
// refuses a call: checking the state is the test's business.
//
// Every acquisition gets a handle of its own (definitions are not shared by
// key here); counts show whether each one was released exactly once.
class recording_renderer_c : public renderer_c {
public:
  struct call_t {
    std::string operation;
    // The scalar arguments as text ("%g" for floats, 0/1 for flags, ints).
    std::string arguments;
    // The first object argument (definition, scene, object, map, font or
    // handle), or null.
    const void* object = nullptr;
    // The state the operation found (BeginFrame, EndFrame, Begin3D, End3D)
    // or acted in (every other one, after opening or closing the frame
    // itself as the contract says).
    bool in_frame = false;
    bool in_3d = false;
  };

  struct handle_counts_t {
    int acquisitions = 0;
    int releases = 0;
    int rebuilds = 0;
    int updates = 0;
  };
  template <typename definition_t>
  struct handle_t : handle_counts_t {
    const definition_t* definition = nullptr;
  };
  struct geometry_t : geometry_handle_c, handle_t<geometry_def_c> {};
  struct texture_t : texture_handle_c, handle_t<texture_def_c> {};
  struct font_t : font_handle_c, handle_t<font_def_c> {};

  using renderer_c::SetViewport;

  // The operations in call order.
  std::vector<std::string> GetOperations() const;
  // How often the operation was called.
  int Count(const std::string& _operation) const;
  void ClearCalls() { calls.clear(); }

  // The handle records behind handles this renderer gave out.
  static geometry_t& Of(geometry_handle_c* _handle) { return *static_cast<geometry_t*>(_handle); }
  static texture_t& Of(texture_handle_c* _handle) { return *static_cast<texture_t*>(_handle); }
  static font_t& Of(font_handle_c* _handle) { return *static_cast<font_t*>(_handle); }

  geometry_handle_c* AcquireGeometry(const geometry_def_c& _definition) override;
  void ReleaseGeometry(geometry_handle_c* _geometry) override;
  void UpdateGeometry(geometry_handle_c* _geometry) override;
  void RebuildGeometry(geometry_handle_c* _geometry) override;
  texture_handle_c* AcquireTexture(const texture_def_c& _definition) override;
  void ReleaseTexture(texture_handle_c* _texture) override;
  void RebuildTexture(texture_handle_c* _texture) override;
  font_handle_c* AcquireFont(const font_def_c& _definition) override;
  void ReleaseFont(font_handle_c* _font) override;
  void RebuildFont(font_handle_c* _font) override;
  void PurgeGeometries() override;
  void PurgeTextures() override;
  void PurgeFonts() override;

  void Swap() override;
  void Clear(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil,
             bool _glow) override;
  int CaptureFrame(image_c& _image) override;
  bool BeginFrame() override;
  bool EndFrame() override;
  bool Begin3D(const scene_c& _scene, const camera_c& _camera, const std::vector<light_c*>& _lights,
               const light_c* _shadow_light) override;
  void End3D() override;
  // Answers backdrop_ready; SetBackdrop is written down.
  bool CanDrawBackdrop() const override { return backdrop_ready; }
  void SetBackdrop(bool _on) override;

  void DrawShadow(const vector3_c& _color, float _intensity) override;
  void DrawForest(const forest_c& _forest, const std::vector<mesh_c*>& _meshes) override;
  void DrawWater(const water_c& _water, const mesh_c* _grid, float _time) override;
  void DrawTerrain(const terrain_c& _terrain) override;
  void DrawSkyBox(const sky_box_c& _sky_box) override;
  void DrawTrail(const trail_c& _trail, const mesh_c* _mesh0, const vector3_c* _cross_points0,
                 const mesh_c* _mesh1, const vector3_c* _cross_points1, float _time) override;
  void DrawEmitter(const emitter_c& _emitter, const mesh_c* _particles, float _time) override;
  void DrawAnimSprite(const anim_sprite_c& _sprite, float _frame_time) override;
  void DrawSprite(const sprite_c& _sprite) override;
  void DrawGeomObject(const geom_object_c& _object, float _local_time, int _pass) override;
  void DrawShadowVolume(const geom_object_c& _object, const vector3_c& _color, float _alpha) override;
  void DrawBone(const bone_c& _bone, const vector3_c& _color, float _alpha) override;
  void DrawBox(const bounding_box_c& _box, const vector3_c& _color, float _alpha,
               const matrix34_c& _view_transformation) override;
  void DrawLight(const light_c& _light) override;

  bool Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil) override;
  void DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive, bool _multiply) override;
  void DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply) override;
  void Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply) override;
  void BlendMap(map_c& _map, const vector3_c& _color, float _amount, bool _additive, bool _multiply) override;
  void Glow(float _intensity) override;

  // Each character measures glyph_width × glyph_height pixels.
  int MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text) override;
  void DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                const vector3_c* _color, float _dissolve) override;

  std::vector<call_t> calls;
  // The last ramp handed to SetGammaRamp.
  std::vector<vector3_c> gamma_ramp;
  int glyph_width = 8;
  int glyph_height = 16;
  bool in_frame = false;
  bool in_3d = false;
  bool backdrop_ready = false;

  std::vector<std::unique_ptr<geometry_t>> geometries;
  std::vector<std::unique_ptr<texture_t>> textures;
  std::vector<std::unique_ptr<font_t>> fonts;

protected:
  void SetDisplaySize(int _width, int _height) override;
  void SetViewport(int _x, int _y, int _width, int _height) override;
  void SetGammaRamp(const std::vector<vector3_c>& _ramp) override;

private:
  void Record(const char* _operation, const void* _object, std::string _arguments = {});
  // Records a call on a handle and counts it in the handle's record.
  template <typename handle_base_t>
  void Note(const char* _operation, handle_base_t* _handle, int handle_counts_t::*_count);
  // 2D operations open the frame; Clear, Swap and CaptureFrame close it.
  void Open2D();
  void CloseFrame();
};

} // namespace velmora_test
