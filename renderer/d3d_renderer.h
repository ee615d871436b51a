#pragma once

#include <functional>
#include <list>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/graphics/device.h"
#include "renderer/d3d_display_config.h"
#include "renderer/d3d_render_config.h"
#include "renderer/d3d_setup.h"
#include "renderer/d3d_special.h"
#include "scene/renderer.h"

class d3d_font_c;
class map_c;
class material_c;
class null_object_c;
class d3d_geometry_c;
class d3d_texture_c;
class texture_image_c;

// What the 3D pass takes from its scene: the effective ambient colour
// (colour times intensity), the fog settings and whether fog is on, the
// global illumination and reflection maps (each may be null), the dissolve
// and the scene flags (0x4 depth buffer, 0x40000 wireframe, 0x80000 fog,
// 0x100000 glow).
struct d3d_scene_state_t {
  vector3_c ambient;
  d3d_fog_t fog;
  map_c* illumination_map = nullptr;
  map_c* reflection_map = nullptr;
  float dissolve = 0.0f;
  uint flags = 0;
};

// The renderer over the graphics device: the implementation of renderer_c
// every scene, font, map and HUD element draws through.
//
// Responsibilities by source file: object and frame (d3d_renderer.cpp,
// d3d_renderer_frame.cpp), device creation and release
// (d3d_renderer_device.cpp), display modes (d3d_renderer_settings.cpp),
// fonts and text (d3d_renderer_text.cpp), statistics
// (d3d_renderer_stats.cpp). Geometry, textures, the 3D pass and the draw
// operations are added beside them.
//
// Every operation does nothing while the device is lost; the first Swap
// after the device can be reset resets it.
class d3d_renderer_c : public d3d_setup_c, public d3d_render_config_c, public renderer_c {
public:
  // Makes the graphics adapter ("Direct3D object"); null when none is
  // available. Tests install a fake; the default opens OpenGL, once for all
  // holders at a time.
  using adapter_factory_t = std::function<std::shared_ptr<gfx_adapter_c>()>;
  static void SetAdapterFactory(adapter_factory_t _factory);
  static std::shared_ptr<gfx_adapter_c> CreateAdapter();

  // Fonts held at once, the ones no holder uses any more included until
  // they are purged: each is a face of the glyph rasteriser and an atlas,
  // and the game's menus and HUD use a dozen. Past it (once the unused ones
  // are purged) AcquireFont refuses a new font (d3d_error_c cause 7).
  static constexpr size_t most_fonts = 256;
  // What a font takes as it is made, uncounted by the game's allocation
  // functions (the glyph rasteriser's face and size, about 150 KiB with the
  // game's faces): asked of the memory ceiling first. Its atlas asks for
  // itself as the text drawn builds it.
  static constexpr size_t font_bytes = size_t(256) << 10;

  // Takes a copy of the quality settings; opens no device.
  explicit d3d_renderer_c(const d3d_render_config_c& _config);
  ~d3d_renderer_c() override;

  // Device creation and release.
  bool CreateDevice(gfx_window_t _window, bool _windowed);
  void ReleaseDevice();
  // Adapter driver, description and version ("a.b.c.d").
  bool GetAdapterInfo(string_c& _driver, string_c& _description, string_c& _version) const;
  // Lowers the options the device cannot honour; false when it is unusable.
  bool CheckDeviceCaps(bool& _vertical_sync, bool& _w_buffering, bool& _stencil_buffer, int& _max_lights,
                       int& _vertex_processing, bool& _alpha_palette);
  // The display modes of 32-bit and 16-bit formats, ordered.
  bool EnumerateDisplayModes(std::vector<d3d_display_config_c>& _modes);
  // Releases device-pool resources, resets and rebuilds them.
  void ResetDevice();

  // Memory of acquired resources, in bytes.
  int GetGeometryMemory() const;
  int GetTextureMemory() const;
  int GetFontMemory() const;
  // Resource lists, adapter and capability report.
  void GetStatistics(std::ostream& _stream) const;

  // Operations of renderer_c.
  using renderer_c::SetViewport;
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
  void Clear(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil, bool _glow) override;
  int CaptureFrame(image_c& _image) override;
  bool BeginFrame() override;
  bool EndFrame() override;
  bool Begin3D(const scene_c& _scene, const camera_c& _camera, const std::vector<light_c*>& _lights,
               const light_c* _shadow_light) override;
  void End3D() override;
  bool CanDrawBackdrop() const override;
  void SetBackdrop(bool _on) override;
  // Opens the 3D pass from the scene's state; false while the device is
  // lost or the pass is open already.
  bool Begin3D(const d3d_scene_state_t& _scene, const camera_c& _camera, const std::vector<light_c*>& _lights,
               const light_c* _shadow_light);

