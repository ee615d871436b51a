/*
 * Drives the renderer's geometry handling against a fake device that records calls with their
 * arguments and can be told to fail. A test acquires a handle from a geometry definition, looks at
 * the record behind it, and compares buffers, ranges and reference count with the recorded calls.
 * Static geometry is shared and outlives its last release, whereas dynamic and shader geometry
 * belongs to one acquire. The last test needs no device and checks the vertex layout functions
 * alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/d3d_error.h"
#include "renderer/d3d_geometry.h"
#include "scene/primitive_set.h"
#include "fake_renderer_fixture.h"

namespace {

using velmora_test::fake_renderer_test_c;

class D3dGeometry : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    ASSERT_NE(renderer->GetDevice(), nullptr);
    // Drops the calls made while the renderer was created, so that the counts in the tests start
    // from zero.
    Recorder().Clear();
  }
  std::unique_ptr<d3d_renderer_c> renderer;
};

d3d_geometry_c* Record(geometry_handle_c* _handle) { return dynamic_cast<d3d_geometry_c*>(_handle); }

// Vertices numbered through their position's x.
std::shared_ptr<triangle_set_c> Triangles(int _vertices, std::vector<triangle_t> _triangles)
{
  auto set = std::make_shared<triangle_set_c>();
  for (int i = 0; i < _vertices; ++i) {
    vertex_t vertex;
    vertex.position = vector3_c(float(i), 0.0f, 0.0f);
    vertex.normal = vector3_c(0.0f, 0.0f, 1.0f);
    // The vertex number goes into v as well as x, so a packed vertex can be recognised at both
    // ends of its data.
    vertex.texture_coordinates[0] = vector2_c(0.5f, float(i));
    set->vertices.push_back(vertex);
  }
  // With no triangles the set is drawn as a strip through its vertices in order, which the strip
  // test relies on.
  set->triangles = std::move(_triangles);
  return set;
}

// Three sets with 7 vertices and 9 indices in all: 4 vertices with 2 triangles, nothing, then 3
// vertices with 1 triangle. The format has position, normal and one texture coordinate.
geometry_def_c Definition(const char* _name, bool _dynamic = false)
{
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  definition.dynamic = _dynamic;
  definition.primitive_sets.push_back(Triangles(4, {{0, 1, 2}, {2, 1, 3}}));
  definition.primitive_sets.push_back(std::make_shared<triangle_set_c>());  // empty: keeps its place
  definition.primitive_sets.push_back(Triangles(3, {{0, 1, 2}}));
  return definition;
}

// Gives the arguments of the latest call of that name, searching from the end. The result is empty
// if there was none, so a caller that indexes it needs the call to have happened.
std::vector<uint64> Args(const std::string& _name, fake_recorder_c& _recorder)
{
  for (auto it = _recorder.GetCalls().rbegin(); it != _recorder.GetCalls().rend(); ++it)
    if (it->name == _name)
      return it->args;
  return {};
}

} // namespace

TEST_F(D3dGeometry, StaticDefinitionsAreSharedByKeyIgnoringCaseAndKeptUntilPurged)
{
  geometry_handle_c* first = renderer->AcquireGeometry(Definition("Hull"));
  geometry_handle_c* second = renderer->AcquireGeometry(Definition("HULL"));
  ASSERT_EQ(first, second);
  EXPECT_EQ(Record(first)->count, 2);
  EXPECT_EQ(Recorder().Count("CreateVertexBuffer"), 1u);
  renderer->ReleaseGeometry(first);
  renderer->ReleaseGeometry(second);
  // The count is down to zero here, yet the record stays listed, and the next acquire gets the
  // same handle back with a count of 1.
  EXPECT_EQ(renderer->GetGeometries().size(), 1u);
  EXPECT_EQ(renderer->AcquireGeometry(Definition("hull")), first);
  EXPECT_EQ(Record(first)->count, 1);
  renderer->ReleaseGeometry(first);
  renderer->PurgeGeometries();
  EXPECT_TRUE(renderer->GetGeometries().empty());
  EXPECT_EQ(renderer->GetGeometryMemory(), 0);
}

TEST_F(D3dGeometry, DynamicAndShaderGeometryIsNeverSharedAndGoesAtRelease)
{
  for (bool dynamic : {true, false}) {
    geometry_def_c definition = Definition("Trail", dynamic);
    // The second pass is static but has a vertex shader, which alone is enough to prevent sharing.
    definition.vertex_shader = !dynamic;
    geometry_handle_c* first = renderer->AcquireGeometry(definition);
    geometry_handle_c* second = renderer->AcquireGeometry(definition);
    EXPECT_NE(first, second);
    renderer->ReleaseGeometry(first);
    EXPECT_EQ(renderer->GetGeometries().size(), 1u);
    renderer->ReleaseGeometry(second);
    EXPECT_TRUE(renderer->GetGeometries().empty());
  }
}

TEST_F(D3dGeometry, PacksVerticesAndOffsetsIndicesPerSet)
{
  geometry_handle_c* handle = renderer->AcquireGeometry(Definition("Packed"));
  d3d_geometry_c* record = Record(handle);
  // Position and normal take three floats each and the texture coordinate two, 32 bytes in all.
  EXPECT_EQ(record->vertex_size, 12 + 12 + 8);
  EXPECT_EQ(record->vertex_count, 7);
  EXPECT_EQ(record->index_size, 2);
  ASSERT_EQ(record->ranges.size(), 3u);
  EXPECT_EQ(record->ranges[1].type, geometry_range_t::not_drawn);
  // The third set starts behind the first set's 4 vertices, 2 triangles and 6 indices, and itself
  // holds 3 vertices, 1 triangle and 3 indices. The empty set between them moves nothing.
  EXPECT_EQ(record->ranges[2], (geometry_range_t{4, 3, 4, 3, 2, 1, 6, 3}));
  EXPECT_EQ(record->GetMemorySize(), 7 * 32 + 9 * 2);
  EXPECT_EQ(Args("CreateVertexBuffer", Recorder()), (std::vector<uint64>{7 * 32, gfx_usage_write_only, 0}));
  EXPECT_EQ(Args("Lock", Recorder())[2], 0u);  // static data: no discard

  // The third set's indices follow the first set's four vertices; its
  // vertex 1 has x = 1 and v = 1.
  void* data = nullptr;
  ASSERT_TRUE(GfxSucceeded(record->index_buffer->Lock(0, 0, &data, gfx_lock_read_only)));
  uint16 indices[9];
  std::memcpy(indices, data, sizeof(indices));
  record->index_buffer->Unlock();
  EXPECT_EQ(std::vector<uint16>(indices + 6, indices + 9), (std::vector<uint16>{4, 5, 6}));
  ASSERT_TRUE(GfxSucceeded(record->vertex_buffer->Lock(0, 0, &data, gfx_lock_read_only)));
  float vertex[8];
  // Vertex 5 of the buffer is vertex 1 of the third set, after the four of the first, so it starts
  // at byte 160.
  std::memcpy(vertex, static_cast<uint8*>(data) + 5 * 32, sizeof(vertex));
  record->vertex_buffer->Unlock();
  EXPECT_EQ(std::vector<float>(vertex, vertex + 8), (std::vector<float>{1, 0, 0, 0, 0, 1, 0.5f, 1}));
}

TEST_F(D3dGeometry, DrawAddressesTheRangeOfTheSetAndClampsTheCount)
{
  geometry_handle_c* handle = renderer->AcquireGeometry(Definition("Ranges"));
  const d3d_geometry_c* record = Record(handle);
  struct case_t {
    uint set;
    int first, count;
    std::vector<uint64> draw;  // empty: nothing drawn
  };
  // A count of -1 draws all that is left from the first triangle on. In the second case set 0 has
  // 2 triangles, so starting at 1 leaves one: the 5 is cut to 1 and drawing starts at index 3. The
  // cases without a draw are an empty set, a set number past the end, a start past the last
  // triangle and a count of zero.
  const case_t cases[] = {
      {0, 0, -1, {4, 0, 0, 4, 0, 2}},
      {0, 1, 5, {4, 0, 0, 4, 3, 1}},
      {2, 0, 9, {4, 0, 4, 3, 6, 1}},
      {1, 0, -1, {}},
      {3, 0, -1, {}},
      {0, 2, -1, {}},
      {0, 0, 0, {}},
  };
  for (const case_t& c : cases) {
    Recorder().Clear();
    record->Draw(c.set, c.first, c.count);
    if (c.draw.empty())
      EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive"), 0u) << c.set << " " << c.first;
    else
      EXPECT_EQ(Args("DrawIndexedPrimitive", Recorder()), c.draw) << c.set << " " << c.first;
  }
}

TEST_F(D3dGeometry, StripsDrawFromTheirFirstVertex)
{
  geometry_def_c definition("Strips");
  definition.format = render_op_t(true, 0, 0, false, true, 0);
  // Five vertices make a strip of 3 triangles. Starting at vertex 1 leaves 2, and the points that
  // follow begin at vertex 5 of the shared buffer.
  definition.primitive_sets.push_back(Triangles(5, {}));
  auto points = std::make_shared<point_set_c>();
  points->vertices.resize(3);
  definition.primitive_sets.push_back(points);
  const d3d_geometry_c* record = Record(renderer->AcquireGeometry(definition));
  EXPECT_TRUE(record->points);
  EXPECT_EQ(record->index_buffer, nullptr);
  EXPECT_EQ(record->vertex_size, 16);
  record->Draw(0, 1, -1);
  EXPECT_EQ(Args("DrawPrimitive", Recorder()), (std::vector<uint64>{uint64(gfx_primitive_e::triangle_strip), 1, 2}));
  record->Draw(1, 0, -1);
  EXPECT_EQ(Args("DrawPrimitive", Recorder()), (std::vector<uint64>{uint64(gfx_primitive_e::point_list), 5, 3}));
}

TEST_F(D3dGeometry, IndexSizeFollowsTheVertexCount)
{
  // Indices stay at 2 bytes up to 65535 vertices and grow to 4 bytes from 65536 on.
  for (int vertices : {65535, 65536}) {
    // Static geometry is shared by key, so each size gets its own name.
    geometry_def_c definition(vertices < 65536 ? "Large" : "Larger");
    definition.format = render_op_t(true, 0, 0, false, false, 0);
    definition.primitive_sets.push_back(Triangles(vertices, {{0, 1, uint32(vertices - 1)}}));
    const d3d_geometry_c* record = Record(renderer->AcquireGeometry(definition));
    EXPECT_EQ(record->index_size, vertices < 65536 ? 2 : 4) << vertices;
  }
}

TEST_F(D3dGeometry, EmptyDefinitionMakesNoBuffersAndDrawsNothing)
{
  geometry_def_c definition("Empty");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(std::make_shared<triangle_set_c>());
  // Acquiring still succeeds and gives a record that can be drawn without effect.
  const d3d_geometry_c* record = Record(renderer->AcquireGeometry(definition));
  EXPECT_EQ(record->vertex_buffer, nullptr);
  record->Draw(0, 0, -1);
  EXPECT_EQ(Recorder().Count("CreateVertexBuffer"), 0u);
  EXPECT_EQ(Recorder().Count("DrawPrimitive"), 0u);
}

TEST_F(D3dGeometry, FailuresRaiseTheirCauseAndAddNothing)
{
  struct case_t {
    const char* failing;
    int cause;
  };
  // A refused buffer reports cause 3, could not create geometry; a failed Lock or Unlock reports
  // cause 4, could not upload geometry.
  for (const case_t& c : {case_t{"CreateVertexBuffer", 3}, case_t{"CreateIndexBuffer", 3}, case_t{"Lock", 4}, case_t{"Unlock", 4}}) {
    Recorder().Fail(c.failing);
    try {
      renderer->AcquireGeometry(Definition("Refused"));
      ADD_FAILURE() << c.failing;
    } catch (const d3d_error_c& error) {
      EXPECT_EQ(error.GetCause(), c.cause) << c.failing;
    }
    Recorder().Succeed(c.failing);
    // The name is the same in each pass, so a record left behind by a failure could be found again
    // by the next acquire.
    EXPECT_TRUE(renderer->GetGeometries().empty());
  }
  geometry_def_c invalid = Definition("Invalid");
  invalid.format.blend_weight_count = 4;
  EXPECT_THROW(renderer->AcquireGeometry(invalid), d3d_error_c);
}

TEST_F(D3dGeometry, DynamicGeometryRefillsWithDiscardStopsWhenGrownAndRebuilds)
{
  geometry_def_c definition = Definition("Dynamic", true);
  geometry_handle_c* handle = renderer->AcquireGeometry(definition);
  d3d_geometry_c* record = Record(handle);
  EXPECT_NE(Args("CreateVertexBuffer", Recorder())[1] & gfx_usage_dynamic, 0u);
  Recorder().Clear();
  // The definition shares its sets by pointer with the record, so a change made here is what
  // UpdateGeometry reads, without passing the definition again.
  auto& set = static_cast<triangle_set_c&>(*definition.primitive_sets[0]);
  set.vertices[3].position.x = 42.0f;
  renderer->UpdateGeometry(handle);
  EXPECT_EQ(Recorder().Count("CreateVertexBuffer"), 0u);
  // The whole vertex buffer of 224 bytes is locked once with discard, and no new buffer is made.
  EXPECT_EQ(Recorder().Count("Lock", {0, 7 * 32, gfx_lock_discard}), 1u);

  set.vertices.push_back(set.vertices[0]);  // outgrows the buffer
  // Eight vertices no longer fit the limit of 7. The update drops the buffer instead of growing
  // it, and the geometry draws nothing until it is rebuilt.
  renderer->UpdateGeometry(handle);
  EXPECT_EQ(record->vertex_buffer, nullptr);
  Recorder().Clear();
  record->Draw(0, 0, -1);
  EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive"), 0u);

  // Rebuilding works in place: the handle and its count stay as they were, while the limit rises
  // to the 8 vertices now present.
  renderer->RebuildGeometry(handle);
  EXPECT_EQ(record->count, 1);
  EXPECT_EQ(record->vertex_limit, 8);
  ASSERT_NE(record->vertex_buffer, nullptr);
  record->Draw(0, 0, -1);
  EXPECT_EQ(Recorder().Count("DrawIndexedPrimitive"), 1u);

  set.triangles[0].a = 100;  // no longer consistent: never reaches the device
  renderer->UpdateGeometry(handle);
  EXPECT_EQ(record->vertex_buffer, nullptr);
}

TEST_F(D3dGeometry, DeviceResetReleasesAndRefillsEveryBuffer)
{
  d3d_geometry_c* record = Record(renderer->AcquireGeometry(Definition("Kept")));
  ASSERT_NE(renderer->GetSpriteGeometry(), nullptr);
  ASSERT_NE(renderer->GetSkyBoxGeometry(), nullptr);
  EXPECT_EQ(renderer->GetSkyBoxGeometry()->ranges.size(), 6u);
  Device()->InjectDeviceLoss();
  // This Swap notices the loss; only a later one, once the device allows it, performs the reset.
  renderer->Swap();
  EXPECT_TRUE(renderer->IsDeviceLost());
  Device()->AllowReset();
  Recorder().Clear();
  renderer->Swap();  // the fake refuses the reset while default-pool buffers live
  EXPECT_FALSE(renderer->IsDeviceLost());
  // One buffer each for the acquired geometry, the sprites and the sky box.
  EXPECT_EQ(Recorder().Count("CreateVertexBuffer"), 3u);
  ASSERT_NE(record->vertex_buffer, nullptr);
  // The record itself survives the reset, so handles held by callers remain usable and keep their
  // count.
  EXPECT_EQ(record->count, 1);
}

TEST(D3dVertexDeclaration, ElementsFollowThePackedLayout)
{
  std::vector<gfx_vertex_element_t> elements = MakeVertexElements(2, true, true, true, 2, true, true, true);
  struct expected_t {
    uint16 stream, offset;
    gfx_decl_type_e type;
    gfx_decl_usage_e usage;
    uint8 index;
  };
  using t = gfx_decl_type_e;
  using u = gfx_decl_usage_e;
  // Offsets add up the sizes before them: 12 for position, 8 for two weights, 4 for the indices,
  // 12 for the normal, 4 for the colour and 8 for each texture coordinate. The second stream
  // starts again at 0 and uses usage index 1 to stay distinct from the first.
  const expected_t expected[] = {{0, 0, t::float3, u::position, 0},  {0, 12, t::float2, u::blend_weight, 0},
                                 {0, 20, t::ubyte4, u::blend_indices, 0}, {0, 24, t::float3, u::normal, 0},
                                 {0, 36, t::color, u::color, 0},     {0, 40, t::float2, u::texcoord, 0},
                                 {0, 48, t::float2, u::texcoord, 1}, {1, 0, t::float3, u::position, 1},
                                 {1, 12, t::float3, u::normal, 1}};
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same number.
  ASSERT_EQ(elements.size(), std::size(expected));
  for (size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i].stream, expected[i].stream) << i;
    EXPECT_EQ(elements[i].offset, expected[i].offset) << i;
    EXPECT_EQ(elements[i].type, expected[i].type) << i;
    EXPECT_EQ(elements[i].usage, expected[i].usage) << i;
    EXPECT_EQ(elements[i].usage_index, expected[i].index) << i;
  }
  // 12 + 8 + 4 + 12 + 4 + 16: three blend indices still take the four bytes of one ubyte4.
  EXPECT_EQ(d3d_geometry_c::GetVertexSize(render_op_t(true, 2, 3, true, true, 2)), 56);
  // 511 is nine bits all set, reached with the largest counts used here and with position and
  // normal in the second format.
  EXPECT_EQ(GetVertexDeclarationIndex(render_op_t(true, 3, 4, true, true, 3), render_op_t(true, 0, 0, true, false, 0)), 511u);
  EXPECT_EQ(GetVertexDeclarationIndex(render_op_t(true, 0, 0, false, false, 1), render_op_t()), 4u);
}
