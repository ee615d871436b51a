// The fixed-function vertex stage: lights, material sources, vertex fog,
// texture-coordinate generation and transforms, blending, tweening and
// point size, each checked on one point against values worked out from the
// lighting and fog formulas.

#include "ff_pipeline_fixture.h"

#include <cmath>
#include <cstring>

namespace {

// Packed floats: the position at offset 0 and the normal at 12 must agree with the two elements
// below, and the size, 24 bytes, is the stride.
struct lit_vertex_t {
  float x, y, z;
  float nx, ny, nz;
};

const gfx_vertex_element_t lit_position = Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position);
const gfx_vertex_element_t lit_normal = Element(12, gfx_decl_type_e::float3, gfx_decl_usage_e::normal);

constexpr float degree = 3.14159265f / 180.0f;

// A white light that does not fade: with attenuation0 = 1 and the other attenuation factors
// untouched, distance has no effect inside the range of 100. The diffuse alpha is 0 because the
// alpha of the lit colour comes from the material.
gfx_light_t Light(gfx_light_type_e _type, gfx_vector_t _position, gfx_vector_t _direction)
{
  gfx_light_t light;
  light.type = _type;
  light.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.position = _position;
  light.direction = _direction;
  light.range = 100.0f;
  light.attenuation0 = 1.0f;
  return light;
}

// Attenuation 1 / (1 + 0.5 d + 0.25 d^2) within a range of 10.
gfx_light_t AttenuatedPoint(gfx_vector_t _position)
{
  gfx_light_t light = Light(gfx_light_type_e::point, _position, {});
  // At distance 3 the divisor is 1 + 1.5 + 2.25 = 4.75, which leaves 0.21 of full light, or 0x36.
  light.attenuation1 = 0.5f;
  light.attenuation2 = 0.25f;
  light.range = 10.0f;
  return light;
}

// At the origin along +z, inner cone 20 degrees, outer 60, falloff 2.
gfx_light_t SoftSpot()
{
  gfx_light_t light = Light(gfx_light_type_e::spot, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
  // Both angles are measured across the whole cone, so the edges lie 10 and 30 degrees off the
  // axis.
  light.theta = 20.0f * degree;
  light.phi = 60.0f * degree;
  light.falloff = 2.0f;
  return light;
}

// The angle off the spot's axis half-way between the inner (10 degrees) and
// outer (30 degrees) cosines: (0.5)^falloff of the light.
const float soft_edge_middle = std::acos((std::cos(10.0f * degree) + std::cos(30.0f * degree)) * 0.5f);

// Adds lighting to the base fixture: a position and normal layout and a white diffuse material
// with alpha 1, which is why most expected colours here have alpha 0xFF. The lights themselves are
// left to each test.
class ff_lighting_test : public ff_pipeline_test {
protected:
  void SetUp() override
  {
    ff_pipeline_test::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // A test that needs more vertex data, such as a colour, declares its own layout again and
    // replaces this one.
    Declare({lit_position, lit_normal});
    Device().SetRenderState(gfx_rs_e::lighting, 1);
    gfx_material_t material;
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    Device().SetMaterial(material);
  }
};

TEST_F(ff_lighting_test, EachLightTypeFollowsItsAttenuationAndCone)
{
  struct case_t {
    const char* name;
    gfx_light_t light;
    lit_vertex_t vertex;
    uint32 expected;
  };
  // N.L is 0.8 for the tilted normal of the first case, so the three channels become 0.8, 0.4 and
  // 0.2, or 0xCC, 0x66 and 0x33.
  gfx_light_t tinted = Light(gfx_light_type_e::directional, {}, {0.0f, 0.0f, 1.0f});
  tinted.diffuse = {1.0f, 0.5f, 0.25f, 0.0f};
  const gfx_light_t point = AttenuatedPoint({0.0f, 0.0f, 2.0f});
  gfx_light_t short_range = point;
  // The light stands at z = 2 and the vertex at z = 5, so a range of 2.9 ends just short of the
  // distance of 3 and the light contributes nothing.
  short_range.range = 2.9f;
  const gfx_light_t spot = SoftSpot();
  // The spot cases place the vertex on a circle of radius 5 around the light with its normal
  // pointing back at it. N.L is then 1 and only the cone factor shows: half-way between the
  // cosines it is 0.5 squared, 0.25 or 0x40.
  const float mid = soft_edge_middle;
  const float out = 40.0f * degree;
  const case_t cases[] = {
    {"directional, N.L = 0.8", tinted, {0, 0, 5, 0, -0.6f, -0.8f}, 0xFFCC6633},
    {"point, 1 / (1 + 0.5 d + 0.25 d^2) at d = 3", point, {0, 0, 5, 0, 0, -1}, 0xFF363636},
    {"point beyond its range", short_range, {0, 0, 5, 0, 0, -1}, 0xFF000000},
    {"spot on its axis", spot, {0, 0, 5, 0, 0, -1}, 0xFFFFFFFF},
    {"spot half-way through the soft edge", spot,
     {5 * std::sin(mid), 0, 5 * std::cos(mid), -std::sin(mid), 0, -std::cos(mid)}, 0xFF404040},
    {"spot outside the outer cone", spot, {5 * std::sin(out), 0, 5 * std::cos(out), -std::sin(out), 0, -std::cos(out)}, 0xFF000000},
  };
  for (const case_t& c : cases) {
    // Slot 0 is overwritten for every case, so no more than one light is ever active.
    Device().SetLight(0, c.light);
    Device().LightEnable(0, true);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&c.vertex, sizeof(lit_vertex_t)), c.expected)) << c.name;
  }
}

