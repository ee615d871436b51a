// The recording fake device: what it records, the failures and the device
// loss it injects, and what it keeps for tests to read.

#include "platform/graphics/fake_device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives each test its own adapter and a mixed-processing device with a 4 by 2 back buffer. Tests
// drive the device through its interface and read the outcome from its state or from the adapter's
// recorder.
class fake_device_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Small enough to write out: eight pixels in all, and a size that no render target made in
    // these tests shares, so viewport changes show.
    parameters.back_buffer_width = 4;
    parameters.back_buffer_height = 2;
    parameters.back_buffer_format = gfx_format_e::x8r8g8b8;
    parameters.enable_auto_depth_stencil = true;
    parameters.auto_depth_stencil_format = gfx_format_e::d24s8;
    ASSERT_EQ(adapter.CreateDevice(nullptr, gfx_create_mixed_vertex_processing, parameters, owner), gfx_result_e::ok);
    // CreateDevice hands back the interface type; the adapter gives the same object as the fake,
    // whose extra calls the tests need. A failed assertion here keeps the test body from running.
    device = adapter.GetLastDevice();
    ASSERT_EQ(device, owner.get());
  }

  // Declared before the owner, so it is destroyed after the device it created.
  fake_adapter_c adapter;
  gfx_present_parameters_t parameters;
  std::unique_ptr<gfx_device_c> owner;
  // Borrowed from owner, never deleted through this pointer.
  fake_device_c* device = nullptr;
};

TEST_F(fake_device_test, RecordsCallsWithTheirArguments)
{
  fake_recorder_c& recorder = adapter.GetRecorder();
  // Drops whatever setting up the device recorded, so that the total of four below covers just the
  // calls made here.
  recorder.Clear();
  device->SetRenderState(gfx_rs_e::src_blend, uint32(gfx_blend_e::src_alpha));
  device->SetRenderState(gfx_rs_e::src_blend, uint32(gfx_blend_e::one));
  device->SetRenderState(gfx_rs_e::dest_blend, uint32(gfx_blend_e::one));
  device->SetTextureStageState(1, gfx_tss_e::color_op, uint32(gfx_texture_op_e::add));
  EXPECT_EQ(recorder.Count("SetRenderState"), 3u);
  // The arguments given are matched from the front, and fewer may be given than were recorded.
  // With none, all three calls count; with src_blend, two; with src_blend and one, a single call.
  EXPECT_EQ(recorder.Count("SetRenderState", {uint64(gfx_rs_e::src_blend)}), 2u);
  EXPECT_EQ(recorder.Count("SetRenderState", {uint64(gfx_rs_e::src_blend), uint64(gfx_blend_e::one)}), 1u);
  EXPECT_EQ(recorder.Count("SetTextureStageState", {1, uint64(gfx_tss_e::color_op), uint64(gfx_texture_op_e::add)}), 1u);
  ASSERT_EQ(recorder.GetCalls().size(), 4u);
  // Calls are kept in the order made, so index 3 is the last of the four.
  EXPECT_EQ(recorder.GetCalls()[3].name, "SetTextureStageState");
  // The state holds the last values.
  EXPECT_EQ(device->GetRenderState(gfx_rs_e::src_blend), uint32(gfx_blend_e::one));
  EXPECT_EQ(device->GetState().Stage(1, gfx_tss_e::color_op), uint32(gfx_texture_op_e::add));
}

