/*
 * Builds the small scenes the fixed-function tests draw and reads their pixels back. SetUp puts
 * the device into a plain state, a test then declares its vertex layout, and the draw helpers use
 * whatever layout, texture and render states are current at that moment. Those states live in the
 * device and persist between draws, so a test that loops over cases must set again whatever an
 * earlier case changed.
 */
#include "ff_pipeline_fixture.h"

#include <cstring>

// Vectors are rows multiplied from the left, so the offset sits in the fourth row.
gfx_matrix_t TranslationMatrix(float _x, float _y, float _z)
{
  gfx_matrix_t m = gfx_matrix_t::Identity();
  m.m[3][0] = _x;
  m.m[3][1] = _y;
  m.m[3][2] = _z;
  return m;
}

gfx_matrix_t ScaleMatrix(float _x, float _y, float _z)
{
  gfx_matrix_t m = gfx_matrix_t::Identity();
  m.m[0][0] = _x;
  m.m[1][1] = _y;
  m.m[2][2] = _z;
  return m;
}

// The stream comes last here so that it can default, but first in the element.
gfx_vertex_element_t Element(uint16 _offset, gfx_decl_type_e _type, gfx_decl_usage_e _usage, uint8 _index, uint16 _stream)
{
  return {_stream, _offset, _type, _usage, _index};
}

void ff_pipeline_test::SetUp()
{
  gl_device_test::SetUp();
  if (IsSkipped() || HasFatalFailure())
    return;
  // 0.125 maps camera-space 8 to the clip edge, which makes one unit one pixel on the 16-pixel
  // target.
  Device().SetTransform(gfx_transform_e::projection, ScaleMatrix(0.125f, 0.125f, 0.01f));
  Device().SetRenderState(gfx_rs_e::z_enable, 0);
  Device().SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void ff_pipeline_test::Declare(std::initializer_list<gfx_vertex_element_t> _elements)
{
  std::shared_ptr<gfx_vertex_declaration_c> declaration;
  ASSERT_EQ(Device().CreateVertexDeclaration(std::vector<gfx_vertex_element_t>(_elements), declaration), gfx_result_e::ok);
  ASSERT_EQ(Device().SetVertexDeclaration(declaration), gfx_result_e::ok);
}

void ff_pipeline_test::DrawPoint(const void* _vertex, uint _stride, float _size)
{
  Device().SetRenderState(gfx_rs_e::point_size, GfxFloatBits(_size));
  EXPECT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::point_list, 1, _vertex, _stride), gfx_result_e::ok);
}

// The default size of 16 still covers pixel (8, 8) when the vertex lies a few units off the axis.
uint32 ff_pipeline_test::DrawPointAtCentre(const void* _vertex, uint _stride)
{
  Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
  DrawPoint(_vertex, _stride);
  return At(Capture(), 8, 8);
}

void ff_pipeline_test::ShowTexture(std::shared_ptr<gfx_base_texture_c> _texture)
{
  Device().SetTexture(0, std::move(_texture));
  UseTextureStage();
}

std::shared_ptr<gfx_cube_texture_c> ff_pipeline_test::MakeCubeTexture(const uint32 (&_faces)[6])
{
  std::shared_ptr<gfx_cube_texture_c> cube;
  EXPECT_EQ(Device().CreateCubeTexture(1, 1, 0, gfx_format_e::a8r8g8b8, gfx_pool_e::managed, cube), gfx_result_e::ok);
  if (!cube)
    return nullptr;
  for (uint face = 0; face < 6; ++face) {
    gfx_locked_rect_t locked;
    EXPECT_EQ(cube->LockRect(gfx_cube_face_e(face), 0, locked, nullptr, 0), gfx_result_e::ok);
    std::memcpy(locked.bits, &_faces[face], 4);
    EXPECT_EQ(cube->UnlockRect(gfx_cube_face_e(face), 0), gfx_result_e::ok);
  }
  return cube;
}

// Scans row by row, so expected lists must be in that order.
std::vector<std::pair<int, int>> ff_pipeline_test::LitPixels(const std::vector<uint32>& _pixels)
{
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < int(size); ++y)
    for (int x = 0; x < int(size); ++x)
      if (At(_pixels, x, y) != 0xFF000000)
        lit.emplace_back(x, y);
  return lit;
}
