#pragma once

#include <vector>

#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"

class anim_sprite_c;
class bone_c;
class bounding_box_c;
class camera_c;
class emitter_c;
class font_c;
class font_def_c;
class forest_c;
class geom_object_c;
class geometry_def_c;
class image_c;
class light_c;
class map_c;
class matrix34_c;
class mesh_c;
class scene_c;
class sky_box_c;
class sprite_c;
class terrain_c;
class texture_def_c;
class trail_c;
class water_c;

// Opaque device resources handed out by a renderer. The scene library
// stores them, passes them back to draw and release operations and releases
// each exactly once per acquisition; it never looks inside or deletes one.
// Each implementation derives its own records from these.
class geometry_handle_c {
protected:
  virtual ~geometry_handle_c() = default;
};
class texture_handle_c {
protected:
  virtual ~texture_handle_c() = default;
};
class font_handle_c {
protected:
  virtual ~font_handle_c() = default;
};

// The scene library's only door to the graphics device.
//
// A small non-virtual base part (display size and aspect, the viewport, the
// gamma-ramp parameters and a text log) under 45 pure virtual operations.
// Scene objects keep a renderer_c* (never owned) to obtain shared resources
// and draw themselves; the scene passes clear, open and close the 3D pass
// and draw shadows, maps and glow; the game draws its frame, HUD and menus
// through the same object. Any implementation that keeps the contract below
// lets the scene library run, including one that draws nothing.
//
// Contract every implementation keeps (the scene library relies on it):
// - Resources are shared by their definitions' key texts compared without
//   regard to letter case, with reference counts: an acquisition of an
//   existing key returns that handle with its count raised. A geometry whose
//   definition has `dynamic` or `vertex_shader` set is never shared and is
//   destroyed at its release; other resources at count 0 stay until the
//   matching Purge.
// - 3D drawing acts only between Begin3D and End3D; 2D operations act only
//   outside a 3D pass and open the frame themselves when none is open.
//   Clear, Swap and CaptureFrame close an open pass and frame first. The 3D
//   pass does not nest. Calls in the wrong state, and every call while the
//   device cannot draw (lost), do nothing; callers do not test results.
// - Begin3D takes from the scene its viewport, wireframe flag, ambient colour
//   times intensity, fog flag and fog record, global illumination and
//   reflection maps, dissolve (every object's alpha is multiplied by one
//   minus it), depth-test flag (an object is depth-tested only when the
//   scene's and its own flags are both set) and glow flag; from the camera
//   its projection and view; at most four of the lights; the shadow light is
//   the one shadow volumes are extruded from.
// - The implementation calls ChangeDisplaySize whenever its surface is
//   created or resized.
// - AcquireGeometry of a new device geometry first welds the definition in
//   place (it and every definition sharing its primitive sets lose the weld
//   flag), then validates it; a definition that does not validate is refused
//   with the implementation's exception. Indexed point, line and triangle
//   sets draw as lists; line and triangle sets without indices as a strip of
//   their vertices. Indices are 16-bit below 65536 vertices, else 32-bit. A
//   device vertex holds only the components the format declares.
// - Texture building makes the definition's image when it has none and drops
//   it again after the upload when it was made only for that.
// - Map stages: a map's texture set selects the vertex coordinate set, its UV
//   transformation (when it has one) the stage transform, wrap repeat or
//   clamp, filtering linear (anisotropic where configured) or nearest; a
//   second colour layer combines by its blending value: 1 modulate,
//   2 modulate doubled, 3 add, 4 by the alpha so far; other values leave the
//   layer out.
// - DrawGeomObject: nothing without a current mesh; draws it (blended with
//   the morph target by its morph value when there is one) with the palette
//   of 19 matrices (entry 0 the object's view transformation). Pass 0 draws
//   the primitive sets whose material is opaque, only when the object's total
//   dissolve is not above 0; pass 1 the sets whose material is not opaque, or
//   every set with a material when the total dissolve is above 0. A set
//   without material is never drawn. The local time drives animated maps.
// - DrawShadowVolume: nothing without a shadow light or shadow-volume mesh;
//   alpha 1 writes the volume into the stencil buffer, below 1 shows it
//   blended in the colour; back-facing vertices are extruded along the light
//   by the object's shadow depth (without limit when it is FLT_MAX).
// - AcquireFont refuses a height not above 0 with the implementation's
//   exception; bold, italic, underline and strikeout select those styles;
//   quality 0 unsmoothed, 1 smoothed, 2 sub-pixel where offered.
// - Sprites: texture from the sprite's map, placement from its view
//   transformation, always clamped; DrawAnimSprite filters between frames
//   when the sprite's flag 0x10000 is set.
// - DrawForest, DrawWater, DrawTerrain, DrawSkyBox, DrawTrail, DrawEmitter:
//   nothing outside a 3D pass; depth test when the object's flag 0x4 and the
//   scene's flag 0x04 are both set; fog, where used, when the object's flag
//   0x10 is set and the scene's fog is on; textures mipmapped when they have
//   more than one level.
//   * DrawForest: nothing for an empty list or without a colour map; opaque,
//     alpha-tested against 0.5, fogged, the colour map's first frame, every
//     mesh in list order with the forest's view transformation.
//   * DrawWater: nothing without a mesh or a reflection map with a device
//     texture; blended (one, one minus source alpha), no fog; the reflection
//     map's first frame, plus the caustic map's frame for the time when a
//     caustic map exists, caustic scale and intensity are above 0 and the
//     device has a second stage. Shader inputs "proj_transformation",
//     "world_transformation", "waves_dir_x", "waves_dir_z", "waves_offset"
//     (|wave velocity| × time), "waves_amp", "waves_freq" (2π / length),
//     "camera_pos", "inv_caustic_scale", "caustic_intensity",
//     "inv_visibility_range" (0 for a range of FLT_MAX or more).
//   * DrawTerrain: nothing without the patch's mesh or map 0; opaque, fogged;
//     map 0 through its coordinate set and UV transformation; map 1 in a
//     second stage when it exists and the device has one, coordinates from
//     the point's position in the patch's space and map 1's transformation,
//     combined by its blending value (1 modulate, 2 doubled, 3 add, other
//     values leave it out).
//   * DrawSkyBox: nothing when no face has a map; opaque, fogged; the
//     renderer's own "Sky Box Geometry" with the sky box's view
//     transformation, face i only when map i exists.
//   * DrawTrail: nothing when either mesh is null; additive (source alpha,
//     one) when the trail's flag 0x1000 is set, else (source alpha, one minus
//     source alpha); alpha-tested against 0.01; no fog; the colour map's
//     first frame, clamped. Shader inputs: (alpha = (1 − trail's total
//     dissolve) × (1 − scene's dissolve), time, lifetime, 1 / lifetime) and
//     each mesh's two cross points.
//   * DrawEmitter: nothing without a mesh; blending and alpha test as for
//     trails; no fog; the colour map's frame for the time, clamped; the
//     emitter's world transformation precedes the view-projection unless its
//     flag 0x80000 is set; flag 0x20000 selects the screen-aligned shader,
//     else one of five by self targeting (0x40000), spin and particle
//     rotation. Shader inputs "cur_time", "half_gravity", "start_scale",
//     "end_scale", "start_color", "end_color", "projection", "rotation",
//     "target".
//
// Frame order of a game frame: renderer Clear (through the scene's Clear),
// BeginFrame, each scene's Render (Begin3D … End3D, then Glow and maps), 2D
// drawing, EndFrame, Swap.
//
// The base part reports nothing and throws nothing. Main thread only.
class renderer_c {
public:
  // Entries of a gamma ramp handed to SetGammaRamp.
  static constexpr uint gamma_ramp_size = 256;
  // The log takes lines while it holds fewer bytes than this.
  static constexpr uint log_limit = 0x4000;
  static constexpr float max_contrast = 0.99999988f;