TEST_F(fake_device_test, StartsInTheDeviceStartState)
{
  const gfx_device_state_t& state = device->GetState();
  EXPECT_EQ(state.Render(gfx_rs_e::z_enable), uint32(gfx_zbuffer_e::on));
  EXPECT_EQ(state.Render(gfx_rs_e::cull_mode), uint32(gfx_cull_e::ccw));
  EXPECT_EQ(state.Render(gfx_rs_e::fog_table_mode), uint32(gfx_fog_e::none));
  EXPECT_EQ(state.Render(gfx_rs_e::local_viewer), 1u);
  EXPECT_EQ(state.Render(gfx_rs_e::color_vertex), 1u);
  EXPECT_EQ(state.Render(gfx_rs_e::diffuse_material_source), uint32(gfx_material_source_e::color1));
  EXPECT_EQ(state.Render(gfx_rs_e::specular_material_source), uint32(gfx_material_source_e::color2));
  EXPECT_EQ(state.Stage(0, gfx_tss_e::tex_coord_index), 0u);
  // Each stage starts with its own number as coordinate index, unlike the other states read here,
  // which have one fixed start value.
  EXPECT_EQ(state.Stage(5, gfx_tss_e::tex_coord_index), 5u);
  // The viewport starts as large as the back buffer asked for in SetUp.
  EXPECT_EQ(state.viewport.width, 4u);
  EXPECT_EQ(state.viewport.height, 2u);
  EXPECT_EQ(device->GetBehaviour(), uint(gfx_create_mixed_vertex_processing));
}

TEST_F(fake_device_test, InjectedFailuresLeaveTheStateAlone)
{
  // Failures are set by call name and last until Succeed is called with that name.
  adapter.GetRecorder().Fail("SetRenderState");
  adapter.GetRecorder().Fail("CreateTexture");
  EXPECT_EQ(device->SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none)), gfx_result_e::fail);
  // The refused call must not leave its value behind: still ccw, not none.
  EXPECT_EQ(device->GetRenderState(gfx_rs_e::cull_mode), uint32(gfx_cull_e::ccw));
  std::shared_ptr<gfx_texture_c> texture;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, gfx_format_e::l8, gfx_pool_e::managed, texture), gfx_result_e::fail);
  // A failed creation leaves the caller's pointer empty, so nothing half made can be used.
  EXPECT_FALSE(texture);
  adapter.GetRecorder().Succeed("SetRenderState");
  // The same call with the same value now goes through, which shows that the failure came from the
  // injection alone.
  EXPECT_EQ(device->SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none)), gfx_result_e::ok);
}

TEST_F(fake_device_test, LockFailuresCanBeInjected)
{
  std::shared_ptr<gfx_vertex_buffer_c> buffer;
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, gfx_pool_e::managed, buffer), gfx_result_e::ok);
  // Lock and Unlock fail separately, so a test can reach the unlock with a lock that worked.
  adapter.GetRecorder().Fail("Unlock");
  void* data;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), gfx_result_e::ok);
  EXPECT_EQ(buffer->Unlock(), gfx_result_e::fail);
  // Set before the texture exists: the failure belongs to the recorder that the adapter's
  // resources share, not to one object.
  adapter.GetRecorder().Fail("LockRect");
  std::shared_ptr<gfx_texture_c> texture;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, gfx_format_e::l8, gfx_pool_e::managed, texture), gfx_result_e::ok);
  gfx_locked_rect_t locked;
  EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), gfx_result_e::fail);
}

