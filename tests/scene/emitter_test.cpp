/*
 * Checks the particle emitter from its settings to the vertex data it hands to the renderer.
 * Setters only mark the mesh for rebuilding and Animate moves the clock; Cull then builds the mesh
 * and, if the emitter is in view, writes the birth data of new particles. The tests therefore call
 * Animate before Cull and look at the vertices afterwards. A recording renderer counts the
 * updates, releases and draw calls. The remaining tests cover the bounding box, copies and the
 * stored chunk, including damaged ones.
 */
#include "scene/emitter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_fixtures.h"
#include "chunk_fixtures.h"

#include "foundation/string.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/primitive_set.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// An emitter ten units in front of the camera with particles to spawn.
std::unique_ptr<emitter_c> MakeEmitter(renderer_c* _renderer, uint32 _count = 8)
{
  // The renderer may be null for tests that never build a mesh.
  auto emitter = std::make_unique<emitter_c>("smoke", _renderer);
  emitter->position = vector3_c(0, 0, 10);
  // Culling and spawning use the world transformation, so it has to be worked out again after the
  // position is set.
  emitter->CalculateWorldTransformation(nullptr);
  emitter->SetParticleCount(_count);
  emitter->lifetime_min = 1.0f;
  emitter->lifetime_max = 2.0f;
  emitter->velocity_min = 1.0f;
  emitter->velocity_max = 3.0f;
  emitter->angle_max = 1.0f;
  return emitter;
}

// Passes on Cull's result and checks on the way that an emitter joins only the translucent list,
// and does so exactly once when it is drawn.
bool Cull(emitter_c& _emitter, const camera_c& _camera)
{
  std::vector<null_object_c*> solid, translucent;
  const bool drawn = _emitter.Cull(solid, translucent, nullptr, _camera, 0, 0);
  EXPECT_TRUE(solid.empty());
  if (drawn) {
    EXPECT_EQ(translucent, std::vector<null_object_c*>{&_emitter});
  }
  return drawn;
}

// Needs a Cull that built the mesh, since GetMesh returns null before that. The reference belongs
// to the current mesh, so fetch it again after a rebuild.
const std::vector<vertex_t>& Vertices(const emitter_c& _emitter)
{
  return _emitter.GetMesh()->GetGeometry().primitive_sets.front()->vertices;
}

// Counts how often vertex data was sent, which tells whether a Cull spawned particles. Like
// Vertices, it needs a mesh.
int Updates(const emitter_c& _emitter)
{
  return recording_renderer_c::Of(_emitter.GetMesh()->GetGeometryHandle()).updates;
}

TEST(Emitter, FlagPairsStayExclusive)
{
  struct case_t {
    const char* what;
    uint set;
    uint clear;
    uint expected_on;
    uint expected_off;
  };
  // If both bits of a pair are given, or the last one is taken away, the emitter falls back to its
  // default bit. Clearing eruption alone therefore brings eruption back.
  const case_t cases[] = {
      {"both modes given", emitter_eruption | emitter_explosion, 0, emitter_eruption, emitter_explosion},
      {"no mode left", 0, emitter_eruption | emitter_explosion, emitter_eruption, emitter_explosion},
      {"explosion alone", 0, emitter_eruption, emitter_eruption, emitter_explosion},
      {"no type left", 0, emitter_disc | emitter_circle, emitter_disc, emitter_circle},
      {"no coordinates left", 0, emitter_world | emitter_local, emitter_world, emitter_local},
      {"self targeting", emitter_self_target, 0, emitter_self_target, emitter_face_camera},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.what);
    // Each case starts from a new emitter, so that flags left by one cannot help the next.
    emitter_c emitter("e", nullptr);
    EXPECT_EQ(emitter.GetFlags(), 0xAA015u);
    if (test.set != 0) emitter.SetFlags(test.set);
    if (test.clear != 0) emitter.ClearFlags(test.clear);
    EXPECT_EQ(emitter.GetFlags() & test.expected_on, test.expected_on);
    EXPECT_EQ(emitter.GetFlags() & test.expected_off, 0u);
  }

  emitter_c emitter("e", nullptr);
  emitter.SetMode("EXPLOSION");
  EXPECT_STREQ(emitter.GetMode(), "explosion");
  // An unknown name is ignored and the previous mode stays, while known names match in either
  // case.
  emitter.SetMode("sideways");
  EXPECT_STREQ(emitter.GetMode(), "explosion");
  emitter.SetType("circle");
  emitter.SetCoordinateSystem("Local");
  EXPECT_STREQ(emitter.GetType(), "circle");
  EXPECT_STREQ(emitter.GetCoordinateSystem(), "local");
  // With no mode bit given the default returns. The suffix makes the argument an exact match for
  // the flag overload, where a plain 0 could also convert to a pointer.
  emitter.SetMode(0u);
  EXPECT_STREQ(emitter.GetMode(), "eruption");
}

