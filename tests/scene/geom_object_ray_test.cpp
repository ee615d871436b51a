/*
 * Casts rays at small triangles built in memory and checks whether they hit, at what distance,
 * with which normal and on which vertices. Most tests go through a geometry object: its mesh
 * shares the triangle sets passed in, its materials filter them, and the object must have its
 * world transformation calculated before a ray is cast. The morphing and skinning tests also call
 * the triangle set directly, to isolate the arithmetic from the object. Distances are multiples of
 * the ray direction, so a unit direction along +z makes the expected distance equal to the
 * triangle's z.
 */
#include <cfloat>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "scene/bone.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"

namespace {

// A triangle around the z axis in the plane z = _z. Facing −z (towards a
// ray from the origin along +z) unless _facing_away.
std::shared_ptr<triangle_set_c> Triangle(float _z, bool _facing_away = false)
{
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(3);
  set->vertices[0].position = {-1.0f, -1.0f, _z};
  set->vertices[1].position = {0.0f, 1.0f, _z};
  set->vertices[2].position = {1.0f, -1.0f, _z};
  // The winding decides the facing: for 0, 1, 2 the cross product of the edges from vertex 0 is
  // (1,2,0) x (2,0,0) = (0,0,-4), towards −z. Swapping the last two corners turns it round without
  // moving any vertex.
  set->triangles = {_facing_away ? triangle_t{0, 2, 1} : triangle_t{0, 1, 2}};
  return set;
}

geometry_def_c Geometry(std::vector<std::shared_ptr<triangle_set_c>> _sets)
{
  geometry_def_c definition("ray target");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  // The definition shares the sets rather than copying them, so a test can compare the reported
  // corners with the addresses of its own vertices.
  for (auto& set : _sets) definition.primitive_sets.push_back(set);
  return definition;
}

ray_t Ray(const vector3_c& _origin, const vector3_c& _direction)
{
  ray_t ray;
  ray.origin = _origin;
  ray.direction = _direction;
  return ray;
}

const ray_t along_z = Ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});

// A geometry object with one mesh of the sets, each set with its own
// material of the flags (none when the flags are -1).
struct target_t {
  explicit target_t(std::vector<std::shared_ptr<triangle_set_c>> _sets, std::vector<int> _material_flags = {})
  {
    // Material slot k belongs to primitive set k, so the flags must be listed in the order of the
    // sets.
    mesh = object.CreateMesh("mesh", Geometry(_sets));
    for (size_t k = 0; k < _material_flags.size(); ++k) {
      // Skipping leaves this slot empty while k still advances, so later flags stay with their own
      // sets.
      if (_material_flags[k] < 0) continue;
      material_c* material = object.CreateMaterial("surface");
      material->SetFlags(static_cast<uint>(_material_flags[k]));
      object.SetMeshMaterial(mesh, static_cast<uint>(k), material);
    }
    // A test that moves or scales the object afterwards has to calculate this again before casting
    // a ray.
    object.CalculateWorldTransformation(nullptr);
  }

  // The defaults ask for the strictest common case: opaque sets only, tested triangle by triangle,
  // with no practical distance limit.
  bool Hit(intersection_t& _hit, const ray_t& _ray = along_z, bool _translucent = false, bool _precise = true,
           float _max = FLT_MAX)
  {
    return object.FindNearestIntersection(_hit, _ray, _translucent, _precise, _max);
  }

  geom_object_c object{"target", nullptr};
  mesh_c* mesh;
};

TEST(GeomObjectRayTest, PreciseHitReportsNearestTriangleItsCornersAndFacingNormal)
{
  // The nearer triangle is deliberately in the second set, so a search that stopped at the first
  // hit would report 10 instead of 4.
  target_t target({Triangle(10.0f), Triangle(4.0f)});
  intersection_t hit;
  ASSERT_TRUE(target.Hit(hit));
  EXPECT_FLOAT_EQ(hit.distance, 4.0f);
  EXPECT_EQ(hit.object, &target.object);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
  const auto& set = static_cast<const triangle_set_c&>(*target.mesh->GetGeometry().primitive_sets[1]);
  EXPECT_EQ(hit.corners[0], &set.vertices[0]);
  EXPECT_EQ(hit.corners[1], &set.vertices[1]);
  EXPECT_EQ(hit.corners[2], &set.vertices[2]);
}