// Tells lighting at the vertices from lighting per pixel. The middle of the triangle lies on the
// light's axis and nearer to the light than the corners, so lighting computed there would be
// brighter than the expected value.
TEST_F(ff_lighting_test, TrianglesAreLitAtTheirVertices)
{
  struct case_t {
    const char* name;
    gfx_light_t light;
    float distance, angle;  // of the vertices from the light, off its axis
    uint32 expected;
  };
  // Three vertices on a ring around the light's axis, facing the light,
  // are lit alike, and so is every pixel between them.
  const case_t cases[] = {
    {"point light at distance 3", AttenuatedPoint({0.0f, 0.0f, 0.0f}), 3.0f, 60.0f * degree, 0xFF363636},
    {"spot half-way through the soft edge", SoftSpot(), 5.0f, soft_edge_middle, 0xFF404040},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetLight(0, c.light);
    Device().LightEnable(0, true);
    lit_vertex_t triangle[3];
    // The corners stand 120 degrees apart around the z axis, so the projected triangle encloses
    // the centre pixel that is read.
    for (int i = 0; i < 3; ++i) {
      const float around = float(i) * 120.0f * degree;
      const float x = std::sin(c.angle) * std::cos(around), y = std::sin(c.angle) * std::sin(around), z = std::cos(c.angle);
      // x, y, z is the unit direction away from the light at the origin; negated, it is a normal
      // that faces the light.
      triangle[i] = {c.distance * x, c.distance * y, c.distance * z, -x, -y, -z};
    }
    EXPECT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::triangle_list, 1, triangle, sizeof(lit_vertex_t)), gfx_result_e::ok);
    EXPECT_TRUE(ColorNear(At(Capture(), 8, 8), c.expected)) << c.name;
  }
}

