#pragma once

// The recording fake of the graphics device, for the renderer's tests.
//
// fake_adapter_c has settable capabilities, display modes and supported
// formats; its devices record every call (with its arguments as numbers) in
// the adapter's recorder, keep every state, and hold resource contents in
// memory so tests can read what was uploaded. Any call can be made to fail
// through the recorder; device loss is injected with InjectDeviceLoss and
// ends when the test allows the reset (AllowReset) and the caller resets.

#include "platform/graphics/device.h"
#include "platform/graphics/device_state.h"
#include "platform/graphics/fake_recorder.h"
#include "platform/graphics/fake_resources.h"

#include <memory>
#include <set>
#include <vector>

class fake_device_c final : public gfx_device_c {
public:
  fake_device_c(std::shared_ptr<fake_recorder_c> _recorder, const gfx_caps_t& _caps, uint _behaviour,
                const gfx_present_parameters_t& _parameters);

  // Test controls
  // From now on Present reports the loss and TestCooperativeLevel answers
  // device_lost, until AllowReset; then device_not_reset until a Reset.
  void InjectDeviceLoss();
  void AllowReset() { resettable = true; }
  bool IsLost() const { return lost; }
  // What GetFrontBufferData copies out: back-buffer sized A8R8G8B8 words,
  // rows top first.
  void SetFrontBuffer(std::vector<uint32> _pixels) { front_buffer = std::move(_pixels); }
  const gfx_device_state_t& GetState() const { return state; }
  const gfx_present_parameters_t& GetPresentParameters() const { return parameters; }
  uint GetBehaviour() const { return behaviour; }
  bool InScene() const { return in_scene; }
  uint GetPresentCount() const { return present_count; }
  const gfx_gamma_ramp_t& GetGammaRamp() const { return gamma_ramp; }
  const std::vector<gfx_palette_entry_t>& GetPalette() const { return palette; }
  fake_recorder_c& GetRecorder() { return *recorder; }
  // Lives as long as the device.
  std::weak_ptr<void> GetToken() const { return token; }

  gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const override;
  gfx_result_e TestCooperativeLevel() override;
  // Fails (invalid_call) while resources of the default pool are alive,
  // as they must be released before a reset.
  gfx_result_e Reset(gfx_present_parameters_t& _parameters) override;
  gfx_result_e Present() override;
  gfx_result_e EvictManagedResources() override;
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

  gfx_result_e SetViewport(const gfx_viewport_t& _viewport) override;
  gfx_viewport_t GetViewport() const override { return state.viewport; }
  gfx_result_e SetScissorRect(const gfx_rect_t& _rect) override;
  gfx_result_e SetRenderState(gfx_rs_e _state, uint32 _value) override;
  uint32 GetRenderState(gfx_rs_e _state) const override { return state.GetRenderState(_state); }
  gfx_result_e SetTextureStageState(uint _stage, gfx_tss_e _state, uint32 _value) override;
  uint32 GetTextureStageState(uint _stage, gfx_tss_e _state) const override { return state.GetTextureStageState(_stage, _state); }
  gfx_result_e SetSamplerState(uint _sampler, gfx_samp_e _state, uint32 _value) override;
  uint32 GetSamplerState(uint _sampler, gfx_samp_e _state) const override { return state.GetSamplerState(_sampler, _state); }
  gfx_result_e SetTexture(uint _stage, std::shared_ptr<gfx_base_texture_c> _texture) override;
  gfx_result_e SetTransform(gfx_transform_e _transform, const gfx_matrix_t& _matrix) override;
  gfx_matrix_t GetTransform(gfx_transform_e _transform) const override { return state.GetTransform(_transform); }
  gfx_result_e SetLight(uint _index, const gfx_light_t& _light) override;
  gfx_result_e LightEnable(uint _index, bool _enable) override;
  gfx_result_e SetMaterial(const gfx_material_t& _material) override;
  gfx_result_e SetPaletteEntries(uint _palette, const gfx_palette_entry_t* _entries) override;
  gfx_result_e SetCurrentTexturePalette(uint _palette) override;

  gfx_result_e SetStreamSource(uint _stream, std::shared_ptr<gfx_vertex_buffer_c> _buffer, uint _offset, uint _stride) override;
  gfx_result_e SetIndices(std::shared_ptr<gfx_index_buffer_c> _buffer) override;
  gfx_result_e SetFVF(uint _fvf) override;
  gfx_result_e SetVertexDeclaration(std::shared_ptr<gfx_vertex_declaration_c> _declaration) override;