TEST_F(fake_device_test, LockedContentsStayReadable)
{
  std::shared_ptr<gfx_index_buffer_c> indices;
  ASSERT_EQ(device->CreateIndexBuffer(8, gfx_usage_write_only, gfx_format_e::index16, gfx_pool_e::default_pool, indices), gfx_result_e::ok);
  void* data;
  // Offset and size are in bytes: 2 and 4 cover the second and third of the four 16-bit indices.
  ASSERT_EQ(indices->Lock(2, 4, &data, gfx_lock_discard), gfx_result_e::ok);
  const uint16 values[2] = {7, 9};
  std::memcpy(data, values, sizeof(values));
  ASSERT_EQ(indices->Unlock(), gfx_result_e::ok);
  // Read through the fake's own type after the unlock, although the buffer was created write-only.
  const uint8* bytes = static_cast<fake_index_buffer_c*>(indices.get())->GetStore().GetData();
  // The values are below 256, so on a little-endian machine each sits in the first byte of its
  // index, at offsets 2 and 4.
  EXPECT_EQ(bytes[2], 7);
  EXPECT_EQ(bytes[4], 9);
  EXPECT_EQ(adapter.GetRecorder().Count("Lock", {2, 4, gfx_lock_discard}), 1u);

  std::shared_ptr<gfx_cube_texture_c> cube;
  // A level count of 0 asks for the full chain: sides 4, 2 and 1, so three levels.
  ASSERT_EQ(device->CreateCubeTexture(4, 0, 0, gfx_format_e::a8r8g8b8, gfx_pool_e::managed, cube), gfx_result_e::ok);
  EXPECT_EQ(cube->GetLevelCount(), 3u);
  gfx_locked_rect_t locked;
  ASSERT_EQ(cube->LockRect(gfx_cube_face_e::negative_y, 1, locked, nullptr, 0), gfx_result_e::ok);
  // Level 1 is 2 pixels wide at 4 bytes each, which makes 8 bytes a row.
  EXPECT_EQ(locked.pitch, 8);
  static_cast<uint8*>(locked.bits)[0] = 0x5A;
  ASSERT_EQ(cube->UnlockRect(gfx_cube_face_e::negative_y, 1), gfx_result_e::ok);
  // The store takes plain numbers: negative_y is face 3, and the level is the same 1 that was
  // locked.
  EXPECT_EQ(static_cast<fake_cube_texture_c*>(cube.get())->GetStore().GetLevelData(3, 1)[0], 0x5A);
}

TEST_F(fake_device_test, DeviceLossLastsUntilAllowedAndReset)
{
  // Alike except for the pool, which alone decides that one blocks the reset and the other lives
  // through it.
  std::shared_ptr<gfx_vertex_buffer_c> device_buffer, managed_buffer;
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, gfx_pool_e::default_pool, device_buffer), gfx_result_e::ok);
  ASSERT_EQ(device->CreateVertexBuffer(16, 0, gfx_pool_e::managed, managed_buffer), gfx_result_e::ok);
  // Moved off its start value so that the return to ccw after the reset can be seen.
  device->SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
  EXPECT_EQ(device->Present(), gfx_result_e::ok);
  device->InjectDeviceLoss();
  EXPECT_EQ(device->Present(), gfx_result_e::device_lost);
  EXPECT_EQ(device->TestCooperativeLevel(), gfx_result_e::device_lost);
  // While the loss lasts a reset is refused as well; AllowReset only moves the device on to
  // device_not_reset, and it stays lost until a reset succeeds.
  EXPECT_EQ(device->Reset(parameters), gfx_result_e::device_lost);
  device->AllowReset();
  EXPECT_EQ(device->TestCooperativeLevel(), gfx_result_e::device_not_reset);
  // Resources of the default pool must go before the reset.
  EXPECT_EQ(device->Reset(parameters), gfx_result_e::invalid_call);
  EXPECT_TRUE(device->IsLost());
  // This is the last reference, so the buffer is really gone and no longer stands in the way.
  device_buffer.reset();
  // With the buffer released, the injected failure is the one reason left for the reset to fail,
  // and the device must stay lost after it.
  adapter.GetRecorder().Fail("Reset");
  EXPECT_EQ(device->Reset(parameters), gfx_result_e::fail);
  EXPECT_TRUE(device->IsLost());
  adapter.GetRecorder().Succeed("Reset");
  ASSERT_EQ(device->Reset(parameters), gfx_result_e::ok);
  EXPECT_FALSE(device->IsLost());
  EXPECT_EQ(device->TestCooperativeLevel(), gfx_result_e::ok);
  EXPECT_EQ(device->Present(), gfx_result_e::ok);
  // One before the loss and one after the reset; the present refused in between is not counted.
  EXPECT_EQ(device->GetPresentCount(), 2u);
  EXPECT_EQ(device->GetRenderState(gfx_rs_e::cull_mode), uint32(gfx_cull_e::ccw));
  void* data;
  // The managed buffer was held all through the reset and can still be locked.
  EXPECT_EQ(managed_buffer->Lock(0, 0, &data, 0), gfx_result_e::ok);
  managed_buffer->Unlock();
}