TEST(Emitter, ClampedSettings)
{
  emitter_c emitter("e", nullptr);
  // A new emitter erupts ten times per unit of time.
  EXPECT_FLOAT_EQ(emitter.GetEruptionPeriod(), 0.1f);
  emitter.SetEruptionFrequency(100.0f);
  // The frequency is capped at 30, so asking for 100 gives a period of 1/30.
  EXPECT_EQ(emitter.GetEruptionPeriod(), 1.0f / 30.0f);
  emitter.SetEruptionFrequency(0.0f);
  // A frequency of zero is raised to FLT_EPSILON, which keeps the division finite and makes the
  // period very long.
  EXPECT_EQ(emitter.GetEruptionPeriod(), 1.0f / FLT_EPSILON);
  emitter.SetParticleSize(-1.0f, 2.0f);
  EXPECT_EQ(emitter.GetBirthSize(), 0.0f);
  EXPECT_EQ(emitter.GetDeathSize(), 2.0f);
  emitter.SetEmissionRadius(-3.0f);
  EXPECT_EQ(emitter.GetEmissionRadius(), 0.0f);
  emitter.SetParticleCount(0xFFFFFFFFu);
  // The largest possible count is cut to the limit, which matters because each particle takes four
  // vertices.
  EXPECT_EQ(emitter.GetParticleCount(), max_effect_elements);
}

TEST(Emitter, MeshIsRebuiltLazily)
{
  recording_renderer_c renderer;
  const camera_c camera = scene_test::ForwardCamera();
  emitter_c empty("e", &renderer);
  // An emitter without particles is never drawn and gets no mesh, even though it has a renderer.
  EXPECT_FALSE(Cull(empty, camera));
  EXPECT_EQ(empty.GetMesh(), nullptr);

  auto emitter = MakeEmitter(&renderer, 3);
  EXPECT_NE(emitter->GetFlags() & emitter_rebuild, 0u);
  EXPECT_EQ(emitter->GetMesh(), nullptr);
  ASSERT_TRUE(Cull(*emitter, camera));
  // Building the mesh clears the flag, so later calls reuse it until a setter raises it again.
  EXPECT_EQ(emitter->GetFlags() & emitter_rebuild, 0u);
  const mesh_c* mesh = emitter->GetMesh();
  ASSERT_NE(mesh, nullptr);
  const geometry_def_c& geometry = mesh->GetGeometry();
  EXPECT_TRUE(geometry.dynamic);
  EXPECT_TRUE(geometry.vertex_shader);
  EXPECT_EQ(geometry.format, render_op_t(true, 0, 0, true, false, 3));
  EXPECT_STREQ(geometry.name.GetData(), "smoke");
  const auto& set = static_cast<const triangle_set_c&>(*geometry.primitive_sets.front());
  // Each particle is a quad of four vertices and two triangles, so three particles need 12 and 6.
  ASSERT_EQ(set.vertices.size(), 12u);
  ASSERT_EQ(set.triangles.size(), 6u);
  // The second particle starts at vertex 4. Its triangles 4, 5, 6 and 6, 7, 4 share the diagonal
  // between 4 and 6 and turn the same way.
  EXPECT_EQ(set.triangles[2].a, 4u);
  EXPECT_EQ(set.triangles[2].b, 5u);
  EXPECT_EQ(set.triangles[2].c, 6u);
  EXPECT_EQ(set.triangles[3].a, 6u);
  EXPECT_EQ(set.triangles[3].b, 7u);
  EXPECT_EQ(set.triangles[3].c, 4u);
  // Vertices 6 and 7 are corners 2 and 3 of that quad, and the first texture set tells the corners
  // apart.
  EXPECT_EQ(set.vertices[6].texture_coordinates[0], vector2_c(1, 1));
  EXPECT_EQ(set.vertices[7].texture_coordinates[0], vector2_c(0, 1));

  // The same count keeps the mesh; another count rebuilds it at the next
  // Cull, never in the setter.
  emitter->SetParticleCount(3);
  EXPECT_EQ(emitter->GetFlags() & emitter_rebuild, 0u);
  emitter->SetParticleCount(5);
  // The old mesh stays in place after the setter, so a pointer to it is good until the next Cull.
  EXPECT_EQ(emitter->GetMesh(), mesh);
  ASSERT_TRUE(Cull(*emitter, camera));
  EXPECT_EQ(Vertices(*emitter).size(), 20u);
  // The rebuild for five particles must release the first geometry exactly once.
  EXPECT_EQ(renderer.geometries.front()->releases, 1);
}

