// The weld of a triangle set (merging bitwise-identical vertices, first
// occurrence first) against meshoptimizer's meshopt_generateVertexRemap with
// the remapping of both buffers, on the same unindexed grid: every quad
// written as six vertices with positions, normals and texture coordinates,
// so two of every six vertices are duplicates. The pairwise weld, which
// gives the same result by comparing each vertex with all before it, runs
// at the smallest size for scale.

#include "scene/primitive_set.h"
#include "tests/support/pairwise_weld.h"

#include <vector>

#include <benchmark/benchmark.h>

#if VELMORA_BENCH_MESHOPT
#include <meshoptimizer.h>
#endif

namespace {

triangle_set_c MakeGrid(int _vertex_count)
{
  const int quads = _vertex_count / 6;
  int side = 1;
  while (side * side < quads) ++side;
  triangle_set_c set;
  auto corner = [side](int _column, int _row) {
    vertex_t vertex;
    vertex.position = {float(_column), float((_column * 7 + _row * 3) % 5) * 0.25f, float(_row)};
    vertex.normal = {0.0f, 1.0f, 0.0f};
    vertex.texture_coordinates[0] = {float(_column) / float(side), float(_row) / float(side)};
    return vertex;
  };
  for (int quad = 0; quad < quads; ++quad) {
    const int column = quad % side, row = quad / side;
    for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
      set.vertices.push_back(corner(column + c, row + r));
  }
  for (uint32 i = 0; i + 2 < set.vertices.size(); i += 3) set.triangles.push_back({i, i + 1, i + 2});
  return set;
}

// Welds a fresh copy of the grid each iteration; the copy is not timed.
void RunWeld(benchmark::State& _state, void (*_weld)(triangle_set_c&))
{
  const triangle_set_c source = MakeGrid(int(_state.range(0)));
  size_t survivors = 0;
  for (auto _ : _state) {
    _state.PauseTiming();
    triangle_set_c set = source;
    _state.ResumeTiming();
    _weld(set);
    survivors = set.vertices.size();
    benchmark::DoNotOptimize(set.vertices.data());
  }
  _state.counters["survivors"] = double(survivors);
  _state.SetItemsProcessed(int64_t(_state.iterations()) * int64_t(source.vertices.size()));
}

void Weld(benchmark::State& _state)
{
  RunWeld(_state, [](triangle_set_c& _set) { _set.RemoveDuplicateVertices(); });
}

void WeldPairwise(benchmark::State& _state)
{
  RunWeld(_state, [](triangle_set_c& _set) { velmora_test::WeldPairwise(_set); });
}

#if VELMORA_BENCH_MESHOPT
void MeshoptRemap(benchmark::State& _state)
{
  const triangle_set_c source = MakeGrid(int(_state.range(0)));
  const size_t vertex_count = source.vertices.size();
  const size_t index_count = source.triangles.size() * 3;
  std::vector<unsigned int> remap(vertex_count);
  size_t survivors = 0;
  for (auto _ : _state) {
    // Without indices the remap numbers vertices in first-occurrence order,
    // as the weld does, and keeps unreferenced ones.
    survivors = meshopt_generateVertexRemap(remap.data(), nullptr, vertex_count, source.vertices.data(),
                                            vertex_count, sizeof(vertex_t));
    std::vector<vertex_t> vertices(survivors);
    meshopt_remapVertexBuffer(vertices.data(), source.vertices.data(), vertex_count, sizeof(vertex_t), remap.data());
    std::vector<triangle_t> triangles(source.triangles.size());
    meshopt_remapIndexBuffer(&triangles.front().a, &source.triangles.front().a, index_count, remap.data());
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(triangles.data());
  }
  _state.counters["survivors"] = double(survivors);
  _state.SetItemsProcessed(int64_t(_state.iterations()) * int64_t(vertex_count));
}
#endif

void Sizes(benchmark::internal::Benchmark* _benchmark)
{
  _benchmark->Arg(10'002)->Arg(30'000)->Arg(100'002)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(Weld)->Apply(Sizes);
BENCHMARK(WeldPairwise)->Arg(10'002)->Unit(benchmark::kMillisecond);
#if VELMORA_BENCH_MESHOPT
BENCHMARK(MeshoptRemap)->Apply(Sizes);
#endif
