// The built-in programs hosted by the OpenGL device: each builds, finds its
// constants by name, and computes what its entry is meant to on one point or
// one rectangle: particle motion, spin and rotation, trail fading, water
// waves and reflection, shadow-volume extrusion and the glow blur.

#include "ff_pipeline_fixture.h"

#include "platform/graphics/builtin_shaders.h"
#include "platform/graphics/gl_device.h"
#include "platform/graphics/shader_constant_table.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float pi = 3.14159265f;

// Draws single points through the built-in programs and reads back which pixel they light and in
// what colour. UseEntry has to run before SetByName, which looks names up in the table of the
// entry last used. An ASSERT that fails in one of these helpers leaves the helper, not the test.
class builtin_shader_test : public ff_pipeline_test {
protected:
  // Sets the entry's version 1.1 program; its constant table is kept for
  // SetByName.
  void UseEntry(uint _entry)
  {
    const gfx_shader_code_t* code = GfxBuiltinVertexShader(_entry, false);
    ASSERT_TRUE(code);
    table = std::make_unique<gfx_shader_constant_table_c>(*code);
    std::shared_ptr<gfx_vertex_shader_c> shader;
    // The local pointer ends with this method; from then on only the device can keep the shader
    // alive for the draws.
    ASSERT_EQ(Device().CreateVertexShader(*code, shader), gfx_result_e::ok);
    ASSERT_EQ(Device().SetVertexShader(shader), gfx_result_e::ok);
  }

  void SetByName(const char* _name, std::vector<float> _values)
  {
    // The table supplies just the first register here; how many are written follows from the
    // number of values passed.
    gfx_shader_constant_t constant;
    ASSERT_TRUE(table->FindConstant(_name, constant)) << _name;
    SetRegisters(constant.register_index, std::move(_values));
  }

  void SetRegisters(uint _register, std::vector<float> _values)
  {
    std::vector<float>& values = _values;
    // Constants are set in whole registers of four floats, so the list is filled up with zeros:
    // {3} becomes {3, 0, 0, 0}, and 12 values stay 12, three registers. The count passed on is in
    // registers, not floats.
    values.resize((values.size() + 3) / 4 * 4, 0.0f);
    ASSERT_EQ(Device().SetVertexShaderConstantF(_register, values.data(), uint(values.size() / 4)), gfx_result_e::ok);
  }

  // Camera-space (x, y) to pixel (8 + x, 8 - y), depth z / 100, in four
  // registers holding the columns.
  static std::vector<float> Orthographic() { return {0.125f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 1}; }

  std::unique_ptr<gfx_shader_constant_table_c> table;
};

TEST_F(builtin_shader_test, EveryProgramOfTheTableBuilds)
{
  for (uint entry = 0; entry < gfx_builtin_vertex_entry_count; ++entry)
    for (bool version20 : {false, true}) {
      const gfx_shader_code_t* code = GfxBuiltinVertexShader(entry, version20);
      // Entry 0 has no program in either version, and version 2.0 exists for entries 4, 5, 6 and 8
      // alone. A new program in the table needs this line changed too.
      const bool expected = entry != 0 && (!version20 || entry == 4 || entry == 5 || entry == 6 || entry == 8);
      ASSERT_EQ(code != nullptr, expected) << "entry " << entry << " version 2.0 " << version20;
      if (!code)
        continue;
      EXPECT_EQ(code->version, version20 ? GfxShaderVersion(2, 0) : GfxShaderVersion(1, 1));
      std::shared_ptr<gfx_vertex_shader_c> shader;
      EXPECT_EQ(Device().CreateVertexShader(*code, shader), gfx_result_e::ok) << "entry " << entry;
    }
  std::shared_ptr<gfx_pixel_shader_c> glow;
  ASSERT_TRUE(GfxBuiltinPixelShader(1));
  EXPECT_EQ(Device().CreatePixelShader(*GfxBuiltinPixelShader(1), glow), gfx_result_e::ok);
  EXPECT_FALSE(GfxBuiltinPixelShader(0));
  // The count itself is one past the last entry and must give null.
  EXPECT_FALSE(GfxBuiltinVertexShader(gfx_builtin_vertex_entry_count, false));
}

