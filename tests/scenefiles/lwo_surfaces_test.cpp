/*
 * Each test assembles a LightWave object in memory as a byte string, loads it through the scene
 * library, and checks what its surface chunk made of the material: values, flags, envelopes,
 * texture maps and comment scripts. Most tests supply only the chunks after the faces; the fixture
 * puts a one-triangle object in front, and the result is read back as material 0. Warnings go to
 * the log of the renderer passed to the load. Tests that look for a different warning in each row
 * therefore load with a renderer of their own per row, while the others ask the fixture's log. The
 * comment runner is set outside any object, so a test that replaces it has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lwo_fixture.h"
#include "scene/envelope.h"
#include "scene/map.h"
#include "scenefiles/lwo2_reader.h"

using namespace lwo_bytes;

namespace {

// The object is kept as small as it can be, one triangle on one surface, so that material 0 must
// be the surface under test.
class Lwo2Surfaces : public lightwave_fixture_c {
protected:
  // A triangle of surface "skin" with the chunks that follow the faces.
  std::unique_ptr<geom_object_c> LoadSurface(const std::string& _after_faces)
  {
    // Polygon 0 gets tag 0, "skin". Tag 1, "unused", is listed but no polygon carries it, which
    // lets a test describe a surface without faces. The caller's chunks come last and in the
    // caller's order.
    return Load(Form("LWO2", Tags({"skin", "unused"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                 Faces({{0, 1, 2}}) + SurfaceTags(0, 1, 0) + _after_faces));
  }

  // A triangle whose surface "skin" carries the comment, loaded with its
  // own renderer (which keeps the warnings).
  std::unique_ptr<geom_object_c> LoadCommented(const char* _comment, renderer_c& _renderer)
  {
    // The comment travels in a sub-chunk with a 2-byte length, so the text with its NUL and pad
    // byte has to stay below 65536 bytes; Sub would cut a larger count.
    files.AddFile(path, Form("LWO2", Tags({"skin"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                         Faces({{0, 1, 2}}) + SurfaceTags(0, 1, 0) +
                                         Surface("skin", Sub("CMNT", S0(_comment)))));
    // This load bypasses the fixture's renderer, so Logged() sees nothing of it; look for warnings
    // in the log of _renderer.
    return std::unique_ptr<geom_object_c>(geom_object_c::Load(path, &_renderer, 0));
  }

  // The material the triangles of the loaded object use.
  static const material_c& MaterialOf(const geom_object_c& _object) { return *_object.GetMaterial(0); }
};

// Order matters in _subs: a SPAN shapes the key written before it, so it has to follow its Key.
std::string Envelope(uint32 _index, const std::string& _subs)
{
  return Chunk("ENVL", VX(_index) + _subs);
}

// The tag needs its trailing space to fill four bytes. A key takes 14 bytes: 4 of tag, 2 of
// length, then time and value at 4 each.
std::string Key(float _time, float _value)
{
  return Sub("KEY ", F4(_time) + F4(_value));
}

// Gives the part of the map's first image path after the last backslash, or the whole path if
// there is none. A clip file "Images:bumps/dent.tga" comes back as "dent.tga". The map is
// dereferenced at once, so assert that it is not null before calling.
std::string ImageName(const map_c* _map)
{
  const std::string path = _map->GetTextureDef(0)->image_path.GetStdString();
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Holds the script of the latest RecordComment call. It lives outside the fixture because the
// runner is a plain function with no argument through which a test could pass its own storage.
std::string LastComment;
// Stands in for the script runner: it keeps the script, marks the material with a luminosity of
// 0.25 and returns an error text, empty for success. A script without "(" counts as failed, but
// the mark is set before that is decided, so failing rows can check the material too.
std::string RecordComment(const char* _script, material_c* _material)
{
  LastComment = _script;
  _material->luminosity = 0.25f;
  return LastComment.find("(") == std::string::npos ? "syntax error near end" : "";
}

} // namespace

// Each row holds one sub-chunk and a pointer to the material field it should reach, so one loop
// can compare different fields.
TEST_F(Lwo2Surfaces, ValuesAreConvertedFromTheSubChunks)
{
  struct case_t {
    const char* name;
    std::string subs;
    float material_c::*value;
    float expected;
  };
  // The VX(0) after each number is the envelope index, with 0 meaning no envelope. The glossiness
  // rows lie on 2^(10g + 2): 0 gives 4, 0.4 gives 2^6 = 64 and 1 gives 2^12 = 4096. The last row
  // shows that a surface without GLOS gets the same shininess as one with 0.4.
  const case_t cases[] = {
      {"GLOS 0.4", Sub("GLOS", F4(0.4f) + VX(0)), &material_c::shininess, 64.0f},
      {"GLOS 0", Sub("GLOS", F4(0.0f) + VX(0)), &material_c::shininess, 4.0f},
      {"GLOS 1", Sub("GLOS", F4(1.0f) + VX(0)), &material_c::shininess, 4096.0f},
      {"LUMI", Sub("LUMI", F4(0.3f) + VX(0)), &material_c::luminosity, 0.3f},
      {"DIFF", Sub("DIFF", F4(0.7f) + VX(0)), &material_c::diffusion, 0.7f},
      {"TRAN", Sub("TRAN", F4(0.2f) + VX(0)), &material_c::transparency, 0.2f},
      {"SPEC", Sub("SPEC", F4(0.6f) + VX(0)), &material_c::specularity, 0.6f},
      {"REFL", Sub("REFL", F4(0.1f) + VX(0)), &material_c::reflectivity, 0.1f},
      // Without a bump texture the amplitude is 0.
      {"BUMP", Sub("BUMP", F4(0.5f) + VX(0)), &material_c::bumpiness, 0.0f},
      {"defaults", "", &material_c::shininess, 64.0f},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    auto object = LoadSurface(Surface("skin", test.subs));
    EXPECT_FLOAT_EQ(MaterialOf(*object).*test.value, test.expected);
  }
}

TEST_F(Lwo2Surfaces, FlagsFollowTheirThresholds)
{
  struct case_t {
    const char* name;
    std::string subs;
    uint flag;
    bool set;
  };
  // Flags are either on or off, so the rows sit on both sides of each decision where two are
  // given: a glow of 0.5 sets the flag and 0.4 does not, and any smoothing depends on a SMAN angle
  // above 0. That angle is in radians; 1.5620697 is about 89.5 degrees.
  const case_t cases[] = {
      {"GLOW on", Sub("GLOW", U2(0) + F4(0.5f) + VX(0)), material_glow, true},
      {"GVAL off", Sub("GVAL", F4(0.4f) + VX(0)), material_glow, false},
      {"ADTR on", Sub("ADTR", F4(1) + VX(0)), material_additive, true},
      {"SIDE 3", Sub("SIDE", U2(3)), material_double_sided, true},
      {"SIDE 1", Sub("SIDE", U2(1)), material_double_sided, false},
      {"SMAN", Sub("SMAN", F4(1.5620697f)), material_smoothing, true},
      {"SMAN 0", Sub("SMAN", F4(0)), material_smoothing, false},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    auto object = LoadSurface(Surface("skin", test.subs));
    EXPECT_EQ((MaterialOf(*object).GetFlags() & test.flag) != 0, test.set);
  }

  // With colour highlights at 1 the highlight takes the surface colour unchanged, so the value
  // given to COLR must reappear in shine_color.
  auto highlighted = LoadSurface(Surface("skin", Sub("COLR", Vec(1, 0.5f, 0) + VX(0)) + Sub("CLRH", F4(1) + VX(0))));
  EXPECT_EQ(MaterialOf(*highlighted).shine_color, vector3_c(1, 0.5f, 0));
}

TEST_F(Lwo2Surfaces, IgnoredEnvelopesAndOtherProblemsAreLogged)
{
  struct case_t {
    std::string subs;
    const char* warning;
  };
  // An index other than 0 is enough to cause the envelope warnings: no ENVL chunk is in these
  // files, so nothing here depends on finding the envelope. The image blocks likewise name clip 1
  // without any clip being present, and their warnings must still appear.
  const case_t cases[] = {
      {Sub("SPEC", F4(0) + VX(1)), "Specularity envelope ignored!"},
      {Sub("REFL", F4(0) + VX(1)), "Reflection envelope ignored!"},
      {Sub("BUMP", F4(0) + VX(1)), "Bump envelope ignored!"},
      {Sub("GLOS", F4(0) + VX(1)), "Glossiness envelope ignored!"},
      {Sub("GVAL", F4(0) + VX(1)), "Glow intensity envelope ignored!"},
      {Sub("ADTR", F4(0) + VX(1)), "Additive transparency envelope ignored!"},
      {Sub("CLRH", F4(0) + VX(1)), "Color highlights envelope ignored!"},
      {Sub("VCOL", F4(0) + VX(1)), "Vertex coloring envelope ignored!"},
      {Sub("VCOL", F4(1) + VX(0) + "WGHT" + S0("w")), "Unsupported vertex color map type!"},
      {ImageBlock("COLR", 0, Sub("PROJ", U2(4)) + Sub("IMAG", VX(1))), "Unsupported projection mode!"},
      {ImageBlock("COLR", 0, Sub("AXIS", U2(4)) + Sub("IMAG", VX(1))), "Invalid axis!"},
      {ImageBlock("BUMP", 0, Sub("TAMP", F4(1) + VX(2)) + Sub("IMAG", VX(1))), "Texture amplitude envelope ignored!"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.warning);
    // A fresh log per row keeps a warning from an earlier row from satisfying a later one.
    velmora_test::recording_renderer_c own;
    files.AddFile(path, Form("LWO2", Tags({"skin"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                         Faces({{0, 1, 2}}) + SurfaceTags(0, 1, 0) + Surface("skin", test.subs)));
    std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &own, 0));
    // Log lines start with the path in brackets, so searching from "] " requires the warning to
    // begin right after it.
    EXPECT_NE(own.GetLog().GetStdString().find(std::string("] ") + test.warning), std::string::npos)
        << own.GetLog().GetStdString();
  }
  // The third argument names a source surface to inherit from. Only the log is of interest, so the
  // loaded object is dropped at once.
  LoadSurface(Surface("skin", "", "base"));
  EXPECT_TRUE(Logged("Source surface ignored!"));
}

TEST_F(Lwo2Surfaces, AnInvalidAxisProjectsAlongZ)
{
  // Valid axes are 0, 1 and 2, so 4 is the invalid one.
  auto object = LoadSurface(StillClip(1, "a.tga") +
                            Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("AXIS", U2(4)) +
                                                                    Sub("IMAG", VX(1)))));
  // A planar projection along z gives the corners their x and y.
  auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
  // All three points have z = 0. Corners 1 and 2, at (1,0,0) and (0,1,0), can differ in both
  // coordinates only if z is the one dropped; a projection along x or y would keep z and make one
  // coordinate equal.
  EXPECT_NE(triangles->vertices[1].texture_coordinates[0].x, triangles->vertices[2].texture_coordinates[0].x);
  EXPECT_NE(triangles->vertices[1].texture_coordinates[0].y, triangles->vertices[2].texture_coordinates[0].y);
}

TEST_F(Lwo2Surfaces, ProjectedCoordinatesAreEachTrianglesOwnProjection)
{
  // An octahedron around a point off the centre: every point is shared by
  // four triangles facing different axes, and the seams of the round
  // projections cross some of them.
  const std::string points = Points({{1.2f, 0.1f, 0.05f},
                                     {-0.9f, -0.1f, 0.1f},
                                     {0.05f, 1.1f, -0.1f},
                                     {0.1f, -1.3f, 0.05f},
                                     {-0.1f, 0.05f, 0.8f},
                                     {0.05f, 0.1f, -1.4f}});
  const std::string faces =
      Faces({{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
  // Four projection modes on three axes make twelve loads, each compared with uv_projection_t used
  // directly.
  for (uint16 mode : {0, 1, 2, 3})
    for (uint16 axis : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " axis " << axis);
      uv_projection_t projection;
      // The file's PROJ numbers 0 to 3 stand for planar, cylindrical, spherical and cubic in this
      // order.
      projection.mode = mode == 0 ? uv_projection_planar
                                  : mode == 1 ? uv_projection_cylindrical
                                              : mode == 2 ? uv_projection_spherical : uv_projection_cubic;
      projection.axis = axis;
      // The same centre, size and wrap counts are written twice, here as fields and below as
      // sub-chunks. Change both together, or the comparison measures two different projections.
      projection.center = vector3_c(0.1f, -0.2f, 0.05f);
      projection.size = vector3_c(2.0f, 1.5f, 1.0f);
      projection.wrap_width = 2.0f;
      projection.wrap_height = 3.0f;
      const std::string placement =
          Sub("TMAP", Sub("CNTR", Vec(0.1f, -0.2f, 0.05f)) + Sub("SIZE", Vec(2.0f, 1.5f, 1.0f))) +
          Sub("PROJ", U2(mode)) + Sub("AXIS", U2(axis)) + Sub("WRPW", F4(2.0f)) + Sub("WRPH", F4(3.0f));
      auto object = Load(Form("LWO2", Tags({"skin"}) + points + faces + SurfaceTags(0, 8, 0) + StillClip(1, "a.tga") +
                                          Surface("skin", ImageBlock("COLR", 0, placement + Sub("IMAG", VX(1))))));
      auto triangles = SetOf<triangle_set_c>(object->GetMesh(0), 0);
      ASSERT_TRUE(triangles);
      // Eight faces of three corners give 24 vertices. The octahedron has only six points, so this
      // also shows that corners on a shared point are kept apart, which lets each triangle have
      // its own coordinates there.
      ASSERT_EQ(triangles->vertices.size(), 24u);
      // Triangle t owns vertices 3t to 3t + 2, so triangle 2 has 6, 7 and 8. Its corners go to
      // ProjectPolygon together, since a triangle across a seam cannot be settled corner by
      // corner. The positions are read from the loaded mesh, so the check does not rely on the
      // order of the literals above.
      for (size_t t = 0; t < 8; ++t) {
        vector2_c expected[3];
        vector2_c* coordinates[3] = {&expected[0], &expected[1], &expected[2]};
        const vector3_c* positions[3];
        for (int corner = 0; corner < 3; ++corner) positions[corner] = &triangles->vertices[3 * t + corner].position;
        projection.ProjectPolygon(coordinates, positions, 3);
        for (int corner = 0; corner < 3; ++corner) {
          const vector2_c& made = triangles->vertices[3 * t + corner].texture_coordinates[0];
          // The comparison is exact on purpose of the test's claim: loader and direct projection
          // must agree to the last bit, not merely closely.
          EXPECT_EQ(made.x, expected[corner].x) << "triangle " << t << " corner " << corner;
          EXPECT_EQ(made.y, expected[corner].y) << "triangle " << t << " corner " << corner;
        }
      }
    }
}

TEST_F(Lwo2Surfaces, EnvelopesDriveColourOrSetItOnce)
{
  // COLR names the first of three consecutive envelopes, one per component: 4 for red, 5 for
  // green, and 6 for blue, which is absent here. Envelope 4 has several keys and becomes a
  // controller. Envelope 5 has a single key, so its 0.5 is written into the colour once and no
  // controller is made. Blue keeps the 0 of the chunk.
  const std::string envelopes =
      Envelope(4, Key(0, 0) + Key(1, 1) + Key(2, 0.5f) + Sub("SPAN", "LINE") + Sub("POST", U2(7))) +
      Envelope(5, Key(0, 0.5f));
  auto object = LoadSurface(envelopes + Surface("skin", Sub("COLR", Vec(1, 0, 0) + VX(4))));
  // The warning comes from POST 7; the envelope then falls back to constant behaviour, checked
  // below.
  EXPECT_TRUE(Logged("Unsupported behavior!"));
  const material_c& material = MaterialOf(*object);
  EXPECT_FLOAT_EQ(material.color.y, 0.5f);
  EXPECT_FLOAT_EQ(material.color.z, 0.0f);
  ASSERT_EQ(material.GetControllers().size(), 1u);
  const auto* envelope = dynamic_cast<const envelope_c*>(material.GetControllers()[0]);
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->GetChannelIndex(), material_c::color_channel);
  ASSERT_EQ(envelope->keys.size(), 3u);
  // SPAN followed the third key, so that is the key with the linear shape.
  EXPECT_EQ(envelope->keys[2].shape, uint(envelope_shape_linear));
  EXPECT_EQ(envelope->post_behaviour, envelope_behaviour_constant);
  EXPECT_FLOAT_EQ(envelope->keys[1].time, 1.0f);
  EXPECT_FLOAT_EQ(envelope->keys[1].value, 1.0f);

  // A second chunk of the surface starts over, envelopes included.
  auto again = LoadSurface(envelopes + Surface("skin", Sub("COLR", Vec(1, 0, 0) + VX(4))) +
                           Surface("skin", Sub("COLR", Vec(0, 0, 1) + VX(0))));
  // The first chunk alone would have left one controller and a green of 0.5; neither may survive
  // the second.
  EXPECT_TRUE(MaterialOf(*again).GetControllers().empty());
  EXPECT_EQ(MaterialOf(*again).color, vector3_c(0, 0, 1));
}

TEST_F(Lwo2Surfaces, EnvelopeSpansSetTheCurveOfTheirKey)
{
  struct case_t {
    const char* name;
    std::string span;
    uint shape;
    float parameter;
    const char* warning;
  };
  // Each span comes after the second key and so must show up in keys[1]. TCB carries tension,
  // continuity and bias; for HERM and BEZ2 the first number has to land in params[0]. An unknown
  // name falls back to the TCB shape with a warning.
  const case_t cases[] = {
      {"TCB", Sub("SPAN", "TCB " + F4(0.5f) + F4(0.25f) + F4(-1)), envelope_shape_tcb, 0, nullptr},
      {"HERM", Sub("SPAN", "HERM" + F4(2) + F4(3)), envelope_shape_hermite, 2, nullptr},
      {"BEZ2", Sub("SPAN", "BEZ2" + F4(7) + F4(1) + F4(1) + F4(1)), envelope_shape_bezier, 7, nullptr},
      {"STEP", Sub("SPAN", "STEP"), envelope_shape_stepped, 0, nullptr},
      {"unknown", Sub("SPAN", "NURB"), envelope_shape_tcb, 0, "Unsupported interpolation algorithm!"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    velmora_test::recording_renderer_c own;
    files.AddFile(path, Form("LWO2", Tags({"skin"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                         Faces({{0, 1, 2}}) + SurfaceTags(0, 1, 0) +
                                         Envelope(1, Key(0, 0) + Key(1, 1) + test.span) +
                                         Surface("skin", Sub("LUMI", F4(0) + VX(1)))));
    std::unique_ptr<geom_object_c> object(geom_object_c::Load(path, &own, 0));
    // LUMI binds envelope 1, whose two keys make it a controller. at(0) throws if none was made,
    // which fails the test instead of reading past the end.
    const auto* envelope = dynamic_cast<const envelope_c*>(object->GetMaterial(0)->GetControllers().at(0));
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->keys[1].shape, test.shape);
    EXPECT_FLOAT_EQ(envelope->keys[1].params[0], test.parameter);
    // The unknown span also ends as TCB but carries no tension or bias, so rows with a warning are
    // left out.
    if (test.shape == envelope_shape_tcb && test.warning == nullptr) {
      EXPECT_FLOAT_EQ(envelope->keys[1].tension, 0.5f);
      EXPECT_FLOAT_EQ(envelope->keys[1].bias, -1.0f);
    }
    if (test.warning != nullptr) {
      EXPECT_NE(own.GetLog().GetStdString().find(test.warning), std::string::npos);
    }
  }
  // A span before the first key has nothing to shape.
  LoadSurface(Envelope(1, Sub("SPAN", "LINE")));
  EXPECT_TRUE(Logged("Key not found!"));
}

TEST_F(Lwo2Surfaces, ColourAndBumpBlocksTakeConsecutiveCoordinateSets)
{
  const std::string clips = StillClip(1, "Images:wood.tga") + StillClip(2, "Images:bumps/dent.tga");
  // The bump strength is the product of the surface's BUMP and the block's TAMP: 0.5 * 4 = 2. The
  // colour block sets PIXB and turns wrapping off with a WRAP of 0, while the bump block has no
  // WRAP, so its wrapping shows the default.
  auto object = LoadSurface(
      clips + Surface("skin", Sub("BUMP", F4(0.5f) + VX(0)) +
                                  ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("IMAG", VX(1)) +
                                                            Sub("PIXB", U2(1)) + Sub("WRAP", U2(0) + U2(3))) +
                                  ImageBlock("BUMP", 0, Sub("PROJ", U2(2)) + Sub("IMAG", VX(2)) +
                                                            Sub("TAMP", F4(4) + VX(0)))));
  const material_c& material = MaterialOf(*object);
  ASSERT_NE(material.GetColorMap(0), nullptr);
  ASSERT_NE(material.GetBumpMap(), nullptr);
  EXPECT_EQ(ImageName(material.GetColorMap(0)), "wood.tga");
  EXPECT_EQ(ImageName(material.GetBumpMap()), "dent.tga");
  // Both blocks project their own coordinates, so the colour map takes set 0, the bump map set 1,
  // and the mesh needs two.
  EXPECT_EQ(material.GetColorMap(0)->GetTextureSet(), 0u);
  EXPECT_EQ(material.GetBumpMap()->GetTextureSet(), 1u);
  EXPECT_TRUE(material.GetColorMap(0)->filtering);
  EXPECT_FALSE(material.GetColorMap(0)->wrap);
  EXPECT_TRUE(material.GetBumpMap()->wrap);
  EXPECT_FLOAT_EQ(material.bumpiness, 2.0f);
  EXPECT_EQ(object->GetMesh(0)->GetGeometry().format.texture_set_count, 2u);
}

TEST_F(Lwo2Surfaces, ASecondColourBlockNeedsABlendMode)
{
  const std::string clips = StillClip(1, "a.tga") + StillClip(2, "b.tga");
  const std::string first = ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("IMAG", VX(1)));
  struct case_t {
    uint16 opacity_type;
    int blend_mode;
  };
  // A blend_mode of 0 marks the opacity types, 0 and 1, that give no second map. The order of the
  // rows has no meaning.
  const case_t cases[] = {{0, 0}, {7, 3}, {3, 1}, {4, 2}, {5, 4}, {1, 0}};
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.opacity_type);
    auto object = LoadSurface(
        clips + Surface("skin", first + ImageBlock("COLR", test.opacity_type, Sub("PROJ", U2(0)) + Sub("IMAG", VX(2)))));
    const material_c& material = MaterialOf(*object);
    // A block that is turned down must not claim a coordinate set either, so the mesh keeps the
    // one set of the first block.
    if (test.blend_mode == 0) {
      EXPECT_EQ(material.GetColorMap(1), nullptr);
      EXPECT_EQ(object->GetMesh(0)->GetGeometry().format.texture_set_count, 1u);
      continue;
    }
    ASSERT_NE(material.GetColorMap(1), nullptr);
    EXPECT_EQ(material.GetColorMap(1)->blending, test.blend_mode);
    EXPECT_EQ(material.GetColorMap(1)->GetTextureSet(), 1u);
  }
}

TEST_F(Lwo2Surfaces, DisabledProceduralAndImagelessBlocksGiveNoMap)
{
  const std::string clip = StillClip(1, "a.tga");
  // In order: a block switched off by ENAB, one that is not an image map, one without an image,
  // one naming clip 9, which is not in the file, and one for a channel other than colour. The
  // valid clip is present each time, so a missing file entry explains only the fourth.
  const std::string cases[] = {
      ImageBlock("COLR", 0, Sub("IMAG", VX(1)), "IMAP", false),
      ImageBlock("COLR", 0, Sub("IMAG", VX(1)), "PROC"),
      ImageBlock("COLR", 0, Sub("PROJ", U2(0))),
      ImageBlock("COLR", 0, Sub("IMAG", VX(9))),
      ImageBlock("DIFF", 0, Sub("IMAG", VX(1))),
  };
  for (const std::string& block : cases) {
    auto object = LoadSurface(clip + Surface("skin", block));
    EXPECT_EQ(MaterialOf(*object).GetColorMap(0), nullptr);
  }
}

TEST_F(Lwo2Surfaces, ReflectionMapsNeedASphericalOption)
{
  // Both loads name the same clip in RIMG and differ only in RFOP, so the option alone decides: 2
  // gives a map and 1 gives none.
  const std::string clip = StillClip(3, "Images:sky/env.tga");
  auto reflecting = LoadSurface(clip + Surface("skin", Sub("RIMG", VX(3)) + Sub("RFOP", U2(2))));
  ASSERT_NE(MaterialOf(*reflecting).GetReflectionMap(), nullptr);
  EXPECT_EQ(ImageName(MaterialOf(*reflecting).GetReflectionMap()), "env.tga");
  auto plain = LoadSurface(clip + Surface("skin", Sub("RIMG", VX(3)) + Sub("RFOP", U2(1))));
  EXPECT_EQ(MaterialOf(*plain).GetReflectionMap(), nullptr);
}

TEST_F(Lwo2Surfaces, SequenceClipsNameTheirFrames)
{
  struct case_t {
    const char* name;
    lwo2_clip_t clip;
    std::vector<std::string> names;
  };
  // Numbers are padded to the clip's digits, so 1 becomes "001" with three. The directory in the
  // prefix is not part of the names: "anim\\fire" gives "fire001.png".
  lwo2_clip_t whole;
  whole.digits = 3, whole.start = 1, whole.end = 4, whole.prefix = "anim\\fire", whole.suffix = ".png";
  // The copies keep the range 1 to 4 of the whole clip and change only the times, so a shorter
  // list can come from nothing else.
  lwo2_clip_t timed = whole;
  timed.start_time = 0, timed.duration = 0.1f, timed.frame_rate = 30;
  lwo2_clip_t late = whole;
  late.start_time = 0.1f, late.frame_rate = 30;
  const case_t cases[] = {
      {"whole", whole, {"fire001.png", "fire002.png", "fire003.png", "fire004.png"}},
      {"timed", timed, {"fire001.png", "fire002.png"}},
      {"late start", late, {"fire003.png", "fire004.png"}},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<string_c> names;
    lwo2_reader_c::MakeSequenceNames(test.clip, names);
    // The sizes must match before the loop, which indexes the expected names by the length of the
    // made list.
    ASSERT_EQ(names.size(), test.names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], test.names[i].c_str());
  }
}

TEST_F(Lwo2Surfaces, ReferencedClipsLendTheirImagesAndKeepTheirOwnTimes)
{
  // Clip 5 borrows the images of sequence 2 but brings a TIME of 0.1 seconds at 30 frames a
  // second. Clips 6 and 7 refer to each other, and clip 8 has a TIME but neither images nor a
  // reference.
  const std::string clips =
      SequenceClip(2, 3, 1, 4, "Images:anim/fire", ".png") +
      Chunk("CLIP", U4(5) + Sub("XREF", U4(2) + S0("fire")) + Sub("TIME", F4(0) + F4(0.1f) + F4(30))) +
      Chunk("CLIP", U4(6) + Sub("XREF", U4(7))) + Chunk("CLIP", U4(7) + Sub("XREF", U4(6))) +
      Chunk("CLIP", U4(8) + Sub("TIME", F4(0) + F4(1) + F4(24)));
  auto object = LoadSurface(clips + Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("IMAG", VX(5)))));
  EXPECT_TRUE(Logged("Unsupported image definition!"));
  const auto* sequence = dynamic_cast<const sequent_map_c*>(MaterialOf(*object).GetColorMap(0));
  ASSERT_NE(sequence, nullptr);
  // Sequence 2 has four images; two frames show that the times of clip 5 were applied to them, as
  // in the timed row of the test above.
  ASSERT_EQ(sequence->GetFrameCount(), 2);
  EXPECT_FLOAT_EQ(sequence->frame_rate, 30.0f);
  EXPECT_TRUE(sequence->looping);
  EXPECT_NE(sequence->GetFrames()[1].image_path.GetStdString().find("fire002.png"), std::string::npos);

  // A loop of references and a clip that was not kept resolve to nothing.
  for (uint32 index : {6u, 8u}) {
    // Following 6 leads to 7 and back to 6, so the loader has to notice the loop for this load to
    // return at all.
    auto none = LoadSurface(clips + Surface("skin", ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("IMAG", VX(index)))));
    EXPECT_EQ(MaterialOf(*none).GetColorMap(0), nullptr);
  }
}

TEST_F(Lwo2Surfaces, SurfacesNoFaceUsesAreLeftAlone)
{
  // Tags are four bytes, so the five letters of "BOGUS" would read as "BOGU" followed by a length
  // of 0x5300, far past the end of the chunk. The object still has to load, with one material and
  // the values of "skin".
  auto object = LoadSurface(Surface("unused", Sub("DIFF", F4(0.1f) + VX(0)) + Sub("BOGUS", U4(1))) +
                            Surface("skin", Sub("DIFF", F4(0.3f) + VX(0))));
  ASSERT_EQ(object->GetMaterialCount(), 1);
  EXPECT_FLOAT_EQ(MaterialOf(*object).diffusion, 0.3f);
}

TEST_F(Lwo2Surfaces, CommentsRunThroughTheInstalledRunnerWithThisInFront)
{
  // Without a runner a comment does nothing.
  SetSurfaceCommentRunner(nullptr);
  auto quiet = LoadSurface(Surface("skin", Sub("CMNT", S0("luminosity(1)"))));
  EXPECT_FLOAT_EQ(MaterialOf(*quiet).luminosity, 0.0f);

  // From here the runner is RecordComment, whose 0.25 replaces the 0 seen without a runner.
  SetSurfaceCommentRunner(RecordComment);
  struct case_t {
    const char* comment;
    const char* script;
    bool fails;
  };
  // "this:" is put in front only if the comment does not already begin with it in either case, so
  // "THIS:" passes through unchanged.
  const case_t cases[] = {
      {"luminosity(1)", "this:luminosity(1)", false},
      {"THIS:glow(true)", "THIS:glow(true)", false},
      {"broken", "this:broken", true},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.comment);
    velmora_test::recording_renderer_c own;
    std::unique_ptr<geom_object_c> object = LoadCommented(test.comment, own);
    EXPECT_EQ(LastComment, test.script);
    EXPECT_FLOAT_EQ(object->GetMaterial(0)->luminosity, 0.25f);
    EXPECT_EQ(own.GetLog().GetStdString().find("syntax error near end") != std::string::npos, test.fails);
  }
  // The setting outlives this fixture; without this line, later loads of surfaces with comments
  // would still call RecordComment.
  SetSurfaceCommentRunner(nullptr);
}

TEST_F(Lwo2Surfaces, TheInstalledBindingRunsCommentsOnTheSurfaceMaterial)
{
  struct case_t {
    const char* comment;
    float luminosity;
    const char* warning;  // null: none
  };
  // This test sets no runner and relies on the one in place after SetUp. The prefix goes only to
  // the very front, so a second call has to spell out its own "this:". What ran before the
  // instruction budget was spent stays in effect, hence 0.75 beside the endless loop, while a
  // script that does not parse runs nothing and leaves 0.
  const case_t cases[] = {
      {"luminosity(0.75)", 0.75f, nullptr},
      {"this:luminosity(0.5) this:double_sided(true)", 0.5f, nullptr},
      // Left as it is, so it names a global that does not exist.
      {"THIS:luminosity(0.5)", 0.0f, "attempt to index global 'THIS'"},
      {"luminosity(0.75) while true do end", 0.75f, "comment script of \"skin\" ran past its instruction budget"},
      {"luminosity(", 0.0f, "unexpected symbol near"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.comment);
    velmora_test::recording_renderer_c own;
    std::unique_ptr<geom_object_c> object = LoadCommented(test.comment, own);
    EXPECT_FLOAT_EQ(object->GetMaterial(0)->luminosity, test.luminosity);
    const std::string log = own.GetLog().GetStdString();
    if (test.warning == nullptr)
      EXPECT_EQ(log.find("this:"), std::string::npos) << log;
    else
      EXPECT_NE(log.find(test.warning), std::string::npos) << log;
  }
}

// Envelopes and clips are found by their index: of chunks of one index the
// first counts. A surface chunk binding an envelope thousands of times
// binds a controller for each.
TEST_F(Lwo2Surfaces, TheFirstEnvelopeAndClipOfAnIndexCount)
{
  // The expected 0.25 is the single key of the first envelope 4; it replaces the 1 written in
  // LUMI, and 0.75 would mean that the second envelope had won.
  const std::string twice = Envelope(4, Key(0, 0.25f)) + Envelope(4, Key(0, 0.75f)) + StillClip(3, "first.tga") +
                            StillClip(3, "second.tga");
  auto object = LoadSurface(twice + Surface("skin", Sub("LUMI", F4(1) + VX(4)) +
                                                        ImageBlock("COLR", 0, Sub("PROJ", U2(0)) + Sub("IMAG", VX(3)))));
  const material_c& material = MaterialOf(*object);
  EXPECT_FLOAT_EQ(material.luminosity, 0.25f);
  ASSERT_NE(material.GetColorMap(0), nullptr);
  const std::string image = material.GetColorMap(0)->GetTextureDef(0)->image_path.GetStdString();
  EXPECT_NE(image.find("first.tga"), std::string::npos) << image;

  // Envelope 5 needs its two keys here, since a single key would set the value without making a
  // controller. Each LUMI takes 12 bytes, so 3000 of them fill 36000 bytes of the surface chunk.
  constexpr int bound = 3000;
  std::string values;
  for (int i = 0; i < bound; ++i) values += Sub("LUMI", F4(1) + VX(5));
  auto many = LoadSurface(Envelope(5, Key(0, 0) + Key(1, 1)) + Surface("skin", values));
  EXPECT_EQ(MaterialOf(*many).GetControllers().size(), size_t(bound));
}