  renderer_c() = default;
  renderer_c(const renderer_c&) = delete;
  renderer_c& operator=(const renderer_c&) = delete;
  virtual ~renderer_c() = default;

  // Display width and height become the arguments (negative ones 0); the
  // display aspect, the shape of a pixel, becomes (height × 4) / (width × 3)
  // when both are at least 1, else 1: the surface fills a 4:3 monitor. Then
  // SetDisplaySize gets the unclamped arguments.
  void ChangeDisplaySize(int _width, int _height);
  // The same on a monitor of the proportions _aspect_width : _aspect_height:
  // the display aspect is (height × _aspect_width) / (width × _aspect_height),
  // 1 when any of the four is below 1. A surface of the monitor's own shape
  // thus has square pixels, and the camera projection the surface's shape.
  void ChangeDisplaySize(int _width, int _height, int _aspect_width, int _aspect_height);

  // Clamps the rectangle into the display, stores it and the aspect, then
  // hands the clamped rectangle to the virtual SetViewport.
  void SetViewport(int _x, int _y, int _width, int _height, float _aspect);
  // Fractions of the display, each product truncated toward zero.
  void SetRelativeViewport(float _x, float _y, float _width, float _height, float _aspect);

  // Appends the text and a line feed while the log holds fewer than
  // log_limit bytes, so the last line taken may carry it past the limit.
  void Log(const char* _text);
  const string_c& GetLog() const { return log; }

