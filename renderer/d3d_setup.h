#pragma once

#include <memory>

#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "platform/graphics/builtin_shaders.h"
#include "platform/graphics/device.h"
#include "platform/graphics/shader_constant_table.h"
#include "renderer/d3d_info.h"
#include "scene/geometry_def.h"

class d3d_geometry_c;
class d3d_texture_c;
class light_c;

// A scene's fog: mode 0 linear, 1 exponential, 2 exponential squared.
struct d3d_fog_t {
  int mode = 0;
  vector3_c color;
  float start = 0.0f;
  float end = 1.0f;
  float density = 1.0f;
};

// The device-state cache between the renderer and its device: each setter
// calls the device only where the value differs from the one it last gave.
// Valid from Setup to the next Reset; Setup gives the device exactly the
// cached defaults.
//
// This holds the states the frame, clear and text operations use; the
// material, light, stage-program, fog and shader states join it with the
// 3D drawing.
class d3d_setup_c : public d3d_info_c {
public:
  // Reads the capabilities, fetches the default render target, makes the
  // 512 vertex declarations, the built-in shaders with their constant
  // tables, and sets the defaults. False when the device refuses any of it.
  // Filtering is anisotropic only when _anisotropy asks for more than 1 and
  // the device offers it; the renderer asks for 1, so its default is
  // linear filtering.
  bool Setup(gfx_device_c* _device, int _vertex_processing, bool _w_buffer, bool _stencil, int _light_count = 0,
             uint _anisotropy = 1);
  // Forgets the device and every cached value and releases what Setup made.
  void Reset();

  void SetViewport(int _x, int _y, int _width, int _height);
  // Pinned to the far plane, everything lands at depth 1, is tested (less
  // or equal) against the depth buffer and never writes it, whatever depth
  // state the drawing asks for: a backdrop drawn so after the solid objects
  // fills only what none of them covers. The viewport in use is reissued
  // with the new depth range.
  void PinToFarPlane(bool _pinned);
  bool IsPinnedToFarPlane() const { return far_plane; }
  // The rectangle is set only while the test is on; nothing on a device
  // without the scissor test.
  void SetScissor(bool _enable, int _x, int _y, int _width, int _height);
  void SetNormalizeNormals(bool _on) { SetFlag(flag_normalize, gfx_rs_e::normalize_normals, _on); }
  void SetClipping(bool _on) { SetFlag(flag_clipping, gfx_rs_e::clipping, _on); }
  void SetCullMode(gfx_cull_e _mode) { SetState(cull_mode, gfx_rs_e::cull_mode, uint32(_mode)); }
  void SetFillMode(gfx_fill_e _mode) { SetState(fill_mode, gfx_rs_e::fill_mode, uint32(_mode)); }
  void SetDepth(bool _test, bool _write, gfx_cmp_e _function);
  void SetStencilOff() { if (stencil) SetFlag(flag_stencil, gfx_rs_e::stencil_enable, false); }
  void SetAlphaTest(bool _enable, float _threshold);
  void SetBlending(bool _enable, gfx_blend_e _source, gfx_blend_e _destination);
  void SetGouraud(bool _on);
  void SetSpecular(bool _on) { SetFlag(flag_specular, gfx_rs_e::specular_enable, _on); }
  void SetLighting(bool _on) { SetFlag(flag_lighting, gfx_rs_e::lighting, _on); }
  void SetColorVertex(bool _on) { SetFlag(flag_color_vertex, gfx_rs_e::color_vertex, _on); }