TEST_F(builtin_shader_test, ProgramsTheDeviceCannotRunAreRefused)
{
  // The first program fails to build because it uses an undeclared name. The second has a harmless
  // body and is refused for its version 3.0.
  const gfx_shader_code_t broken = {gfx_shader_kind_e::vertex, GfxShaderVersion(1, 1), "void ShaderMain() { o_position = nothing; }", {}, {}};
  const gfx_shader_code_t too_new = {gfx_shader_kind_e::vertex, GfxShaderVersion(3, 0), "void ShaderMain() {}", {}, {}};
  std::shared_ptr<gfx_vertex_shader_c> vertex;
  EXPECT_EQ(Device().CreateVertexShader(broken, vertex), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().CreateVertexShader(too_new, vertex), gfx_result_e::invalid_call);
  // A pixel program is no vertex program, and the reverse is tried below: the kind is checked as
  // well as the text.
  EXPECT_EQ(Device().CreateVertexShader(*GfxBuiltinPixelShader(1), vertex), gfx_result_e::invalid_call);
  EXPECT_FALSE(vertex);
  std::shared_ptr<gfx_pixel_shader_c> pixel;
  EXPECT_EQ(Device().CreatePixelShader(*GfxBuiltinVertexShader(2, false), pixel), gfx_result_e::invalid_call);
  // Eight floats are two registers, enough for each of the three calls below.
  const float four[8] = {};
  // The range checks sit on the boundary: two registers from the last one run one past the end and
  // are refused, while two from the last but one just fit.
  EXPECT_EQ(Device().SetVertexShaderConstantF(gfx_max_vertex_shader_constants - 1, four, 2), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().SetPixelShaderConstantF(gfx_max_pixel_shader_constants, four, 1), gfx_result_e::invalid_call);
  EXPECT_EQ(Device().SetVertexShaderConstantF(gfx_max_vertex_shader_constants - 2, four, 2), gfx_result_e::ok);
}

// Tightly packed floats whose order must match the byte offsets given to Declare: velocity at 12
// under the normal usage, corner at 24, birth and life at 32, spin rates at 40.
struct particle_vertex_t {
  float x, y, z;        // start position
  float vx, vy, vz;     // velocity
  float u, v;           // quad corner
  float birth, life;
  float spin1, spin2;   // spin rates
};