TEST_F(ff_lighting_test, NormalsFollowTheInverseTransposeOfTheWorld)
{
  // Stretching x by 2 leans the normal (1, 0, -1) towards -z: it becomes
  // (0.447, 0, -0.894), so N.L = 0.894 for a light along +z.
  Device().SetTransform(GfxWorldTransform(0), ScaleMatrix(2, 1, 1));
  Device().SetLight(0, Light(gfx_light_type_e::directional, {}, {0.0f, 0.0f, 1.0f}));
  Device().LightEnable(0, true);
  // Makes the normal (h, 0, -h) unit length before the world matrix acts on it, so any change of
  // length comes from the scale.
  const float h = std::sqrt(0.5f);
  const struct {
    bool normalize;
    uint32 expected;
  } cases[] = {{true, 0xFFE4E4E4}, {false, 0xFFB5B5B5}};  // unnormalised: (0.354, 0, -0.707)
  // x is 0, so the stretch leaves the position where it was and affects the normal alone.
  const lit_vertex_t vertex = {0, 0, 5, h, 0, -h};
  for (const auto& c : cases) {
    // The inverse transpose halves x to give (0.354, 0, -0.707). Without normalising, N.L is the
    // bare 0.707; with it, the vector is stretched back to length 1 and N.L rises to 0.894.
    Device().SetRenderState(gfx_rs_e::normalize_normals, c.normalize);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&vertex, sizeof(vertex)), c.expected)) << "normalize " << c.normalize;
  }
}

TEST_F(ff_lighting_test, SpecularIsBlinnWithALocalOrDistantViewer)
{
  gfx_material_t material;
  // Black diffuse leaves the highlight as the only light in the result, while alpha 1 keeps the
  // expected alpha at 0xFF.
  material.diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
  material.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  material.power = 10.0f;
  Device().SetMaterial(material);
  gfx_light_t light = Light(gfx_light_type_e::directional, {}, {0.0f, 0.0f, 1.0f});
  light.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  Device().SetLight(0, light);
  Device().LightEnable(0, true);
  // The highlight is added to the pixel only while this state is on.
  Device().SetRenderState(gfx_rs_e::specular_enable, 1);
  // At (3, 0, 4) the eye lies along (-0.6, 0, -0.8): N.H = 3 / sqrt(10),
  // to the 10th power 0.59. A distant viewer looks down the axis: N.H = 1.
  const lit_vertex_t vertex = {3, 0, 4, 0, 0, -1};
  // H is the normalised sum of the directions to the light and to the eye. For the local viewer
  // that sum is (-0.6, 0, -1.8), and its highlight of 0.59 x 255 is about 151, or 0x97. For the
  // distant viewer H equals the normal.
  const struct {
    bool local;
    uint32 expected;
  } cases[] = {{true, 0xFF979797}, {false, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    // The viewer state decides which eye direction enters H; vertex, light and material stay the
    // same in both cases.
    Device().SetRenderState(gfx_rs_e::local_viewer, c.local);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&vertex, sizeof(vertex)), c.expected)) << "local viewer " << c.local;
  }
}

TEST_F(ff_lighting_test, MaterialColoursComeFromTheirSources)
{
  struct colored_vertex_t {
    float x, y, z, nx, ny, nz;
    uint32 color;
  };
  // Replaces the layout of the fixture. The colour follows six floats, hence offset 24, and there
  // is no second colour, which the color2 case depends on.
  Declare({lit_position, lit_normal, Element(24, gfx_decl_type_e::color, gfx_decl_usage_e::color)});
  struct case_t {
    const char* name;
    bool color_vertex;
    gfx_material_source_e diffuse, emissive;
    gfx_material_t material;
    uint32 ambient;
    bool light;
    uint32 expected;
  };
  gfx_material_t white;
  white.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  gfx_material_t dark;
  // With no diffuse light to add, the emissive and ambient cases show their own term alone. Alpha
  // stays 1, as it follows the diffuse source.
  dark.diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
  gfx_material_t ambient_only = dark;
  ambient_only.ambient = {1.0f, 0.5f, 0.0f, 0.0f};
  using source = gfx_material_source_e;
  // The vertex colour 0x80FF8040 brings its alpha of 0x80 along only as the diffuse source; as the
  // emissive source it gives colour, and alpha remains that of the material. In the ambient case
  // 0x40 times (1, 0.5, 0) is 0x402000.
  const case_t cases[] = {
    {"diffuse from the vertex colour", true, source::color1, source::material, white, 0, true, 0x80FF8040},
    {"colour vertex off keeps the material", false, source::color1, source::material, white, 0, true, 0xFFFFFFFF},
    {"emissive from the vertex colour", true, source::material, source::color1, dark, 0, true, 0xFFFF8040},
    {"global ambient times the material ambient", true, source::material, source::material, ambient_only, 0x00404040, false,
     0xFF402000},
    {"a source the vertex lacks falls back to the material", true, source::color2, source::material, white, 0, true, 0xFFFFFFFF},
  };
  const colored_vertex_t vertex = {0, 0, 5, 0, 0, -1, 0x80FF8040};
  for (const case_t& c : cases) {
    // All the states a case depends on are written here, so the rows can be reordered or removed
    // without affecting each other.
    Device().SetRenderState(gfx_rs_e::color_vertex, c.color_vertex);
    Device().SetRenderState(gfx_rs_e::diffuse_material_source, uint32(c.diffuse));
    Device().SetRenderState(gfx_rs_e::emissive_material_source, uint32(c.emissive));
    Device().SetRenderState(gfx_rs_e::ambient, c.ambient);
    Device().SetMaterial(c.material);
    Device().SetLight(0, Light(gfx_light_type_e::directional, {}, {0.0f, 0.0f, 1.0f}));
    // The light is set even for the ambient case, but disabled there, so that only the global
    // ambient reaches the vertex.
    Device().LightEnable(0, c.light);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&vertex, sizeof(vertex)), c.expected)) << c.name;
  }
}