  // Stencil states; nothing on a depth buffer without stencil. The
  // counter-clockwise states only on a device with two-sided stencil.
  void SetStencil(bool _enable, uint _reference, gfx_cmp_e _function, gfx_stencil_op_e _pass, gfx_stencil_op_e _fail,
                  gfx_stencil_op_e _depth_fail, bool _two_sided = false, gfx_cmp_e _ccw_function = gfx_cmp_e::always,
                  gfx_stencil_op_e _ccw_pass = gfx_stencil_op_e::keep, gfx_stencil_op_e _ccw_fail = gfx_stencil_op_e::keep,
                  gfx_stencil_op_e _ccw_depth_fail = gfx_stencil_op_e::keep);
  // Fog from the settings, or off for null; _black colours it black.
  void SetFog(const d3d_fog_t* _fog, bool _black);
  void SetPointSprite(bool _on) { SetFlag(flag_point_sprite, gfx_rs_e::point_sprite_enable, _on); }
  // Without scaling the size is clamped to 1 .. the device's maximum.
  void SetPointSize(float _size, bool _scaling);
  void SetTweenFactor(float _factor);
  void SetTextureFactor(const vector3_c& _color, float _alpha);
  void SetAmbient(const vector3_c& _color);
  // Material: ambient follows diffuse; the specular colour and power only
  // when both can light anything.
  void SetMaterial(const vector3_c& _emissive, const vector3_c& _diffuse, const vector3_c& _specular, float _power, float _alpha);
  // The light slot's device light from the light; nothing beyond the slots.
  void SetLight(uint _slot, const light_c& _light);
  // Slots below _count on, the rest off.
  void EnableLights(uint _count);
  uint GetLightSlotCount() const { return light_count; }

  // Transforms (not cached): world matrix _index gets (0, 0, 0, 1) as its
  // fourth column.
  void SetProjectionMatrix(const matrix44_c& _matrix);
  void SetWorldMatrix(uint _index, const matrix34_c& _matrix);

  // Shader constants (not cached). A matrix goes in transposed; named forms
  // do nothing for shader 0 or a name the shader's table lacks.
  void SetVertexConstant(uint _register, float _x, float _y = 0.0f, float _z = 0.0f, float _w = 0.0f);
  void SetVertexConstant(uint _register, const vector3_c& _value, float _w = 1.0f);
  void SetVertexConstantMatrix(uint _register, const matrix44_c& _matrix);
  void SetVertexConstantByName(int _shader, const char* _name, float _x, float _y = 0.0f, float _z = 0.0f, float _w = 0.0f);
  void SetVertexConstantByName(int _shader, const char* _name, const vector3_c& _value, float _w = 1.0f);
  void SetVertexConstantMatrixByName(int _shader, const char* _name, const matrix44_c& _matrix);
  void SetPixelConstant(uint _register, const float* _values, uint _count);
  void SetPixelConstantByName(int _shader, const char* _name, const float* _values, uint _count);
  // The sampler of this name in the pixel shader's list, set like SetSampler.
  void SetSamplerByName(int _shader, const char* _name, bool _mip, bool _filter, bool _wrap);
  // The register of a named vertex constant, or -1.
  int FindVertexConstant(int _shader, const char* _name) const;
  bool HasVertexShader(int _shader, bool _version20) const;
  bool HasPixelShader(int _shader) const;

  // Stream 0 and 1 and the indices; null unbinds.
  void SetStreams(std::shared_ptr<gfx_vertex_buffer_c> _stream0, uint _stride0,
                  std::shared_ptr<gfx_vertex_buffer_c> _stream1, uint _stride1,
                  std::shared_ptr<gfx_index_buffer_c> _indices);
  // Without position: the screen-space vertex (position with reciprocal w,
  // colour when the format has it, its texture sets) when it has no normal
  // either, else no vertex input. Vertex shaders and declarations for
  // positioned vertices come with the geometry.
  void SetVertexFormat(int _vertex_shader, const render_op_t& _format) { SetVertexFormat(_vertex_shader, _format, render_op_t(), false, 0); }
  // Positioned vertices take the declaration of the format and of the second
  // stream's (tweening turns blending off); software processing follows
  // what the draw needs on a mixed device; vertex blending follows the
  // weights. Shader _vertex_shader in version 2.0 where it runs, else 1.1.
  void SetVertexFormat(int _vertex_shader, const render_op_t& _format, const render_op_t& _second, bool _blending, uint _matrices);
  // The geometry's buffers as streams 0 (with indices) and 1.
  void SetStreams(const d3d_geometry_c* _geometry, const d3d_geometry_c* _second);
  void SetPixelShader(int _pixel_shader);