TEST(GeomObjectRayTest, DistancesAreParametersOfTheCallersDirection)
{
  // Direction of length 2: the hit at world distance 10 is parameter 5,
  // also through a scaled and moved object.
  target_t target({Triangle(5.0f)});
  target.object.position = {0.0f, 0.0f, 0.0f};
  target.object.scale = {2.0f, 2.0f, 2.0f};
  // The constructor calculated the transformation before the scale was set, so it is repeated
  // here. The scale takes the triangle from z = 5 to 10, and 10 divided by the direction's length
  // 2 gives 5.
  target.object.CalculateWorldTransformation(nullptr);
  intersection_t hit;
  ASSERT_TRUE(target.Hit(hit, Ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f})));
  EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  // Neither the object's scale nor the length of the ray direction may leak into the normal.
  EXPECT_NEAR(hit.normal.Length(), 1.0f, 1e-4f);
}

TEST(GeomObjectRayTest, RayStartingInsideTheBoxHitsAtZeroWhenNotPrecise)
{
  target_t target({Triangle(0.0f), Triangle(2.0f)});
  intersection_t hit;
  // The two sets span a box from z = 0 to 2 and the ray starts at z = 1. A precise test could only
  // find the triangle at z = 2, at distance 1, so a distance of 0 shows that the box gave the
  // answer. Such a hit carries a zero normal.
  ASSERT_TRUE(target.Hit(hit, Ray({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}), false, false));
  EXPECT_EQ(hit.distance, 0.0f);
  EXPECT_EQ(hit.normal, vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(hit.object, &target.object);
}

TEST(GeomObjectRayTest, MaterialsDecideWhichSetsTakePartAndFromWhichSide)
{
  struct case_t {
    const char* name;
    int material_flags; // -1 none
    bool facing_away;
    bool include_translucent;
    bool hit;
  };
  const case_t cases[] = {
      {"no_material_is_tested", -1, false, false, true},
      {"opaque_is_tested", 0, false, false, true},
      {"additive_skipped_when_opaque_only", material_additive, false, false, false},
      {"additive_tested_with_translucent", material_additive, false, true, true},
      {"back_face_one_sided_misses", 0, true, false, false},
      {"back_face_without_material_misses", -1, true, false, false},
      {"back_face_double_sided_hits", material_double_sided, true, false, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    target_t target({Triangle(3.0f, c.facing_away)}, {c.material_flags});
    intersection_t hit;
    EXPECT_EQ(target.Hit(hit, along_z, c.include_translucent), c.hit);
    // The distance is compared only after an expected hit; nothing here relies on what a miss
    // leaves in the result.
    if (c.hit) {
      EXPECT_FLOAT_EQ(hit.distance, 3.0f);
    }
  }
}

TEST(GeomObjectRayTest, TranslucentNearSetDoesNotHideTheOpaqueOneBehindIt)
{
  target_t target({Triangle(2.0f), Triangle(6.0f)}, {material_additive, 0});
  intersection_t hit;
  ASSERT_TRUE(target.Hit(hit));
  EXPECT_FLOAT_EQ(hit.distance, 6.0f);
  // The same result is reused, so the second search must replace the earlier 6 with the nearer 2.
  ASSERT_TRUE(target.Hit(hit, along_z, true));
  EXPECT_FLOAT_EQ(hit.distance, 2.0f);
}

TEST(GeomObjectRayTest, LimitAndStateRefuseTheRay)
{
  target_t target({Triangle(10.0f)});
  intersection_t hit;
  // The triangle lies at 10: a limit of 9 refuses it and 11 admits it. The exact boundary is not
  // pinned down.
  EXPECT_FALSE(target.Hit(hit, along_z, false, true, 9.0f));
  EXPECT_TRUE(target.Hit(hit, along_z, false, true, 11.0f));
  // This ray runs parallel to the z axis at x = y = 5, well beside a triangle whose corners stay
  // within 1 of the axis.
  EXPECT_FALSE(target.Hit(hit, Ray({5.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 1.0f})));
  target.object.SetFlag(object_ray_testable, false);
  EXPECT_FALSE(target.Hit(hit));
  // The flag is restored first, so that the dissolve value alone is the reason for the last
  // refusal.
  target.object.SetFlag(object_ray_testable, true);
  target.object.dissolve = 1.0f;
  EXPECT_FALSE(target.Hit(hit));
}

TEST(GeomObjectRayTest, MorphTargetMovesTheTestedCorners)
{
  target_t target({Triangle(10.0f)}, {0});
  mesh_c* morph = target.object.CreateMesh("morph", Geometry({Triangle(14.0f)}));
  // The first mesh stays current and the second becomes its morph target. Halfway from 10 to 14 is
  // 10 + 0.5 * 4 = 12.
  morph->morph_value = 0.5f;
  intersection_t hit;
  ASSERT_TRUE(target.Hit(hit));
  EXPECT_NEAR(hit.distance, 12.0f, 1e-4f);
  // The corners are the tested set's own vertices.
  EXPECT_EQ(hit.corners[0], &target.mesh->GetGeometry().primitive_sets[0]->vertices[0]);
}

TEST(GeomObjectRayTest, MorphTargetOfAnotherShapeThrowsEvenWhenTheRayMisses)
{
  auto bigger = Triangle(10.0f);
  bigger->vertices.push_back(vertex_t());
  const vertex_t* corners[3];
  float distance;
  vector3_c normal;
  const ray_t away = Ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
  // Caught by hand rather than with EXPECT_THROW because the message is checked too. The ray
  // points away from the triangle, so the shapes must be compared even when there is nothing to
  // hit.
  try {
    Triangle(10.0f)->FindNearestIntersection(distance, normal, corners, away, true, *bigger, 0.5f);
    ADD_FAILURE() << "a morph target of another shape was taken";
  } catch (const std::invalid_argument& _error) {
    EXPECT_STREQ(_error.what(),
                 "a morph target's primitive set has other vertices or triangles than the set it morphs");
  }

  target_t target({Triangle(10.0f)});
  // Here the mismatch is in the number of sets, two against one, and it surfaces through the
  // object as a different exception type.
  mesh_c* morph = target.object.CreateMesh("morph", Geometry({Triangle(14.0f), Triangle(15.0f)}));
  morph->morph_value = 1.0f;
  intersection_t hit;
  EXPECT_THROW(target.Hit(hit), std::length_error);
}

TEST(GeomObjectRayTest, MorphFactorIsClamped)
{
  const auto own = Triangle(10.0f);
  const auto target = Triangle(20.0f);
  struct case_t {
    float factor;
    float distance;
  };
  // The factor is held between 0 and 1. Unclamped, −3 would put the triangle at 10 − 30 = −20 and
  // 7 would put it at 10 + 70 = 80.
  for (const case_t& c : {case_t{-3.0f, 10.0f}, case_t{0.25f, 12.5f}, case_t{7.0f, 20.0f}}) {
    const vertex_t* corners[3];
    float distance = 0.0f;
    vector3_c normal;
    ASSERT_TRUE(own->FindNearestIntersection(distance, normal, corners, along_z, false, *target, c.factor));
    EXPECT_NEAR(distance, c.distance, 1e-4f) << c.factor;
  }
}

TEST(GeomObjectRayTest, SkinnedCornersFollowTheirPaletteEntries)
{
  // Entry 1 lifts by 5 along z; a blend index past the palette takes entry
  // 0; with one stored weight the second entry takes the rest.
  matrix34_c identity;
  identity.SetIdentity();
  matrix34_c lift;
  lift.SetTranslation({0.0f, 0.0f, 5.0f});
  const matrix34_c* palette[2] = {&identity, &lift};
  struct case_t {
    const char* name;
    uint8 index0;
    uint8 index1;
    float weight0;
    unsigned weight_count;
    float distance;
  };
  // With no stored weights, index0 takes the whole weight: entry 1 gives 10 + 5 = 15. Index 9 is
  // outside the palette of 2 and falls back to the identity, giving 10. In the last row 0.25 goes
  // to entry 1 and the remaining 0.75 to entry 0, so the lift is 0.25 * 5 = 1.25.
  const case_t cases[] = {
      {"whole_weight_on_entry_1", 1, 0, 0.0f, 0, 15.0f},
      {"index_past_palette_takes_entry_0", 9, 0, 0.0f, 0, 10.0f},
      {"quarter_lift", 1, 0, 0.25f, 1, 11.25f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = Triangle(10.0f);
    // All corners get the same binding, so the triangle moves as a whole and stays square to the
    // ray.
    for (vertex_t& vertex : set->vertices) {
      vertex.blend_indices[0] = c.index0;
      vertex.blend_indices[1] = c.index1;
      vertex.blend_weights[0] = c.weight0;
    }
    const vertex_t* corners[3];
    float distance = 0.0f;
    vector3_c normal;
    ASSERT_TRUE(set->FindNearestIntersection(distance, normal, corners, along_z, false, palette, 2, c.weight_count));
    EXPECT_NEAR(distance, c.distance, 1e-4f);
  }
}

TEST(GeomObjectRayTest, SetWithoutTrianglesOrWithBadIndicesIsNeverHit)
{
  const vertex_t* corners[3];
  float distance = 0.0f;
  vector3_c normal;
  triangle_set_c empty;
  EXPECT_FALSE(empty.FindNearestIntersection(distance, normal, corners, along_z, true));
  auto broken = Triangle(10.0f);
  // Only vertices 0 to 2 exist, so a triangle naming vertex 99 must count as no hit.
  broken->triangles[0].c = 99;
  EXPECT_FALSE(broken->FindNearestIntersection(distance, normal, corners, along_z, true));
}

TEST(GeomObjectRayTest, SkinnedObjectIsTestedWhereItsBonesCarryIt)
{
  // The whole triangle hangs on a bone lifted by 5 along z.
  auto set = Triangle(10.0f);
  // Index 1, not 0, reaches the mesh's weight map 0.
  for (vertex_t& vertex : set->vertices) vertex.blend_indices[0] = 1;
  geometry_def_c definition = Geometry({set});
  definition.format = render_op_t(true, 0, 1, true, false, 0);
  definition.weight_map_count = 1;
  geom_object_c object("skinned", nullptr);
  // The bone and the mesh are tied by name only: weight map 0 and the bone below must both say
  // "lift", or the triangle would not follow the bone.
  object.CreateMesh("mesh", definition)->SetWeightMapName(0, "lift");
  bone_c* bone = object.CreateBone("lifter");
  bone->weight_map_name = "lift";
  bone->position = {0.0f, 0.0f, 5.0f};
  object.CalculateWorldTransformation(nullptr);

  intersection_t hit;
  ASSERT_TRUE(object.FindNearestIntersection(hit, along_z, false, true, FLT_MAX));
  EXPECT_NEAR(hit.distance, 15.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
  EXPECT_EQ(hit.corners[0], &set->vertices[0]);
  // The limit of 14 lies between the unposed triangle at 10 and the posed one at 15, so it must be
  // applied to the posed position.
  EXPECT_FALSE(object.FindNearestIntersection(hit, along_z, false, true, 14.0f));
  // A direction of length 2 halves the parameter: 15 / 2 = 7.5.
  ASSERT_TRUE(object.FindNearestIntersection(hit, Ray({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}), false, true, FLT_MAX));
  EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
}

} // namespace