// Linear fog is (end - d) / (end - start): at 6 between 2 and 10 it is 0.5. The exponential modes
// use e^-(density x d) and e^-(density x d)^2, with density x d = 0.5 here. At (3, 0, 4) range fog
// takes d = 5 and plain fog d = 4, giving 0.5 and 0.6.
TEST_F(ff_pipeline_test, VertexFogFollowsItsModeAndDistance)
{
  struct case_t {
    const char* name;
    gfx_fog_e mode;
    bool range;
    float start, end, density;
    float x, z;
    uint32 expected;
  };
  // White vertices fogged towards black show the fog factor in every channel.
  const case_t cases[] = {
    {"linear half-way", gfx_fog_e::linear, false, 2.0f, 10.0f, 1.0f, 0, 6, 0xFF808080},
    {"linear beyond the end", gfx_fog_e::linear, false, 2.0f, 10.0f, 1.0f, 0, 12, 0xFF000000},
    {"linear before the start", gfx_fog_e::linear, false, 2.0f, 10.0f, 1.0f, 0, 1, 0xFFFFFFFF},
    {"exp, e^-0.5", gfx_fog_e::exp, false, 0.0f, 1.0f, 0.1f, 0, 5, 0xFF9B9B9B},
    {"exp2, e^-0.25", gfx_fog_e::exp2, false, 0.0f, 1.0f, 0.1f, 0, 5, 0xFFC7C7C7},
    {"range fog measures the distance", gfx_fog_e::linear, true, 0.0f, 10.0f, 1.0f, 3, 4, 0xFF808080},
    {"plain fog measures the depth", gfx_fog_e::linear, false, 0.0f, 10.0f, 1.0f, 3, 4, 0xFF999999},
  };
  // No colour is declared, and the vertex then counts as white.
  Declare({lit_position});
  Device().SetRenderState(gfx_rs_e::fog_enable, 1);
  Device().SetRenderState(gfx_rs_e::fog_color, 0xFF000000);
  for (const case_t& c : cases) {
    Device().SetRenderState(gfx_rs_e::fog_vertex_mode, uint32(c.mode));
    Device().SetRenderState(gfx_rs_e::range_fog_enable, c.range);
    // Render states hold 32-bit integers, so the float parameters are passed as their bit
    // patterns, not converted to whole numbers.
    Device().SetRenderState(gfx_rs_e::fog_start, GfxFloatBits(c.start));
    Device().SetRenderState(gfx_rs_e::fog_end, GfxFloatBits(c.end));
    Device().SetRenderState(gfx_rs_e::fog_density, GfxFloatBits(c.density));
    const float vertex[3] = {c.x, 0, c.z};
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(vertex, sizeof(vertex)), c.expected)) << c.name;
  }
}

