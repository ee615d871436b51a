/*
 * Checks the text of the renderer's statistics report against a recording fake device. The
 * capability lines are tested alone with hand-filled caps, then GetStatistics is run on a renderer
 * without a window and on ones holding fonts or geometries. The expected strings also fix the
 * order of the sections: geometry, texture, font, adapter, capabilities. Sizes are printed in
 * whole KB, rounded down, and hits count how often an entry was acquired.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "renderer/d3d_renderer.h"
#include "scene/geometry_def.h"
#include "scene/primitive_set.h"
#include "scene/font.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dRendererStats : public fake_renderer_test_c {};

// Writes the inherited fields directly, so a report can be printed from any mix of caps without
// making a device.
class caps_info_c : public d3d_info_c {
public:
  caps_info_c(const gfx_caps_t& _caps, int _processing)
  {
    caps = _caps;
    vertex_processing_mode = _processing;
  }
};

std::string Report(const gfx_caps_t& _caps, int _processing)
{
  std::ostringstream stream;
  PrintDeviceCaps(stream, caps_info_c(_caps, _processing));
  return stream.str();
}

} // namespace

TEST_F(D3dRendererStats, CapabilityReportLines)
{
  gfx_caps_t caps;
  // The fraction is cut off, not rounded: 64.9 is reported as 64.
  caps.max_point_size = 64.9f;
  caps.max_texture_width = 2048;
  caps.max_texture_height = 1024;
  // A ratio of 0 is not printed as such: the report gives 2048, the larger texture side.
  caps.max_texture_aspect_ratio = 0;
  caps.max_texture_blend_stages = 8;
  caps.max_simultaneous_textures = 4;
  caps.max_anisotropy = 16;
  // The degree of 16 counts only while this bit is set; with raster_caps at 0 below, the same caps
  // report 1.
  caps.raster_caps = gfx_raster_anisotropy;
  EXPECT_EQ(Report(caps, d3d_info_c::mixed_processing),
            "Maximum Point Size: 64\nMaximum Texture Size: 2048x1024\nMaximum Texture Aspect Ratio: 2048\n"
            "Maximum Blending Stages: 8\nMaximum Active Textures: 4\nMaximum Texture Filtering Degree: 16\n"
            "Mixed Vertex Processing\n");

  caps.texture_caps = gfx_ptex_square_only;
  caps.raster_caps = 0;
  // Mode 7 is none of the modes the report has a line for, so the vertex processing line is left
  // out. The square-only bit forces the ratio to 1.
  std::string square = Report(caps, 7);
  EXPECT_NE(square.find("Aspect Ratio: 1\n"), std::string::npos);
  EXPECT_NE(square.find("Filtering Degree: 1\n"), std::string::npos);
  EXPECT_EQ(square.find("Vertex Processing"), std::string::npos);

  caps.texture_caps = 0;
  caps.max_texture_aspect_ratio = 512;
  EXPECT_NE(Report(caps, 0).find("Aspect Ratio: 512\nMaximum Blending Stages: 8\nMaximum Active Textures: 4\n"
                                 "Maximum Texture Filtering Degree: 1\nSoftware Vertex Processing\n"),
            std::string::npos);
}

TEST_F(D3dRendererStats, EmptyRendererStillReportsHeadersAdapterAndCaps)
{
  // Braces are needed: with parentheses this line would declare a function. No window is given, so
  // the caps stay at zero and only the filtering degree still reads 1.
  d3d_renderer_c renderer{d3d_render_config_c()};
  std::ostringstream stream;
  renderer.GetStatistics(stream);
  EXPECT_EQ(stream.str(),
            "Geometry Cache: 0 KB, 0 element(s)\n\nTexture Cache: 0 KB, 0 element(s)\n\nFont Cache: 0 KB, 0 element(s)\n"
            "\nAdapter Driver: \"fake\"\nAdapter Description: Recording graphics device\nAdapter Version: 1.2.3.4\n"
            "Maximum Point Size: 0\nMaximum Texture Size: 0x0\nMaximum Texture Aspect Ratio: 0\n"
            "Maximum Blending Stages: 0\nMaximum Active Textures: 0\nMaximum Texture Filtering Degree: 1\n"
            "Software Vertex Processing\n");
}

TEST_F(D3dRendererStats, FontsAreListedWithTheirAtlasAndHits)
{
  auto renderer = MakeRenderer();
  font_def_c definition("Arial", 10.0f);
  font_c font(definition, renderer.get());
  // An equal definition finds the first font's record, which is why the report shows one element
  // with two hits.
  font_c second(definition, renderer.get());
  renderer->SetViewport(0, 0, 100, 100, 1.0f);
  const vector3_c white(1, 1, 1);
  // Drawing is what builds the atlas, and the atlas is what the font memory counts.
  renderer->DrawText(font, 0, 0, 50, 50, u"Hello", &white, 0.0f);
  int memory = renderer->GetFontMemory();
  EXPECT_GT(memory, 0);
  std::ostringstream stream;
  renderer->GetStatistics(stream);
  // The leading line feed ties the heading to the start of a line. The shift by 10 turns bytes
  // into whole KB.
  std::string expected = "\nFont Cache: " + std::to_string(memory >> 10) + " KB, 1 element(s)\n" +
                         definition.GetKey().GetStdString() + ", " + std::to_string(memory >> 10) + " KB, 2 hit(s)\n";
  EXPECT_NE(stream.str().find(expected), std::string::npos) << stream.str();
  EXPECT_NE(stream.str().find("Hardware Vertex Processing\n"), std::string::npos);
  EXPECT_EQ(renderer->GetTextureMemory(), 0);
  EXPECT_EQ(renderer->GetGeometryMemory(), 0);
}

TEST_F(D3dRendererStats, GeometriesAreListedWithTheirSizeAndHits)
{
  auto renderer = MakeRenderer();
  // 2000 vertices of 32 bytes and 3000 16-bit indices: 70000 bytes, 68 KB.
  geometry_def_c definition("Hull");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(2000);
  // 1000 triangles give the 3000 indices. The highest index is 999 + 2 = 1001, well inside the
  // 2000 vertices.
  for (uint32 i = 0; i < 1000; ++i)
    set->triangles.push_back({i, i + 1, i + 2});
  definition.primitive_sets.push_back(set);
  geometry_handle_c* first = renderer->AcquireGeometry(definition);
  renderer->AcquireGeometry(definition);
  geometry_def_c small("Tiny");
  small.format = definition.format;
  auto tiny = std::make_shared<triangle_set_c>();
  tiny->vertices.resize(3);
  tiny->triangles.push_back({0, 1, 2});
  small.primitive_sets.push_back(tiny);
  renderer->AcquireGeometry(small);
  // The small set adds 96 + 6 = 102 bytes. The total of 70102 still prints as 68 KB, and the set
  // on its own as 0 KB.
  ASSERT_EQ(renderer->GetGeometryMemory(), 70000 + 3 * 32 + 3 * 2);

  std::ostringstream stream;
  renderer->GetStatistics(stream);
  const std::string expected = "Geometry Cache: 68 KB, 2 element(s)\n" + definition.GetKey().GetStdString() +
                               ", 68 KB, 2 hit(s)\n" + small.GetKey().GetStdString() + ", 0 KB, 1 hit(s)\n\nTexture Cache";
  // rfind with position 0 can match only at the very start, so this is a starts-with test. The
  // expected text runs on into the next heading, so a third geometry line would fail it.
  EXPECT_EQ(stream.str().rfind(expected, 0), 0u) << stream.str();
  renderer->ReleaseGeometry(first);
}
