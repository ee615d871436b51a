// Clears, screen-space rectangles, capture and the pixel conventions.

#include "gl_device_fixture.h"

namespace {

// The fixture hands over a full-size viewport, so the first clear paints all 16 x 16 pixels red.
// Each sample pair then straddles one edge of the blue area, which catches an offset of a single
// pixel.
TEST_F(gl_device_test, ClearCoversOnlyTheViewport)
{
  Device().Clear(gfx_clear_target, 0xFFFF0000, 1.0f, 0);
  // The fields are x, y, width and height, so the last column is 4 + 8 - 1 = 11 and the last row
  // is 2 + 6 - 1 = 7.
  ASSERT_EQ(Device().SetViewport({4, 2, 8, 6, 0.0f, 1.0f}), gfx_result_e::ok);
  Device().Clear(gfx_clear_target, 0xFF0000FF, 1.0f, 0);
  const std::vector<uint32> pixels = Capture();
  EXPECT_TRUE(ColorNear(pixels[2 * size + 4], 0xFF0000FF));    // top-left of the viewport
  EXPECT_TRUE(ColorNear(pixels[7 * size + 11], 0xFF0000FF));   // bottom-right of the viewport
  EXPECT_TRUE(ColorNear(pixels[1 * size + 4], 0xFFFF0000));    // just above
  EXPECT_TRUE(ColorNear(pixels[2 * size + 3], 0xFFFF0000));    // just left
  EXPECT_TRUE(ColorNear(pixels[8 * size + 11], 0xFFFF0000));   // just below
  EXPECT_TRUE(ColorNear(pixels[7 * size + 12], 0xFFFF0000));   // just right
}

TEST_F(gl_device_test, ClearIgnoresWriteMasks)
{
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0);
  Device().SetRenderState(gfx_rs_e::z_write_enable, 0);
  Device().Clear(gfx_clear_target | gfx_clear_zbuffer, 0xFF00FF00, 0.25f, 0);
  // Colour writes must come back before the rectangles are drawn, or neither could show. Depth
  // writes stay off, which does not matter because the two rectangles do not overlap.
  Device().SetRenderState(gfx_rs_e::color_write_enable, 0xF);
  // Depth 0.25 was written: a rectangle at 0.5 fails the default less-equal test.
  Quad(0, 0, 8, 8, 0xFFFF0000, 0.5f);
  // Nearer than the cleared depth: 0.2 <= 0.25 passes, so this one turns red while the first
  // leaves the green of the clear.
  Quad(8, 8, 16, 16, 0xFFFF0000, 0.2f);
  const std::vector<uint32> pixels = Capture();
  EXPECT_TRUE(ColorNear(pixels[4 * size + 4], 0xFF00FF00));
  EXPECT_TRUE(ColorNear(pixels[12 * size + 12], 0xFFFF0000));
}