  // The special drawables from what the renderer reads of them
  // (d3d_renderer_special.cpp); the scene objects' operations below hand
  // their members on to these.
  void DrawEmitter(const d3d_emitter_t& _emitter, const mesh_c* _particles, float _time);
  void DrawTrail(const d3d_trail_t& _trail, const mesh_c* _mesh0, const vector3_c* _heads0, const mesh_c* _mesh1,
                 const vector3_c* _heads1, float _time);
  void DrawWater(const d3d_water_t& _water, const mesh_c* _grid, float _time);
  void DrawTerrain(const d3d_terrain_t& _terrain);
  void DrawSkyBox(const d3d_sky_box_t& _sky_box);
  void DrawForest(const d3d_forest_t& _forest, const std::vector<mesh_c*>& _batches);

  void DrawShadow(const vector3_c& _color, float _intensity) override;
  void DrawForest(const forest_c& _forest, const std::vector<mesh_c*>& _meshes) override;
  void DrawWater(const water_c& _water, const mesh_c* _grid, float _time) override;
  void DrawTerrain(const terrain_c& _terrain) override;
  void DrawSkyBox(const sky_box_c& _sky_box) override;
  void DrawTrail(const trail_c& _trail, const mesh_c* _mesh0, const vector3_c* _cross_points0, const mesh_c* _mesh1,
                 const vector3_c* _cross_points1, float _time) override;
  void DrawEmitter(const emitter_c& _emitter, const mesh_c* _particles, float _time) override;
  void DrawAnimSprite(const anim_sprite_c& _sprite, float _frame_time) override;
  void DrawSprite(const sprite_c& _sprite) override;
  void DrawGeomObject(const geom_object_c& _object, float _local_time, int _pass) override;
  void DrawShadowVolume(const geom_object_c& _object, const vector3_c& _color, float _alpha) override;
  void DrawBone(const bone_c& _bone, const vector3_c& _color, float _alpha) override;
  void DrawBox(const bounding_box_c& _box, const vector3_c& _color, float _alpha, const matrix34_c& _view_transformation) override;
  void DrawLight(const light_c& _light) override;

  bool Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth, bool _stencil) override;
  void DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive, bool _multiply) override;
  void DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply) override;
  void Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply) override;
  void BlendMap(map_c& _map, const vector3_c& _color, float _amount, bool _additive, bool _multiply) override;
  void Glow(float _intensity) override;

  int MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text) override;
  void DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                const vector3_c* _color, float _dissolve) override;

  // State, for the game's debug overlay and for tests.
  gfx_device_c* GetDevice() const { return device.get(); }
  gfx_adapter_c* GetAdapter() const { return direct3d.get(); }
  bool IsDeviceLost() const { return device_lost; }
  bool IsInFrame() const { return in_frame; }
  bool IsIn3D() const { return in_3d; }
  const gfx_present_parameters_t& GetPresentParameters() const { return present_parameters; }
  gfx_format_e GetTextureFormat(int _image_format, bool _cube) const;
  bool HasWBuffering() const { return w_buffering; }
  bool HasStencilBuffer() const { return stencil_buffer; }
  int GetMaxLights() const { return max_lights; }
  int GetColorBits() const { return color_bits; }
  int GetAlphaBits() const { return alpha_bits; }
  int GetDepthBits() const { return depth_bits; }
  int GetStencilBits() const { return stencil_bits; }
  const d3d_texture_c* GetGlowBuffer() const { return glow_buffer; }
  // The distant lights the lighting maps use in the pass (at most three).
  const std::vector<const light_c*>& GetDiffuseLights() const { return diffuse_lights; }
  const std::vector<const light_c*>& GetSpecularLights() const { return specular_lights; }
  // The pass's screen-space rectangles: one strip of four vertices at
  // depth 1, coordinates minus half a pixel; the textured form maps
  // (_u0, _v0) to the first corner and (_u1, _v1) to the opposite one.
  // Each answers whether the device took the draw.
  bool DrawScreenRect(float _x0, float _y0, float _x1, float _y1, uint32 _color);
  bool DrawTexturedScreenRect(float _x0, float _y0, float _x1, float _y1, float _u0, float _v0, float _u1, float _v1);
  // The same with a vertex colour as well.
  bool DrawTexturedScreenRect(float _x0, float _y0, float _x1, float _y1, float _u0, float _v0, float _u1, float _v1, uint32 _color);
  const d3d_texture_c* GetSmallGlowBuffer() const { return glow_buffer_small; }
  const d3d_texture_c* GetTallGlowBuffer() const { return glow_buffer_tall; }
  const d3d_texture_c* GetBlurredGlowBuffer() const { return glow_buffer_blurred; }
  const d3d_texture_c* GetDiffuseMap() const { return diffuse_map; }
  const d3d_texture_c* GetSpecularMap(int _index) const { return specular_maps[_index]; }
  const std::list<d3d_font_c*>& GetFonts() const { return fonts; }
  const std::list<d3d_geometry_c*>& GetGeometries() const { return geometries; }
  const d3d_geometry_c* GetSpriteGeometry() const { return sprite_geometry; }
  const d3d_geometry_c* GetSkyBoxGeometry() const { return sky_box_geometry; }

  // A colour of three 0..1 floats as a device colour with alpha 0.
  static uint32 ConvertColor(const vector3_c& _color);
  // A 0..1 value as a byte: times 255, truncated, clamped (NaN gives 0).
  static uint ColorChannel(float _value);
  // The definitions of the shared geometry: "Sprite Geometry", 256 groups of
  // four corners whose colour's alpha is the group number, and "Sky Box
  // Geometry", one set of four corners per face (+X, -X, +Y, -Y, +Z, -Z).
  static geometry_def_c MakeSpriteGeometryDef();
  static geometry_def_c MakeSkyBoxGeometryDef();
  // Paints one level of a lighting map: grey falling from 255 at the centre
  // to 0 at the edge of the inscribed circle, by the exponent.
  static void PaintLightMap(image_c& _image, float _exponent);

