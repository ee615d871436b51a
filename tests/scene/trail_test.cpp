/*
 * Moves a trail step by step in front of a fixed camera and checks the rows its two crossed
 * ribbons hold. Each Step sets the clock, places the node, computes its world transformation and
 * culls it, in that order; the meshes appear after the first drawn Step. A row is two vertices,
 * with the recording time in normal.x and a mark in normal.y that is nonzero on the head row. The
 * later tests cover limits on the settings, drawing, the file chunk and cloning.
 */
#include "scene/trail.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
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

// A trail of three segments, 2 wide, recording every 10 units, rows living
// 10 seconds, fifty units in front of the camera.
class TrailFixture : public ::testing::Test {
protected:
  TrailFixture() : trail("smoke", &renderer), camera(scene_test::ForwardCamera())
  {
    trail.SetSegmentCount(3);
    trail.SetSegmentSize(2.0f);
    trail.SetLifetime(10.0f);
    trail.SetMeasurement(10.0f);
  }

  // Advances the clock, moves the node to z and culls it.
  bool Step(float _time, float _z, float _x = 0.0f)
  {
    trail.Animate(_time);
    // With _z at 0 the node stands at z 50, so the z values passed by the tests are distances from
    // that start.
    trail.position = vector3_c(_x, 0.0f, 50.0f + _z);
    trail.CalculateWorldTransformation(nullptr);
    std::vector<null_object_c*> solid, translucent;
    const bool drawn = trail.Cull(solid, translucent, nullptr, camera, 0, 0);
    // A trail belongs in the translucent list, and there once, even though it has two meshes.
    EXPECT_TRUE(solid.empty());
    if (drawn) {
      EXPECT_EQ(translucent, std::vector<null_object_c*>{&trail});
    }
    return drawn;
  }

  // Needs a mesh, so a Step must have drawn the trail before. The reference leads into the mesh's
  // own vertices, whose content changes with later Steps.
  const std::vector<vertex_t>& Vertices(uint _ribbon) const
  {
    return trail.GetMesh(_ribbon)->GetGeometry().primitive_sets.front()->vertices;
  }
  // A running total of the updates the renderer got for this ribbon's geometry, not the number
  // since the last Step.
  int Updates(uint _ribbon) const
  {
    return recording_renderer_c::Of(trail.GetMesh(_ribbon)->GetGeometryHandle()).updates;
  }
  // The recording times of the rows of ribbon 0 (first edges).
  std::vector<float> RowTimes() const
  {
    std::vector<float> times;
    for (size_t vertex = 0; vertex < Vertices(0).size(); vertex += 2) times.push_back(Vertices(0)[vertex].normal.x);
    return times;
  }

  // Declared before the trail, which is given its address. Members are destroyed in reverse order,
  // so the renderer outlives the trail.
  recording_renderer_c renderer;
  trail_c trail;
  camera_c camera;
};