TEST_F(builtin_shader_test, ParticlesMoveTurnAndFadeWithAge)
{
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position),
           Element(12, gfx_decl_type_e::float3, gfx_decl_usage_e::normal),
           Element(24, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, 0),
           Element(32, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, 1),
           Element(40, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, 2)});
  struct case_t {
    const char* name;
    uint entry;
    float u, v;        // corner
    float target[3];   // entry 6
    std::pair<int, int> pixel;
  };
  // Born at 1 with lifetime 4, seen at 3: age 2, half its life. Centre
  // (0, 0, 5) + 2 (1, 0, 0) + 4 (0, -0.5, 0) = (2, -2, 5), pixel (10, 10);
  // the corner (1, 1) of a quad of size (2, -2) is offset by (1, -1).
  const case_t cases[] = {
    {"centre of a quad", 2, 0.5f, 0.5f, {}, {10, 10}},
    {"corner in the view plane", 2, 1.0f, 1.0f, {}, {11, 11}},
    {"corner turned by the rotation", 3, 1.0f, 1.0f, {}, {11, 9}},
    {"corner spun a quarter turn about the first axis", 4, 1.0f, 1.0f, {}, {11, 10}},
    {"spun, then rotated", 5, 1.0f, 1.0f, {}, {10, 9}},
    {"turned towards a target ahead", 6, 1.0f, 1.0f, {2, -2, 15}, {11, 11}},
    {"turned towards a target on the right", 6, 1.0f, 1.0f, {12, -2, 5}, {10, 11}},
  };
  // Expected pixels follow from the corner's offset around the centre (2, -2). Rotation turns (1,
  // -1) into (1, 1), so the point is at (3, -1), pixel (11, 9). The spin of pi / 4 over age 2 is a
  // quarter turn, which swings the vertical part into depth: (3, -2), pixel (11, 10). Rotated
  // after that, the offset is (0, 1), pixel (10, 9).
  for (const case_t& c : cases) {
    // Without this the point of the case before would still be lit and the comparison with a
    // single pixel would fail.
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    UseEntry(c.entry);
    SetByName("projection", Orthographic());
    SetByName("cur_time", {3});
    SetByName("half_gravity", {0, -0.5f, 0, 1});
    SetByName("start_scale", {2, -2});
    SetByName("end_scale", {2, -2});
    SetByName("start_color", {1, 0, 0, 1});
    SetByName("end_color", {0, 0, 1, 0});
    if (c.entry == 3 || c.entry == 5)
      SetByName("rotation", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});  // (x, y, z) to (-y, x, z)
    // A target straight ahead leaves the quad facing along z. One to the right turns its width
    // into depth, so just the vertical offset is left: (2, -3), pixel (10, 11).
    if (c.entry == 6)
      SetByName("target", {c.target[0], c.target[1], c.target[2], 1});
    const particle_vertex_t vertex = {0, 0, 5, 1, 0, 0, c.u, c.v, 1, 4, pi / 4, 0};
    DrawPoint(&vertex, sizeof(vertex), 1.0f);
    const std::vector<uint32> pixels = Capture();
    const std::vector<std::pair<int, int>> expected = {c.pixel};
    ASSERT_EQ(LitPixels(pixels), expected) << c.name;
    // Half-way from opaque red to transparent blue.
    EXPECT_TRUE(ColorNear(At(pixels, c.pixel.first, c.pixel.second), 0x80800080)) << c.name;
  }
}

// This entry's constants are set by register number, so the numbers here must stay in step with
// the program. Scale and colour come as a start and a change, not as a start and an end.
TEST_F(builtin_shader_test, CameraFacingParticlesOffsetTheProjectedCentre)
{
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position),
           Element(12, gfx_decl_type_e::float3, gfx_decl_usage_e::normal),
           Element(24, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, 0),
           Element(32, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, 1)});
  UseEntry(1);
  SetRegisters(0, Orthographic());
  SetRegisters(8, {3});
  SetRegisters(9, {0, -0.5f, 0, 1});
  // The corner is half the scale away from the centre: 0.125 in clip units, and with 8 pixels to a
  // unit that is one pixel right and one down from (10, 10).
  SetRegisters(10, {0.25f, -0.25f});     // start scale in clip units: 2 pixels
  SetRegisters(11, {0, 0});              // no change of scale
  SetRegisters(12, {1, 0, 0, 1});        // start colour
  // At half its life the colour is (1, 0, 0, 1) + 0.5 x (-1, 0, 1, -1) = (0.5, 0, 0.5, 0.5), the
  // same as in the test above.
  SetRegisters(13, {-1, 0, 1, -1});      // colour change
  const particle_vertex_t vertex = {0, 0, 5, 1, 0, 0, 1, 1, 1, 4, 0, 0};
  DrawPoint(&vertex, sizeof(vertex), 1.0f);
  const std::vector<uint32> pixels = Capture();
  const std::vector<std::pair<int, int>> expected = {{11, 11}};
  ASSERT_EQ(LitPixels(pixels), expected);
  EXPECT_TRUE(ColorNear(At(pixels, 11, 11), 0x80800080));
}

