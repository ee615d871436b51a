#pragma once

// The graphics device the renderer draws through: an adapter (display modes,
// capabilities, format checks, device creation) and a device (resources,
// states, transforms, lights, material, draws, present, capture, gamma,
// device loss). Resources are shared objects: a holder keeps what it holds
// alive, as a surface keeps its texture alive.
//
// Back ends: gl_adapter_c (OpenGL through SDL2) and fake_adapter_c (records
// calls, settable capabilities, injectable device loss).

#include "platform/graphics/device_caps.h"
#include "platform/graphics/device_types.h"
#include "platform/graphics/shader_code.h"

#include <memory>
#include <vector>

class gfx_buffer_c {
public:
  virtual ~gfx_buffer_c() = default;
  virtual uint GetSize() const = 0;
  virtual uint GetUsage() const = 0;
  virtual gfx_pool_e GetPool() const = 0;
  // _size 0 locks from _offset to the end. gfx_lock_discard gives fresh
  // contents; gfx_lock_read_only promises no writes.
  virtual gfx_result_e Lock(uint _offset, uint _size, void** _data, uint _flags) = 0;
  virtual gfx_result_e Unlock() = 0;
};

class gfx_vertex_buffer_c : public gfx_buffer_c {};

class gfx_index_buffer_c : public gfx_buffer_c {
public:
  virtual gfx_format_e GetFormat() const = 0;  // index16 or index32
};

class gfx_base_texture_c;

// One level of one face of a texture, a back buffer or a plain off-screen
// surface. A surface locks with the pitch of its format.
class gfx_surface_c {
public:
  virtual ~gfx_surface_c() = default;
  virtual gfx_surface_desc_t GetDesc() const = 0;
  // _rect null locks the whole surface.
  virtual gfx_result_e LockRect(gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) = 0;
  virtual gfx_result_e UnlockRect() = 0;
  // The texture the surface belongs to, null for other surfaces.
  virtual gfx_base_texture_c* GetContainer() const = 0;
};

class gfx_base_texture_c {
public:
  virtual ~gfx_base_texture_c() = default;
  virtual gfx_resource_type_e GetType() const = 0;  // texture or cube_texture
  virtual uint GetLevelCount() const = 0;
  virtual gfx_surface_desc_t GetLevelDesc(uint _level) const = 0;
};

class gfx_texture_c : public gfx_base_texture_c {
public:
  virtual std::shared_ptr<gfx_surface_c> GetSurfaceLevel(uint _level) = 0;
  virtual gfx_result_e LockRect(uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) = 0;
  virtual gfx_result_e UnlockRect(uint _level) = 0;
};

// Faces in the order +X, -X, +Y, -Y, +Z, -Z.
class gfx_cube_texture_c : public gfx_base_texture_c {
public:
  virtual std::shared_ptr<gfx_surface_c> GetCubeMapSurface(gfx_cube_face_e _face, uint _level) = 0;
  virtual gfx_result_e LockRect(gfx_cube_face_e _face, uint _level, gfx_locked_rect_t& _locked, const gfx_rect_t* _rect, uint _flags) = 0;
  virtual gfx_result_e UnlockRect(gfx_cube_face_e _face, uint _level) = 0;
};

class gfx_vertex_declaration_c {
public:
  virtual ~gfx_vertex_declaration_c() = default;
  virtual const std::vector<gfx_vertex_element_t>& GetElements() const = 0;
};

// Whether a device made with this vertex-processing behaviour runs vertex
// programs beyond its capabilities (in software, as mixed devices may).
inline bool GfxRunsAnyVertexShader(uint _behaviour)
{
  return (_behaviour & (gfx_create_software_vertex_processing | gfx_create_mixed_vertex_processing)) != 0;
}

class gfx_device_c {
public:
  virtual ~gfx_device_c() = default;

  // Device and presentation
  virtual gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const = 0;
  virtual gfx_result_e TestCooperativeLevel() = 0;
  virtual gfx_result_e Reset(gfx_present_parameters_t& _parameters) = 0;
  virtual gfx_result_e Present() = 0;
  virtual gfx_result_e EvictManagedResources() = 0;
  virtual gfx_result_e BeginScene() = 0;
  virtual gfx_result_e EndScene() = 0;
  virtual gfx_result_e SetSoftwareVertexProcessing(bool _software) = 0;
  virtual void SetGammaRamp(const gfx_gamma_ramp_t& _ramp) = 0;
  // Copies the last presented frame into an A8R8G8B8 surface of the back
  // buffer's size.
  virtual gfx_result_e GetFrontBufferData(gfx_surface_c& _destination) = 0;

  // Resources
  virtual gfx_result_e CreateVertexBuffer(uint _size, uint _usage, gfx_pool_e _pool, std::shared_ptr<gfx_vertex_buffer_c>& _buffer) = 0;
  virtual gfx_result_e CreateIndexBuffer(uint _size, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_index_buffer_c>& _buffer) = 0;
  // _levels 0 makes the complete chain down to 1x1.
  virtual gfx_result_e CreateTexture(uint _width, uint _height, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_texture_c>& _texture) = 0;
  virtual gfx_result_e CreateCubeTexture(uint _edge, uint _levels, uint _usage, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_cube_texture_c>& _texture) = 0;
  virtual gfx_result_e CreateOffscreenPlainSurface(uint _width, uint _height, gfx_format_e _format, gfx_pool_e _pool, std::shared_ptr<gfx_surface_c>& _surface) = 0;
  virtual gfx_result_e CreateVertexDeclaration(const std::vector<gfx_vertex_element_t>& _elements, std::shared_ptr<gfx_vertex_declaration_c>& _declaration) = 0;

