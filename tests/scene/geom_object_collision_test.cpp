/*
 * Checks triangle collision between geom_object_c bodies, using a flat square and an upright one
 * that cross along a line. Body() builds and places an object, and DetectCollision() appends a
 * contact for each pair of touching triangles. Masks are compared first, then the scale is
 * checked, then the triangles are tested in world space. The triangle model behind this is shared
 * by clones and replaced when an object's meshes change. Contacts have to point at the vertices of
 * the objects' own meshes, which IsVertexOf() verifies by address.
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/collision/triangle_model.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"

namespace {

// A flat square of two triangles in the plane z = 0 around the origin, with
// half-side 1, standing upright (in the xz plane) when _upright.
geometry_def_c Square(bool _upright = false)
{
  geometry_def_c definition("square");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  auto set = std::make_shared<triangle_set_c>();
  const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  for (const auto& corner : corners) {
    vertex_t vertex;
    // The second corner coordinate goes to z when upright and to y otherwise, so the two squares
    // lie in planes at right angles that meet along the x axis.
    vertex.position = _upright ? vector3_c(corner[0], 0.0f, corner[1]) : vector3_c(corner[0], corner[1], 0.0f);
    set->vertices.push_back(vertex);
  }
  set->triangles = {{0, 1, 2}, {0, 2, 3}};
  definition.primitive_sets.push_back(set);
  return definition;
}

// A placed object with a single square as mesh 0. The default mask gives any two bodies a common
// bit. The world transformation is worked out last, because it has to include the position.
std::unique_ptr<geom_object_c> Body(const char* _name, bool _upright, const vector3_c& _position, uint _mask = 1)
{
  auto body = std::make_unique<geom_object_c>(_name, nullptr);
  body->CreateMesh("shape", Square(_upright));
  body->collision_mask = _mask;
  body->position = _position;
  body->CalculateWorldTransformation(nullptr);
  return body;
}

// Compares addresses and not values, since a contact has to lead back to the object's own vertices
// and equal corners elsewhere would prove nothing. Only mesh 0 is searched.
bool IsVertexOf(const vertex_t* _vertex, const geom_object_c& _object)
{
  for (const primitive_set_ptr_c& set : _object.GetMesh(0)->GetGeometry().primitive_sets)
    for (const vertex_t& vertex : set->vertices)
      if (&vertex == _vertex) return true;
  return false;
}

TEST(GeomObjectCollisionTest, CrossingShapesReportContactsWithEachObjectsVertices)
{
  auto flat = Body("flat", false, {0.0f, 0.0f, 0.0f});
  // The upright square covers x from -0.5 to 1.5 and the flat one -1 to 1, so they cross from -0.5
  // to 1.
  auto upright = Body("upright", true, {0.5f, 0.0f, 0.0f});
  std::vector<collision_c> contacts;
  const uint count = flat->DetectCollision(contacts, upright.get(), true);
  ASSERT_GT(count, 0u);
  ASSERT_EQ(contacts.size(), count);
  for (const collision_c& contact : contacts) {
    EXPECT_EQ(contact.object_a, flat.get());
    EXPECT_EQ(contact.object_b, upright.get());
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(IsVertexOf(contact.triangle_a[i], *flat));
      EXPECT_TRUE(IsVertexOf(contact.triangle_b[i], *upright));
    }
  }
  // With false the search stops at the first contact, however many pairs touch.
  std::vector<collision_c> first;
  EXPECT_EQ(flat->DetectCollision(first, upright.get(), false), 1u);
}

TEST(GeomObjectCollisionTest, PlacementDecidesWhetherShapesTouch)
{
  struct case_t {
    const char* name;
    vector3_c upright_position;
    vector3_c upright_scale;
    bool touching;
  };
  // The upright square spans z from 1 to 3 at height 2 and misses the plane z = 0. Three times as
  // large, it spans -1 to 5 and cuts through.
  const case_t cases[] = {
      {"apart", {5.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, false},
      {"above_out_of_reach", {0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, false},
      {"above_reached_when_scaled", {0.0f, 0.0f, 2.0f}, {3.0f, 3.0f, 3.0f}, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    auto flat = Body("flat", false, {0.0f, 0.0f, 0.0f});
    auto upright = Body("upright", true, c.upright_position);
    upright->scale = c.upright_scale;
    // Body() worked out the transformation at scale 1, so it has to be done again for the new
    // scale to count.
    upright->CalculateWorldTransformation(nullptr);
    std::vector<collision_c> contacts;
    EXPECT_EQ(flat->DetectCollision(contacts, upright.get(), true) > 0, c.touching);
  }
}

TEST(GeomObjectCollisionTest, MasksAndScaleGateTheTest)
{
  auto flat = Body("flat", false, {0.0f, 0.0f, 0.0f}, 0x1);
  // Both squares sit at the origin and would touch, so only the masks 0x1 and 0x2, which share no
  // bit, can account for the 0.
  auto upright = Body("upright", true, {0.0f, 0.0f, 0.0f}, 0x2);
  std::vector<collision_c> contacts;
  EXPECT_EQ(flat->DetectCollision(contacts, upright.get(), true), 0u);

  // Masks sharing no bit answer 0 before the scale is looked at.
  upright->scale = {1.0f, 2.0f, 1.0f};
  upright->CalculateWorldTransformation(nullptr);
  EXPECT_EQ(flat->DetectCollision(contacts, upright.get(), true), 0u);
  // 0x3 shares bit 0x1 with the flat square. The test now goes on to the uneven scale and throws
  // before adding a contact.
  upright->collision_mask = 0x3;
  EXPECT_THROW(flat->DetectCollision(contacts, upright.get(), true), std::domain_error);
  EXPECT_TRUE(contacts.empty());
}

TEST(GeomObjectCollisionTest, ModelIsSharedByCopiesAndRebuiltWhenMeshesChange)
{
  auto body = Body("body", false, {0.0f, 0.0f, 0.0f});
  body->BuildCollisionModel();
  // Holding the old model here keeps it alive, so the comparisons further down cannot be fooled by
  // a reused address.
  const std::shared_ptr<triangle_model_c> model = body->GetCollisionModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetTriangleCount(), 2u);
  std::unique_ptr<null_object_c> copy(body->Clone());
  auto& twin = static_cast<geom_object_c&>(*copy);
  EXPECT_EQ(twin.GetCollisionModel(), model);

  body->CreateMesh("more", Square(true));
  body->BuildCollisionModel();
  // The rebuild makes a new model with both squares, 2 + 2 triangles, and does not alter the old
  // one, which the clone still uses.
  EXPECT_EQ(body->GetCollisionModel()->GetTriangleCount(), 4u);
  EXPECT_EQ(twin.GetCollisionModel(), model);

  // Without a mask no model is built.
  auto ghost = Body("ghost", false, {0.0f, 0.0f, 0.0f}, 0);
  ghost->BuildCollisionModel();
  EXPECT_EQ(ghost->GetCollisionModel(), nullptr);
}

TEST(GeomObjectCollisionTest, CopiesCollideThroughTheSharedModel)
{
  auto body = Body("body", false, {0.0f, 0.0f, 0.0f});
  auto upright = Body("upright", true, {0.0f, 0.0f, 0.0f});
  std::unique_ptr<null_object_c> copy(upright->Clone());
  // No model is built by hand in this test; DetectCollision() sees to that itself.
  std::vector<collision_c> contacts;
  ASSERT_GT(body->DetectCollision(contacts, copy.get(), true), 0u);
  for (const collision_c& contact : contacts)
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(IsVertexOf(contact.triangle_b[i], static_cast<geom_object_c&>(*copy)));
}

TEST(GeomObjectCollisionTest, FindTriangleNamesTheOwningSetOnly)
{
  auto body = Body("body", false, {0.0f, 0.0f, 0.0f});
  auto* set = static_cast<triangle_set_c*>(body->GetMesh(0)->GetGeometry().primitive_sets[0].get());
  // A triangle's id is its address as an integer. FindTriangle() has to match it against the start
  // of each triangle in its sets, so that a foreign address or one a byte off names nothing.
  const auto id = [](const triangle_t* _triangle) { return reinterpret_cast<std::uintptr_t>(_triangle); };
  const triangle_t* found = nullptr;
  EXPECT_EQ(body->FindTriangle(id(&set->triangles[1]), found), set);
  EXPECT_EQ(found, &set->triangles[1]);
  const triangle_t stranger{};
  EXPECT_EQ(body->FindTriangle(id(&stranger), found), nullptr);
  // An id inside the set that is no triangle's start names none.
  EXPECT_EQ(body->FindTriangle(id(&set->triangles[1]) + 1, found), nullptr);
}

TEST(GeomObjectCollisionTest, OtherDrawablesAreNotCollided)
{
  auto body = Body("body", false, {0.0f, 0.0f, 0.0f});
  null_object_c plain("plain");
  // The masks agree, so it is the kind of object that leads to the answer 0.
  plain.collision_mask = 1;
  std::vector<collision_c> contacts;
  EXPECT_EQ(body->DetectCollision(contacts, &plain, true), 0u);
}

} // namespace
