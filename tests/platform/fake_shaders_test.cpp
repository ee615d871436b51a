// The programmable stages of the recording fake device: which programs its
// capabilities and processing mode accept, and what it keeps of the
// shaders and constants set.

#include "platform/graphics/builtin_shaders.h"
#include "platform/graphics/fake_device.h"
#include "platform/graphics/fake_shaders.h"

#include <gtest/gtest.h>

namespace {

// The ASSERT macros need a void function, so a failed creation is only recorded with EXPECT and a
// null pointer can still come back. Callers check for null before they dereference.
std::unique_ptr<gfx_device_c> MakeDevice(fake_adapter_c& _adapter, uint _behaviour)
{
  gfx_present_parameters_t parameters;
  parameters.back_buffer_width = 4;
  parameters.back_buffer_height = 4;
  parameters.back_buffer_format = gfx_format_e::x8r8g8b8;
  std::unique_ptr<gfx_device_c> device;
  EXPECT_EQ(_adapter.CreateDevice(nullptr, _behaviour, parameters, device), gfx_result_e::ok);
  return device;
}

TEST(fake_shaders, VersionsAboveTheCapabilitiesNeedSoftwareProcessing)
{
  struct case_t {
    uint behaviour;
    uint vertex_version, pixel_version;
    bool vertex20, pixel20;
  };
  const uint hardware = gfx_create_hardware_vertex_processing, mixed = gfx_create_mixed_vertex_processing,
             software = gfx_create_software_vertex_processing;
  const case_t cases[] = {
    {hardware, GfxShaderVersion(2, 0), GfxShaderVersion(2, 0), true, true},
    {hardware, GfxShaderVersion(1, 1), GfxShaderVersion(1, 4), false, false},
    {mixed, GfxShaderVersion(1, 1), 0, true, false},
    {software, 0, 0, true, false},
  };
  for (const case_t& c : cases) {
    // A new adapter for each case keeps capabilities from leaking between rows; they are filled in
    // before the device is created from it.
    fake_adapter_c adapter;
    adapter.caps.vertex_shader_version = c.vertex_version;
    adapter.caps.pixel_shader_version = c.pixel_version;
    std::unique_ptr<gfx_device_c> device = MakeDevice(adapter, c.behaviour);
    ASSERT_TRUE(device);
    std::shared_ptr<gfx_vertex_shader_c> vertex;
    EXPECT_EQ(device->CreateVertexShader(*GfxBuiltinVertexShader(4, true), vertex) == gfx_result_e::ok, c.vertex20)
      << "behaviour " << c.behaviour;
    std::shared_ptr<gfx_pixel_shader_c> pixel;
    EXPECT_EQ(device->CreatePixelShader(*GfxBuiltinPixelShader(1), pixel) == gfx_result_e::ok, c.pixel20)
      << "behaviour " << c.behaviour;
  }
}

TEST(fake_shaders, KeepsTheShadersAndConstantsSet)
{
  fake_adapter_c adapter;
  std::unique_ptr<gfx_device_c> owner = MakeDevice(adapter, gfx_create_hardware_vertex_processing);
  // A plain pointer to the fake, needed for GetState, which the test reads below. It does not own
  // the device, so owner has to stay in scope while it is used.
  fake_device_c* device = adapter.GetLastDevice();
  ASSERT_TRUE(device);
  std::shared_ptr<gfx_vertex_shader_c> shader;
  ASSERT_EQ(device->CreateVertexShader(*GfxBuiltinVertexShader(9, false), shader), gfx_result_e::ok);
  ASSERT_EQ(device->SetVertexShader(shader), gfx_result_e::ok);
  const float depth[4] = {3, 0, 0, 1};
  // One register is four floats, so depth fills register 5 alone. The recorder is later asked for
  // the same pair, first register 5 and count 1.
  ASSERT_EQ(device->SetVertexShaderConstantF(5, depth, 1), gfx_result_e::ok);
  const auto* kept = dynamic_cast<const fake_vertex_shader_c*>(device->GetState().vertex_shader.get());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetSource(), GfxBuiltinVertexShader(9, false)->source);
  EXPECT_EQ(device->GetState().vertex_constants[5][0], 3.0f);
  EXPECT_EQ(device->GetState().vertex_constants[5][3], 1.0f);
  EXPECT_EQ(adapter.GetRecorder().Count("SetVertexShaderConstantF", {5, 1}), 1u);
  // Registers beyond the stage's constants are refused and change nothing.
  EXPECT_EQ(device->SetPixelShaderConstantF(gfx_max_pixel_shader_constants - 1, depth, 2), gfx_result_e::invalid_call);
  ASSERT_EQ(device->SetVertexShader(nullptr), gfx_result_e::ok);
  EXPECT_FALSE(device->GetState().vertex_shader);
  // Arms a failure by call name, so the next line sees fail from the injected fault.
  adapter.GetRecorder().Fail("SetPixelShader");
  EXPECT_EQ(device->SetPixelShader(nullptr), gfx_result_e::fail);
}

} // namespace
