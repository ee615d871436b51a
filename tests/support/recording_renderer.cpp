/*
 * Turns each renderer call into a call_t in calls, with its scalar arguments joined as text. Plain
 * operations go through Record, while calls on handles go through Note, which also raises a
 * counter in the handle's own record. Open2D, CloseFrame, Begin3D and End3D move the two state
 * flags that Record copies, so whether a method changes state before or after recording decides
 * what its entry shows. Acquired records stay in the renderer's vectors after release, which keeps
 * their counts readable.
 */
#include "support/recording_renderer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace velmora_test {

namespace {

// "%g" gives up to six significant digits and drops trailing zeros: 0.5 reads "0.5" and 1.0 reads
// "1", just like the integer 1. The longest results, such as "-1.17549e-38", fit the buffer
// easily.
std::string Text(float _value)
{
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", _value);
  return buffer;
}

std::string Text(int _value) { return std::to_string(_value); }
std::string Text(bool _value) { return _value ? "1" : "0"; }
std::string Text(const vector3_c& _value)
{
  return Text(_value.x) + " " + Text(_value.y) + " " + Text(_value.z);
}

// The comma fold runs left to right, so the text keeps the argument order; a vector adds three
// numbers. Join(vector (1, 0, 0), 0, true) gives "1 0 0 0 1". The Text overloads must stand above
// this template, because for built-in types only those declared before it are found.
template <typename first_t, typename... rest_t>
std::string Join(const first_t& _first, const rest_t&... _rest)
{
  std::string text = Text(_first);
  ((text += " ", text += Text(_rest)), ...);
  return text;
}

// The vector owns the record through a unique_ptr, so the handle's address holds while the vector
// grows. Only the definition's address is kept, so the definition must still exist when a test
// reads through it. The return type cannot be deduced, which is why callers name all three types.
template <typename record_t, typename definition_t, typename handle_base_t>
handle_base_t* Acquire(std::vector<std::unique_ptr<record_t>>& _records, const definition_t& _definition)
{
  auto record = std::make_unique<record_t>();
  record->definition = &_definition;
  record->acquisitions = 1;
  _records.push_back(std::move(record));
  return _records.back().get();
}

} // namespace

std::vector<std::string> recording_renderer_c::GetOperations() const
{
  std::vector<std::string> operations;
  for (const call_t& call : calls) operations.push_back(call.operation);
  return operations;
}

// Compares whole names, so counting "DrawMap" leaves out "DrawMapAt".
int recording_renderer_c::Count(const std::string& _operation) const
{
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [&](const call_t& _call) { return _call.operation == _operation; }));
}

// Copies both flags as they stand at this moment. The object is kept as a bare address for
// comparison; it may no longer exist when the entry is read.
void recording_renderer_c::Record(const char* _operation, const void* _object, std::string _arguments)
{
  calls.push_back({_operation, std::move(_arguments), _object, in_frame, in_3d});
}

// Overload resolution on the handle type picks the matching Of, and the member pointer picks the
// counter. Of casts down unchecked, so a non-null handle must come from this class's Acquire
// methods. A null handle is recorded but counted nowhere, and a second release raises releases to
// 2.
template <typename handle_base_t>
void recording_renderer_c::Note(const char* _operation, handle_base_t* _handle, int handle_counts_t::*_count)
{
  Record(_operation, _handle);
  if (_handle != nullptr) ++(Of(_handle).*_count);
}

// Inside a 3D pass the flag needs no change, since Begin3D has set it.
void recording_renderer_c::Open2D()
{
  if (!in_3d) in_frame = true;
}

// Clears the pass too, so a 3D pass left without End3D does not carry over into the next frame.
void recording_renderer_c::CloseFrame()
{
  in_3d = false;
  in_frame = false;
}

// The entry holds the definition, whereas release, update and rebuild entries hold the handle.
// Of(handle).definition links the two.
geometry_handle_c* recording_renderer_c::AcquireGeometry(const geometry_def_c& _definition)
{
  Record("AcquireGeometry", &_definition);
  return Acquire<geometry_t, geometry_def_c, geometry_handle_c>(geometries, _definition);
}

void recording_renderer_c::ReleaseGeometry(geometry_handle_c* _geometry)
{
  Note("ReleaseGeometry", _geometry, &handle_counts_t::releases);
}

void recording_renderer_c::UpdateGeometry(geometry_handle_c* _geometry)
{
  Note("UpdateGeometry", _geometry, &handle_counts_t::updates);
}

void recording_renderer_c::RebuildGeometry(geometry_handle_c* _geometry)
{
  Note("RebuildGeometry", _geometry, &handle_counts_t::rebuilds);
}

texture_handle_c* recording_renderer_c::AcquireTexture(const texture_def_c& _definition)
{
  Record("AcquireTexture", &_definition);
  return Acquire<texture_t, texture_def_c, texture_handle_c>(textures, _definition);
}

