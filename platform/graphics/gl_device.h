#pragma once

// The graphics device over OpenGL 4.5. Drawing goes to a back buffer of its
// own (colour texture plus depth-stencil buffer); Present makes it the front
// buffer kept for capture (trading textures with the old front buffer, or
// copying it when the swap effect keeps the back buffer) and copies it to
// the window, through
// the gamma ramp only when the ramp changes a value (a full-screen pass
// that costs as much as the rest of an empty frame). OpenGL never loses its device, so TestCooperativeLevel always
// answers ok.
//
// Draws run GLSL programs generated from the fixed-function state, or the
// hosted programs of the shader objects set, kept by gl_program_cache_c.
//
// A multisampled back buffer has a multisampled depth buffer, so other
// render targets are then drawn without depth.

#include "platform/graphics/device.h"
#include "platform/graphics/device_state.h"
#include "platform/graphics/gl_api.h"
#include "platform/graphics/gl_context.h"
#include "platform/graphics/gl_frame_recorder.h"
#include "platform/graphics/gl_program_cache.h"
#include "platform/graphics/gl_resources.h"

#include <memory>

class gl_device_c final : public gfx_device_c {
public:
  // Null when the context, back buffer or programs cannot be made.
  // _behaviour is the vertex-processing mode of gfx_create_e. A context
  // given (the adapter's probe) is moved to the window rather than making
  // another.
  static std::unique_ptr<gl_device_c> Create(gfx_window_t _window, const gfx_caps_t& _caps, uint _behaviour,
                                             gfx_present_parameters_t& _parameters,
                                             std::shared_ptr<gl_context_c> _context = nullptr);
  ~gl_device_c() override;

  gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const override;
  gfx_result_e TestCooperativeLevel() override { return gfx_result_e::ok; }
  gfx_result_e Reset(gfx_present_parameters_t& _parameters) override;
  gfx_result_e Present() override;
  gfx_result_e EvictManagedResources() override { return gfx_result_e::ok; }
  gfx_result_e BeginScene() override;
  gfx_result_e EndScene() override;
  // Only a device made for mixed processing switches.
  gfx_result_e SetSoftwareVertexProcessing(bool _software) override;
  void SetGammaRamp(const gfx_gamma_ramp_t& _ramp) override;
  gfx_result_e GetFrontBufferData(gfx_surface_c& _destination) override;

  gfx_result_e CreateVertexBuffer(uint _size, uint _usage, gfx_pool_e _pool, std::shared_ptr<gfx_vertex_buffer_c>& _buffer) override;
  gfx_result_e CreateIndexBuffer(uint _size, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_index_buffer_c>& _buffer) override;
  gfx_result_e CreateTexture(uint _width, uint _height, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_texture_c>& _texture) override;
  gfx_result_e CreateCubeTexture(uint _edge, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_cube_texture_c>& _texture) override;
  gfx_result_e CreateOffscreenPlainSurface(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_surface_c>& _surface) override;
  gfx_result_e CreateVertexDeclaration(const std::vector<gfx_vertex_element_t>& _elements, std::shared_ptr<gfx_vertex_declaration_c>& _declaration) override;

