/*
 * Checks EstimateNodeBytes against trees whose size can be worked out by hand. Models are bounded
 * by their vertices and indices plus a small allowance, while groups must equal the exact sum of
 * their parts, using the weight of an empty node as the unit.
 */
#include "scene/node_bytes.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"

namespace {

// One triangle over the first three vertices, so _vertices must be at least 3. The vertices keep
// their default values, as only their number counts.
geometry_def_c Points(int _vertices)
{
  geometry_def_c definition("points");
  definition.format.has_position = true;
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(size_t(_vertices));
  set->triangles.push_back({0, 1, 2});
  definition.primitive_sets.push_back(set);
  return definition;
}

// A geometry object of one mesh of _vertices vertices and one triangle.
std::unique_ptr<geom_object_c> Model(int _vertices)
{
  const geometry_def_c definition = Points(_vertices);
  auto model = std::make_unique<geom_object_c>("model", nullptr);
  model->CreateMesh("points", definition);
  return model;
}

// A model weighs about its vertices and indices, whatever copy it is; a
// group weighs its children, nested groups all theirs.
TEST(NodeBytes, AModelWeighsItsGeometryAndAGroupItsChildren)
{
  EXPECT_EQ(EstimateNodeBytes(nullptr), 0u);
  const null_object_c plain("plain");
  const size_t node = EstimateNodeBytes(&plain);
  EXPECT_GT(node, 0u);
  EXPECT_LT(node, 4096u);

  struct case_t {
    int vertices;
  };
  for (const case_t entry : {case_t{3}, case_t{1000}, case_t{20000}}) {
    const std::unique_ptr<geom_object_c> model = Model(entry.vertices);
    // Vertices plus the three indices of the single triangle. The 4096 bytes allowed above this
    // cover the objects around the geometry.
    const size_t geometry = size_t(entry.vertices) * sizeof(vertex_t) + 3 * sizeof(uint32);
    const size_t weight = EstimateNodeBytes(model.get());
    EXPECT_GE(weight, geometry) << entry.vertices;
    EXPECT_LE(weight, geometry + 4096) << entry.vertices;
    const std::unique_ptr<null_object_c> copy(model->Clone());
    EXPECT_EQ(EstimateNodeBytes(copy.get()), weight) << entry.vertices;
  }

  aggregate_c group("group", nullptr);
  group.AddObject(Model(1000).release());
  group.AddObject(new null_object_c("child"));
  // The group and its plain child each weigh as much as one empty node.
  EXPECT_EQ(EstimateNodeBytes(&group), node + EstimateNodeBytes(Model(1000).get()) + node);

  aggregate_c root("root", nullptr);
  aggregate_c* last = &root;
  for (int depth = 0; depth < 100; ++depth)
    last = static_cast<aggregate_c*>(last->AddObject(new aggregate_c("link", nullptr)));
  // The root and 100 nested links, each counted once however deep it lies.
  EXPECT_EQ(EstimateNodeBytes(&root), 101 * node);

  // A terrain patch weighs its mesh and its finer patches.
  terrain_c patch("ground", nullptr);
  patch.AttachMesh(new mesh_c("patch", Points(5000), nullptr));
  auto* finer = new terrain_c("finer", nullptr);
  finer->AttachMesh(new mesh_c("patch", Points(5000), nullptr));
  patch.AttachQuad(2, finer);
  // Both meshes have 5000 vertices, so reaching twice that shows the attached quad is counted
  // along with the patch's own mesh.
  EXPECT_GE(EstimateNodeBytes(&patch), 2 * 5000 * sizeof(vertex_t));
  EXPECT_GT(EstimateNodeBytes(&patch), EstimateNodeBytes(finer));
}

} // namespace