void recording_renderer_c::ReleaseTexture(texture_handle_c* _texture)
{
  Note("ReleaseTexture", _texture, &handle_counts_t::releases);
}

void recording_renderer_c::RebuildTexture(texture_handle_c* _texture)
{
  Note("RebuildTexture", _texture, &handle_counts_t::rebuilds);
}

font_handle_c* recording_renderer_c::AcquireFont(const font_def_c& _definition)
{
  Record("AcquireFont", &_definition);
  return Acquire<font_t, font_def_c, font_handle_c>(fonts, _definition);
}

void recording_renderer_c::ReleaseFont(font_handle_c* _font)
{
  Note("ReleaseFont", _font, &handle_counts_t::releases);
}

void recording_renderer_c::RebuildFont(font_handle_c* _font)
{
  Note("RebuildFont", _font, &handle_counts_t::rebuilds);
}

// The purges are recorded only: no handle record is dropped and no count changes.
void recording_renderer_c::PurgeGeometries() { Record("PurgeGeometries", nullptr); }
void recording_renderer_c::PurgeTextures() { Record("PurgeTextures", nullptr); }
void recording_renderer_c::PurgeFonts() { Record("PurgeFonts", nullptr); }

void recording_renderer_c::SetDisplaySize(int _width, int _height)
{
  Record("SetDisplaySize", nullptr, Join(_width, _height));
}

void recording_renderer_c::SetViewport(int _x, int _y, int _width, int _height)
{
  Record("SetViewport", nullptr, Join(_x, _y, _width, _height));
}

// The entry carries just the number of ramp entries, "256" for 256 of them; the values themselves
// are copied to gamma_ramp, replacing the previous ramp.
void recording_renderer_c::SetGammaRamp(const std::vector<vector3_c>& _ramp)
{
  Record("SetGammaRamp", nullptr, Text(static_cast<int>(_ramp.size())));
  gamma_ramp = _ramp;
}

void recording_renderer_c::Swap()
{
  // Closed before recording, so the Swap entry has both flags false.
  CloseFrame();
  Record("Swap", nullptr);
}

void recording_renderer_c::Clear(const vector3_c& _color, int _stencil_value, bool _target, bool _depth,
                                 bool _stencil, bool _glow)
{
  CloseFrame();
  Record("Clear", nullptr, Join(_color, _stencil_value, _target, _depth, _stencil, _glow));
}

// The image is left untouched; only its address is recorded.
int recording_renderer_c::CaptureFrame(image_c& _image)
{
  CloseFrame();
  Record("CaptureFrame", &_image);
  return 0;
}

bool recording_renderer_c::BeginFrame()
{
  // Recorded before the flag is set, so an entry with in_frame already true reveals a BeginFrame
  // inside an open frame.
  Record("BeginFrame", nullptr);
  in_frame = true;
  return true;
}

bool recording_renderer_c::EndFrame()
{
  // Recorded before closing: in_frame false here means that no frame was open, and in_3d true that
  // the pass was not ended.
  Record("EndFrame", nullptr);
  CloseFrame();
  return true;
}

// Opens the frame without adding a BeginFrame entry. The arguments are the number of lights and
// whether there is a shadow light, so three lights with one gives "3 1"; the camera is not
// recorded.
bool recording_renderer_c::Begin3D(const scene_c& _scene, const camera_c&, const std::vector<light_c*>& _lights,
                                   const light_c* _shadow_light)
{
  Record("Begin3D", &_scene, Join(static_cast<int>(_lights.size()), _shadow_light != nullptr));
  in_frame = true;
  in_3d = true;
  return true;
}

void recording_renderer_c::End3D()
{
  Record("End3D", nullptr);
  // The frame stays open, so 2D operations can follow in it.
  in_3d = false;
}

void recording_renderer_c::SetBackdrop(bool _on)
{
  Record("SetBackdrop", nullptr, Join(_on));
}

// From here to DrawLight the draws leave the flags alone, so in_3d false in an entry shows a draw
// made outside a 3D pass.
void recording_renderer_c::DrawShadow(const vector3_c& _color, float _intensity)
{
  Record("DrawShadow", nullptr, Join(_color, _intensity));
}

void recording_renderer_c::DrawForest(const forest_c& _forest, const std::vector<mesh_c*>& _meshes)
{
  Record("DrawForest", &_forest, Text(static_cast<int>(_meshes.size())));
}

void recording_renderer_c::DrawWater(const water_c& _water, const mesh_c* _grid, float _time)
{
  Record("DrawWater", &_water, Join(_grid != nullptr, _time));
}

void recording_renderer_c::DrawTerrain(const terrain_c& _terrain) { Record("DrawTerrain", &_terrain); }

void recording_renderer_c::DrawSkyBox(const sky_box_c& _sky_box) { Record("DrawSkyBox", &_sky_box); }

