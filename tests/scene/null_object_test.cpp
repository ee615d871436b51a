/*
 * Checks null_object_c as the plain scene node: its fade over distance, flags, view
 * transformation, saved form and channels. PlaceAt runs the steps a frame would, world
 * transformations first and the view transformation last, since the distance fade depends on the
 * result. The chunk tests cover a full round trip, a refused version and a body cut short.
 */
#include "scene/null_object.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"

#include "foundation/path.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"

namespace {

// A node placed at a distance straight ahead of a camera at the origin.
void PlaceAt(null_object_c& _object, float _distance)
{
  // The camera dies with this function, so the object must keep the resulting view position
  // itself. Both world transformations come first because the view transformation is derived from
  // them.
  camera_c camera("eye");
  camera.CalculateWorldTransformation(nullptr);
  _object.position = {0, 0, _distance};
  _object.CalculateWorldTransformation(nullptr);
  _object.CalculateViewTransformation(camera);
}

TEST(NullObject, DistanceDissolve)
{
  struct case_t {
    const char* name;
    bool flag;
    float start;
    float end;
    float dissolve;
    float distance;
    float factor;
    float total;
  };
  // The factor runs from 0 at the start to 1 at the end: at 150 between 100 and 200 it is 50 / 100
  // = 0.5. It then fades what the object's own dissolve leaves over: 0.5 + (1 - 0.5) * 0.5 = 0.75.
  // A range whose start lies beyond its end, or a cleared flag, gives a factor of 0 and the plain
  // dissolve.
  const case_t cases[] = {
      {"half way", true, 100, 200, 0.5f, 150, 0.5f, 0.75f},
      {"beyond the end", true, 100, 200, 0.5f, 250, 1.0f, 1.0f},
      {"before the start", true, 100, 200, 0.25f, 50, 0.0f, 0.25f},
      {"start beyond end", true, 200, 100, 0.5f, 150, 0.0f, 0.5f},
      {"flag off", false, 100, 200, 0.5f, 150, 0.0f, 0.5f},
      {"default range", true, FLT_MAX, FLT_MAX, 0.0f, 150, 0.0f, 0.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    null_object_c object("box");
    object.SetFlag(object_distance_dissolve, c.flag);
    // FLT_MAX marks the case that leaves the range as constructed, so the defaults themselves are
    // tested.
    if (c.start != FLT_MAX) object.SetDistanceDissolve(c.start, c.end);
    object.dissolve = c.dissolve;
    PlaceAt(object, c.distance);
    EXPECT_FLOAT_EQ(object.GetDistanceFactor(), c.factor);
    EXPECT_FLOAT_EQ(object.GetTotalDissolve(), c.total);
  }

  null_object_c object("box");
  // A negative start is raised to 0; the end is kept as given.
  object.SetDistanceDissolve(-5, 10);
  EXPECT_EQ(object.GetDistanceDissolveStart(), 0.0f);
  EXPECT_EQ(object.GetDistanceDissolveEnd(), 10.0f);
  EXPECT_EQ(object.GetFlags(), 0u) << "the range does not switch the fade on";
}

TEST(NullObject, FlagsAndClipping)
{
  null_object_c object("box");
  EXPECT_EQ(object.GetFlags(), 0u);
  object.SetVisibility(true, false);
  EXPECT_EQ(object.GetFlags(), uint(object_visible));
  object.SetFlags(object_shadow_casting | object_ray_testable);
  // Hiding the object clears the visible bit and leaves shadow casting and ray testing as they
  // were.
  object.SetVisibility(false, true);
  EXPECT_EQ(object.GetFlags(), uint(object_shadow_casting | object_ray_testable));
  object.ClearAllFlags();
  EXPECT_EQ(object.GetFlags(), 0u);

  // A new object has not been tested against the view and so has to be clipped. Being found inside
  // is what removes the need; a tested object with further bits set still has it.
  EXPECT_TRUE(object.NeedsClipping());
  object.SetClipFlags(clip_inside);
  EXPECT_FALSE(object.NeedsClipping());
  object.SetClipFlags(clip_tested | 0x3D);
  EXPECT_TRUE(object.NeedsClipping());
}

TEST(NullObject, ViewTransformationKeptWhileBothAreFrozen)
{
  camera_c camera("eye");
  camera.position = {0, 0, -10};
  camera.CalculateWorldTransformation(nullptr);
  null_object_c object("box");
  object.CalculateWorldTransformation(nullptr);
  object.CalculateViewTransformation(camera);
  // The object is at 0 and the camera at -10, which puts the object 10 ahead.
  EXPECT_EQ(object.GetViewPosition(), vector3_c(0, 0, 10));

  camera.position = {0, 0, -20};
  camera.CalculateWorldTransformation(nullptr);
  object.SetEntityFlags(entity_frozen, true);
  // The camera could still move, so freezing the object alone must not keep the old result: 0 -
  // (-20) gives 20.
  object.CalculateViewTransformation(camera);
  EXPECT_EQ(object.GetViewPosition(), vector3_c(0, 0, 20)) << "only the object is frozen";

  camera.SetEntityFlags(entity_frozen, true);
  camera.position = {0, 0, -30};
  // Lifting the freeze lets the camera's world transformation take in -30 before it is frozen
  // again. A fresh calculation would now give 30, so the 20 below proves that the stored result
  // was kept.
  camera.SetEntityFlags(entity_frozen, false);
  camera.CalculateWorldTransformation(nullptr);
  camera.SetEntityFlags(entity_frozen, true);
  object.CalculateViewTransformation(camera);
  EXPECT_EQ(object.GetViewPosition(), vector3_c(0, 0, 20));
}

TEST(NullObject, PlainNodeDrawsAndHitsNothing)
{
  null_object_c object("pivot");
  // Both flags are on, so it is the lack of any shape, not a cleared flag, that keeps the node
  // from being drawn or hit.
  object.SetFlags(object_visible | object_ray_testable);
  camera_c camera("eye");
  std::vector<null_object_c*> solid, translucent;
  EXPECT_FALSE(object.Cull(solid, translucent, nullptr, camera, 0, 0));
  EXPECT_TRUE(solid.empty());
  intersection_t hit;
  // The ray passes through the origin, where the node stands, and still finds nothing. The node's
  // bounding box is invalid for the same reason.
  EXPECT_FALSE(object.FindNearestIntersection(hit, {{0, 0, -1}, {0, 0, 1}}, true, true, FLT_MAX));
  EXPECT_FALSE(object.GetBoundingBox().IsValid());
}

TEST(NullObjectChunk, RoundTripAndCopies)
{
  null_object_c object("box");
  object.dissolve = 0.25f;
  object.SetDistanceDissolve(10, 20);
  object.collision_mask = 0x81;
  // The fade flag is stored apart from the range, so both have to come back.
  object.SetFlags(object_visible | object_distance_dissolve | object_affected_by_fog);
  object.position = {1, 2, 3};

  ofs_file_c out;
  object.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<null_object_c> copy(null_object_c::Read(in, nullptr, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetData(), "box");
  EXPECT_EQ(copy->dissolve, 0.25f);
  EXPECT_EQ(copy->GetDistanceDissolveStart(), 10.0f);
  EXPECT_EQ(copy->GetDistanceDissolveEnd(), 20.0f);
  EXPECT_EQ(copy->collision_mask, 0x81u);
  EXPECT_EQ(copy->GetFlags(), object.GetFlags());
  EXPECT_EQ(copy->position, vector3_c(1, 2, 3));

  // A clone must match the original just as the copy read from the file does.
  std::unique_ptr<null_object_c> clone(object.Clone());
  EXPECT_EQ(clone->GetFlags(), object.GetFlags());
  EXPECT_EQ(clone->collision_mask, 0x81u);
  EXPECT_STREQ(clone->name.GetData(), "box");
}

TEST(NullObjectChunk, RefusesOtherVersionsAndLoadsFiles)
{
  const ofs_file_c old = scene_test::EmptyChunk(ChunkTag("NULL"), 3);
  ifs_file_c old_in(old.GetData(), old.GetSize());
  EXPECT_EQ(null_object_c::Read(old_in, nullptr, 0), nullptr);
  // The refused chunk is consumed, so reading can go on behind it.
  EXPECT_EQ(old_in.GetRemaining(), 0u);

  velmora_test::memory_reader_c files;
  null_object_c object("saved");
  ofs_file_c out;
  object.Write(out);
  files.AddFile(MakeFullPath("saved.k7s").GetData(),
                std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  files.AddFile(MakeFullPath("old.k7s").GetData(),
                std::string(reinterpret_cast<const char*>(old.GetData()), old.GetSize()));
  std::unique_ptr<null_object_c> loaded(null_object_c::Load("saved.k7s", nullptr, 0));
  EXPECT_STREQ(loaded->name.GetData(), "saved");
  // The same old chunk that makes Read return null makes Load raise an error, so a caller of Load
  // need not check for null in this case.
  velmora_test::ExpectFileError([] { return null_object_c::Load("old.k7s", nullptr, 0); },
                                file_error_c::cause_unknown_format);
}

TEST(NullObjectChunk, TruncatedBodyRaisesInsteadOfReadingPastIt)
{
  null_object_c object("box");
  ofs_file_c out;
  object.Write(out);
  // Cut inside the entity block: its length now runs past the body.
  std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  const uint32 body_size = 16;
  // The body length is the third number of the header, at offset 8. Setting it to 16 and cutting
  // the file to 12 + 16 = 28 bytes keeps the chunk itself consistent, so the failure arises inside
  // the body, where the entity block claims more than is left.
  std::memcpy(bytes.data() + 8, &body_size, 4);
  bytes.resize(12 + body_size);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  velmora_test::ExpectFileError([&] { return null_object_c::Read(in, nullptr, 0); },
                                file_error_c::cause_unexpected_end_of_file);
}

TEST(NullObjectChannels, DissolveAndItsRange)
{
  null_object_c object("box");
  EXPECT_EQ(object.GetChannel(null_object_c::dissolve_channel), &object.dissolve);
  // Channels 77 and 78 exist beside the dissolve and 79 is the first beyond them. The channels of
  // the underlying entity, such as its position, stay reachable through the same call.
  EXPECT_NE(object.GetChannel(77), nullptr);
  EXPECT_NE(object.GetChannel(78), nullptr);
  EXPECT_EQ(object.GetChannel(79), nullptr);
  EXPECT_EQ(object.GetChannel(entity_c::position_channel), &object.position.x);
}

} // namespace