TEST_F(TrailFixture, RecordsOncePerMeasurement)
{
  EXPECT_EQ(trail.GetMesh(0), nullptr);
  ASSERT_TRUE(Step(0.0f, 0.0f));
  ASSERT_NE(trail.GetMesh(0), nullptr);
  ASSERT_NE(trail.GetMesh(1), nullptr);
  const geometry_def_c& geometry = trail.GetMesh(0)->GetGeometry();
  EXPECT_TRUE(geometry.dynamic);
  EXPECT_TRUE(geometry.vertex_shader);
  EXPECT_EQ(geometry.format, render_op_t(true, 0, 0, true, false, 1));
  // Three segments need four rows of two vertices. The buffer starts at full size although no row
  // is recorded yet, which the head row of -1 shows.
  EXPECT_EQ(Vertices(0).size(), 8u);
  EXPECT_EQ(trail.GetHeadRow(), -1);

  // Nine units are short of the measurement of ten, so nothing is recorded or sent to the
  // renderer.
  ASSERT_TRUE(Step(1.0f, 9.0f));
  EXPECT_EQ(trail.GetHeadRow(), -1);
  EXPECT_EQ(Updates(0), 0);

  // Only one unit beyond the last Step, but ten from the starting place: distance counts from
  // there, and reaching the measurement exactly is enough. The first record fills two rows, so the
  // head row is 1 and four vertices are in use.
  ASSERT_TRUE(Step(2.0f, 10.0f));
  EXPECT_EQ(trail.GetHeadRow(), 1);
  EXPECT_EQ(Updates(0), 1);
  EXPECT_EQ(Updates(1), 1);
  ASSERT_EQ(Vertices(0).size(), 4u);
  // The starting row, then the head row whose edges the shader moves.
  const vector3_c position(0, 0, 60);
  struct row_t {
    uint vertex;
    vector3_c normal;
    vector2_c uv;
  };
  // Both rows carry time 2, the moment of the record, not the time at which the node set out. The
  // head row marks its two edges with 1 and 2 in normal.y, while a recorded row has 0 there.
  const row_t rows[] = {
      {0, vector3_c(2, 0, 0), vector2_c(0, 0)},
      {1, vector3_c(2, 0, 0), vector2_c(1, 0)},
      {2, vector3_c(2, 1, 1), vector2_c(0, 1)},
      {3, vector3_c(2, 2, 1), vector2_c(1, 1)},
  };
  for (const row_t& row : rows) {
    SCOPED_TRACE(row.vertex);
    EXPECT_EQ(Vertices(0)[row.vertex].normal, row.normal);
    EXPECT_EQ(Vertices(0)[row.vertex].texture_coordinates[0], row.uv);
    EXPECT_EQ(Vertices(1)[row.vertex].normal, row.normal);
  }
  // Moving along z: ribbon 0 spreads along x, ribbon 1 along y.
  EXPECT_EQ(trail.GetCrossPoints()[0], position + vector3_c(1, 0, 0));
  EXPECT_EQ(trail.GetCrossPoints()[1], position - vector3_c(1, 0, 0));
  EXPECT_EQ(trail.GetCrossPoints()[2], position + vector3_c(0, 1, 0));
  EXPECT_EQ(trail.GetCrossPoints()[3], position - vector3_c(0, 1, 0));
  // Cross points 0 and 1 are the edges of ribbon 0, and 2 and 3 those of ribbon 1.
  EXPECT_EQ(Vertices(0)[2].position, trail.GetCrossPoints()[0]);
  EXPECT_EQ(Vertices(1)[3].position, trail.GetCrossPoints()[3]);

  // The next record turns the head row into a recorded row.
  ASSERT_TRUE(Step(3.0f, 20.0f));
  EXPECT_EQ(trail.GetHeadRow(), 2);
  ASSERT_EQ(Vertices(0).size(), 6u);
  // The former head keeps its time of 2 but loses its edge mark. The v coordinate alternates from
  // row to row, 0, 1, 0, so the new head is back at 0.
  EXPECT_EQ(Vertices(0)[2].normal, vector3_c(2, 0, 1));
  EXPECT_EQ(Vertices(0)[4].normal, vector3_c(3, 1, 1));
  EXPECT_EQ(Vertices(0)[4].texture_coordinates[0], vector2_c(0, 0));
}

TEST_F(TrailFixture, CrossPointsAreSquareToTheMotion)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  ASSERT_TRUE(Step(1.0f, 0.0f, 10.0f));
  // The motion is along x this time. Each point must lie half the width, 1, from the node with no
  // part along x; which way it points within that plane is left open.
  const vector3_c position(10, 0, 50);
  for (int point = 0; point < 4; ++point) {
    SCOPED_TRACE(point);
    const vector3_c offset = trail.GetCrossPoints()[point] - position;
    EXPECT_NEAR(offset.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(offset.x, 0.0f, 1e-5f);
  }
}

TEST_F(TrailFixture, FullRibbonDropsOneRowWhenNoneFaded)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  // Three records fill the four rows with times 1, 1, 2, 3. The fourth finds no room, and at time
  // 4 nothing has outlived 10 seconds, so just the oldest row goes.
  for (int record = 1; record <= 4; ++record) ASSERT_TRUE(Step(static_cast<float>(record), 10.0f * record));
  EXPECT_EQ(trail.GetHeadRow(), 3);
  EXPECT_EQ(RowTimes(), (std::vector<float>{1, 2, 3, 4}));
  // The old row 1 moved down: its v of 1 shows it.
  EXPECT_EQ(Vertices(0)[0].texture_coordinates[0].y, 1.0f);
  EXPECT_EQ(Vertices(0)[0].normal.y, 0.0f);
  // Vertex 6 starts row 3. Looking at ribbon 1 here shows that both ribbons shift together.
  EXPECT_EQ(Vertices(1)[6].normal.y, 1.0f);
}