TEST_F(builtin_shader_test, TrailsTakeTheirHeadPointsAndFadeWithAge)
{
  // Stamp, head and alpha travel together in the three floats declared as the normal. Head picks
  // the point: 0 for the vertex's own position, 1 or 2 for one of the two head points set below.
  struct trail_vertex_t {
    float x, y, z;
    float stamp, head, alpha;
    float u, v;
  };
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position),
           Element(12, gfx_decl_type_e::float3, gfx_decl_usage_e::normal),
           Element(24, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord)});
  UseEntry(7);
  SetRegisters(0, Orthographic());
  SetRegisters(8, {0.8f, 10, 4, 0.5f});  // alpha scale, time, maximum age, 1 / fade time
  // The two head points land on pixels (8 - 3, 8 - 2) = (5, 6) and, for the next register, (8 + 5,
  // 8 - 5) = (13, 3).
  SetRegisters(9, {-3, 2, 5, 1});
  SetRegisters(10, {5, 5, 5, 1});
  struct case_t {
    float stamp, head;
    std::pair<int, int> pixel;
    uint32 color;
  };
  // Age 1: 0.8 x (1 - 0.5) = 0.4. Age 6 is held at 4: 0.8 x (1 - 2) clamps to 0.
  const case_t cases[] = {
    {9, 0, {8, 8}, 0x66FFFFFF},
    {9, 1, {5, 6}, 0x66FFFFFF},
    {9, 2, {13, 3}, 0x66FFFFFF},
    {4, 0, {8, 8}, 0x00FFFFFF},
  };
  // Age is the time 10 less the stamp. An alpha of 0.4 is 0x66 of 255. The fully faded trail still
  // lights its pixel, since its colour stays white and just its alpha is 0.
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    const trail_vertex_t vertex = {0, 0, 5, c.stamp, c.head, 1, 0, 0};
    DrawPoint(&vertex, sizeof(vertex), 1.0f);
    const std::vector<uint32> pixels = Capture();
    const std::vector<std::pair<int, int>> expected = {c.pixel};
    ASSERT_EQ(LitPixels(pixels), expected) << "head " << c.head;
    EXPECT_TRUE(ColorNear(At(pixels, c.pixel.first, c.pixel.second), c.color)) << "stamp " << c.stamp;
  }
}

TEST_F(builtin_shader_test, WaterRaisesItsWavesAndReflectsByTheViewAngle)
{
  // The colour follows the position at byte 12, as declared below.
  struct water_vertex_t {
    float x, y, z;
    uint32 color;
  };
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position),
           Element(12, gfx_decl_type_e::color, gfx_decl_usage_e::color)});
  UseEntry(8);
  SetByName("proj_transformation", Orthographic());
  SetByName("world_transformation", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  // Each of these wave constants holds one value for each of three waves. The first wave runs
  // along x, and the other two are silenced by their zero amplitudes.
  SetByName("waves_dir_x", {1, 0, 0});
  SetByName("waves_dir_z", {0, 0, 0});
  SetByName("waves_offset", {0, 0, 0});
  SetByName("waves_freq", {pi / 2, 1, 1});
  SetByName("inv_caustic_scale", {1});
  SetByName("caustic_intensity", {0.5f});
  SetByName("inv_visibility_range", {0});

  // A wave of amplitude 1 at phase pi / 2 lifts the vertex at x = 1 by 1.
  SetByName("waves_amp", {1, 0, 0});
  SetByName("camera_pos", {0, 0, -100});
  // Phase is x times frequency, 1 x pi / 2, where the sine is 1. The vertex rises from y = 0 to 1
  // and shows at (8 + 1, 8 - 1).
  const water_vertex_t crest = {1, 0, 5, 0xFF808080};
  DrawPoint(&crest, sizeof(crest), 1.0f);
  const std::vector<std::pair<int, int>> lifted = {{9, 7}};
  EXPECT_EQ(LitPixels(Capture()), lifted);

  // Calm water seen at v.n = 0.6: f = (1 / 1.6)^8 = 0.0233 in colour 0,
  // (1 - f) x 0.5 x the vertex colour in colour 1.
  Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
  SetByName("waves_amp", {0, 0, 0});
  // From the vertex the camera lies at (4, 3, 0), 5 units away, and the normal of calm water
  // points straight up, so v.n = 3 / 5.
  SetByName("camera_pos", {4, 3, 5});
  const water_vertex_t calm = {0, 0, 5, 0xFF808080};
  DrawPoint(&calm, sizeof(calm), 1.0f);
  // 0.0233 x 255 is about 6, in all four channels.
  EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), 0x06060606));
  Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
  // The program writes two colours. The stage now passes on the second one, so the same vertex
  // drawn again shows the other half: alpha 0.977 x 0.5 = 0.488, or 0x7D, and colour half of that,
  // about 0x3F.
  Device().SetTextureStageState(0, gfx_tss_e::color_arg1, gfx_ta_specular);
  Device().SetTextureStageState(0, gfx_tss_e::alpha_arg1, gfx_ta_specular);
  DrawPoint(&calm, sizeof(calm), 1.0f);
  EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), 0x7D3F3F3F));
}