TEST_F(fake_device_test, FrontBufferDataIsWhatTheTestPutThere)
{
  // One value for each of the 4 by 2 pixels, row after row, so index 5 is the second pixel of the
  // second row.
  device->SetFrontBuffer({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008});
  std::shared_ptr<gfx_surface_c> surface;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 2, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, surface), gfx_result_e::ok);
  ASSERT_EQ(device->GetFrontBufferData(*surface), gfx_result_e::ok);
  gfx_locked_rect_t locked;
  ASSERT_EQ(surface->LockRect(locked, nullptr, gfx_lock_read_only), gfx_result_e::ok);
  EXPECT_EQ(static_cast<const uint32*>(locked.bits)[5], 0xFF000006u);
  surface->UnlockRect();
  // Fewer pixels than the back buffer holds: the rest reads as zero.
  device->SetFrontBuffer({0xFF000009});
  ASSERT_EQ(device->GetFrontBufferData(*surface), gfx_result_e::ok);
  ASSERT_EQ(surface->LockRect(locked, nullptr, gfx_lock_read_only), gfx_result_e::ok);
  EXPECT_EQ(static_cast<const uint32*>(locked.bits)[0], 0xFF000009u);
  EXPECT_EQ(static_cast<const uint32*>(locked.bits)[7], 0u);
  surface->UnlockRect();
  // Half the back buffer's width: a surface of another size is refused rather than filled in part.
  std::shared_ptr<gfx_surface_c> small;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 2, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, small), gfx_result_e::ok);
  EXPECT_EQ(device->GetFrontBufferData(*small), gfx_result_e::invalid_call);
}

TEST_F(fake_device_test, ScenesAndDrawsFollowTheDeviceRules)
{
  // Twelve floats are 48 bytes, three vertices at a stride of 16, just enough for one triangle.
  const float vertices[12] = {};
  // Drawing needs an open scene, and scenes do not nest, so the second BeginScene is refused too.
  EXPECT_EQ(device->DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, vertices, 16), gfx_result_e::invalid_call);
  ASSERT_EQ(device->BeginScene(), gfx_result_e::ok);
  EXPECT_EQ(device->BeginScene(), gfx_result_e::invalid_call);
  std::shared_ptr<gfx_vertex_buffer_c> buffer;
  device->CreateVertexBuffer(48, 0, gfx_pool_e::managed, buffer);
  // Bound first, so that finding the stream empty after the next draw means the draw cleared it.
  device->SetStreamSource(0, buffer, 0, 16);
  EXPECT_EQ(device->DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, vertices, 16), gfx_result_e::ok);
  // A user-pointer draw leaves stream 0 unset.
  EXPECT_FALSE(device->GetState().streams[0].buffer);
  // The scene is still open here; the draw is refused because stream 0 has no buffer any more.
  EXPECT_EQ(device->DrawPrimitive(gfx_primitive_e::triangle_list, 0, 1), gfx_result_e::invalid_call);
  EXPECT_EQ(device->EndScene(), gfx_result_e::ok);
  // The draw refused before the scene is recorded as well, hence two. The vertex pointer is left
  // out of the recorded arguments: type, count and stride follow one another.
  EXPECT_EQ(adapter.GetRecorder().Count("DrawPrimitiveUP", {uint64(gfx_primitive_e::triangle_list), 1, 16}), 2u);
}

