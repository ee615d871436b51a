/*
 * Checks material_c from its defaults through its maps and copies to its saved form. A recording
 * renderer stands in for a device and keeps every texture it handed out, so tests can count
 * acquisitions and releases as maps are set, replaced, moved or destroyed. The chunk tests write a
 * material into a memory file and read it back, or walk the body field by field to see which
 * sub-chunks follow. Passing a null renderer is allowed throughout: maps then keep their
 * definitions without needing a texture.
 */
#include "scene/material.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"

#include "foundation/path.h"
#include "scene/chunk.h"
#include "scene/envelope.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

std::string Bytes(const ofs_file_c& _file)
{
  return std::string(reinterpret_cast<const char*>(_file.GetData()), _file.GetSize());
}

// The tags of the sub-chunks after the fixed fields of a saved material.
std::vector<std::string> SubChunkTags(const material_c& _material)
{
  ofs_file_c out;
  _material.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  // The body has no index, so reaching the sub-chunks means reading every field before them in the
  // order they were written: name, controller block, floats, flags.
  ifs_file_c body;
  // An ASSERT macro cannot be used here because it returns void and this function returns a value.
  EXPECT_EQ(OpenChunk(in, material_chunk, body), chunk_open_e::opened);
  string_c name;
  ifs_file_c channels;
  body >> name;
  ReadBlock(body, channels);
  float value;
  // Fifteen floats, as many as the channels 8 to 22: two colors of three components each and nine
  // single values. A float added to the format must be added here too, or the flags and tags would
  // be read from the wrong place.
  for (int i = 0; i < 15; ++i) body >> value;
  uint flags;
  body >> flags;
  std::vector<std::string> tags;
  uint32 tag;
  // ReadSubChunk returns false once the body is used up. The tags stay in file order, so callers
  // can check the order as well as the presence of maps.
  ifs_file_c block;
  while (ReadSubChunk(body, tag, block)) tags.push_back(GetChunkTagText(tag).GetData());
  return tags;
}

// Writes the material and reads it back with the given renderer. Nothing may remain in the file
// afterwards, which shows that Read consumes exactly what Write produced. The caller owns the
// result.
std::unique_ptr<material_c> RoundTrip(const material_c& _material, renderer_c* _renderer)
{
  ofs_file_c out;
  _material.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<material_c> copy(material_c::Read(in, _renderer));
  EXPECT_EQ(in.GetRemaining(), 0u);
  return copy;
}

TEST(Material, NewMaterialLightsAndHasNoMaps)
{
  material_c material("steel", nullptr);
  EXPECT_EQ(material.GetFlags(), uint(material_lighting));
  EXPECT_EQ(material.point_size, 0.005f);
  // Pins the exact bits of the default: 0.005 is 1.28 times 2 to the power of -8, which rounds to
  // this pattern. Copying the bytes avoids reading a float through a pointer of another type.
  uint32 bits;
  std::memcpy(&bits, &material.point_size, 4);
  EXPECT_EQ(bits, 0x3BA3D70Au);
  for (uint layer : {0u, 1u}) EXPECT_EQ(material.GetColorMap(layer), nullptr);
  EXPECT_EQ(material.GetReflectionMap(), nullptr);
  EXPECT_EQ(material.GetBumpMap(), nullptr);
  // A material without maps ends right after its flags.
  EXPECT_TRUE(SubChunkTags(material).empty());
}

TEST(Material, OpaqueOnlyWithoutBlendingOrTransparency)
{
  struct case_t {
    float transparency;
    uint flags;
    bool opaque;
  };
  // Opacity depends on two things: transparency above zero, or either blending flag, makes a
  // material not opaque. Glow, double-sided and vertex color do not matter, and a transparency of
  // -1 counts as none. IsTransparent looks at the value alone, so the additive case is neither
  // opaque nor transparent.
  for (const case_t& c : {case_t{0, 0, true}, case_t{0.5f, 0, false}, case_t{0, material_additive, false},
                          case_t{0, material_alpha_blending, false}, case_t{-1, material_glow, true},
                          case_t{0, material_double_sided | material_vertex_color, true}}) {
    material_c material("m", nullptr);
    material.transparency = c.transparency;
    material.SetFlags(c.flags);
    EXPECT_EQ(material.IsOpaque(), c.opaque) << c.transparency << " " << c.flags;
    EXPECT_EQ(material.IsTransparent(), c.transparency > 0) << c.transparency;
  }
}

