/*
 * Exercises a geometry definition through its keys, copies, welding, validation, counts and its
 * form as a block of bytes. Helpers build sets from vertices that differ by a seed, and a write
 * followed by a read in memory shows what the block keeps. Damaged blocks come from a separate
 * speller, where a count can disagree with the data after it. A read must either refuse a block
 * with the expected cause and leave the definition alone, or take over what the block holds.
 */
#include "scene/geometry_def.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/primitive_set.h"
#include "support/expect_file_error.h"

namespace {

// Fills every component that the round trip compares, whatever format a test declares, so a
// dropped or undeclared one shows up. Different seeds give different vertices, which welding must
// keep apart; equal seeds give equal ones.
vertex_t FullVertex(float _seed)
{
  vertex_t vertex;
  vertex.position = {_seed, _seed + 1, _seed + 2};
  vertex.blend_weights[0] = 0.25f;
  vertex.blend_weights[1] = 0.5f;
  vertex.blend_weights[2] = _seed;
  vertex.blend_indices[0] = 1;
  vertex.blend_indices[1] = 2;
  vertex.blend_indices[2] = 3;
  // The seed must stay from 0 to 255, since converting a float outside the byte's range is
  // undefined.
  vertex.blend_indices[3] = uint8(_seed);
  // Negative zero equals 0 in a float comparison, so only a comparison of the bits shows whether
  // its sign survived.
  vertex.normal = {0.0f, -0.0f, 1.0f};
  vertex.color = bgra_c(0x80FF4020u);
  for (int set = 0; set < 3; ++set) vertex.texture_coordinates[set] = {_seed * set, -_seed};
  return vertex;
}

// The triangle list may be empty: the set then counts as one strip, in which each vertex after the
// second adds a triangle.
std::shared_ptr<triangle_set_c> Triangles(std::vector<vertex_t> _vertices, std::vector<triangle_t> _triangles)
{
  auto set = std::make_shared<triangle_set_c>();
  set->vertices = std::move(_vertices);
  set->triangles = std::move(_triangles);
  return set;
}

// Reads the written bytes into a definition of another name, so the name in the result has to come
// from the block. Nothing may remain, which shows that Read takes all that Write put out.
geometry_def_c ReadBack(const geometry_def_c& _definition)
{
  ofs_file_c out;
  _definition.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  geometry_def_c result("before");
  result.Read(in);
  EXPECT_EQ(in.GetRemaining(), 0u);
  return result;
}

TEST(RenderOp, ValidationOfBlendAndTextureCounts)
{
  struct case_t {
    uint32 weights;
    uint32 indices;
    uint32 texture_sets;
    bool valid;
  };
  // The rows fit one rule: at most three weights, at most three texture sets, and either no
  // indices or one more than the weights. So {2, 3} passes and {2, 2} fails. For 0xFFFFFFFF
  // weights, adding 1 wraps to 0 and would match the index count of 0, so the limit on weights
  // needs its own test.
  const case_t cases[] = {
      {2, 3, 0, true},  {2, 2, 0, false}, {4, 0, 0, false}, {4, 5, 0, false}, {0, 0, 0, true},
      {3, 0, 0, true},  {3, 4, 3, true},  {0, 1, 0, true},  {1, 1, 0, false}, {0, 0, 4, false},
      {0xFFFFFFFFu, 0, 0, false},         {0xFFFFFFFFu, 0, 0xFFFFFFFFu, false},
  };
  for (const case_t& c : cases) {
    const render_op_t format(true, c.weights, c.indices, true, false, c.texture_sets);
    EXPECT_EQ(format.Validate(), c.valid) << c.weights << " weights, " << c.indices << " indices, "
                                          << c.texture_sets << " texture sets";
  }
  EXPECT_EQ(render_op_t(), render_op_t(false, 0, 0, false, false, 0));
  EXPECT_NE(render_op_t(true, 0, 0, true, false, 1), render_op_t(true, 0, 0, true, true, 1));
}

// The key holds the name, the six format values in the order of the constructor's arguments, three
// flags and the weight map count. A null name appears as (Unnamed).
TEST(GeometryDef, KeysNameTheFormatAndFlags)
{
  EXPECT_EQ(std::string(geometry_def_c(nullptr).GetKey().GetData()),
            "Geometry={\"(Unnamed)\" {0 0 0 0 0 0} 0 0 0 0}");

  geometry_def_c definition("Hull");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  EXPECT_EQ(std::string(definition.GetKey().GetData()), "Geometry={\"Hull\" {1 0 0 1 0 1} 0 0 0 0}");

  definition.format = render_op_t(true, 2, 3, false, true, 3);
  definition.dynamic = true;
  definition.morph = true;
  definition.weight_map_count = 7;
  const std::string flagged = definition.GetKey().GetData();
  EXPECT_EQ(flagged, "Geometry={\"Hull\" {1 2 3 0 1 3} 1 0 1 7}");
  // The key leaves weld out. Weld clears that flag, so a key that held it would change once the
  // definition is welded.
  definition.weld = true;
  EXPECT_EQ(definition.GetKey().GetData(), flagged);

  // Names differing in case give keys the renderer takes as equal.
  geometry_def_c upper("HULL");
  upper.format = definition.format;
  upper.dynamic = upper.morph = true;
  upper.weight_map_count = 7;
  EXPECT_EQ(upper.GetKey(), definition.GetKey());

  // A long name is kept whole, so two long names never share a key.
  const std::string long_name(3000, 'x');
  const std::string key = geometry_def_c((long_name + "a").c_str()).GetKey().GetData();
  EXPECT_NE(key, geometry_def_c((long_name + "b").c_str()).GetKey().GetData());
  EXPECT_EQ(key.size(), long_name.size() + 1 + std::string("Geometry={\"\" {0 0 0 0 0 0} 0 0 0 0}").size());
}

// Both ways of copying take over the pointers and not the sets, so a vertex changed through the
// copy changes in the source too.
TEST(GeometryDef, CopiesShareTheirSets)
{
  geometry_def_c source("shared");
  source.primitive_sets.push_back(Triangles({FullVertex(0), FullVertex(1), FullVertex(2)}, {{0, 1, 2}}));
  source.vertex_shader = true;
  source.weight_map_count = 2;

  geometry_def_c copy(source);
  EXPECT_EQ(copy.GetKey(), source.GetKey());
  ASSERT_EQ(copy.primitive_sets.size(), 1u);
  copy.primitive_sets[0]->vertices[1].position.x = 99.0f;
  EXPECT_EQ(source.primitive_sets[0]->vertices[1].position.x, 99.0f);

  geometry_def_c assigned("other");
  assigned = source;
  EXPECT_EQ(assigned.primitive_sets[0], source.primitive_sets[0]);

  // The last owner deletes the set.
  std::weak_ptr<primitive_set_c> watch = source.primitive_sets[0];
  // The weak pointer watches without owning. Once source and copy let go, assigned is the one
  // owner left, so the set lives until the third clear.
  source.primitive_sets.clear();
  copy.primitive_sets.clear();
  EXPECT_FALSE(watch.expired());
  assigned.primitive_sets.clear();
  EXPECT_TRUE(watch.expired());
}

TEST(GeometryDef, WeldOnlyWithTheFlagAndOnceForEverySharer)
{
  geometry_def_c definition("quad");
  const vertex_t a = FullVertex(0), b = FullVertex(1), c = FullVertex(2), d = FullVertex(3);
  // The six vertices hold a and c twice. Merging leaves a, b, c and d, and the second triangle
  // must then point at the remaining a and c instead of 3 and 4.
  definition.primitive_sets.push_back(Triangles({a, b, c, a, c, d}, {{0, 1, 2}, {3, 4, 5}}));
  geometry_def_c sharer(definition);

  definition.Weld();
  EXPECT_EQ(definition.GetVertexCount(), 6);

  definition.weld = true;
  // As a renderer does, on the definition it is handed.
  const geometry_def_c& handed = definition;
  // Called through a const reference, Weld must still be able to clear the flag and change the
  // sets. The sharer never welds, yet its count falls to 4 because it holds the same set.
  handed.Weld();
  EXPECT_FALSE(definition.weld);
  EXPECT_EQ(definition.GetVertexCount(), 4);
  EXPECT_EQ(sharer.GetVertexCount(), 4);
  EXPECT_EQ(definition.GetPrimitiveCount(0), 2);
}

TEST(GeometryDef, ValidateCoversFormatAndEverySet)
{
  geometry_def_c definition("checked");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  EXPECT_TRUE(definition.Validate());
  definition.primitive_sets.push_back(Triangles({FullVertex(0), FullVertex(1), FullVertex(2)}, {{0, 1, 2}}));
  // Three vertices allow the indices 0 to 2, so 3 is one past the end. Because bad still points at
  // the set in the definition, the repair below reaches it there.
  auto bad = Triangles({FullVertex(0), FullVertex(1), FullVertex(2)}, {{0, 1, 3}});
  definition.primitive_sets.push_back(bad);
  EXPECT_FALSE(definition.Validate());
  bad->triangles[0].c = 2;
  EXPECT_TRUE(definition.Validate());
  definition.format.blend_weight_count = 4;
  EXPECT_FALSE(definition.Validate());
}

// The argument of GetPrimitiveCount picks a kind by its indices per primitive, 3 for triangles, 2
// for lines and 1 for points, while 0 counts them all.
TEST(GeometryDef, CountsSumOverSets)
{
  geometry_def_c definition("mixed");
  // Without triangles the four vertices form a strip of 4 - 2 = 2 triangles, which makes 5
  // primitives with the three lines.
  definition.primitive_sets.push_back(Triangles({FullVertex(0), FullVertex(1), FullVertex(2), FullVertex(3)}, {}));
  auto lines = std::make_shared<line_set_c>();
  lines->vertices = {FullVertex(0), FullVertex(1), FullVertex(2)};
  lines->lines = {{0, 1}, {1, 2}, {2, 0}};
  definition.primitive_sets.push_back(lines);
  EXPECT_EQ(definition.GetVertexCount(), 7);
  EXPECT_EQ(definition.GetPrimitiveCount(0), 5);
  EXPECT_EQ(definition.GetPrimitiveCount(3), 2);
  EXPECT_EQ(definition.GetPrimitiveCount(2), 3);
  EXPECT_EQ(definition.GetPrimitiveCount(1), 0);
}

// The vertices are filled beyond what most of these formats declare, so a component stored without
// being declared shows up as a difference.
TEST(GeometryBlock, RoundTripKeepsDeclaredComponentsOnly)
{
  const render_op_t formats[] = {
      render_op_t(true, 3, 4, true, true, 3), render_op_t(true, 0, 0, true, false, 1),
      render_op_t(true, 0, 0, false, false, 0), render_op_t(true, 1, 2, false, true, 2),
      render_op_t(false, 0, 1, false, false, 0),
  };
  for (const render_op_t& format : formats) {
    geometry_def_c definition("roundtrip");
    definition.format = format;
    definition.dynamic = true;
    definition.morph = true;
    definition.weight_map_count = 3;
    definition.weld = true;
    definition.primitive_sets.push_back(
        Triangles({FullVertex(1), FullVertex(2), FullVertex(3), FullVertex(4)}, {{0, 1, 2}, {2, 1, 3}}));
    auto points = std::make_shared<point_set_c>();
    points->vertices = {FullVertex(5)};
    points->indices = {0, 0};
    definition.primitive_sets.push_back(points);
    auto lines = std::make_shared<line_set_c>();
    lines->vertices = {FullVertex(6), FullVertex(7)};
    lines->lines = {{1, 0}};
    definition.primitive_sets.push_back(lines);

    const geometry_def_c read = ReadBack(definition);
    EXPECT_EQ(read.GetKey(), definition.GetKey());
    EXPECT_TRUE(read.weld);
    EXPECT_EQ(read.format, format);
    ASSERT_EQ(read.primitive_sets.size(), 3u);
    for (size_t s = 0; s < 3; ++s) {
      const primitive_set_c& original = *definition.primitive_sets[s];
      const primitive_set_c& copy = *read.primitive_sets[s];
      // These checks stop the test, because the comparisons below would run past the end of a
      // shorter copy.
      ASSERT_EQ(copy.GetIndicesPerPrimitive(), original.GetIndicesPerPrimitive());
      ASSERT_EQ(copy.vertices.size(), original.vertices.size());
      ASSERT_EQ(copy.GetPrimitiveCount(0), original.GetPrimitiveCount(0));
      // Two triangles give 2 * 3 = 6 indices of four bytes each, so 24 bytes are compared.
      const size_t words = size_t(copy.GetPrimitiveCount(0)) * copy.GetIndicesPerPrimitive();
      EXPECT_EQ(std::memcmp(copy.GetIndices(), original.GetIndices(), words * 4), 0);
      for (size_t v = 0; v < copy.vertices.size(); ++v) {
        // What the format leaves out reads back as 0.
        vertex_t expected;
        const vertex_t& source = original.vertices[v];
        if (format.has_position) expected.position = source.position;
        // With one weight and two indices declared, just the first weight and the first two
        // indices are expected back.
        for (uint i = 0; i < format.blend_weight_count; ++i) expected.blend_weights[i] = source.blend_weights[i];
        for (uint i = 0; i < format.blend_index_count; ++i) expected.blend_indices[i] = source.blend_indices[i];
        if (format.has_normal) expected.normal = source.normal;
        if (format.has_color) expected.color = source.color;
        for (uint i = 0; i < format.texture_set_count; ++i)
          expected.texture_coordinates[i] = source.texture_coordinates[i];
        EXPECT_TRUE(copy.vertices[v].IsIdentical(expected)) << "set " << s << " vertex " << v;
      }
    }
  }
}

// A strip has no indices to store. It comes back with a null index pointer, and its count follows
// from the vertices: 5 - 2 = 3.
TEST(GeometryBlock, StripsReadBackAsStrips)
{
  geometry_def_c definition("strip");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets.push_back(
      Triangles({FullVertex(0), FullVertex(1), FullVertex(2), FullVertex(3), FullVertex(4)}, {}));
  const geometry_def_c read = ReadBack(definition);
  ASSERT_EQ(read.primitive_sets.size(), 1u);
  EXPECT_EQ(read.primitive_sets[0]->GetIndices(), nullptr);
  EXPECT_EQ(read.primitive_sets[0]->GetPrimitiveCount(0), 3);
}

// The bytes of a geometry block spelt value by value, so counts can lie.
struct block_spelling_t {
  // Together the defaults spell one valid triangle with positions only, so a case changes just the
  // values it wants wrong.
  render_op_t format{true, 0, 0, false, false, 0};
  uint32 weight_map_count = 0;
  uint32 set_count = 1;
  uint32 indices_per_primitive = 3;
  uint32 vertex_count = 3;
  uint32 primitive_count = 1;
  // How many vertices Spell really writes, while vertex_count is merely the number the block
  // claims.
  uint32 vertices_written = 3;
  std::vector<uint32> indices{0, 1, 2};