TEST_F(fake_device_test, RenderTargetsResetTheViewport)
{
  std::shared_ptr<gfx_texture_c> target;
  ASSERT_EQ(device->CreateTexture(2, 1, 1, gfx_usage_render_target, gfx_format_e::x8r8g8b8, gfx_pool_e::default_pool, target), gfx_result_e::ok);
  std::shared_ptr<gfx_surface_c> back_buffer;
  // Fetched before it is replaced, so that it can be put back later.
  ASSERT_EQ(device->GetRenderTarget(0, back_buffer), gfx_result_e::ok);
  ASSERT_EQ(device->SetRenderTarget(0, target->GetSurfaceLevel(0)), gfx_result_e::ok);
  // Setting the 2 by 1 target shrinks the viewport from 4 to 2, and putting the back buffer back
  // widens it again.
  EXPECT_EQ(device->GetViewport().width, 2u);
  EXPECT_EQ(device->GetState().render_targets[0]->GetContainer(), target.get());
  // Target 0 must always be set, so null is refused and the texture stays in place.
  EXPECT_EQ(device->SetRenderTarget(0, nullptr), gfx_result_e::invalid_call);
  ASSERT_EQ(device->SetRenderTarget(0, back_buffer), gfx_result_e::ok);
  EXPECT_EQ(device->GetViewport().width, 4u);
  // Only the targets the device has.
  EXPECT_EQ(device->SetRenderTarget(1, nullptr), gfx_result_e::invalid_call);
}

TEST_F(fake_device_test, OnlyMixedDevicesSwitchToSoftwareProcessing)
{
  EXPECT_FALSE(device->GetState().software_vertex_processing);
  // Switched on first, so that the reset below has something to undo.
  ASSERT_EQ(device->SetSoftwareVertexProcessing(true), gfx_result_e::ok);
  EXPECT_TRUE(device->GetState().software_vertex_processing);
  // A reset starts in hardware processing again.
  ASSERT_EQ(device->Reset(parameters), gfx_result_e::ok);
  EXPECT_FALSE(device->GetState().software_vertex_processing);
  std::unique_ptr<gfx_device_c> hardware, software;
  ASSERT_EQ(adapter.CreateDevice(nullptr, gfx_create_hardware_vertex_processing, parameters, hardware), gfx_result_e::ok);
  EXPECT_EQ(hardware->SetSoftwareVertexProcessing(true), gfx_result_e::invalid_call);
  ASSERT_EQ(adapter.CreateDevice(nullptr, gfx_create_software_vertex_processing, parameters, software), gfx_result_e::ok);
  // A device created for software processing starts with the flag set, with no call to switch it.
  EXPECT_TRUE(static_cast<fake_device_c*>(software.get())->GetState().software_vertex_processing);
}