  // Render target _index: the texture's surface, or for null the back buffer
  // on target 0 and nothing on the others; with its colour-write mask.
  void SetTarget(uint _index, bool _red, bool _green, bool _blue, bool _alpha, const d3d_texture_c* _texture);
  // Every target from _first on back to its default with every channel.
  void ResetTargets(uint _first);
  uint GetTargetCount() const { return target_count; }

  // A texture stage: colour and alpha select-or-modulate programs as the
  // text pass needs them. `DisableStage` ends the stage program there.
  struct stage_op_t {
    gfx_texture_op_e op = gfx_texture_op_e::disable;
    uint arg0 = gfx_ta_current, arg1 = gfx_ta_current, arg2 = gfx_ta_current;
    bool operator==(const stage_op_t&) const = default;
  };
  void SetStage(uint _stage, const stage_op_t& _color, const stage_op_t& _alpha, const d3d_texture_c* _texture)
  {
    SetStage(_stage, _color, _alpha, _texture, -1, nullptr, 0.0f);
  }
  // With the texture: its coordinate index (negative: the stage's own; may
  // carry a generation flag of gfx_tci_e), the texture transform (null: none)
  // and, for bump mapping, the bump scale.
  void SetStage(uint _stage, const stage_op_t& _color, const stage_op_t& _alpha, const d3d_texture_c* _texture,
                int _coordinates, const matrix34_c* _transform, float _bump_scale);
  void DisableStage(uint _stage) { SetStage(_stage, {}, {}, nullptr); }
  uint GetStageCount() const { return stage_count; }
  // Filters and addressing of a sampler.
  void SetSampler(uint _sampler, bool _mip, bool _filter, bool _wrap, uint _max_level);

  gfx_device_c* GetDevice() const { return setup_device; }

  // Capability queries. On a software device every vertex program below
  // 3.1 runs, and on a mixed device when software processing is asked.
  bool VertexShaderSupported(uint _major, uint _minor, bool _software) const;
  bool PixelShaderSupported(uint _major, uint _minor) const;
  uint GetMaxAnisotropy() const;
  // Whether drawing with a vertex shader, tweening or indexed blending of
  // _matrices bone matrices needs software vertex processing: always on a
  // software device, never on a hardware one.
  bool NeedsSoftwareProcessing(bool _shader, bool _tweening, bool _blending, uint _matrices) const;

private:
  enum flag_e : uint32 {
    flag_scissor = 1u << 0,
    flag_normalize = 1u << 2,
    flag_clipping = 1u << 4,
    flag_depth_test = 1u << 8,
    flag_depth_write = 1u << 9,
    flag_stencil = 1u << 10,
    flag_alpha_test = 1u << 12,
    flag_blending = 1u << 13,
    flag_gouraud = 1u << 14,
    flag_specular = 1u << 15,
    flag_two_sided = 1u << 11,
    flag_fog = 1u << 16,
    flag_point_sprite = 1u << 17,
    flag_point_scale = 1u << 18,
    flag_tweening = 1u << 19,
    flag_indexed_blend = 1u << 20,
    flag_software = 1u << 21,
    flag_lighting = 1u << 22,
    flag_color_vertex = 1u << 23,
  };
  struct target_slot_t {
    std::shared_ptr<gfx_surface_c> surface;
    uint mask = 0xF;
  };
  struct stage_slot_t {
    stage_op_t color, alpha;
    std::shared_ptr<gfx_base_texture_c> texture;
    uint coordinates = 0;
    uint transform_flags = gfx_ttf_disable;
    float bump_scale = 0.0f;
  };
  struct light_slot_t {
    vector3_c position, direction, color;
    float range = 0.0f, cone = 0.0f, edge = 0.0f;
    uint flags = 0;
    bool set = false;
    bool enabled = false;
  };
  struct sampler_slot_t {
    gfx_filter_e mag = gfx_filter_e::point, min = gfx_filter_e::point, mip = gfx_filter_e::none;
    uint max_level = 0;
    bool wrap = false;
  };