TEST_F(TrailFixture, FullRibbonDropsEveryFadedRow)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  // Before the last record the rows hold 1, 1, 5, 9. At 13 their ages are 12, 12, 8 and 4, so two
  // rows go at once and the head lands on row 2 instead of 3.
  const float times[] = {1, 5, 9, 13};
  for (int record = 0; record < 4; ++record) ASSERT_TRUE(Step(times[record], 10.0f * (record + 1)));
  // Rows of time 1 (both) have faded at 13; the row of time 5 has not.
  EXPECT_EQ(trail.GetHeadRow(), 2);
  EXPECT_EQ(RowTimes(), (std::vector<float>{5, 9, 13}));
  EXPECT_EQ(Vertices(0)[2].normal.y, 0.0f);
  EXPECT_EQ(Vertices(0)[4].normal.y, 1.0f);
}

TEST_F(TrailFixture, StandingStillAndStartingAgain)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  ASSERT_TRUE(Step(1.0f, 10.0f));
  // Time passes but the node does not move, so there is no new row and no update.
  ASSERT_TRUE(Step(2.0f, 10.0f));
  EXPECT_EQ(trail.GetHeadRow(), 1);
  EXPECT_EQ(Updates(0), 1);

  // After a lifetime without a record the next movement starts afresh.
  ASSERT_TRUE(Step(12.0f, 20.0f));
  EXPECT_EQ(trail.GetHeadRow(), 1);
  // The last record was at time 1, eleven seconds before. Row 0 now carries 12, so no old row was
  // joined to the new place.
  EXPECT_EQ(Vertices(0)[0].normal, vector3_c(12, 0, 0));

  // A scene time that jumps back keeps the clock and restarts the ribbon
  // from where the node stands.
  trail.Animate(0.5f);
  EXPECT_EQ(trail.GetTime(), 12.0f);
  // The scene clock went from 0.5 to 0.75, so the trail's own clock goes from 12 to 12.25. This
  // Step only sets the new starting place, at 25.
  ASSERT_TRUE(Step(0.75f, 25.0f));
  EXPECT_EQ(trail.GetHeadRow(), -1);
  // Ten units from 25, at a trail time of 12.5.
  ASSERT_TRUE(Step(1.0f, 35.0f));
  EXPECT_EQ(trail.GetHeadRow(), 1);
  EXPECT_FLOAT_EQ(Vertices(0)[0].normal.x, 12.5f);
}

TEST_F(TrailFixture, SettingsAndBox)
{
  // 3 × 10 + 2 × 0.5
  EXPECT_EQ(trail.GetBoundingBox().max, vector3_c(31, 31, 31));
  // This Step builds the meshes, so the rebuild checks below start with nothing pending.
  ASSERT_TRUE(Step(0.0f, 0.0f));
  trail.SetSegmentSize(4.0f);
  // Measurement and lifetime are raised to FLT_EPSILON and so stay above zero, whereas a negative
  // segment size becomes exactly 0. Neither size nor measurement asks for a rebuild.
  trail.SetMeasurement(-1.0f);
  EXPECT_EQ(trail.GetMeasurement(), FLT_EPSILON);
  EXPECT_FLOAT_EQ(trail.GetBoundingBox().max.x, 2.0f + 3.0f * FLT_EPSILON);
  EXPECT_EQ(trail.GetFlags() & trail_rebuild, 0u);
  trail.SetLifetime(0.0f);
  EXPECT_EQ(trail.GetLifetime(), FLT_EPSILON);
  trail.SetSegmentSize(-2.0f);
  EXPECT_EQ(trail.GetSegmentSize(), 0.0f);

  // Setting the count it already has changes nothing; a different count asks for a rebuild.
  trail.SetSegmentCount(3);
  EXPECT_EQ(trail.GetFlags() & trail_rebuild, 0u);
  trail.SetSegmentCount(0);
  EXPECT_NE(trail.GetFlags() & trail_rebuild, 0u);
  // With no segments the trail is not drawn, and this Step drops both meshes and releases each
  // geometry once.
  EXPECT_FALSE(Step(1.0f, 0.0f));
  EXPECT_EQ(trail.GetMesh(0), nullptr);
  EXPECT_EQ(renderer.geometries[0]->releases, 1);
  EXPECT_EQ(renderer.geometries[1]->releases, 1);
}

