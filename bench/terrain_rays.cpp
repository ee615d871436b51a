// Ray tests against one patch of ground as the game's terrain builds it
// (32 × 32 squares of two triangles, rolling hills), the kinds of ray the
// planes cast every frame: straight down from above (the altitude and
// ground-clearance rays) and slanted ahead over a few hundred units (the
// AI's terrain avoidance), some of which miss. BM_PatchRaysEveryTriangle
// asks each triangle of the patch in turn, BM_PatchRaysTree descends the
// tree of boxes the patch keeps; both give the same hits.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "scene/primitive_set.h"
#include "scene/ray.h"
#include "scene/triangle_tree.h"
#include "tests/support/triangle_sets.h"

namespace {

constexpr int cells = 32;
constexpr float side = 1500.0f;

std::vector<primitive_set_ptr_c> MakePatch()
{
  return {velmora_test::MakeGroundGrid(cells, 0.0f, 0.0f, side / cells, [](float _x, float _z) {
    return 120.0f * std::sin(_x * 0.004f) * std::cos(_z * 0.003f) + 40.0f * std::sin(_z * 0.011f);
  })};
}

struct bench_ray_t {
  ray_t ray;
  float limit;
};

std::vector<bench_ray_t> MakeRays()
{
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(0.0f, side), turn(-1.0f, 1.0f), height(150.0f, 600.0f);
  std::vector<bench_ray_t> rays;
  for (int i = 0; i < 512; ++i) {
    const vector3_c origin(place(random), height(random), place(random));
    if (i % 2 == 0) {
      rays.push_back({{origin, {0.0f, -1.0f, 0.0f}}, FLT_MAX});
    } else {
      vector3_c ahead(turn(random), -0.2f - 0.3f * std::fabs(turn(random)), turn(random));
      ahead.NormalizeExactly();
      rays.push_back({{origin, ahead}, 400.0f});
    }
  }
  return rays;
}

void BM_PatchRaysEveryTriangle(benchmark::State& _state)
{
  const std::vector<primitive_set_ptr_c> sets = MakePatch();
  const std::vector<bench_ray_t> rays = MakeRays();
  const auto& set = static_cast<const triangle_set_c&>(*sets.front());
  for (auto _ : _state)
    for (const bench_ray_t& ray : rays) {
      float distance;
      vector3_c normal;
      const vertex_t* corners[3];
      const bool hit = set.FindNearestIntersection(distance, normal, corners, ray.ray, false) && distance < ray.limit;
      benchmark::DoNotOptimize(hit);
    }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_PatchRaysEveryTriangle);

void BM_PatchRaysTree(benchmark::State& _state)
{
  const std::vector<primitive_set_ptr_c> sets = MakePatch();
  const std::vector<bench_ray_t> rays = MakeRays();
  const triangle_tree_c tree(sets);
  for (auto _ : _state)
    for (const bench_ray_t& ray : rays) {
      float distance;
      vector3_c normal;
      const vertex_t* corners[3];
      const bool hit = tree.FindNearestIntersection(distance, normal, corners, ray.ray, false, ray.limit);
      benchmark::DoNotOptimize(hit);
    }
  _state.SetItemsProcessed(int64_t(_state.iterations()) * int64_t(rays.size()));
}
BENCHMARK(BM_PatchRaysTree);

// Building the tree, once per patch the first time a ray reaches it.
void BM_PatchTreeBuild(benchmark::State& _state)
{
  const std::vector<primitive_set_ptr_c> sets = MakePatch();
  for (auto _ : _state) {
    triangle_tree_c tree(sets);
    benchmark::DoNotOptimize(&tree);
  }
}
BENCHMARK(BM_PatchTreeBuild);

} // namespace