TEST_F(ff_pipeline_test, GeneratedCoordinatesLookUpTheCubeFaceTheyPointAt)
{
  // Each face has its own colour, so the pixel tells which face the generated direction hit.
  const uint32 faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  ShowTexture(MakeCubeTexture(faces));
  Declare({lit_position, lit_normal});
  struct case_t {
    const char* name;
    uint32 source;
    lit_vertex_t vertex;
    gfx_cube_face_e face;
    uint32 flags = gfx_ttf_disable;
    bool local_viewer = true;
  };
  const float h = std::sqrt(0.5f);
  // Turns +y to +x, as the camera rotation turns a reflection map.
  gfx_matrix_t turn = gfx_matrix_t::Identity();
  // With row vectors x' = y and y' = -x, so the normal (0, 1, 0) becomes (1, 0, 0) and lands on
  // the positive x face.
  turn.m[0][0] = 0;
  turn.m[0][1] = -1;
  turn.m[1][0] = 1;
  turn.m[1][1] = 0;
  // The matrix stays set for all cases but acts only in the one whose flags ask for three
  // coordinates; the rest also show that a disabled transform is ignored.
  Device().SetTransform(GfxTextureTransform(0), turn);
  // Eye to the vertex along +z: a normal facing back reflects to -z, one
  // turned 45 degrees down reflects to -y, one turned left to -x.
  const case_t cases[] = {
    {"reflection of a facing normal", gfx_tci_camera_space_reflection_vector, {0, 0, 5, 0, 0, -1}, gfx_cube_face_e::negative_z},
    {"reflection off a downward normal", gfx_tci_camera_space_reflection_vector, {0, 0, 5, 0, -h, -h}, gfx_cube_face_e::negative_y},
    {"reflection off a leftward normal", gfx_tci_camera_space_reflection_vector, {0, 0, 5, -h, 0, -h}, gfx_cube_face_e::negative_x},
    {"reflection off a rightward normal", gfx_tci_camera_space_reflection_vector, {0, 0, 5, h, 0, -h}, gfx_cube_face_e::positive_x},
    {"camera-space normal", gfx_tci_camera_space_normal, {0, 0, 5, 0, 1, 0}, gfx_cube_face_e::positive_y},
    {"camera-space position", gfx_tci_camera_space_position, {0, 0, 5, 0, 1, 0}, gfx_cube_face_e::positive_z},
    {"camera-space normal through a three-coordinate transform", gfx_tci_camera_space_normal, {0, 0, 5, 0, 1, 0},
     gfx_cube_face_e::positive_x, gfx_ttf_count3},
    // From (4, 0, 3) the eye lies along (-0.8, 0, -0.6): the reflection is
    // (0.8, 0, -0.6). A distant viewer looks down the axis.
    {"reflection seen from off the axis", gfx_tci_camera_space_reflection_vector, {4, 0, 3, 0, 0, -1}, gfx_cube_face_e::positive_x},
    {"reflection seen by a distant viewer", gfx_tci_camera_space_reflection_vector, {4, 0, 3, 0, 0, -1},
     gfx_cube_face_e::negative_z, gfx_ttf_disable, false},
  };
  for (const case_t& c : cases) {
    // The generation mode replaces the vertex's coordinate set, which this layout does not even
    // contain. Reflection is 2 (E.N) N - E with E towards the eye: for E = (0, 0, -1) and N = (0,
    // -h, -h) that is (0, -1, 0).
    Device().SetTextureStageState(0, gfx_tss_e::tex_coord_index, c.source);
    Device().SetTextureStageState(0, gfx_tss_e::texture_transform_flags, c.flags);
    // Only the reflection cases depend on this: from (4, 0, 3) the local viewer gives a direction
    // dominated by x, the distant one gives straight -z.
    Device().SetRenderState(gfx_rs_e::local_viewer, c.local_viewer);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&c.vertex, sizeof(lit_vertex_t)), faces[uint(c.face)])) << c.name;
  }
}