  // Render targets: index 0 defaults to the back buffer; null unbinds.
  virtual gfx_result_e GetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c>& _surface) = 0;
  virtual gfx_result_e SetRenderTarget(uint _index, std::shared_ptr<gfx_surface_c> _surface) = 0;

  // States
  virtual gfx_result_e SetViewport(const gfx_viewport_t& _viewport) = 0;
  virtual gfx_viewport_t GetViewport() const = 0;
  virtual gfx_result_e SetScissorRect(const gfx_rect_t& _rect) = 0;
  virtual gfx_result_e SetRenderState(gfx_rs_e _state, uint32 _value) = 0;
  virtual uint32 GetRenderState(gfx_rs_e _state) const = 0;
  virtual gfx_result_e SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value) = 0;
  virtual uint32 GetTextureStageState(uint _stage, gfx_tss_e _state) const = 0;
  virtual gfx_result_e SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value) = 0;
  virtual uint32 GetSamplerState(uint _sampler, gfx_samp_e _state) const = 0;
  virtual gfx_result_e SetTexture(uint _stage, std::shared_ptr<gfx_base_texture_c> _texture) = 0;
  virtual gfx_result_e SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix) = 0;
  virtual gfx_matrix_t GetTransform(gfx_transform_e _transform) const = 0;
  virtual gfx_result_e SetLight(uint _index, const gfx_light_t& _light) = 0;
  virtual gfx_result_e LightEnable(uint _index, bool _enable) = 0;
  virtual gfx_result_e SetMaterial(const gfx_material_t& _material) = 0;
  virtual gfx_result_e SetPaletteEntries(uint _palette, const gfx_palette_entry_t* _entries) = 0;
  virtual gfx_result_e SetCurrentTexturePalette(uint _palette) = 0;

  // Vertex input
  virtual gfx_result_e SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride) = 0;
  virtual gfx_result_e SetIndices(std::shared_ptr<gfx_index_buffer_c> _buffer) = 0;
  // A non-zero format replaces the declaration.
  virtual gfx_result_e SetFVF(uint _fvf) = 0;
  virtual gfx_result_e SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration) = 0;

  // Programmable stages. A program the device cannot run (its version above
  // the capabilities, unless vertex processing is in software) or that does
  // not build is refused; a null shader brings back the fixed-function
  // stage. Constants are float4 registers. A device without programmable
  // stages answers not_available.
  virtual gfx_result_e CreateVertexShader(const gfx_shader_code_t&, std::shared_ptr<gfx_vertex_shader_c>&) { return gfx_result_e::not_available; }
  virtual gfx_result_e CreatePixelShader(const gfx_shader_code_t&, std::shared_ptr<gfx_pixel_shader_c>&) { return gfx_result_e::not_available; }
  virtual gfx_result_e SetVertexShader(std::shared_ptr<gfx_vertex_shader_c>) { return gfx_result_e::not_available; }
  virtual gfx_result_e SetPixelShader(std::shared_ptr<gfx_pixel_shader_c>) { return gfx_result_e::not_available; }
  virtual gfx_result_e SetVertexShaderConstantF(uint, const float*, uint) { return gfx_result_e::not_available; }
  virtual gfx_result_e SetPixelShaderConstantF(uint, const float*, uint) { return gfx_result_e::not_available; }

  // Drawing. Clear covers the viewport (and the scissor rectangle while the
  // scissor test is on), whatever the write masks say.
  virtual gfx_result_e Clear(uint _flags, uint32 _color, float _z, uint _stencil) = 0;
  virtual gfx_result_e DrawPrimitive(gfx_primitive_e _type, uint _start_vertex, uint _primitive_count) = 0;
  virtual gfx_result_e DrawIndexedPrimitive(gfx_primitive_e _type, int _base_vertex, uint _min_index, uint _vertex_count, uint _start_index, uint _primitive_count) = 0;
  virtual gfx_result_e DrawPrimitiveUP(gfx_primitive_e _type, uint _primitive_count, const void* _data, uint _stride) = 0;
};

class gfx_adapter_c {
public:
  virtual ~gfx_adapter_c() = default;

  virtual gfx_result_e GetAdapterIdentifier(gfx_adapter_identifier_t& _identifier) const = 0;
  virtual uint GetAdapterModeCount(gfx_format_e _format) const = 0;
  virtual gfx_result_e EnumAdapterModes(gfx_format_e _format, uint _index, gfx_display_mode_t& _mode) const = 0;
  virtual gfx_result_e GetAdapterDisplayMode(gfx_display_mode_t& _mode) const = 0;
  virtual gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const = 0;

  virtual gfx_result_e CheckDeviceType(gfx_format_e _display_format, gfx_format_e _back_buffer_format, bool _windowed) const = 0;
  virtual gfx_result_e CheckDeviceFormat(gfx_format_e _adapter_format, uint _usage, gfx_resource_type_e _type, gfx_format_e _format) const = 0;
  virtual gfx_result_e CheckDepthStencilMatch(gfx_format_e _adapter_format, gfx_format_e _render_target_format, gfx_format_e _depth_stencil_format) const = 0;
  virtual gfx_result_e CheckDeviceMultiSampleType(gfx_format_e _format, bool _windowed, uint _samples) const = 0;

  // _behaviour is one of the gfx_create_e processing modes. The parameters
  // are completed (back-buffer size and format where they were 0).
  virtual gfx_result_e CreateDevice(gfx_window_t _window, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device) = 0;

  // Switches the display to a mode for a full-screen window (the desktop's
  // own mode needs no switch, the window is full screen in it all the
  // same), and back to the desktop mode with the window no longer full
  // screen.
  virtual gfx_result_e ChangeDisplayMode(gfx_window_t _window, const gfx_display_mode_t& _mode) = 0;
  virtual gfx_result_e RestoreDisplayMode() = 0;
};