TEST(Emitter, EruptionWritesBirthData)
{
  recording_renderer_c renderer;
  const camera_c camera = scene_test::ForwardCamera();
  auto emitter = MakeEmitter(&renderer);
  emitter->spin_max = vector3_c(2, 3, 0);
  emitter->Animate(5.0f);
  ASSERT_TRUE(Cull(*emitter, camera));
  EXPECT_EQ(emitter->GetLastEruption(), 5.0f);
  // All eight particles are sent in one update.
  EXPECT_EQ(Updates(*emitter), 1);

  // The first eruption is a long idle: births spread over each lifetime.
  const auto& vertices = Vertices(*emitter);
  for (uint particle = 0; particle < 8; ++particle) {
    SCOPED_TRACE(particle);
    const vertex_t& first = vertices[4 * particle];
    // The second texture set carries the time of birth in x and the lifetime in y.
    const float birth = first.texture_coordinates[1].x;
    const float lifetime = first.texture_coordinates[1].y;
    EXPECT_GE(lifetime, 1.0f);
    EXPECT_LE(lifetime, 2.0f);
    // A particle born earlier than this would already be dead at time 5, so each one starts
    // somewhere within its life.
    EXPECT_GE(birth, 5.0f - lifetime);
    EXPECT_LE(birth, 5.0f);
    // Radius 0 in world coordinates: the emitter's world position.
    EXPECT_EQ(first.position, vector3_c(0, 0, 10));
    // The normal carries the velocity, so its length is the speed and dividing z by it gives the
    // cosine of the angle to the axis.
    const float speed = first.normal.Length();
    EXPECT_GE(speed, 1.0f - 1e-5f);
    EXPECT_LE(speed, 3.0f + 1e-5f);
    // The cone opens around z by at most half the angle.
    EXPECT_GE(first.normal.z / speed, std::cos(0.5f) - 1e-5f);
    EXPECT_GE(first.texture_coordinates[2].x, 0.0f);
    // The limits are crossed over: x is held to the 3 of spin_max.y, and y to the 2 of spin_max.x.
    EXPECT_LE(first.texture_coordinates[2].x, 3.0f);
    EXPECT_LE(first.texture_coordinates[2].y, 2.0f);
    // All four corners share the same position and birth data, so the stored quad has no extent of
    // its own.
    for (uint corner = 1; corner < 4; ++corner) {
      EXPECT_EQ(vertices[4 * particle + corner].position, first.position);
      EXPECT_EQ(vertices[4 * particle + corner].normal, first.normal);
      EXPECT_EQ(vertices[4 * particle + corner].texture_coordinates[1], first.texture_coordinates[1]);
    }
  }

  // Before a period has passed nothing is reborn.
  emitter->Animate(5.05f);
  ASSERT_TRUE(Cull(*emitter, camera));
  // Only 0.05 has passed since the eruption at 5, half of the 0.1 period.
  EXPECT_EQ(Updates(*emitter), 1);

  // Later eruptions stay on the grid of whole periods.
  emitter->Animate(5.25f);
  ASSERT_TRUE(Cull(*emitter, camera));
  // Two whole periods fit between 5 and 5.25, so the timer moves to 5.2 and the remaining 0.05
  // counts towards the next eruption. Taking the current time instead would let eruptions drift.
  EXPECT_NEAR(emitter->GetLastEruption(), 5.2f, 1e-5f);
}