// Each mesh is reduced to whether it was given, and the cross points are left out: a first mesh
// alone at time 2.5 gives "1 0 2.5".
void recording_renderer_c::DrawTrail(const trail_c& _trail, const mesh_c* _mesh0, const vector3_c*,
                                     const mesh_c* _mesh1, const vector3_c*, float _time)
{
  Record("DrawTrail", &_trail, Join(_mesh0 != nullptr, _mesh1 != nullptr, _time));
}

void recording_renderer_c::DrawEmitter(const emitter_c& _emitter, const mesh_c* _particles, float _time)
{
  Record("DrawEmitter", &_emitter, Join(_particles != nullptr, _time));
}

void recording_renderer_c::DrawAnimSprite(const anim_sprite_c& _sprite, float _frame_time)
{
  Record("DrawAnimSprite", &_sprite, Text(_frame_time));
}

void recording_renderer_c::DrawSprite(const sprite_c& _sprite) { Record("DrawSprite", &_sprite); }

void recording_renderer_c::DrawGeomObject(const geom_object_c& _object, float _local_time, int _pass)
{
  Record("DrawGeomObject", &_object, Join(_local_time, _pass));
}

void recording_renderer_c::DrawShadowVolume(const geom_object_c& _object, const vector3_c& _color, float _alpha)
{
  Record("DrawShadowVolume", &_object, Join(_color, _alpha));
}

void recording_renderer_c::DrawBone(const bone_c& _bone, const vector3_c& _color, float _alpha)
{
  Record("DrawBone", &_bone, Join(_color, _alpha));
}

void recording_renderer_c::DrawBox(const bounding_box_c& _box, const vector3_c& _color, float _alpha,
                                   const matrix34_c&)
{
  Record("DrawBox", &_box, Join(_color, _alpha));
}

void recording_renderer_c::DrawLight(const light_c& _light) { Record("DrawLight", &_light); }

bool recording_renderer_c::Fill(const vector3_c& _color, int _stencil_value, bool _target, bool _depth,
                                bool _stencil)
{
  // Opened before recording, as in the other 2D operations, so the entry has in_frame true even
  // when nothing opened the frame earlier.
  Open2D();
  Record("Fill", nullptr, Join(_color, _stencil_value, _target, _depth, _stencil));
  return true;
}

void recording_renderer_c::DrawMapAt(map_c& _map, int _x, int _y, float _dissolve, bool _additive,
                                     bool _multiply)
{
  Open2D();
  Record("DrawMapAt", &_map, Join(_x, _y, _dissolve, _additive, _multiply));
}

void recording_renderer_c::DrawMap(map_c& _map, float _dissolve, bool _additive, bool _multiply)
{
  Open2D();
  Record("DrawMap", &_map, Join(_dissolve, _additive, _multiply));
}

void recording_renderer_c::Blend(const vector3_c& _color, float _dissolve, bool _additive, bool _multiply)
{
  Open2D();
  Record("Blend", nullptr, Join(_color, _dissolve, _additive, _multiply));
}

void recording_renderer_c::BlendMap(map_c& _map, const vector3_c& _color, float _amount, bool _additive,
                                    bool _multiply)
{
  Open2D();
  Record("BlendMap", &_map, Join(_color, _amount, _additive, _multiply));
}

void recording_renderer_c::Glow(float _intensity)
{
  Open2D();
  Record("Glow", nullptr, Text(_intensity));
}

// Counts UTF-16 units up to the terminating zero, so a surrogate pair measures as two characters.
// With the default glyph size "abc" is 24 by 16; null or empty text is 0 by 0. Measuring does not
// open the frame.
int recording_renderer_c::MeasureText(const font_c& _font, int& _width, int& _height, const char16_t* _text)
{
  const int length = _text != nullptr ? static_cast<int>(std::u16string_view(_text).size()) : 0;
  _width = length * glyph_width;
  _height = length > 0 ? glyph_height : 0;
  Record("MeasureText", &_font, Text(length));
  return _width;
}

void recording_renderer_c::DrawText(const font_c& _font, int _x, int _y, int _width, int _height,
                                    const char16_t* _text, const vector3_c* _color, float _dissolve)
{
  Open2D();
  // The dissolve comes before the colour flag, and the text follows that flag without a space:
  // "Hi" at 10, 20 in a 100 by 16 area, dissolve 1 and no colour, gives "10 20 100 16 1 0Hi".
  // Units from 0x80 up become '?', and null text adds nothing.
  std::string arguments = Join(_x, _y, _width, _height, _dissolve, _color != nullptr);
  if (_text != nullptr)
    for (const char16_t* unit = _text; *unit != 0; ++unit)
      arguments += *unit < 0x80 ? static_cast<char>(*unit) : '?';
  Record("DrawText", &_font, std::move(arguments));
}

} // namespace velmora_test