  // Each setter clamps its value; an unchanged value does nothing at all,
  // a changed one marks the ramp changed and, with _update, rebuilds it now.
  void SetBrightness(float _value, bool _update);  // -1 … 1
  void SetContrast(float _value, bool _update);    // ±max_contrast
  void SetGamma(float _value, bool _update);       // at least FLT_EPSILON
  void SetLevels(float _value, bool _update);      // 0 … 1, 1 = no quantisation
  void SetInvert(bool _value, bool _update);
  // Rebuilds the ramp when it changed and hands it to SetGammaRamp.
  void UpdateGammaRamp();

  int GetDisplayWidth() const { return display_width; }
  int GetDisplayHeight() const { return display_height; }
  float GetDisplayAspect() const { return display_aspect; }
  int GetViewportX() const { return viewport_x; }
  int GetViewportY() const { return viewport_y; }
  int GetViewportWidth() const { return viewport_width; }
  int GetViewportHeight() const { return viewport_height; }
  // The camera projection uses viewport aspect × display aspect.
  float GetViewportAspect() const { return viewport_aspect; }
  float GetBrightness() const { return brightness; }
  float GetContrast() const { return contrast; }
  float GetGamma() const { return gamma; }
  float GetLevels() const { return levels; }
  bool GetInvert() const { return invert; }
  bool IsGammaRampChanged() const { return ramp_changed; }

  // --- Resources. Geometry with neither `dynamic` nor `vertex_shader` is
  // shared by key; with either it always gets a resource of its own.
  virtual geometry_handle_c* AcquireGeometry(const geometry_def_c& _definition) = 0;
  virtual void ReleaseGeometry(geometry_handle_c* _geometry) = 0;
  // Sends the definition's current vertices and indices again; only a
  // `dynamic` geometry reacts.
  virtual void UpdateGeometry(geometry_handle_c* _geometry) = 0;
  // Rebuilds from the stored definition; the handle stays valid.
  virtual void RebuildGeometry(geometry_handle_c* _geometry) = 0;
  virtual texture_handle_c* AcquireTexture(const texture_def_c& _definition) = 0;
  virtual void ReleaseTexture(texture_handle_c* _texture) = 0;
  virtual void RebuildTexture(texture_handle_c* _texture) = 0;
  virtual font_handle_c* AcquireFont(const font_def_c& _definition) = 0;
  virtual void ReleaseFont(font_handle_c* _font) = 0;
  // Rebuilds the font's glyph textures; the handle stays valid.
  virtual void RebuildFont(font_handle_c* _font) = 0;
  // Destroy every resource of the kind whose count is at most 0.
  virtual void PurgeGeometries() = 0;
  virtual void PurgeTextures() = 0;
  virtual void PurgeFonts() = 0;

protected:
  // Reached only through ChangeDisplaySize: the surface takes the size;
  // fonts are rebuilt when the height changed.
  virtual void SetDisplaySize(int _width, int _height) = 0;
  // Reached only through the clamping SetViewport above: every later
  // operation draws and clears inside this pixel rectangle. An
  // implementation that overrides it adds `using renderer_c::SetViewport;`.
  virtual void SetViewport(int _x, int _y, int _width, int _height) = 0;
  // Reached only through UpdateGammaRamp: gamma_ramp_size grey RGB triples in
  // 0 … 1; any other number of entries is ignored.
  virtual void SetGammaRamp(const std::vector<vector3_c>& _ramp) = 0;

public:
  // --- Frame.
  // Closes an open pass and frame, then presents.
  virtual void Swap() = 0;
  // Closes an open pass and frame, then clears the viewport: colour when
  // _target, depth to 1.0 when _depth, stencil to the value when _stencil
  // (where the surface has one), and the glow buffer to black when _glow as
  // well; nothing when none of target, depth and stencil is asked.
  virtual void Clear(const vector3_c& _color, int _stencil_value, bool _target, bool _depth,
                     bool _stencil, bool _glow) = 0;
  // Closes an open pass and frame and copies the viewport of the last
  // presented frame into the image.
  virtual int CaptureFrame(image_c& _image) = 0;
  // A second BeginFrame while a frame is open does nothing.
  virtual bool BeginFrame() = 0;
  virtual bool EndFrame() = 0;
  // Opens the frame when needed, then the 3D pass (see the contract above).
  virtual bool Begin3D(const scene_c& _scene, const camera_c& _camera,
                       const std::vector<light_c*>& _lights, const light_c* _shadow_light) = 0;
  virtual void End3D() = 0;
  // A backdrop drawn last: while set, 3D drawing lands on the far plane,
  // tested (less or equal) against the depth buffer and never writing it,
  // so a scene drawn then, after another scene's solid objects, shows only
  // where they left the depth clear, as if it had been drawn before them.
  // A renderer that cannot (no depth buffer, or none of its own) answers
  // false and the backdrop is drawn first.
  virtual bool CanDrawBackdrop() const { return false; }
  virtual void SetBackdrop(bool) {}

