/*
 * These tests follow a sky box from its six optional face maps through culling, drawing, chunk
 * storage and copying. A recording renderer stands behind most of them, so texture ownership shows
 * up as counts of textures and releases. The face maps drive the rest: without one the box is not
 * listed for drawing, and the written chunk holds a sub-chunk for each face that has one. World
 * transformations are recomputed after scale or position changes and before culling.
 */
#include "scene/sky_box.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_fixtures.h"
#include "chunk_fixtures.h"

#include "scene/camera.h"
#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// The sub-chunk tags of a written sky box body, in order.
std::vector<uint32> SubChunkTags(const sky_box_c& _sky_box)
{
  ofs_file_c out;
  _sky_box.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  ifs_file_c body;
  EXPECT_EQ(OpenChunk(in, sky_box_chunk, body), chunk_open_e::opened);
  ifs_file_c part;
  // One block precedes the sub-chunks in the body. It is read and dropped so that ReadSubChunk
  // starts at the first tag.
  ReadBlock(body, part);
  std::vector<uint32> tags;
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(body, tag, block)) tags.push_back(tag);
  return tags;
}

TEST(SkyBox, FaceMaps)
{
  recording_renderer_c renderer;
  sky_box_c sky("sky", &renderer);
  EXPECT_EQ(sky.GetFlags(), 0x05u);
  EXPECT_EQ(sky.GetFaceCount(), 0u);

  // Faces are numbered 0 to 5 and can also be named, with case ignored: "FRONT" is face 4. Index 6
  // and an unknown name are passed over without taking a texture, so four calls leave two faces
  // and two textures.
  sky.SetColorMap(1u, "left.png");
  sky.SetColorMap("FRONT", "front.png");
  sky.SetColorMap(6u, "outside.png");
  sky.SetColorMap("sideways", "nowhere.png");
  EXPECT_EQ(sky.GetFaceCount(), 2u);
  ASSERT_NE(sky.GetColorMap(4), nullptr);
  EXPECT_FALSE(sky.GetColorMap(4)->wrap);
  const texture_def_c* front = sky.GetColorMap(4)->GetTextureDef(0.0f);
  EXPECT_STREQ(front->image_path.GetData(), "front.png");
  EXPECT_FALSE(front->mipmapping);
  EXPECT_EQ(renderer.textures.size(), 2u);

  // The digit in the tag is the face index, and faces without a map are left out, so the list
  // shows both which faces are stored and their order.
  EXPECT_EQ(SubChunkTags(sky), (std::vector<uint32>{ChunkTag("col1"), ChunkTag("col4")}));

  // An empty path removes the map. The left face was set first, so its texture is number 0 in the
  // renderer.
  sky.SetColorMap("left", "");
  EXPECT_EQ(sky.GetColorMap(1), nullptr);
  EXPECT_EQ(sky.GetFaceCount(), 1u);
  EXPECT_EQ(renderer.textures[0]->releases, 1);
}

TEST(SkyBox, CullAndDraw)
{
  recording_renderer_c renderer;
  const camera_c camera = scene_test::ForwardCamera();
  sky_box_c sky("sky", &renderer);
  sky.scale = vector3_c(100, 100, 100);
  sky.CalculateWorldTransformation(nullptr);
  std::vector<null_object_c*> solid, translucent;

  // Without a face map the box is never listed.
  EXPECT_FALSE(sky.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_TRUE(solid.empty());

  sky.SetColorMap(0u, "right.png");
  ASSERT_TRUE(sky.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_EQ(solid, std::vector<null_object_c*>{&sky});
  EXPECT_TRUE(translucent.empty());
  EXPECT_NE(sky.GetClipFlags(), 0u);
  // The box stays the unit cube; the world extent follows the scale.
  EXPECT_EQ(sky.GetBoundingBox().min, vector3_c(-1, -1, -1));
  EXPECT_EQ(sky.GetBoundingBox().max, vector3_c(1, 1, 1));

  sky.Draw(1);
  EXPECT_EQ(renderer.Count("DrawSkyBox"), 1);
  EXPECT_EQ(renderer.calls.back().object, &sky);

  // Wholly behind the camera: refused, clip flags cleared.
  sky.scale = vector3_c(1, 1, 1);
  sky.position = vector3_c(0, 0, -10);
  sky.CalculateWorldTransformation(nullptr);
  solid.clear();
  EXPECT_FALSE(sky.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_EQ(sky.GetClipFlags(), 0u);

  sky.position = vector3_c(0, 0, 0);
  sky.CalculateWorldTransformation(nullptr);
  // The box is back at the origin, around the camera, so full dissolve is the remaining reason for
  // the refusal.
  sky.dissolve = 1.0f;
  EXPECT_FALSE(sky.Cull(solid, translucent, nullptr, camera, 0, 0));
}

TEST(SkyBox, ChunkRoundTripAndCopies)
{
  recording_renderer_c renderer;
  sky_box_c sky("sky", nullptr);
  sky.SetColorMap(2u, "up.png");
  sky.SetColorMap(5u, "back.png");
  sky.dissolve = 0.25f;

  ofs_file_c out;
  sky.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  // Reading through the base type has to recognise the sky box by its chunk, which the cast below
  // confirms. The source had no renderer, so both textures are taken during reading.
  std::unique_ptr<null_object_c> read(null_object_c::Read(in, &renderer, 0));
  auto* copy = dynamic_cast<sky_box_c*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_STREQ(copy->name.GetData(), "sky");
  EXPECT_EQ(copy->dissolve, 0.25f);
  EXPECT_EQ(copy->GetFaceCount(), 2u);
  ASSERT_NE(copy->GetColorMap(5), nullptr);
  EXPECT_STREQ(copy->GetColorMap(5)->GetTextureDef(0)->image_path.GetData(), "back.png");
  EXPECT_EQ(copy->GetRenderer(), &renderer);
  EXPECT_EQ(renderer.textures.size(), 2u);

  std::unique_ptr<null_object_c> clone(copy->Clone());
  auto* cloned = static_cast<sky_box_c*>(clone.get());
  EXPECT_NE(cloned->GetColorMap(2), copy->GetColorMap(2));
  EXPECT_EQ(cloned->GetFaceCount(), 2u);

  // Moving to no renderer releases every face's texture.
  copy->SetRenderer(nullptr);
  // The clone has maps of its own, so detaching the first copy is not enough: both must let go
  // before each recorded texture shows its single release.
  cloned->SetRenderer(nullptr);
  for (const auto& texture : renderer.textures) EXPECT_EQ(texture->releases, 1);
}

TEST(SkyBox, CorruptChunks)
{
  sky_box_c sky("sky", nullptr);
  sky.SetColorMap(0u, "right.png");
  ofs_file_c out;
  sky.Write(out);
  scene_test::ExpectTruncatedAndRefused(out, sky_box_chunk,
                                        [](ifs_file_c& _in) { return sky_box_c::Read(_in, nullptr); });

  ofs_file_c other;
  other.WriteDword(ChunkTag("XXXX"));
  ifs_file_c foreign(other.GetData(), other.GetSize());
  // A foreign tag yields null without consuming anything, so another reader can still try the same
  // position.
  EXPECT_EQ(sky_box_c::Read(foreign, nullptr), nullptr);
  EXPECT_EQ(foreign.GetPosition(), 0u);
}

} // namespace