  // Writes the name, the format as a block of its own, the flags and weight map count, then one
  // set with its counts, vertices and indices. It writes a single set whatever set_count says, and
  // positions whatever the format says.
  std::string Spell() const
  {
    ofs_file_c block;
    block << "spelt";
    ofs_file_c format_block;
    format_block << format.has_position << uint(format.blend_weight_count) << uint(format.blend_index_count)
                 << format.has_normal << format.has_color << uint(format.texture_set_count);
    block << format_block;
    block << false << false << false << uint(weight_map_count) << false;
    block << uint(set_count) << uint(indices_per_primitive) << uint(vertex_count) << uint(primitive_count);
    for (uint32 v = 0; v < vertices_written; ++v) block << float(v) << 0.0f << 0.0f;
    for (uint32 index : indices) block << uint(index);
    ofs_file_c file;
    file << block;
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  }
};

TEST(GeometryBlock, CorruptCountsAndSetsRaiseFileErrors)
{
  struct case_t {
    const char* what;
    std::function<void(block_spelling_t&)> corrupt;
    file_error_c::cause_e cause;
  };
  // The case of vertices cut short also drops the indices, whose 12 bytes could otherwise be read
  // as the third vertex. The case of four indices adds one, so the block is long enough and only
  // the kind is wrong. A set count of 0x40000000 times 4 wraps to 0 in 32 bits, so a size check in
  // that width would let it pass.
  const case_t cases[] = {
      {"vertex count beyond the block", [](block_spelling_t& b) { b.vertex_count = 0x7FFFFFFF; },
       file_error_c::cause_unexpected_end_of_file},
      {"primitive count beyond the block", [](block_spelling_t& b) { b.primitive_count = 0xFFFFFFFF; },
       file_error_c::cause_unexpected_end_of_file},
      {"set count beyond the block", [](block_spelling_t& b) { b.set_count = 0x40000000; },
       file_error_c::cause_unexpected_end_of_file},
      {"second set missing", [](block_spelling_t& b) { b.set_count = 2; }, file_error_c::cause_unexpected_end_of_file},
      {"vertices cut short", [](block_spelling_t& b) { b.indices.clear(); b.vertices_written = 2; },
       file_error_c::cause_unexpected_end_of_file},
      {"format without components but many vertices",
       [](block_spelling_t& b) {
         // Without components a vertex takes no bytes, so comparing sizes in bytes can't refuse
         // even 0xFFFFFFFF of them.
         b.format = render_op_t();
         b.vertex_count = 0xFFFFFFFF;
         b.vertices_written = 0;
       },
       file_error_c::cause_unexpected_end_of_file},
      {"four indices per primitive", [](block_spelling_t& b) { b.indices_per_primitive = 4; b.indices.push_back(0); },
       file_error_c::cause_invalid_data},
      {"no indices per primitive", [](block_spelling_t& b) { b.indices_per_primitive = 0; },
       file_error_c::cause_invalid_data},
      {"index past the vertices", [](block_spelling_t& b) { b.indices = {0, 1, 3}; }, file_error_c::cause_invalid_data},
      {"indices without vertices",
       [](block_spelling_t& b) {
         // With no vertices, even index 0 is out of range.
         b.vertex_count = b.vertices_written = 0;
         b.indices = {0, 0, 0};
       },
       file_error_c::cause_invalid_data},
      {"strip of two vertices",
       [](block_spelling_t& b) {
         // No primitives means a strip, which needs at least three vertices; two would give 2 - 2
         // = 0 triangles.
         b.vertex_count = b.vertices_written = 2;
         b.primitive_count = 0;
         b.indices.clear();
       },
       file_error_c::cause_invalid_data},
      {"four blend weights", [](block_spelling_t& b) { b.format.blend_weight_count = 4; },
       file_error_c::cause_invalid_data},
      {"weight maps beyond byte indices", [](block_spelling_t& b) { b.weight_map_count = 0xFFFFFFFF; },
       file_error_c::cause_invalid_data},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    block_spelling_t spelling;
    c.corrupt(spelling);
    const std::string bytes = spelling.Spell();
    geometry_def_c definition("kept");
    definition.primitive_sets.push_back(Triangles({FullVertex(0), FullVertex(1), FullVertex(2)}, {{0, 1, 2}}));
    velmora_test::ExpectFileError(
        [&] {
          ifs_file_c in(bytes.data(), uint(bytes.size()));
          definition.Read(in);
          return static_cast<geometry_def_c*>(nullptr);
        },
        c.cause);
    // A refused block leaves the definition as it was.
    EXPECT_EQ(std::string(definition.name.GetData()), "kept");
    EXPECT_EQ(definition.primitive_sets.size(), 1u);
  }

  // The spelling itself is sound.
  const std::string sound = block_spelling_t().Spell();
  ifs_file_c in(sound.data(), uint(sound.size()));
  geometry_def_c definition;
  definition.Read(in);
  EXPECT_EQ(std::string(definition.name.GetData()), "spelt");
  EXPECT_EQ(definition.GetPrimitiveCount(3), 1);
}

// A block may end after the name. The format and flag it lacks keep their old values, but the sets
// are cleared, so old geometry doesn't stay under the new name.
TEST(GeometryBlock, ShortBlockKeepsValuesItDoesNotHold)
{
  ofs_file_c block;
  block << "only a name";
  ofs_file_c file;
  file << block;
  ifs_file_c in(file.GetData(), file.GetSize());
  geometry_def_c definition("old");
  definition.format = render_op_t(true, 0, 0, true, false, 1);
  definition.dynamic = true;
  definition.primitive_sets.push_back(Triangles({FullVertex(0), FullVertex(1), FullVertex(2)}, {{0, 1, 2}}));
  definition.Read(in);
  EXPECT_EQ(std::string(definition.name.GetData()), "only a name");
  EXPECT_EQ(definition.format, render_op_t(true, 0, 0, true, false, 1));
  EXPECT_TRUE(definition.dynamic);
  EXPECT_TRUE(definition.primitive_sets.empty());
}

} // namespace