protected:
  void SetDisplaySize(int _width, int _height) override;
  void SetViewport(int _x, int _y, int _width, int _height) override;
  void SetGammaRamp(const std::vector<vector3_c>& _ramp) override;

  // The screen size a full-screen device takes, once the display was
  // switched to it (0 for the adapter's current mode).
  int screen_width = 0;
  int screen_height = 0;

private:
  gfx_format_e ChooseDepthFormat(gfx_format_e _adapter_format, gfx_format_e _back_buffer_format,
                                 const gfx_format_e* _candidates) const;
  gfx_format_e ChooseTextureFormats(gfx_format_e _adapter_format, bool _render_target, bool _cube,
                                    const gfx_format_e* _candidates) const;
  uint ChooseMultisampleType(gfx_format_e _back_buffer_format, gfx_format_e _depth_format, bool _windowed,
                             const uint* _counts) const;
  // Glow render targets of the display size and an eighth of it, when the
  // settings ask for them and the device can make them.
  void CreateGlowBuffers();
  void CreateLightingMaps(gfx_format_e _format, int _image_format);
  // The shared sprite and sky-box geometry (made with the geometry
  // resources; none until then).
  void CreateBuiltinGeometries();
  // Around a device reset: the default-pool buffers of every geometry
  // record, the built-in ones included, go and are uploaded again.
  void ReleaseGeometryBuffers();
  void RefillGeometries();
  // Every geometry record, whatever its count.
  void DeleteGeometries();
  void ResetMembers();

  // 2D passes (d3d_renderer_2d.cpp, d3d_renderer_glow.cpp). Begin2D opens
  // the frame and makes the back buffer the only target; false when nothing
  // may be drawn (device lost, 3D pass open, empty display or viewport).
  bool Begin2D();
  // The state every 2D pass starts from.
  void Set2DState(bool _color_vertex);
  // Blending by opacity (1 - dissolve) and the additive and multiply flags.
  void Set2DBlending(float _opacity, bool _additive, bool _multiply);
  // Stage 0 selects the map's texture for colour, _alpha for alpha; its
  // sampler without wrap; stage 1 off.
  void Set2DMapStage(const d3d_texture_c& _texture, const stage_op_t& _alpha, bool _mip, bool _filter);
  // Special drawables: opacity in the pass, the states they share, a 3x4
  // matrix in _rows vertex registers, the states of particles and trails.
  float OpacityOf(const d3d_drawable_t& _object) const;
  void SetSpecialStates(const d3d_drawable_t& _object, gfx_cull_e _cull, bool _depth_write);
  void SetRegisters(uint _register, const matrix34_c& _matrix, uint _rows);
  void SetParticleStates(const d3d_drawable_t& _object, bool _gouraud);
  // Sprites (d3d_renderer_sprites.cpp): the pass state of a sprite,
  // flare or animated sprite over the shared sprite geometry; its opacity
  // in 0..1.
  float SetupSpritePass(const null_object_c& _object);
  // Filtering by the map and the texture's levels, never wrapping.
  void SetSpriteSampler(uint _sampler, const d3d_texture_c& _texture, const map_c& _map);

public:
  // The glow blur's eight weights (w, w, w, 1): a Gaussian over 15 taps
  // scaled to sum to the strength.
  static void GlowWeights(float _strength, float _weights[8][4]);