TEST_F(ff_pipeline_test, TextureTransformsMoveTwoDimensionalSetsByTheirThirdRow)
{
  // Left texel red, right texel green.
  ShowTexture(MakeTexture(gfx_format_e::a8r8g8b8, 2, 1, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}));
  struct textured_vertex_t {
    float x, y, z, u, v;
  };
  Declare({lit_position, Element(12, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord)});
  struct case_t {
    const char* name;
    uint32 source;
    uint32 flags;
    gfx_matrix_t matrix;
    uint32 expected;
  };
  gfx_matrix_t shift = gfx_matrix_t::Identity();
  // The third component is 1, so row 2 acts as the translation for a 2D set: u goes from 0.25 to
  // 0.75, from the red texel to the green one.
  shift.m[2][0] = 0.5f;  // a 2D set enters as (u, v, 1, 0)
  // Starts from all zeros rather than the identity, so the camera-space x and y have no influence
  // and u comes from depth alone.
  gfx_matrix_t depth_to_u{};
  depth_to_u.m[2][0] = 0.15f;  // u = 0.15 z = 0.75 at z = 5
  depth_to_u.m[3][1] = 0.5f;   // generated sets enter as (x, y, z, 1)
  const case_t cases[] = {
    {"untransformed set", 0, gfx_ttf_disable, shift, 0xFFFF0000},
    {"2D set shifted by half", 0, gfx_ttf_count2, shift, 0xFF00FF00},
    {"camera-space position transformed", gfx_tci_camera_space_position, gfx_ttf_count2, depth_to_u, 0xFF00FF00},
  };
  const textured_vertex_t vertex = {0, 0, 5, 0.25f, 0.5f};
  for (const case_t& c : cases) {
    Device().SetTextureStageState(0, gfx_tss_e::tex_coord_index, c.source);
    // The first case keeps the shift matrix set with its flags disabled, and must still show the
    // red texel.
    Device().SetTextureStageState(0, gfx_tss_e::texture_transform_flags, c.flags);
    Device().SetTransform(GfxTextureTransform(0), c.matrix);
    EXPECT_TRUE(ColorNear(DrawPointAtCentre(&vertex, sizeof(vertex)), c.expected)) << c.name;
  }
}

TEST_F(ff_pipeline_test, SkinnedVertexBlendsItsBones)
{
  // The weight sits at offset 12 and the four index bytes at 16. Only one weight is stored; the
  // last bone takes the remainder, 1 - 0.25 = 0.75.
  struct skinned_vertex_t {
    float x, y, z;
    float weight;
    uint8 indices[4];
  };
  Declare({lit_position, Element(12, gfx_decl_type_e::float1, gfx_decl_usage_e::blend_weight),
           Element(16, gfx_decl_type_e::ubyte4, gfx_decl_usage_e::blend_indices)});
  struct case_t {
    const char* name;
    gfx_vertex_blend_e blend;
    bool indexed;
    std::pair<int, int> pixel;
  };
  // 0.25 of (4, 0, 0) and 0.75 of (0, -4, 0): camera-space (1, -3).
  const case_t cases[] = {
    {"two indexed bones", gfx_vertex_blend_e::weights1, true, {9, 11}},
    {"world matrices 0 and 1", gfx_vertex_blend_e::weights1, false, {9, 11}},
    {"one indexed bone takes the whole vertex", gfx_vertex_blend_e::weights0, true, {12, 8}},
  };
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::vertex_blend, uint32(c.blend));
    Device().SetRenderState(gfx_rs_e::indexed_vertex_blend_enable, c.indexed);
    // Indexed cases start at matrix 1, so that ignoring the indices and using matrices 0 and 1
    // would give a different pixel.
    const uint first = c.indexed ? 1 : 0;
    // Set again for every case because the indexed and plain cases use the same slots for
    // different translations.
    Device().SetTransform(GfxWorldTransform(first), TranslationMatrix(4, 0, 0));
    Device().SetTransform(GfxWorldTransform(first + 1), TranslationMatrix(0, -4, 0));
    // A decoy in slot 0. Were it blended in place of the first bone, the point would land
    // elsewhere and the pixel comparison would fail.
    if (c.indexed)
      Device().SetTransform(GfxWorldTransform(0), TranslationMatrix(-4, 4, 0));
    const skinned_vertex_t vertex = {0, 0, 5, 0.25f, {uint8(first), uint8(first + 1), 0, 0}};
    // A one-pixel point shows exactly where the blended position lands: (1, -3) is pixel (8 + 1, 8
    // + 3).
    DrawPoint(&vertex, sizeof(vertex), 1.0f);
    const std::vector<std::pair<int, int>> expected = {c.pixel};
    EXPECT_EQ(LitPixels(Capture()), expected) << c.name;
  }
}