TEST_F(builtin_shader_test, ShadowVolumesMoveVerticesFacingAwayFromTheLight)
{
  struct shadow_vertex_t {
    float x, y, z, nx, ny, nz;
  };
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position),
           Element(12, gfx_decl_type_e::float3, gfx_decl_usage_e::normal)});
  struct case_t {
    const char* name;
    uint entry;
    float light[3];
    float normal_x;
    std::pair<int, int> pixel;
  };
  // Finite volumes move by depth 3; infinite ones go to w = 0, which the
  // transform used for them (w' = x + w) puts one pixel right of the centre.
  const case_t cases[] = {
    {"directional, facing away", 9, {1, 0, 0}, 1, {11, 8}},
    {"directional, facing the light", 9, {1, 0, 0}, -1, {8, 8}},
    {"point, facing away", 10, {-4, 0, 5}, 1, {11, 8}},
    {"point, facing the light", 10, {-4, 0, 5}, -1, {8, 8}},
    {"directional to infinity", 11, {1, 0, 0}, 1, {9, 8}},
    {"point to infinity", 12, {-1, 0, 5}, 1, {9, 8}},
    {"point to infinity, facing the light", 12, {-1, 0, 5}, -1, {8, 8}},
  };
  // A vertex is moved when its normal points the way the light travels, and stays put otherwise.
  // The point light of entry 10 is 4 units away, yet the expected shift is 3: the depth alone sets
  // the distance, not the length of the way from the light.
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    UseEntry(c.entry);
    // A vertex at infinity has w = 0 and would have no place on screen under the orthographic
    // transform. Here the direction (1, 0, 0, 0) gives x' = 0.125 and w' = 1, so pixel 9. A vertex
    // left at x = 0 keeps w' = 1 and stays at pixel 8.
    if (c.entry >= 11)
      SetByName("transform", {0.125f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 0, 0.5f, 1, 0, 0, 1});
    else
      SetByName("transform", Orthographic());
    SetByName(c.entry == 9 || c.entry == 11 ? "lt_dir" : "lt_pos", {c.light[0], c.light[1], c.light[2], 0});
    // Volumes to infinity have no depth to set.
    if (c.entry <= 10)
      SetByName("depth", {3});
    const shadow_vertex_t vertex = {0, 0, 5, c.normal_x, 0, 0};
    DrawPoint(&vertex, sizeof(vertex), 1.0f);
    const std::vector<std::pair<int, int>> expected = {c.pixel};
    EXPECT_EQ(LitPixels(Capture()), expected) << c.name;
  }
}