  void SetFlag(uint32 _flag, gfx_rs_e _state, bool _on);
  void SetState(uint32& _cache, gfx_rs_e _state, uint32 _value);
  void SetDefaults();
  // Declarations, shaders, constant tables; false when one cannot be made.
  bool CreateDeviceObjects();
  void ReleaseDeviceObjects();
  void SetStageOps(uint _stage, stage_slot_t& _slot, const stage_op_t& _color, const stage_op_t& _alpha);
  bool SetNamedSampler(int _shader, const char* _name, uint& _register) const;
  // Takes the device's viewport and forgets the scissor rectangle.
  void ForgetViewport();

  gfx_device_c* setup_device = nullptr;
  bool w_buffer = false;
  bool stencil = false;
  bool far_plane = false;
  uint32 flags = 0;
  gfx_viewport_t viewport{0, 0, 0, 0, 0.0f, 1.0f};
  gfx_rect_t scissor;
  uint32 cull_mode = uint32(gfx_cull_e::none);
  uint32 fill_mode = uint32(gfx_fill_e::solid);
  uint32 depth_function = uint32(gfx_cmp_e::less);
  uint32 alpha_reference = 0;
  uint32 source_blend = uint32(gfx_blend_e::one);
  uint32 destination_blend = uint32(gfx_blend_e::zero);
  std::shared_ptr<gfx_vertex_buffer_c> streams[2];
  uint strides[2] = {0, 0};
  std::shared_ptr<gfx_index_buffer_c> indices;
  uint fvf = 0;
  std::shared_ptr<gfx_vertex_declaration_c> declaration;
  int vertex_shader = 0;
  uint32 stencil_function = uint32(gfx_cmp_e::always);
  uint32 stencil_ops[3] = {1, 1, 1};  // pass, fail, depth fail
  uint32 ccw_stencil_function = uint32(gfx_cmp_e::always);
  uint32 ccw_stencil_ops[3] = {1, 1, 1};
  uint32 stencil_reference = 0;
  uint32 fog_mode = uint32(gfx_fog_e::linear);
  uint32 fog_color = 0;
  float fog_start = 0.0f, fog_end = 1.0f, fog_density = 1.0f;
  float point_size = 1.0f;
  uint blend_weight_count = 0;
  float tween_factor = 0.0f;
  uint32 texture_factor = 0;
  uint32 ambient = 0;
  gfx_material_t material{};
  uint light_count = 0;
  light_slot_t lights[gfx_max_lights];
  std::shared_ptr<gfx_vertex_declaration_c> vertex_declarations[512];
  std::shared_ptr<gfx_vertex_shader_c> vertex_shaders[gfx_builtin_vertex_entry_count][2];
  std::unique_ptr<gfx_shader_constant_table_c> vertex_tables[gfx_builtin_vertex_entry_count];
  std::shared_ptr<gfx_pixel_shader_c> pixel_shaders[gfx_builtin_pixel_entry_count];
  std::unique_ptr<gfx_shader_constant_table_c> pixel_tables[gfx_builtin_pixel_entry_count];
  uint anisotropy = 1;
  int pixel_shader = 0;
  std::shared_ptr<gfx_surface_c> default_target;
  uint target_count = 0;
  target_slot_t targets[gfx_max_render_targets];
  uint stage_count = 0;
  stage_slot_t stages[gfx_max_texture_stages];
  sampler_slot_t samplers[gfx_max_samplers];
};