TEST_F(ff_pipeline_test, TweeningMixesTheTwoStreams)
{
  // The second position has usage index 1 and comes from stream 1; the first stays in stream 0,
  // which the draw call feeds from user memory.
  Declare({lit_position, Element(0, gfx_decl_type_e::float3, gfx_decl_usage_e::position, 1, 1)});
  std::shared_ptr<gfx_vertex_buffer_c> second;
  ASSERT_EQ(Device().CreateVertexBuffer(12, 0, gfx_pool_e::managed, second), gfx_result_e::ok);
  void* data = nullptr;
  // The buffer holds a single vertex of 12 bytes, and it must be unlocked before it is drawn from.
  ASSERT_EQ(second->Lock(0, 0, &data, 0), gfx_result_e::ok);
  const float target[3] = {4, 4, 5};
  std::memcpy(data, target, sizeof(target));
  second->Unlock();
  Device().SetRenderState(gfx_rs_e::vertex_blend, uint32(gfx_vertex_blend_e::tweening));
  // The position is start + factor x (target - start). At 0.5 that is (0, 2), which is pixel (8,
  // 6); the factors 0 and 1 give the two end points unchanged.
  const struct {
    float factor;
    std::pair<int, int> pixel;
  } cases[] = {{0.0f, {4, 8}}, {0.5f, {8, 6}}, {1.0f, {12, 4}}};
  const float start[3] = {-4, 0, 5};
  for (const auto& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetStreamSource(1, second, 0, 12);
    Device().SetRenderState(gfx_rs_e::tween_factor, GfxFloatBits(c.factor));
    // Passes only the start position; the target is read through stream 1, bound just above.
    DrawPoint(start, sizeof(start), 1.0f);
    const std::vector<std::pair<int, int>> expected = {c.pixel};
    EXPECT_EQ(LitPixels(Capture()), expected) << "tween factor " << c.factor;
  }
}