TEST_F(TrailFixture, ShrinkingARibbonEmptiesIt)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  for (int record = 1; record <= 3; ++record) ASSERT_TRUE(Step(static_cast<float>(record), 10.0f * record));
  EXPECT_EQ(trail.GetHeadRow(), 3);
  trail.SetSegmentCount(1);
  // One segment has room for two rows, so the old head row 3 cannot stay. The node is ten units on
  // from 30, so the same Step rebuilds the ribbon and records into it.
  ASSERT_TRUE(Step(4.0f, 40.0f));
  EXPECT_EQ(trail.GetHeadRow(), 1);
  EXPECT_EQ(Vertices(0).size(), 4u);
}

TEST_F(TrailFixture, DrawAndScale)
{
  ASSERT_TRUE(Step(0.0f, 0.0f));
  trail.Draw(0);
  ASSERT_EQ(renderer.Count("DrawTrail"), 1);
  EXPECT_EQ(renderer.calls.back().object, &trail);

  // Even a scale that is equal on all axes is refused, with an error that names the trail.
  trail.scale = vector3_c(2, 2, 2);
  try {
    trail.CalculateWorldTransformation(nullptr);
    ADD_FAILURE() << "a scaled trail was accepted";
  } catch (const std::domain_error& error) {
    EXPECT_STREQ(error.what(), ("trail \"" + std::string(trail.name.GetData()) + "\" is scaled: a trail takes no scale").c_str());
  }
}

TEST(Trail, ChunkRoundTripAndCopies)
{
  recording_renderer_c renderer;
  trail_c trail("smoke", nullptr);
  trail.SetSegmentCount(5);
  trail.SetSegmentSize(3.0f);
  trail.SetLifetime(2.5f);
  trail.SetMeasurement(4.0f);
  trail.SetFlags(trail_additive);
  trail.SetColorMap("smoke.png");

  ofs_file_c out;
  trail.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  // Read through the base class, so the cast below also proves that the chunk led to a trail.
  std::unique_ptr<null_object_c> read(null_object_c::Read(in, &renderer, 0));
  auto* copy = dynamic_cast<trail_c*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_STREQ(copy->name.GetData(), "smoke");
  EXPECT_EQ(copy->GetSegmentCount(), 5u);
  EXPECT_EQ(copy->GetSegmentSize(), 3.0f);
  EXPECT_EQ(copy->GetLifetime(), 2.5f);
  EXPECT_EQ(copy->GetMeasurement(), 4.0f);
  EXPECT_EQ(copy->GetBoundingBox().max, trail.GetBoundingBox().max);
  // Reading adds the rebuild flag to the stored ones, and the cull below then builds the copy's
  // meshes.
  EXPECT_EQ(copy->GetFlags(), trail.GetFlags() | trail_rebuild);
  ASSERT_NE(copy->GetColorMap(), nullptr);
  EXPECT_FALSE(copy->GetColorMap()->wrap);
  EXPECT_TRUE(copy->GetColorMap()->GetTextureDef(0)->mipmapping);

  std::vector<null_object_c*> solid, translucent;
  copy->position = vector3_c(0, 0, 30);
  copy->CalculateWorldTransformation(nullptr);
  // Culling comes before cloning so that there are meshes to compare. The clone must own separate
  // meshes and a separate colour map.
  ASSERT_TRUE(copy->Cull(solid, translucent, nullptr, scene_test::ForwardCamera(), 0, 0));
  std::unique_ptr<null_object_c> clone(copy->Clone());
  auto* cloned = static_cast<trail_c*>(clone.get());
  ASSERT_NE(cloned->GetMesh(1), nullptr);
  EXPECT_NE(cloned->GetMesh(1), copy->GetMesh(1));
  EXPECT_NE(cloned->GetColorMap(), copy->GetColorMap());
}

TEST(Trail, CorruptChunks)
{
  trail_c trail("smoke", nullptr);
  trail.SetSegmentCount(2);
  ofs_file_c out;
  trail.Write(out);
  // A second copy of the bytes, to be patched further down while the stream stays as written.
  std::string whole = velmora_test::Bytes(out);

  scene_test::ExpectTruncatedAndRefused(out, trail_chunk,
                                        [](ifs_file_c& _in) { return trail_c::Read(_in, nullptr); });

  // A count beyond what one object may hold is refused, not allocated.
  scene_test::PatchFieldAfterBasePart(whole, 24, 0x7FFFFFFF);
  ifs_file_c in(whole.data(), static_cast<uint>(whole.size()));
  // The cause is checked as well, so a failed allocation or an error of another kind would not
  // pass.
  velmora_test::ExpectFileError([&] { return trail_c::Read(in, nullptr); }, file_error_c::cause_invalid_data);
}

} // namespace
