#pragma once

// Every state a device holds, with the values a fresh or reset device starts
// from. The back ends keep one record each: the OpenGL back end applies it
// before a draw and builds its programs from it, the fake exposes it to tests.

#include "platform/graphics/device.h"

#include <array>
#include <memory>
#include <vector>

struct gfx_stream_t {
  std::shared_ptr<gfx_vertex_buffer_c> buffer;
  uint offset = 0;
  uint stride = 0;
};

struct gfx_light_slot_t {
  gfx_light_t light;
  bool enabled = false;
};

inline constexpr uint gfx_light_index_limit = 256;

struct gfx_device_state_t {
  std::array<uint32, uint(gfx_rs_e::count)> render{};
  std::array<std::array<uint32, uint(gfx_tss_e::count)>, gfx_max_texture_stages> stage{};
  std::array<std::array<uint32, uint(gfx_samp_e::count)>, gfx_max_samplers> sampler{};
  std::array<std::shared_ptr<gfx_base_texture_c>, gfx_max_samplers> textures;
  gfx_matrix_t view, projection;
  std::array<gfx_matrix_t, gfx_max_world_matrices> world;
  std::array<gfx_matrix_t, gfx_max_texture_stages> texture;
  std::vector<gfx_light_slot_t> lights;
  gfx_material_t material;
  gfx_viewport_t viewport;
  gfx_rect_t scissor;
  std::array<gfx_stream_t, gfx_max_streams> streams;
  std::shared_ptr<gfx_index_buffer_c> indices;
  uint fvf = 0;
  std::shared_ptr<gfx_vertex_declaration_c> declaration;
  std::array<std::shared_ptr<gfx_surface_c>, gfx_max_render_targets> render_targets;
  bool software_vertex_processing = false;
  std::shared_ptr<gfx_vertex_shader_c> vertex_shader;
  std::shared_ptr<gfx_pixel_shader_c> pixel_shader;
  std::array<std::array<float, 4>, gfx_max_vertex_shader_constants> vertex_constants{};
  std::array<std::array<float, 4>, gfx_max_pixel_shader_constants> pixel_constants{};

  // The start state of a device whose back buffer is _width x _height:
  // depth test on when it has a depth buffer, lighting on, colour vertex
  // on with diffuse from the first and specular from the second vertex
  // colour, local viewer, no table fog, stage 0 modulating the texture by
  // the diffuse colour, every sampler wrapping with point sampling.
  void SetDefaults(bool _depth_buffer, uint _width, uint _height);

  // Range-checked stores: invalid_call for a state or index out of range.
  gfx_result_e SetRenderState(gfx_rs_e _state, uint32 _value);
  gfx_result_e SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value);
  gfx_result_e SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value);
  gfx_result_e SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix);
  gfx_matrix_t GetTransform(gfx_transform_e _transform) const;
  gfx_result_e SetLight(uint _index, const gfx_light_t& _light);
  gfx_result_e LightEnable(uint _index, bool _enable);
  // invalid_call for registers beyond the stage's constants.
  gfx_result_e SetVertexShaderConstantF(uint _register, const float* _data, uint _count);
  gfx_result_e SetPixelShaderConstantF(uint _register, const float* _data, uint _count);
  // Within render target 0, not empty.
  gfx_result_e SetViewport(const gfx_viewport_t& _viewport);
  gfx_result_e SetScissorRect(const gfx_rect_t& _rect);
  // _targets is how many the device has; target 0 cannot be unset and only
  // render-target surfaces are taken. A new target 0 brings viewport and
  // scissor rectangle to its whole size.
  gfx_result_e SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface, uint _targets);
  gfx_result_e SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride);
  // A format and a declaration replace each other.
  void SetFVF(uint _fvf);
  void SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration);

  // Range-checked reads: 0 for a state or index out of range.
  uint32 GetRenderState(gfx_rs_e _state) const;
  uint32 GetTextureStageState(uint _stage, gfx_tss_e _state) const;
  uint32 GetSamplerState(uint _sampler, gfx_samp_e _state) const;

  uint32 Render(gfx_rs_e _state) const { return render[uint(_state)]; }
  float RenderFloat(gfx_rs_e _state) const { return GfxBitsFloat(render[uint(_state)]); }
  uint32 Stage(uint _stage, gfx_tss_e _state) const { return stage[_stage][uint(_state)]; }
  uint32 Sampler(uint _sampler, gfx_samp_e _state) const { return sampler[_sampler][uint(_state)]; }
};