// With C = 1 the root is 1/8, so size 2.5 becomes 16 x 2.5 / 8 = 5 pixels, or 25 lit. Limits of 3
// and 7 turn that into 9 and 49. With A = 4 alone the root is 1/2, and 1.625 becomes 13 pixels, or
// 169.
TEST_F(ff_pipeline_test, PointSizeScalesWithDistance)
{
  Declare({lit_position});
  struct case_t {
    const char* name;
    bool scale;
    float size, minimum, maximum, a, c;
    size_t pixels;
  };
  // At distance 8 on a 16-pixel-high viewport: 16 x size x sqrt(1 / (A + C 64)).
  const case_t cases[] = {
    {"unscaled", false, 3.0f, 1.0f, 64.0f, 0.0f, 1.0f, 9},
    {"scaled by distance", true, 2.5f, 1.0f, 64.0f, 0.0f, 1.0f, 25},
    {"scaled and clamped to the maximum", true, 2.5f, 1.0f, 3.0f, 0.0f, 1.0f, 9},
    {"scaled and raised to the minimum", true, 2.5f, 7.0f, 64.0f, 0.0f, 1.0f, 49},
    {"constant factor only", true, 1.625f, 1.0f, 64.0f, 4.0f, 0.0f, 169},
  };
  // On the axis the distance equals the depth, and the point stays centred, so even the 13-pixel
  // square fits on the target and no lit pixel is cut off.
  const float vertex[3] = {0, 0, 8};
  for (const case_t& c : cases) {
    Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
    Device().SetRenderState(gfx_rs_e::point_scale_enable, c.scale);
    Device().SetRenderState(gfx_rs_e::point_size_min, GfxFloatBits(c.minimum));
    Device().SetRenderState(gfx_rs_e::point_size_max, GfxFloatBits(c.maximum));
    Device().SetRenderState(gfx_rs_e::point_scale_a, GfxFloatBits(c.a));
    // The linear term is kept at zero, which leaves only A and C in the formula.
    Device().SetRenderState(gfx_rs_e::point_scale_b, 0);
    Device().SetRenderState(gfx_rs_e::point_scale_c, GfxFloatBits(c.c));
    DrawPoint(vertex, sizeof(vertex), c.size);
    // A point is a filled square, so the count is the side squared and reveals the final size
    // after scaling and clamping.
    EXPECT_EQ(LitPixels(Capture()).size(), c.pixels) << c.name;
  }
}

TEST_F(ff_pipeline_test, PointSpritesSpreadTheTextureFromTheTopLeft)
{
  // Top texel red, bottom texel green.
  ShowTexture(MakeTexture(gfx_format_e::a8r8g8b8, 1, 2, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}));
  // The layout has no texture coordinates, so any the stage samples with must be made for the
  // point itself.
  Declare({lit_position});
  Device().SetRenderState(gfx_rs_e::point_sprite_enable, 1);
  const float vertex[3] = {0, 0, 5};
  // The point spans the whole target: row 2 has v of about 0.16, in the red texel, and row 13
  // about 0.84, in the green one.
  DrawPoint(vertex, sizeof(vertex), 16.0f);
  const std::vector<uint32> pixels = Capture();
  EXPECT_TRUE(ColorNear(At(pixels, 8, 2), 0xFFFF0000));
  EXPECT_TRUE(ColorNear(At(pixels, 8, 13), 0xFF00FF00));
}

TEST_F(ff_pipeline_test, PointSpritesLeaveOtherPrimitivesTheirCoordinates)
{
  // The state stays on while triangles are drawn (a material sets it for
  // any mesh with a colour map); only points take sprite coordinates.
  ShowTexture(MakeTexture(gfx_format_e::a8r8g8b8, 1, 2, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF}));
  // Unlike the point test, the vertices carry their own coordinates, which have to reach the stage
  // unchanged although the sprite state is on.
  Declare({lit_position, Element(12, gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord)});
  Device().SetRenderState(gfx_rs_e::point_sprite_enable, 1);
  Device().SetRenderState(gfx_rs_e::cull_mode, uint32(gfx_cull_e::none));
  struct textured_vertex_t {
    float x, y, z, u, v;
  };
  // The whole target, red texel along the top rows, green along the bottom.
  const textured_vertex_t quad[4] = {{-9, 9, 5, 0, 0.1f}, {9, 9, 5, 1, 0.1f}, {-9, -9, 5, 0, 0.9f}, {9, -9, 5, 1, 0.9f}};
  Device().Clear(gfx_clear_target, 0xFF000000, 1.0f, 0);
  EXPECT_EQ(Device().DrawPrimitiveUP(gfx_primitive_e::triangle_strip, 2, quad, sizeof(textured_vertex_t)), gfx_result_e::ok);
  // Corners at 9 reach past the target's edge at 8, so every pixel is covered. Row 1 has v of
  // about 0.2 and row 14 about 0.8, well inside the red and the green texel.
  const std::vector<uint32> pixels = Capture();
  EXPECT_TRUE(ColorNear(At(pixels, 8, 1), 0xFFFF0000));
  EXPECT_TRUE(ColorNear(At(pixels, 8, 14), 0xFF00FF00));
}

} // namespace
