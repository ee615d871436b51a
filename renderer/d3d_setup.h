#pragma once

#include <memory>

#include "platform/graphics/device.h"
#include "renderer/d3d_info.h"
#include "scene/geometry_def.h"

class d3d_texture_c;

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
  // Reads the capabilities, fetches the default render target and sets the
  // defaults. False when the device refuses.
  bool Setup(gfx_device_c* _device, int _vertex_processing, bool _w_buffer, bool _stencil);
  // Forgets the device and every cached value and releases what Setup made.
  void Reset();

  void SetViewport(int _x, int _y, int _width, int _height);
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

  // Stream 0 and 1 and the indices; null unbinds.
  void SetStreams(std::shared_ptr<gfx_vertex_buffer_c> _stream0, uint _stride0,
                  std::shared_ptr<gfx_vertex_buffer_c> _stream1, uint _stride1,
                  std::shared_ptr<gfx_index_buffer_c> _indices);
  // Without position: the screen-space vertex (position with reciprocal w,
  // colour when the format has it, its texture sets) when it has no normal
  // either, else no vertex input. Vertex shaders and declarations for
  // positioned vertices come with the geometry.
  void SetVertexFormat(int _vertex_shader, const render_op_t& _format);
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
  void SetStage(uint _stage, const stage_op_t& _color, const stage_op_t& _alpha, const d3d_texture_c* _texture);
  void DisableStage(uint _stage) { SetStage(_stage, {}, {}, nullptr); }
  // Filters and addressing of a sampler.
  void SetSampler(uint _sampler, bool _mip, bool _filter, bool _wrap, uint _max_level);

  gfx_device_c* GetDevice() const { return setup_device; }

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
  };
  struct sampler_slot_t {
    gfx_filter_e mag = gfx_filter_e::point, min = gfx_filter_e::point, mip = gfx_filter_e::none;
    uint max_level = 0;
    bool wrap = false;
  };

  void SetFlag(uint32 _flag, gfx_rs_e _state, bool _on);
  void SetState(uint32& _cache, gfx_rs_e _state, uint32 _value);
  void SetStageOp(uint _stage, stage_op_t& _cache, const stage_op_t& _op, bool _alpha);
  void SetDefaults();
  // Takes the device's viewport and forgets the scissor rectangle.
  void ForgetViewport();

  gfx_device_c* setup_device = nullptr;
  bool w_buffer = false;
  bool stencil = false;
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
  int vertex_shader = 0;
  int pixel_shader = 0;
  std::shared_ptr<gfx_surface_c> default_target;
  uint target_count = 0;
  target_slot_t targets[gfx_max_render_targets];
  uint stage_count = 0;
  stage_slot_t stages[gfx_max_texture_stages];
  sampler_slot_t samplers[gfx_max_samplers];
};