TEST(Material, MapsByLayer)
{
  recording_renderer_c renderer;
  material_c material("m", &renderer);
  // Color layers are 0 and 1. A layer outside is ignored before any texture is acquired.
  material.SetColorMap(2, "x.png");
  EXPECT_EQ(renderer.textures.size(), 0u) << "layer 2 does not exist";

  material.SetColorMap(1, "x.png");
  ASSERT_NE(material.GetColorMap(1), nullptr);
  const texture_def_c* definition = material.GetColorMap(1)->GetTextureDef(0);
  EXPECT_EQ(definition->type, texture_type_image);
  EXPECT_TRUE(definition->mipmapping);
  EXPECT_FALSE(definition->high_quality);
  // An empty path removes the map instead of naming a file, so the texture count stays at one and
  // that texture is released.
  material.SetColorMap(1, "");
  EXPECT_EQ(material.GetColorMap(1), nullptr);
  ASSERT_EQ(renderer.textures.size(), 1u);
  EXPECT_EQ(renderer.textures[0]->releases, 1) << "the replaced map lets its texture go";

  material.SetBumpMap("b.png");
  EXPECT_EQ(material.GetBumpMap()->GetTextureDef(0)->type, texture_type_bump);
  // A null path is accepted and means no map, like the empty one.
  material.SetReflectionMap(nullptr);
  EXPECT_EQ(material.GetReflectionMap(), nullptr);

  material.SetColorSequence(0, {string_c("a.png"), string_c("b.png"), string_c("c.png")}, 1, 15.0f, true, true);
  ASSERT_NE(material.GetColorMap(0), nullptr);
  EXPECT_EQ(material.GetColorMap(0)->GetFrameCount(), 3);
  // An empty list of frames removes the sequence set above.
  material.SetColorSequence(0, {}, 0, 1.0f, false, false);
  EXPECT_EQ(material.GetColorMap(0), nullptr);
  // There is nothing to look at for layer 5; the call just has to return without touching memory
  // outside the layers.
  material.SetColorSequence(5, {string_c("a.png")}, 0, 1.0f, false, false);
}

TEST(Material, RendererMovesWithEveryMap)
{
  recording_renderer_c first;
  recording_renderer_c second;
  material_c material("m", &first);
  material.SetColorMap(0, "a.png");
  material.SetBumpMap("b.png");
  ASSERT_EQ(first.textures.size(), 2u);
  // Both maps must let go of their textures in the first renderer and take new ones in the second.
  // A map left behind would show as a missing release or a count below two.
  material.SetRenderer(&second);
  EXPECT_EQ(material.GetRenderer(), &second);
  EXPECT_EQ(second.textures.size(), 2u);
  for (const auto& texture : first.textures) EXPECT_EQ(texture->releases, 1);

  // Maps set afterwards live in the new renderer too.
  material.SetReflectionMap("r.png");
  EXPECT_EQ(second.textures.size(), 3u);
}