TEST(fake_adapter_test, ReportsTheSettingsTestsGiveIt)
{
  fake_adapter_c adapter;
  adapter.caps.stencil_caps = GfxStencilCap(gfx_stencil_op_e::keep);
  adapter.caps.max_vertex_blend_matrix_index = 23;
  // The set covers plain textures only: the cube texture check below still accepts the format
  // removed here.
  adapter.texture_formats.erase(gfx_format_e::l8);
  adapter.texture_formats.insert(gfx_format_e::p8);
  // The two formats are interleaved, so that counting and indexing have to filter by format.
  adapter.modes = {{640, 480, 60, gfx_format_e::r5g6b5}, {800, 600, 75, gfx_format_e::x8r8g8b8}, {640, 480, 60, gfx_format_e::x8r8g8b8}};
  gfx_caps_t caps;
  ASSERT_EQ(adapter.GetDeviceCaps(caps), gfx_result_e::ok);
  EXPECT_EQ(caps.stencil_caps, GfxStencilCap(gfx_stencil_op_e::keep));
  EXPECT_EQ(caps.max_vertex_blend_matrix_index, 23u);
  const gfx_format_e display = gfx_format_e::x8r8g8b8;
  EXPECT_EQ(adapter.CheckDeviceFormat(display, 0, gfx_resource_type_e::texture, gfx_format_e::l8), gfx_result_e::not_available);
  EXPECT_EQ(adapter.CheckDeviceFormat(display, 0, gfx_resource_type_e::texture, gfx_format_e::p8), gfx_result_e::ok);
  EXPECT_EQ(adapter.CheckDeviceFormat(display, 0, gfx_resource_type_e::cube_texture, gfx_format_e::l8), gfx_result_e::ok);
  EXPECT_EQ(adapter.GetAdapterModeCount(gfx_format_e::x8r8g8b8), 2u);
  EXPECT_EQ(adapter.GetAdapterModeCount(gfx_format_e::r5g6b5), 1u);
  gfx_display_mode_t mode;
  // The index runs over the modes of the format asked for, in list order: 1 skips the r5g6b5 entry
  // and gives the third in the list, 640 wide.
  ASSERT_EQ(adapter.EnumAdapterModes(gfx_format_e::x8r8g8b8, 1, mode), gfx_result_e::ok);
  EXPECT_EQ(mode.width, 640u);
  // Two modes match, so index 2 is the first one past the end.
  EXPECT_EQ(adapter.EnumAdapterModes(gfx_format_e::x8r8g8b8, 2, mode), gfx_result_e::invalid_call);
  // Index 0 is valid, so the result below can only come from the injected failure.
  adapter.GetRecorder().Fail("EnumAdapterModes");
  EXPECT_EQ(adapter.EnumAdapterModes(gfx_format_e::x8r8g8b8, 0, mode), gfx_result_e::fail);
}

TEST(fake_adapter_test, DisplayModeChangesAreKeptUntilRestored)
{
  fake_adapter_c adapter;
  EXPECT_EQ(adapter.GetChangedMode(), nullptr);
  // No mode in the adapter's list has this size, so the change is refused; the next call differs
  // in size and format and is taken.
  EXPECT_EQ(adapter.ChangeDisplayMode(nullptr, {1000, 700, 0, gfx_format_e::x8r8g8b8}), gfx_result_e::not_available);
  ASSERT_EQ(adapter.ChangeDisplayMode(nullptr, {800, 600, 0, gfx_format_e::r5g6b5}), gfx_result_e::ok);
  // Fatal on null, because the next line reads through the pointer.
  ASSERT_NE(adapter.GetChangedMode(), nullptr);
  EXPECT_EQ(adapter.GetChangedMode()->format, gfx_format_e::r5g6b5);
  EXPECT_EQ(adapter.RestoreDisplayMode(), gfx_result_e::ok);
  EXPECT_EQ(adapter.GetChangedMode(), nullptr);
  adapter.GetRecorder().Fail("CreateDevice");
  gfx_present_parameters_t parameters;
  std::unique_ptr<gfx_device_c> device;
  EXPECT_EQ(adapter.CreateDevice(nullptr, gfx_create_hardware_vertex_processing, parameters, device), gfx_result_e::fail);
  // The adapter must not remember a device whose creation failed.
  EXPECT_EQ(adapter.GetLastDevice(), nullptr);
}

TEST(fake_adapter_test, LastDeviceIsForgottenWithTheDevice)
{
  fake_adapter_c adapter;
  gfx_present_parameters_t parameters;
  std::unique_ptr<gfx_device_c> device;
  // The parameters go in and come back: sizes left at their defaults are filled into the caller's
  // own structure.
  ASSERT_EQ(adapter.CreateDevice(nullptr, gfx_create_hardware_vertex_processing, parameters, device), gfx_result_e::ok);
  EXPECT_EQ(parameters.back_buffer_width, 1024u);  // completed from the desktop
  EXPECT_NE(adapter.GetLastDevice(), nullptr);
  // Destroying the device clears the adapter's pointer to it, so a test asking later gets null
  // instead of a dangling address.
  device.reset();
  EXPECT_EQ(adapter.GetLastDevice(), nullptr);
}

} // namespace