  // Programs above the capabilities are refused unless vertex processing
  // is in software (or mixed); the shaders are fake_vertex_shader_c and
  // fake_pixel_shader_c.
  gfx_result_e CreateVertexShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_vertex_shader_c>& _shader) override;
  gfx_result_e CreatePixelShader(const gfx_shader_code_t& _code, std::shared_ptr<gfx_pixel_shader_c>& _shader) override;
  gfx_result_e SetVertexShader(std::shared_ptr<gfx_vertex_shader_c> _shader) override;
  gfx_result_e SetPixelShader(std::shared_ptr<gfx_pixel_shader_c> _shader) override;
  gfx_result_e SetVertexShaderConstantF(uint _register, const float* _data, uint _count) override;
  gfx_result_e SetPixelShaderConstantF(uint _register, const float* _data, uint _count) override;

  gfx_result_e Clear(uint _flags, uint32 _color, float _z, uint _stencil) override;
  gfx_result_e DrawPrimitive(gfx_primitive_e _type, uint _start_vertex, uint _primitive_count) override;
  gfx_result_e DrawIndexedPrimitive(gfx_primitive_e _type, int _base_vertex, uint _min_index, uint _vertex_count, uint _start_index, uint _primitive_count) override;
  gfx_result_e DrawPrimitiveUP(gfx_primitive_e _type, uint _primitive_count, const void* _data, uint _stride) override;

private:
  // Records; ok unless the call was made to fail.
  gfx_result_e Call(const char* _name, std::vector<uint64> _args = {});
  void MakeBackBuffer();
  // Remembers a default-pool resource so Reset can insist on its release.
  template <class resource_t>
  void Track(const std::shared_ptr<resource_t>& _resource, gfx_pool_e _pool)
  {
    if (_pool == gfx_pool_e::default_pool)
      default_pool.push_back(_resource);
  }

  std::shared_ptr<fake_recorder_c> recorder;
  std::shared_ptr<int> token = std::make_shared<int>(0);
  gfx_caps_t caps;
  uint behaviour;
  gfx_present_parameters_t parameters;
  gfx_device_state_t state;
  std::shared_ptr<gfx_surface_c> back_buffer;
  std::vector<std::weak_ptr<void>> default_pool;
  std::vector<uint32> front_buffer;
  gfx_gamma_ramp_t gamma_ramp;
  std::vector<gfx_palette_entry_t> palette;
  bool lost = false;
  bool resettable = false;
  bool in_scene = false;
  uint present_count = 0;
};

class fake_adapter_c final : public gfx_adapter_c {
public:
  fake_adapter_c();

  // Settable by tests; the defaults are a capable device on a 1024 x 768
  // 32-bit desktop with 640 x 480 and 800 x 600 modes in 32 and 16 bits.
  gfx_caps_t caps;
  gfx_adapter_identifier_t identifier;
  gfx_display_mode_t desktop_mode;
  std::vector<gfx_display_mode_t> modes;
  std::set<gfx_format_e> texture_formats;        // 2D and cube textures
  std::set<gfx_format_e> cube_texture_formats;
  std::set<gfx_format_e> render_target_formats;  // display formats usable as targets
  std::set<gfx_format_e> depth_formats;
  std::set<uint> multisample_counts;

  fake_recorder_c& GetRecorder() { return *recorder; }
  std::shared_ptr<fake_recorder_c> GetRecorderPointer() { return recorder; }
  // The last device made, while it lives (the caller owns it).
  fake_device_c* GetLastDevice() const { return last_device_token.expired() ? nullptr : last_device; }
  // The mode set by ChangeDisplayMode and not yet restored, or none.
  const gfx_display_mode_t* GetChangedMode() const { return changed ? &changed_mode : nullptr; }

  gfx_result_e GetAdapterIdentifier(gfx_adapter_identifier_t& _identifier) const override;
  uint GetAdapterModeCount(gfx_format_e _format) const override;
  gfx_result_e EnumAdapterModes(gfx_format_e _format, uint _index, gfx_display_mode_t& _mode) const override;
  gfx_result_e GetAdapterDisplayMode(gfx_display_mode_t& _mode) const override;
  gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const override;
  gfx_result_e CheckDeviceType(gfx_format_e _display_format, gfx_format_e _back_buffer_format, bool _windowed) const override;
  gfx_result_e CheckDeviceFormat(gfx_format_e _adapter_format, uint _usage, gfx_resource_type_e _type, gfx_format_e _format) const override;
  gfx_result_e CheckDepthStencilMatch(gfx_format_e _adapter_format, gfx_format_e _render_target_format, gfx_format_e _depth_stencil_format) const override;
  gfx_result_e CheckDeviceMultiSampleType(gfx_format_e _format, bool _windowed, uint _samples) const override;
  gfx_result_e CreateDevice(gfx_window_t _window, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device) override;
  gfx_result_e ChangeDisplayMode(gfx_window_t _window, const gfx_display_mode_t& _mode) override;
  gfx_result_e RestoreDisplayMode() override;

private:
  // Records a query; ok unless the call was made to fail.
  gfx_result_e Query(const char* _name, std::vector<uint64> _args = {}) const;

  std::shared_ptr<fake_recorder_c> recorder;
  fake_device_c* last_device = nullptr;
  std::weak_ptr<void> last_device_token;
  gfx_display_mode_t changed_mode;
  bool changed = false;
};