TEST(Emitter, LocalCoordinatesSpawnAtTheOrigin)
{
  recording_renderer_c renderer;
  auto emitter = MakeEmitter(&renderer, 4);
  emitter->SetCoordinateSystem(emitter_local);
  emitter->SetEmissionRadius(2.0f);
  emitter->SetType(emitter_circle);
  // No Animate call is needed for the first spawn, as an emitter that has never erupted is due at
  // once.
  ASSERT_TRUE(Cull(*emitter, scene_test::ForwardCamera()));
  for (uint particle = 0; particle < 4; ++particle) {
    const vector3_c& point = Vertices(*emitter)[4 * particle].position;
    // The distance is measured from the origin although the emitter stands at z = 10, so local
    // points leave out its position. A circle places them exactly at the radius, with z at 0.
    EXPECT_NEAR(point.Length(), 2.0f, 1e-5f);
    EXPECT_EQ(point.z, 0.0f);
  }
}

TEST(Emitter, ExplosionAndTimeJumps)
{
  recording_renderer_c renderer;
  const camera_c camera = scene_test::ForwardCamera();
  auto emitter = MakeEmitter(&renderer, 4);
  emitter->SetMode(emitter_explosion);
  // Particles without a lifetime are dead at once, so the explosion can repeat at each Cull, even
  // when the time has not changed.
  emitter->lifetime_min = emitter->lifetime_max = 0.0f;
  for (float time : {1.0f, 1.0f, 1.5f}) {
    emitter->Animate(time);
    ASSERT_TRUE(Cull(*emitter, camera));
    EXPECT_EQ(emitter->GetLastEruption(), time);
    // Vertex 12 is the first corner of the fourth and last particle. Its birth equals the current
    // time because a lifetime of zero leaves nothing to spread over.
    EXPECT_EQ(Vertices(*emitter)[12].texture_coordinates[1].x, time);
  }
  EXPECT_EQ(Updates(*emitter), 3);

  // A scene time that jumps back keeps the clock and resets the timer.
  emitter->Animate(0.5f);
  // The step from 1.5 back to 0.5 adds nothing to the emitter's own clock.
  EXPECT_EQ(emitter->GetTime(), 1.5f);
  // The lowest float puts the last eruption far in the past, so the next one is due whatever the
  // clock says.
  EXPECT_EQ(emitter->GetLastEruption(), -FLT_MAX);
  emitter->Animate(0.75f);
  // Time runs on from the new scene time: 0.75 - 0.5 = 0.25 is added to 1.5.
  EXPECT_EQ(emitter->GetTime(), 1.75f);
}

TEST(Emitter, BoxHoldsFallingParticles)
{
  emitter_c emitter("e", nullptr);
  emitter.lifetime_max = 2.0f;
  emitter.velocity_max = 1.0f;
  emitter.gravity = vector3_c(0, -10, 0);
  // The larger of the two sizes counts, and half of it, 1.5, is the margin around a particle's
  // centre.
  emitter.SetParticleSize(1.0f, 3.0f);
  // 2 × (1 + 0.5 × 10 × 2) + 1.5
  EXPECT_FLOAT_EQ(emitter.GetBoundingBox().max.x, 23.5f);
  // The box reaches equally far in x and y although gravity pulls along y only, so it does not
  // depend on the direction of the fall.
  EXPECT_FLOAT_EQ(emitter.GetBoundingBox().min.y, -23.5f);
}

TEST(Emitter, DrawAndOutOfView)
{
  recording_renderer_c renderer;
  auto emitter = MakeEmitter(&renderer);
  emitter->Animate(2.0f);
  // Draw is called without a Cull here, and it hands the emitter itself to the renderer.
  emitter->Draw(0);
  ASSERT_EQ(renderer.Count("DrawEmitter"), 1);
  EXPECT_EQ(renderer.calls.back().object, emitter.get());

  // Behind the camera: the mesh is built but nothing is spawned.
  emitter->position = vector3_c(0, 0, -50);
  emitter->CalculateWorldTransformation(nullptr);
  EXPECT_FALSE(Cull(*emitter, scene_test::ForwardCamera()));
  ASSERT_NE(emitter->GetMesh(), nullptr);
  // The mesh is built before the view test, so it exists while no vertex data has been sent.
  EXPECT_EQ(Updates(*emitter), 0);
  EXPECT_EQ(emitter->GetClipFlags(), 0u);
}