  gfx_result_e GetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c>& _surface) override;
  gfx_result_e SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface) override;

  gfx_result_e SetViewport(const gfx_viewport_t& _viewport) override { return state.SetViewport(_viewport); }
  gfx_viewport_t GetViewport() const override { return state.viewport; }
  gfx_result_e SetScissorRect(const gfx_rect_t& _rect) override { return state.SetScissorRect(_rect); }
  gfx_result_e SetRenderState(gfx_rs_e _state, uint32 _value) override { return state.SetRenderState(_state, _value); }
  uint32 GetRenderState(gfx_rs_e _state) const override { return state.GetRenderState(_state); }
  gfx_result_e SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value) override { return state.SetTextureStageState(_stage, _state, _value); }
  uint32 GetTextureStageState(uint _stage, gfx_tss_e _state) const override { return state.GetTextureStageState(_stage, _state); }
  gfx_result_e SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value) override { return state.SetSamplerState(_sampler, _state, _value); }
  uint32 GetSamplerState(uint _sampler, gfx_samp_e _state) const override { return state.GetSamplerState(_sampler, _state); }
  gfx_result_e SetTexture(uint _stage, std::shared_ptr<gfx_base_texture_c> _texture) override;
  gfx_result_e SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix) override { return state.SetTransform(_transform, _matrix); }
  gfx_matrix_t GetTransform(gfx_transform_e _transform) const override { return state.GetTransform(_transform); }
  gfx_result_e SetLight(uint _index, const gfx_light_t& _light) override { return state.SetLight(_index, _light); }
  gfx_result_e LightEnable(uint _index, bool _enable) override { return state.LightEnable(_index, _enable); }
  gfx_result_e SetMaterial(const gfx_material_t& _material) override;
  // Palettised textures are not offered.
  gfx_result_e SetPaletteEntries(uint, const gfx_palette_entry_t*) override { return gfx_result_e::not_available; }
  gfx_result_e SetCurrentTexturePalette(uint) override { return gfx_result_e::not_available; }

  gfx_result_e SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride) override;
  gfx_result_e SetIndices(std::shared_ptr<gfx_index_buffer_c> _buffer) override;
  gfx_result_e SetFVF(uint _fvf) override
  {
    state.SetFVF(_fvf);
    return gfx_result_e::ok;
  }
  gfx_result_e SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration) override
  {
    state.SetVertexDeclaration(std::move(_declaration));
    return gfx_result_e::ok;
  }

  gfx_result_e CreateVertexShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_vertex_shader_c>& _shader) override;
  gfx_result_e CreatePixelShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_pixel_shader_c>& _shader) override;
  gfx_result_e SetVertexShader(std::shared_ptr<gfx_vertex_shader_c> _shader) override;
  gfx_result_e SetPixelShader(std::shared_ptr<gfx_pixel_shader_c> _shader) override;
  gfx_result_e SetVertexShaderConstantF(uint _register, const float* _data, uint _count) override
  {
    return state.SetVertexShaderConstantF(_register, _data, _count);
  }
  gfx_result_e SetPixelShaderConstantF(uint _register, const float* _data, uint _count) override
  {
    return state.SetPixelShaderConstantF(_register, _data, _count);
  }

  gfx_result_e Clear(uint _flags, uint32 _color, float _z, uint _stencil) override;
  gfx_result_e DrawPrimitive(gfx_primitive_e _type, uint _start_vertex, uint _primitive_count) override;
  gfx_result_e DrawIndexedPrimitive(gfx_primitive_e _type, int _base_vertex, uint _min_index, uint _vertex_count, uint _start_index, uint _primitive_count) override;
  gfx_result_e DrawPrimitiveUP(gfx_primitive_e _type, uint _primitive_count, const void* _data, uint _stride) override;

  // Every state the device holds, for the programs built from it.
  const gfx_device_state_t& GetState() const { return state; }
  // Whether Present draws through the gamma ramp: only while the ramp
  // changes some 8-bit value.
  bool PresentsThroughGammaRamp() const { return !gamma_identity; }
  // The programs the draws have needed so far.
  const gl_program_cache_c& GetPrograms() const { return *programs; }

private:
  gl_device_c(std::shared_ptr<gl_context_c> _context, const gfx_caps_t& _caps, uint _behaviour)
    : context(std::move(_context)), caps(_caps), behaviour(_behaviour) {}
  bool Initialise(gfx_present_parameters_t& _parameters);
  bool CreateBackBuffer(gfx_present_parameters_t& _parameters);
  void ReleaseBackBuffer();
  bool BuildPresentProgram();

  // Brings GL in line with the state before a draw or a clear.
  void ApplyTargets();
  // Takes the texture beside the back buffer off the framebuffer.
  void DetachBesideTexture();
  // Colour writes of the attachment drawn to; the other one is not written.
  void ApplyColorMask(bool _red, bool _green, bool _blue, bool _alpha);
  void ApplyRasterState();
  void ApplyTextures(int _kinds[gfx_max_texture_stages]);
  // False when a stream the input needs has no buffer. A user buffer stands
  // in for stream 0.
  bool ApplyVertexInput(gl_vertex_inputs_t& _inputs, GLuint _user_buffer, uint _user_stride);
  bool PrepareDraw(gfx_primitive_e _type, GLuint _user_buffer = 0, uint _user_stride = 0);
  // Hands the draw about to be made to a recorder that records this frame.
  void Record(const gl_recorded_call_t& _call) const;

  std::shared_ptr<gl_context_c> context;
  gfx_caps_t caps;
  uint behaviour;
  gfx_present_parameters_t parameters;
  gfx_device_state_t state;
  bool in_scene = false;

  std::shared_ptr<gl_texture_c> back_texture;
  std::shared_ptr<gfx_surface_c> back_surface;
  GLuint depth_buffer = 0;
  GLuint front_texture = 0;
  GLuint framebuffer = 0;               // render-target textures, and the back buffer without samples
  uint samples = 0;                     // of the back buffer, 0 for one
  GLuint multisample_color = 0;
  GLuint multisample_framebuffer = 0;   // the back buffer with samples
  GLuint resolve_framebuffer = 0;       // the back-buffer texture, resolved into
  GLuint vertex_array = 0;
  GLuint user_buffer = 0;     // vertices of DrawPrimitiveUP
  GLuint samplers[gfx_max_samplers] = {};
  GLuint gamma_texture = 0;
  bool gamma_identity = true;           // the ramp maps every 8-bit value to itself
  GLuint present_framebuffer = 0;       // the back-buffer texture, read by Present
  GLuint present_program = 0;
  GLuint present_vertex_array = 0;
  std::shared_ptr<gl_program_cache_c> programs;

  // What the framebuffer has attached now.
  GLuint attached_texture = GLuint(-1);
  uint attached_face = 0, attached_level = 0;
  // A target of the back buffer's size on the second attachment beside it,
  // or 0, kept alive while it is attached; and the attachment draws write
  // (0 or 1).
  GLuint beside_texture = 0;
  std::shared_ptr<gfx_surface_c> beside_surface;
  int draw_buffer = 0;
};