// Every pixel is compared without tolerance, so a rectangle that is shifted, or one pixel too
// wide, fails at the coordinates printed with the message.
TEST_F(gl_device_test, ScreenRectangleCoversExactlyItsPixels)
{
  Quad(3, 5, 9, 7, 0xFFFFFFFF);
  const std::vector<uint32> pixels = Capture();
  for (int y = 0; y < int(size); ++y)
    for (int x = 0; x < int(size); ++x) {
      // The right and bottom edges are exclusive: columns 3 to 8 and rows 5 to 6 make 12 white
      // pixels on the black of the fixture's clear.
      const bool inside = x >= 3 && x < 9 && y >= 5 && y < 7;
      EXPECT_EQ(pixels[y * size + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

// Pre-transformed positions count from the corner of the target, not of the viewport. Were the
// viewport's origin added to them, the rectangle would start at column 4 and reach column 9, and
// the check at x = 6 would fail.
TEST_F(gl_device_test, ScreenSpaceVerticesKeepTheirPlaceAndAreClippedToTheViewport)
{
  ASSERT_EQ(Device().SetViewport({4, 2, 8, 6, 0.0f, 1.0f}), gfx_result_e::ok);
  Quad(0, 0, 6, 16, 0xFFFFFFFF);
  const std::vector<uint32> pixels = Capture();
  for (int y = 0; y < int(size); ++y)
    for (int x = 0; x < int(size); ++x) {
      // Columns 0 to 5 of the rectangle meet columns 4 to 11 of the viewport in 4 and 5; the rows
      // are cut to 2 to 7.
      const bool inside = x >= 4 && x < 6 && y >= 2 && y < 8;
      EXPECT_EQ(pixels[y * size + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(gl_device_test, CaptureReturnsTheLastPresentedFrame)
{
  Device().Clear(gfx_clear_target, 0xFF102030, 1.0f, 0);
  // Called for its present alone, the pixels are dropped. It also opens a new scene, which the
  // EndScene below closes.
  Capture();
  // Drawn but not presented yet: the capture still shows the frame before.
  Device().Clear(gfx_clear_target, 0xFFFFFFFF, 1.0f, 0);
  Device().EndScene();
  std::shared_ptr<gfx_surface_c> surface;
  ASSERT_EQ(Device().CreateOffscreenPlainSurface(size, size, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, surface), gfx_result_e::ok);
  ASSERT_EQ(Device().GetFrontBufferData(*surface), gfx_result_e::ok);
  gfx_locked_rect_t locked;
  ASSERT_EQ(surface->LockRect(locked, nullptr, gfx_lock_read_only), gfx_result_e::ok);
  const uint8* bytes = static_cast<const uint8*>(locked.bits);
  // Memory order blue, green, red, alpha.
  EXPECT_EQ(bytes[0], 0x30);
  EXPECT_EQ(bytes[1], 0x20);
  EXPECT_EQ(bytes[2], 0x10);
  surface->UnlockRect();
  // Opens a scene again, since the fixture's TearDown ends one after each test.
  Device().BeginScene();
}

// Each surface breaks one condition only: the first has the right format but is one column short,
// the second has the right size but 16-bit texels.
TEST_F(gl_device_test, FrontBufferDataNeedsABigEnoughArgbSurface)
{
  std::shared_ptr<gfx_surface_c> small, wrong;
  ASSERT_EQ(Device().CreateOffscreenPlainSurface(size - 1, size, gfx_format_e::a8r8g8b8, gfx_pool_e::scratch, small), gfx_result_e::ok);
  ASSERT_EQ(Device().CreateOffscreenPlainSurface(size, size, gfx_format_e::r5g6b5, gfx_pool_e::scratch, wrong), gfx_result_e::ok);
  EXPECT_EQ(Device().GetFrontBufferData(*small), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().GetFrontBufferData(*wrong), gfx_result_e::invalid_call);
}

TEST_F(gl_device_test, DrawingOutsideASceneIsRefused)
{
  Device().EndScene();
  // Zeroed vertices are enough, as the draw is expected to be refused whatever they hold.
  const screen_vertex_t vertices[3] = {};
  EXPECT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, vertices, sizeof(screen_vertex_t)), gfx_result_e::invalid_call);
  // Scenes neither nest nor end twice: this call finds the scene already closed, and the second
  // BeginScene below finds one already open.
  EXPECT_EQ(Device().EndScene(), gfx_result_e::invalid_call);
  Device().BeginScene();
  EXPECT_EQ(Device().BeginScene(), gfx_result_e::invalid_call);
}

// The cull mode names the winding that is dropped, so with ccw a clockwise rectangle stays. The
// table pairs each of the three modes with both windings.
TEST_F(gl_device_test, ClockwiseFacesAreFrontFaces)
{
  struct case_t {
    gfx_cull_e cull;
    bool counter_clockwise;
    bool drawn;
  };
  const case_t cases[] = {
    {gfx_cull_e::ccw, false, true},
    {gfx_cull_e::ccw, true, false},
    {gfx_cull_e::cw, false, false},
    {gfx_cull_e::cw, true, true},
    {gfx_cull_e::none, false, true},
    {gfx_cull_e::none, true, true},
  };
  for (const case_t& c : cases) {
    // Only colour is cleared between the cases. Depth needs no clear, because each rectangle lies
    // at 0.5 and the less-equal test passes at equal depth.
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::cull_mode, uint32(c.cull));
    Quad(0, 0, 16, 16, 0xFFFFFFFF, 0.5f, c.counter_clockwise);
    const std::vector<uint32> pixels = Capture();
    EXPECT_EQ(pixels[8 * size + 8], c.drawn ? 0xFFFFFFFFu : 0xFF000000u) << "cull " << uint(c.cull) << " ccw " << c.counter_clockwise;
  }
}

TEST_F(gl_device_test, ScissorLimitsDrawing)
{
  Device().SetRenderState(gfx_rs_e::scissor_test_enable, 1);
  // Unlike the viewport, this rectangle holds left, top, right and bottom: {2, 3, 6, 9} lets
  // through columns 2 to 5 and rows 3 to 8.
  ASSERT_EQ(Device().SetScissorRect({2, 3, 6, 9}), gfx_result_e::ok);
  Quad(0, 0, 16, 16, 0xFFFFFFFF);
  const std::vector<uint32> pixels = Capture();
  for (int y = 0; y < int(size); ++y)
    for (int x = 0; x < int(size); ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 9;
      EXPECT_EQ(pixels[y * size + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

TEST_F(gl_device_test, PointsAndLinesLightTheirPixels)
{
  const uint32 white = 0xFFFFFFFF;
  // Points sit on whole numbers, without the half-pixel shift of Quad, because that is where the
  // pixel centres lie. The last one tests the top right corner of the target.
  const screen_vertex_t points[3] = {{2, 3, 0.5f, 1, white, 0, 0}, {7, 7, 0.5f, 1, white, 0, 0}, {15, 0, 0.5f, 1, white, 0, 0}};
  ASSERT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::point_list, 3, points, sizeof(screen_vertex_t)), gfx_result_e::ok);
  // Three vertices give two lines: along row 10 from column 1 to 9, then down column 9 to row 15.
  // The samples below lie inside the lines, so the test says nothing about their end pixels.
  const screen_vertex_t strip[3] = {{1, 10, 0.5f, 1, white, 0, 0}, {9, 10, 0.5f, 1, white, 0, 0}, {9, 15, 0.5f, 1, white, 0, 0}};
  ASSERT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::line_strip, 2, strip, sizeof(screen_vertex_t)), gfx_result_e::ok);
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[3 * size + 2], white);
  EXPECT_EQ(pixels[7 * size + 7], white);
  EXPECT_EQ(pixels[0 * size + 15], white);
  EXPECT_EQ(pixels[3 * size + 3], 0xFF000000u);
  EXPECT_EQ(pixels[8 * size + 7], 0xFF000000u);
  EXPECT_EQ(pixels[10 * size + 5], white);
  EXPECT_EQ(pixels[12 * size + 9], white);
  EXPECT_EQ(pixels[11 * size + 5], 0xFF000000u);
}

// Each sample lies near a different corner of the triangle, yet all must be red. Smooth shading
// would mix the colours, and OpenGL's default of taking the last vertex would give blue.
TEST_F(gl_device_test, FlatShadingTakesTheFirstVertexColour)
{
  Device().SetRenderState(gfx_rs_e::shade_mode, uint32(gfx_shade_e::flat));
  const screen_vertex_t vertices[3] = {
    {-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFF0000, 0, 0},
    {15.5f, -0.5f, 0.5f, 1.0f, 0xFF00FF00, 0, 0},
    {-0.5f, 15.5f, 0.5f, 1.0f, 0xFF0000FF, 0, 0},
  };
  Device().DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, vertices, sizeof(screen_vertex_t));
  const std::vector<uint32> pixels = Capture();
  EXPECT_EQ(pixels[1 * size + 1], 0xFFFF0000u);
  EXPECT_EQ(pixels[1 * size + 12], 0xFFFF0000u);
  EXPECT_EQ(pixels[12 * size + 1], 0xFFFF0000u);
}

TEST_F(gl_device_test, TransformedVerticesUseRowVectorsAndIntegerPixelCentres)
{
  // Maps x 0..16 to -1..1 and y 0..16 to 1..-1: device pixel coordinates.
  gfx_matrix_t projection = gfx_matrix_t::Identity();
  // With row vectors x becomes x * 2 / 16 - 1, so 0 maps to -1 and 16 to 1. The scale of y is
  // negative because rows count downwards while clip space points up.
  projection.m[0][0] = 2.0f / 16.0f;
  projection.m[1][1] = -2.0f / 16.0f;
  projection.m[3][0] = -1.0f;
  projection.m[3][1] = 1.0f;
  Device().SetTransform(gfx_transform_e::projection, projection);
  // A translation lives in the fourth row for row vectors.
  gfx_matrix_t world = gfx_matrix_t::Identity();
  world.m[3][0] = 4.0f;
  world.m[3][1] = 2.0f;
  Device().SetTransform(GfxWorldTransform(0), world);
  // Replaces the fixture's format, whose positions are already transformed and would bypass both
  // matrices.
  Device().SetFVF(gfx_fvf_xyz | gfx_fvf_diffuse);
  struct vertex_t {
    float x, y, z;
    uint32 color;
  };
  // Edges at half pixels: with centres on integers the rectangle covers
  // pixels 1..4 (before the translation), not 0..3.
  const vertex_t vertices[4] = {
    {0.5f, 0.5f, 0.5f, 0xFFFFFFFF}, {4.5f, 0.5f, 0.5f, 0xFFFFFFFF}, {0.5f, 4.5f, 0.5f, 0xFFFFFFFF}, {4.5f, 4.5f, 0.5f, 0xFFFFFFFF}};
  ASSERT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, vertices, sizeof(vertex_t)), gfx_result_e::ok);
  const std::vector<uint32> pixels = Capture();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The translation moves the edges from 0.5 and 4.5 to 4.5 and 8.5 in x, and to 2.5 and 6.5
      // in y. The centres between them are columns 5 to 8 and rows 3 to 6.
      const bool inside = x >= 5 && x < 9 && y >= 3 && y < 7;
      EXPECT_EQ(pixels[y * size + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

} // namespace

TEST_F(gl_device_test, EveryPresentShowsItsOwnFrameAndACopyingSwapKeepsTheBackBuffer)
{
  struct case_t {
    gfx_swap_effect_e swap_effect;
    uint samples;
  };
  // Clears of a part of the window stand in for drawing: a reset drops the
  // vertex set-up of the fixture.
  auto fill = [this](uint _x, uint _y, uint _edge, uint32 _color) {
    // The ASSERT macros need a function that returns nothing, and a failure leaves only this
    // lambda, not the test.
    ASSERT_EQ(Device().SetViewport({_x, _y, _edge, _edge, 0.0f, 1.0f}), gfx_result_e::ok);
    ASSERT_EQ(Device().Clear(gfx_clear_target, _color, 1.0f, 0), gfx_result_e::ok);
  };
  for (const case_t& c : {case_t{gfx_swap_effect_e::discard, 0}, case_t{gfx_swap_effect_e::discard, 4},
                          case_t{gfx_swap_effect_e::copy, 0}, case_t{gfx_swap_effect_e::copy, 4}}) {
    // Packs both values into one number for the failure message: the swap effect times ten plus
    // the sample count.
    SCOPED_TRACE(int(c.swap_effect) * 10 + int(c.samples));
    Device().EndScene();
    // A copy, so that the parameters shared with the other tests keep their values.
    gfx_present_parameters_t changed = parameters;
    changed.swap_effect = c.swap_effect;
    changed.multisample_type = c.samples;
    ASSERT_EQ(Device().Reset(changed), gfx_result_e::ok);
    ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
    // Several frames in a row, so that buffers that trade places are each
    // drawn and shown more than once.
    for (uint32 color : {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u}) {
      fill(0, 0, size, color);
      fill(2, 2, 2, 0xFFFFFFFF);
      const std::vector<uint32> pixels = Capture();
      EXPECT_EQ(pixels[0], color);
      EXPECT_EQ(pixels[3 * size + 3], 0xFFFFFFFFu);
    }
    // Drawn without a clear: only a copying swap promises what is around it.
    fill(8, 8, 2, 0xFF00FF00);
    const std::vector<uint32> pixels = Capture();
    EXPECT_EQ(pixels[9 * size + 9], 0xFF00FF00u);
    if (c.swap_effect == gfx_swap_effect_e::copy) {
      // The last frame of the loop must still surround the green square: its background colour at
      // the corner and the white square at 2 to 3.
      EXPECT_EQ(pixels[0], 0xFFA0B0C0u);
      EXPECT_EQ(pixels[3 * size + 3], 0xFFFFFFFFu);
    }
  }
  // Puts the fixture's own parameters back and reopens a scene, as SetUp had left the device.
  Device().EndScene();
  ASSERT_EQ(Device().Reset(parameters), gfx_result_e::ok);
  ASSERT_EQ(Device().BeginScene(), gfx_result_e::ok);
}