TEST(Material, CopiesHoldCopiesOfTheMaps)
{
  recording_renderer_c renderer;
  material_c material("m", &renderer);
  material.SetColorMap(0, "a.png");
  material.transparency = 0.5f;
  {
    material_c copy(material);
    EXPECT_NE(copy.GetColorMap(0), material.GetColorMap(0));
    EXPECT_EQ(copy.transparency, 0.5f);
    EXPECT_EQ(renderer.textures.size(), 2u);
    material_c assigned("other", nullptr);
    assigned.SetColorMap(1, "b.png");
    // Assignment replaces the whole set of maps: layer 1 was filled in the target but is empty in
    // the source, so it must end up empty.
    assigned = material;
    EXPECT_EQ(assigned.GetColorMap(1), nullptr);
    EXPECT_NE(assigned.GetColorMap(0), nullptr);
  }
  // Texture 0 belongs to the original, which is still alive. All later ones were taken for the
  // copies, whose scope has ended, so each must have been released once.
  for (std::size_t i = 1; i < renderer.textures.size(); ++i) EXPECT_EQ(renderer.textures[i]->releases, 1) << i;
  EXPECT_EQ(renderer.textures[0]->releases, 0);
}

TEST(MaterialChunk, RoundTripKeepsValuesFlagsAndControllers)
{
  material_c material("glass", nullptr);
  // Every value differs from the others, so two fields swapped between writing and reading would
  // be noticed.
  material.color = {0.1f, 0.2f, 0.3f};
  material.luminosity = 0.4f;
  material.diffusion = 0.5f;
  material.shine_color = {0.6f, 0.7f, 0.8f};
  material.shininess = 0.9f;
  material.specularity = 1.0f;
  material.transparency = 1.1f;
  material.reflectivity = 1.2f;
  material.bumpiness = 1.3f;
  material.point_size = 1.4f;
  material.alpha_threshold = 1.5f;
  material.SetFlags(material_glow | material_alpha_blending);
  // Lighting is on by default. Clearing it shows that the flags read from the file replace the
  // default rather than add to it.
  material.ClearFlags(material_lighting);
  material.time_offset = 2.5f;
  // The controller is tied to the member passed by reference and is saved by channel index, here
  // 18 for transparency.
  material.AddController(new envelope_c("fade"), material.transparency);

  std::unique_ptr<material_c> copy = RoundTrip(material, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetData(), "glass");
  EXPECT_EQ(copy->color, material.color);
  EXPECT_EQ(copy->shine_color, material.shine_color);
  for (uint index = 11; index <= 22; ++index) {
    // Channels 13 to 15 are the parts of shine_color, compared as a whole above.
    if (index >= 13 && index <= 15) continue;
    EXPECT_EQ(*copy->GetChannel(index), *material.GetChannel(index)) << index;
  }
  EXPECT_EQ(copy->GetFlags(), uint(material_glow | material_alpha_blending));
  EXPECT_EQ(copy->time_offset, 2.5f);
  ASSERT_EQ(copy->GetControllers().size(), 1u);
  EXPECT_EQ(copy->GetControllers()[0]->GetChannelIndex(), 18u);
}

TEST(MaterialChunk, OnlyExistingMapsAreWrittenAndRestored)
{
  recording_renderer_c renderer;
  material_c material("m", nullptr);
  material.SetBumpMap("bump.png");
  // The map has no texture here, as the material has no renderer; its definition is enough for it
  // to be written.
  EXPECT_EQ(SubChunkTags(material), std::vector<std::string>{"bump"});

  std::unique_ptr<material_c> copy = RoundTrip(material, &renderer);
  ASSERT_NE(copy->GetBumpMap(), nullptr);
  EXPECT_EQ(copy->GetBumpMap()->GetTextureDef(0)->image_path, MakeFullPath("bump.png"));
  EXPECT_EQ(copy->GetColorMap(0), nullptr);
  EXPECT_EQ(copy->GetColorMap(1), nullptr);
  EXPECT_EQ(copy->GetReflectionMap(), nullptr);
  EXPECT_NE(copy->GetBumpMap()->GetTexture(0), nullptr) << "read maps live in the given renderer";

  material.SetColorMap(1, "c1.png");
  material.SetColorSequence(0, {string_c("c0a.png"), string_c("c0b.png")}, 0, 10.0f, true, false);
  material.SetReflectionMap("env.png");
  // Layer 1 was set before layer 0, yet the tags come out in a fixed order that does not depend on
  // the order of the calls.
  EXPECT_EQ(SubChunkTags(material), (std::vector<std::string>{"col0", "col1", "refl", "bump"}));
  copy = RoundTrip(material, nullptr);
  EXPECT_EQ(copy->GetColorMap(0)->GetFrameCount(), 2);
  EXPECT_EQ(copy->GetColorMap(1)->GetTextureDef(0)->image_path, MakeFullPath("c1.png"));
  EXPECT_NE(copy->GetReflectionMap(), nullptr);
}