private:
  // Geometry objects and their materials.
  void DrawMeshPart(const geom_object_c& _object, const mesh_c& _mesh, uint _set, const material_c& _material, float _frame);
  void SetupMaterial(const geom_object_c& _object, const material_c& _material, float _frame);
  void SetupMaterialStages(const material_c& _material, float _frame, bool _lit, const map_c* _reflection, const map_c* _bump,
                           float _reflection_amount, bool _diffuse_maps, bool _specular_maps);
  void SetupIlluminatedMaterial(const geom_object_c& _object, const material_c& _material, float _frame);
  void SetupIlluminatedMaterialStages(const material_c& _material, float _frame, bool _lit, const vector3_c& _diffuse, float _opacity);
  // A colour-map stage: the map's texture for the frame, coordinates and
  // transformation, its sampler; false when the map gives no texture.
  bool SetMapStage(uint _stage, const map_c& _map, float _frame, const stage_op_t& _color, const stage_op_t& _alpha);
  // Debug shapes: triangles blended, then their edges added.
  void SetDebugStates(bool _depth_test, gfx_blend_e _source, gfx_blend_e _destination);
  void DrawDebugShape(const std::vector<vector3_c>& _points, const std::vector<uint16>& _triangles,
                      const std::vector<uint16>& _lines, bool _line_strip, uint32 _color, bool _lines_only);
  // Grows the shared screen-space vertex array of the text passes and fills
  // it; the number of vertices. The place is 64-bit, as the pen moving from
  // it is: a text may start far off and run into the viewport.
  uint BuildTextQuads(d3d_font_c& _font, int64 _x, int64 _y, const char16_t* _text, const vector3_c& _color,
                      float _dissolve);

  gfx_window_t window = nullptr;
  std::shared_ptr<gfx_adapter_c> direct3d;
  std::unique_ptr<gfx_device_c> device;
  uint adapter = 0;
  gfx_adapter_identifier_t adapter_identifier{};
  // Per image format, the device format of plain (row 0) and cube (row 1)
  // textures; unknown when unsupported.
  gfx_format_e texture_formats[2][14]{};
  gfx_present_parameters_t present_parameters{};
  int vertex_processing = 0;
  int max_lights = 0;
  bool w_buffering = false;
  bool stencil_buffer = false;
  int color_bits = 0;
  int alpha_bits = 0;
  int depth_bits = 0;
  int stencil_bits = 0;
  d3d_texture_c* glow_buffer = nullptr;
  d3d_texture_c* glow_buffer_small = nullptr;
  // The small buffer blurred down, for the frame to take one filtered texel
  // per pixel instead of the whole blur: at the small buffer's size with a
  // row beyond each edge, or at the frame's height (see Glow).
  d3d_texture_c* glow_buffer_blurred = nullptr;
  d3d_texture_c* glow_buffer_tall = nullptr;
  d3d_texture_c* diffuse_map = nullptr;
  d3d_texture_c* specular_maps[10] = {};
  d3d_texture_c* illumination_cube_map = nullptr;
  d3d_geometry_c* sprite_geometry = nullptr;
  d3d_geometry_c* sky_box_geometry = nullptr;
  std::list<d3d_geometry_c*> geometries;
  std::list<d3d_texture_c*> textures;
  std::list<d3d_font_c*> fonts;
  int display_width = 0;
  int display_height = 0;
  int viewport_x = 0;
  int viewport_y = 0;
  int viewport_width = 0;
  int viewport_height = 0;
  bool device_lost = false;
  bool in_frame = false;
  bool in_3d = false;
  float scene_opacity = 1.0f;
  // The 3D pass.
  const camera_c* current_camera = nullptr;
  const light_c* shadow_light = nullptr;
  bool fog_on = false;
  d3d_fog_t fog;
  map_c* illumination_map = nullptr;
  map_c* reflection_map = nullptr;
  bool depth_test = false;
  bool glow = false;
  std::vector<const light_c*> diffuse_lights;
  std::vector<const light_c*> specular_lights;
};

// The renderer that switches the display to its mode for its lifetime.
class fullscreen_d3d_renderer_c : public d3d_renderer_c, public d3d_display_config_c {
public:
  // Throws d3d_error_c: cause 1 when the mode cannot be set, 2 when no
  // device can be made.
  fullscreen_d3d_renderer_c(gfx_window_t _window, const d3d_render_config_c& _config,
                            const d3d_display_config_c& _display);
  // Releases the device and gives the desktop its mode back.
  ~fullscreen_d3d_renderer_c() override;

private:
  // Without a mode of its own: the window full screen in the desktop's mode.
  void KeepDesktopMode(gfx_window_t _window);
  // Gives the desktop its mode back when this renderer changed it.
  void RestoreMode();

  // The adapter that switched the display, kept to switch it back.
  std::shared_ptr<gfx_adapter_c> display_adapter;
  bool mode_changed = false;
};