TEST_F(builtin_shader_test, GlowBlurWeighsTheNeighbouringTexels)
{
  // Eight texels, all black but texel 4; pixel x reads texel x / 2.
  std::vector<uint8> texels(8 * 4, 0);
  // Every texel is opaque, so the black ones differ from the white one in colour alone.
  for (uint i = 0; i < 8; ++i)
    texels[i * 4 + 3] = 0xFF;
  texels[4 * 4] = texels[4 * 4 + 1] = texels[4 * 4 + 2] = 0xFF;
  Device().SetTexture(0, MakeTexture(gfx_format_e::a8r8g8b8, 8, 1, texels));
  Device().SetSamplerState(0, gfx_samp_e::address_u, uint32(gfx_address_e::clamp));
  const gfx_shader_code_t& code = *GfxBuiltinPixelShader(1);
  const gfx_shader_constant_table_c glow_table(code);
  // Starts at a number other than the expected 0, so the lookup has to fill it in.
  uint sampler = 99;
  ASSERT_TRUE(glow_table.FindSampler("image", sampler));
  EXPECT_EQ(sampler, 0u);
  std::shared_ptr<gfx_pixel_shader_c> shader;
  ASSERT_EQ(Device().CreatePixelShader(code, shader), gfx_result_e::ok);
  ASSERT_EQ(Device().SetPixelShader(shader), gfx_result_e::ok);
  gfx_shader_constant_t weight, delta;
  ASSERT_TRUE(glow_table.FindConstant("weight", weight));
  ASSERT_TRUE(glow_table.FindConstant("delta", delta));
  // Only the first two weights carry colour: one for the texel itself, one for its neighbours. The
  // rest add nothing to the colour, whatever texels they read.
  float weights[8][4] = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0.25f, 0.25f, 1}};
  for (uint i = 2; i < 8; ++i)
    weights[i][3] = 1;
  // One texel of the eight, in texture coordinates. There is one delta fewer than there are
  // weights because the texel itself needs none.
  float deltas[7][4] = {{1.0f / 8, 0}};
  // The register counts come from the table, so the arrays must be at least as long as the
  // constants: 8 and 7 registers.
  Device().SetPixelShaderConstantF(weight.register_index, &weights[0][0], weight.register_count);
  Device().SetPixelShaderConstantF(delta.register_index, &deltas[0][0], delta.register_count);
  Quad(0, 0, 16, 16, 0xFFFFFFFF);
  const std::vector<uint32> pixels = Capture();
  // 0.5 of texel 4 itself, 0.25 of it from either neighbour.
  const struct {
    int x;
    uint32 expected;
  } cases[] = {{8, 0xFF808080}, {9, 0xFF808080}, {7, 0xFF404040}, {10, 0xFF404040}, {4, 0xFF000000}, {13, 0xFF000000}};
  // Pixels 8 and 9 read texel 4 itself, 7 and 10 its neighbours 3 and 5. Pixels 4 and 13 read
  // texels 2 and 6, two away, and get nothing.
  for (const auto& c : cases)
    EXPECT_TRUE(ColorNear(At(pixels, c.x, 8), c.expected)) << "pixel " << c.x;
}

TEST_F(builtin_shader_test, ProgramsAreKeptByStateAndDroppedWithTheirShader)
{
  // The program cache is reached through the OpenGL device's own class, so the test needs that
  // device behind the interface.
  const auto* device = dynamic_cast<const gl_device_c*>(&Device());
  ASSERT_TRUE(device);
  const gl_program_cache_c& programs = device->GetPrograms();
  Declare({Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position)});
  const float vertex[3] = {0, 0, 5};
  DrawPoint(vertex, sizeof(vertex), 1.0f);
  // Counted after a first draw, so that the program for the plain state is already in the
  // baseline.
  const size_t fixed = programs.GetProgramCount();
  // Values that only feed uniforms need no new program; a new shape does.
  Device().SetRenderState(gfx_rs_e::texture_factor, 0x12345678);
  // What the draws show does not matter from here on; the test compares the number of programs
  // alone.
  Device().SetTransform(gfx_transform_e::projection, gfx_matrix_t::Identity());
  DrawPoint(vertex, sizeof(vertex), 1.0f);
  EXPECT_EQ(programs.GetProgramCount(), fixed);
  Device().SetRenderState(gfx_rs_e::fog_enable, 1);
  DrawPoint(vertex, sizeof(vertex), 1.0f);
  EXPECT_EQ(programs.GetProgramCount(), fixed + 1);
  {
    // The block limits the life of the shader: clearing it on the device and then leaving the
    // block lets go of both references the test made.
    const gfx_shader_code_t* code = GfxBuiltinVertexShader(9, false);
    std::shared_ptr<gfx_vertex_shader_c> shader;
    ASSERT_EQ(Device().CreateVertexShader(*code, shader), gfx_result_e::ok);
    Device().SetVertexShader(shader);
    DrawPoint(vertex, sizeof(vertex), 1.0f);
    EXPECT_EQ(programs.GetProgramCount(), fixed + 2);
    Device().SetVertexShader(nullptr);
  }
  // The shader is gone: so are the programs made with it.
  EXPECT_EQ(programs.GetProgramCount(), fixed + 1);
}

} // namespace