  // --- 3D only.
  // Darkens what the shadow volumes left in the stencil buffer; nothing when
  // the intensity is not above 0.
  virtual void DrawShadow(const vector3_c& _color, float _intensity) = 0;
  virtual void DrawForest(const forest_c& _forest, const std::vector<mesh_c*>& _meshes) = 0;
  virtual void DrawWater(const water_c& _water, const mesh_c* _grid, float _time) = 0;
  virtual void DrawTerrain(const terrain_c& _terrain) = 0;
  virtual void DrawSkyBox(const sky_box_c& _sky_box) = 0;
  // Each cross-point argument is the ribbon's pair of current edge points.
  virtual void DrawTrail(const trail_c& _trail, const mesh_c* _mesh0, const vector3_c* _cross_points0,
                         const mesh_c* _mesh1, const vector3_c* _cross_points1, float _time) = 0;
  virtual void DrawEmitter(const emitter_c& _emitter, const mesh_c* _particles, float _time) = 0;
  // The frame time (local time × frame rate) picks the sequence map's texture.
  virtual void DrawAnimSprite(const anim_sprite_c& _sprite, float _frame_time) = 0;
  // Also draws flares.
  virtual void DrawSprite(const sprite_c& _sprite) = 0;
  // Pass 0 the solid part, pass 1 the translucent part.
  virtual void DrawGeomObject(const geom_object_c& _object, float _local_time, int _pass) = 0;
  // Colour (0, 0, 0) with alpha 1 writes the shadow volume into the stencil
  // buffer for DrawShadow; other values show it for inspection.
  virtual void DrawShadowVolume(const geom_object_c& _object, const vector3_c& _color, float _alpha) = 0;
  virtual void DrawBone(const bone_c& _bone, const vector3_c& _color, float _alpha) = 0;
  // The box's outline in the space of the view transformation.
  virtual void DrawBox(const bounding_box_c& _box, const vector3_c& _color, float _alpha,
                       const matrix34_c& _view_transformation) = 0;
  virtual void DrawLight(const light_c& _light) = 0;

  // --- 2D only. Blend modes: alpha = 1 − dissolve; additive adds the source,
  // multiply multiplies the picture by it; with neither the source is
  // blended by its alpha (opaque at alpha 1).
  // Covers the viewport writing colour, depth and stencil as asked; nothing
  // when none is asked.
  virtual bool Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth,
                    bool _stencil) = 0;
  // The map at its own pixel size, top-left at (x, y) from the viewport's
  // corner, clipped to the viewport; nothing when dissolve ≥ 1.
  virtual void DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive, bool _multiply) = 0;
  // The map stretched over the viewport; nothing when dissolve ≥ 1.
  virtual void DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply) = 0;
  // A flat colour over the viewport; nothing when dissolve ≥ 1.
  virtual void Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply) = 0;
  // The map over the viewport tinted by the colour in proportion to the
  // amount; nothing when the amount is not above 0.
  virtual void BlendMap(map_c& _map, const vector3_c& _color, float _amount, bool _additive,
                        bool _multiply) = 0;
  // Blurs the glow buffer into the picture; nothing when the intensity is
  // not above 0 or there is no glow buffer.
  virtual void Glow(float _intensity) = 0;

  // --- Text (16-bit, zero-terminated).
  // The text's size in pixels in the font.
  virtual int MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text) = 0;
  // 2D only; nothing for a null or empty text.
  virtual void DrawText(const font_c& _font, int _x, int _y, int _width, int _height,
                        const char16_t* _text, const vector3_c* _color, float _dissolve) = 0;

private:
  // Stores a clamped gamma parameter when it differs from the stored one.
  template <typename value_t>
  void StoreGammaParameter(value_t& _field, value_t _value, bool _update);

  int display_width = 0;
  int display_height = 0;
  float display_aspect = 1.0f;
  int viewport_x = 0;
  int viewport_y = 0;
  int viewport_width = 0;
  int viewport_height = 0;
  float viewport_aspect = 1.0f;
  float brightness = 0.0f;
  float contrast = 0.0f;
  float gamma = 1.0f;
  float levels = 1.0f;
  bool invert = false;
  bool ramp_changed = false;
  string_c log;
};