TEST(MaterialChunk, UnknownSubChunksAreSteppedOver)
{
  material_c material("m", nullptr);
  material.SetColorMap(0, "a.png");
  ofs_file_c out;
  material.Write(out);

  // Rebuild the body with a foreign sub-chunk in front of the map.
  ifs_file_c in(out.GetData(), out.GetSize());
  ifs_file_c body;
  ASSERT_EQ(OpenChunk(in, material_chunk, body), chunk_open_e::opened);
  // A material with the same name and values but no map. Its body is exactly the fixed fields, so
  // its length tells where the map's sub-chunk starts in the other body.
  material_c plain("m", nullptr);
  ofs_file_c plain_out;
  plain.Write(plain_out);
  // Skips the chunk header: tag, version and body length, four bytes each.
  const std::string fields = Bytes(plain_out).substr(12);
  const std::string map_sub_chunk =
      std::string(reinterpret_cast<const char*>(body.GetData()) + fields.size(), body.GetSize() - fields.size());
  ofs_file_c unknown;
  unknown << 1.0f << 2.0f;
  ofs_file_c new_body;
  new_body.Write(fields.data(), static_cast<uint>(fields.size()));
  // The foreign block stands before the map, so the map is found only if the reader steps over the
  // block by its stored length.
  WriteSubChunk(new_body, ChunkTag("xtra"), unknown);
  new_body.Write(map_sub_chunk.data(), static_cast<uint>(map_sub_chunk.size()));
  ofs_file_c file;
  WriteChunk(file, material_chunk, new_body);

  ifs_file_c file_in(file.GetData(), file.GetSize());
  std::unique_ptr<material_c> copy(material_c::Read(file_in, nullptr));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetColorMap(0), nullptr);
  EXPECT_EQ(copy->GetColorMap(0)->GetTextureDef(0)->image_path, MakeFullPath("a.png"));
}

TEST(MaterialChunk, OtherVersionsAndOtherDataGiveNoMaterial)
{
  // The tag fits but the version does not: Read gives null and still consumes the chunk, so
  // whatever follows it in a file can be read.
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("MTRL"), 6);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  EXPECT_EQ(material_c::Read(old_in, nullptr), nullptr);
  EXPECT_EQ(old_in.GetRemaining(), 0u);

  velmora_test::memory_reader_c files;
  // The reader is not passed to Load; it serves files while it exists. Where Read would return
  // null for foreign data, Load raises an error.
  files.AddFile(MakeFullPath("other.bin").GetData(), "STIL");
  velmora_test::ExpectFileError([] { return material_c::Load("other.bin", nullptr); },
                                file_error_c::cause_unknown_format);
}

TEST(MaterialChannels, ValuesByIndex)
{
  material_c material("m", nullptr);
  // Channels hand out the address of the member itself, so whatever writes through one changes the
  // material. Channel 4 is the time offset; 7 and 23 lie just outside the material's own range of
  // 8 to 22 and give null.
  EXPECT_EQ(material.GetChannel(8), &material.color.x);
  EXPECT_EQ(material.GetChannel(10), &material.color.z);
  EXPECT_EQ(material.GetChannel(13), &material.shine_color.x);
  EXPECT_EQ(material.GetChannel(18), &material.transparency);
  EXPECT_EQ(material.GetChannel(22), &material.alpha_threshold);
  EXPECT_EQ(material.GetChannel(4), &material.time_offset);
  EXPECT_EQ(material.GetChannel(23), nullptr);
  EXPECT_EQ(material.GetChannel(7), nullptr);
}

} // namespace