TEST(Emitter, ChunkRoundTripAndCopies)
{
  recording_renderer_c renderer;
  auto emitter = MakeEmitter(nullptr, 6);
  emitter->SetMode(emitter_explosion);
  emitter->particle_rotation = vector3_c(0.1f, 0.2f, 0.3f);
  emitter->SetParticleSize(2.0f, 4.0f);
  emitter->SetParticleColor(vector3_c(1, 0, 0), vector3_c(0, 0, 1));
  emitter->spin_min = vector3_c(-1, -2, 0);
  emitter->spin_max = vector3_c(1, 2, 0);
  emitter->gravity = vector3_c(0, -9.8f, 0);
  emitter->SetEmissionRadius(1.5f);
  emitter->SetEruptionFrequency(20.0f);
  emitter->SetColorMap("spark.png");

  ofs_file_c out;
  emitter->Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  // Reading goes through the base class, which picks the emitter by its chunk tag. The renderer is
  // passed in here because the written emitter had none.
  std::unique_ptr<null_object_c> read(null_object_c::Read(in, &renderer, 0));
  auto* copy = dynamic_cast<emitter_c*>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_STREQ(copy->name.GetData(), "smoke");
  EXPECT_EQ(copy->GetParticleCount(), 6u);
  // The mesh is not stored, so a loaded emitter always has to build one at its first Cull.
  EXPECT_EQ(copy->GetFlags(), emitter->GetFlags() | emitter_rebuild);
  EXPECT_EQ(copy->particle_rotation, emitter->particle_rotation);
  EXPECT_EQ(copy->GetBirthSize(), 2.0f);
  EXPECT_EQ(copy->GetDeathSize(), 4.0f);
  EXPECT_EQ(copy->birth_color, vector3_c(1, 0, 0));
  EXPECT_EQ(copy->death_color, vector3_c(0, 0, 1));
  EXPECT_EQ(copy->velocity_max, 3.0f);
  EXPECT_EQ(copy->spin_min, vector3_c(-1, -2, 0));
  EXPECT_EQ(copy->spin_max, vector3_c(1, 2, 0));
  EXPECT_EQ(copy->angle_max, 1.0f);
  EXPECT_EQ(copy->lifetime_min, 1.0f);
  EXPECT_EQ(copy->lifetime_max, 2.0f);
  EXPECT_EQ(copy->gravity, vector3_c(0, -9.8f, 0));
  EXPECT_EQ(copy->GetEmissionRadius(), 1.5f);
  EXPECT_EQ(copy->GetEruptionPeriod(), emitter->GetEruptionPeriod());
  ASSERT_NE(copy->GetColorMap(), nullptr);
  EXPECT_FALSE(copy->GetColorMap()->wrap);
  EXPECT_EQ(copy->GetRenderer(), &renderer);

  // The Cull gives the copy a mesh with spawned particles, without which the clone would have
  // nothing to duplicate.
  ASSERT_TRUE(Cull(*copy, scene_test::ForwardCamera()));
  std::unique_ptr<null_object_c> clone(copy->Clone());
  auto* cloned = static_cast<emitter_c*>(clone.get());
  ASSERT_NE(cloned->GetMesh(), nullptr);
  // The clone gets a mesh of its own with the same particles, so changing or freeing one leaves
  // the other intact.
  EXPECT_NE(cloned->GetMesh(), copy->GetMesh());
  EXPECT_NE(&Vertices(*cloned), &Vertices(*copy));
  EXPECT_EQ(Vertices(*cloned)[0].position, Vertices(*copy)[0].position);
}

TEST(Emitter, CorruptChunks)
{
  auto emitter = MakeEmitter(nullptr, 2);
  ofs_file_c out;
  emitter->Write(out);
  std::string whole = velmora_test::Bytes(out);

  // The reader is wrapped in a lambda because the helper passes only the file; no renderer is
  // needed to refuse a chunk.
  scene_test::ExpectTruncatedAndRefused(out, emitter_chunk,
                                        [](ifs_file_c& _in) { return emitter_c::Read(_in, nullptr); });

  // A count beyond what one object may hold is refused, not allocated.
  scene_test::PatchFieldAfterBasePart(whole, 0, 0x40000000);
  ifs_file_c in(whole.data(), static_cast<uint>(whole.size()));
  velmora_test::ExpectFileError([&] { return emitter_c::Read(in, nullptr); }, file_error_c::cause_invalid_data);
}

} // namespace
