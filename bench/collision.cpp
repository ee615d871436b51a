// The triangle-model queries against testing every triangle (pair), on
// models of a few thousand triangles. Every benchmark iteration is one
// query, so the reported time is nanoseconds per query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/collision/collide.h"
#include "tests/platform/collision_fixture.h"

namespace {

using namespace collision_fixture;

// A closed sphere of radius 1 from _rings x _segments quads, each two
// triangles (the poles' slivers kept, as a modelling tool leaves them).
soup_t MakeSphere(int _rings, int _segments)
{
  auto at = [&](int _ring, int _segment) {
    const float theta = 3.14159265f * _ring / _rings, phi = 6.28318531f * _segment / _segments;
    return v3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
  };
  soup_t sphere;
  for (int r = 0; r < _rings; ++r) {
    for (int s = 0; s < _segments; ++s) {
      const v3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      sphere.push_back({{a, b, c}});
      sphere.push_back({{a, c, d}});
    }
  }
  return sphere;
}

struct scene_t {
  soup_t soup_a, soup_b;
  triangle_model_c model_a, model_b;
  std::vector<collision_transform_t> places; // for the second model
  std::vector<v3> ray_origins, ray_directions;
};

// Two spheres of 3200 triangles; the second placed at 64 spots around the
// first, turned and moved, all of them crossing it along a circle.
const scene_t& Scene()
{
  static const scene_t scene = [] {
    scene_t s;
    random_source_c random(2026);
    s.soup_a = MakeSphere(40, 40);
    s.soup_b = s.soup_a;
    s.model_a = MakeModel(s.soup_a, 0);
    s.model_b = MakeModel(s.soup_b, 0);
    for (int i = 0; i < 64; ++i) {
      v3 offset = random.GetVector(-1, 1);
      const float length = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
      offset = {offset.x * 1.5f / length, offset.y * 1.5f / length, offset.z * 1.5f / length};
      s.places.push_back(MakeTransform(random, random.Get(0, 3), 1, offset));
    }
    for (int i = 0; i < 256; ++i) {
      const v3 origin = random.GetVector(-4, 4), target = random.GetVector(-1, 1);
      s.ray_origins.push_back(origin);
      s.ray_directions.push_back({target.x - origin.x, target.y - origin.y, target.z - origin.z});
    }
    return s;
  }();
  return scene;
}

void TreeAllContacts(benchmark::State& _state)
{
  const scene_t& s = Scene();
  std::vector<triangle_contact_t> contacts;
  std::size_t i = 0, total = 0;
  for (auto _ : _state) {
    total += CollideModels(s.model_a, {}, s.model_b, s.places[i++ % s.places.size()], contact_mode_e::all_contacts,
                           contacts);
    benchmark::DoNotOptimize(contacts.data());
  }
  _state.counters["contacts"] = double(total) / double(_state.iterations());
}

void TreeFirstContact(benchmark::State& _state)
{
  const scene_t& s = Scene();
  std::vector<triangle_contact_t> contacts;
  std::size_t i = 0;
  for (auto _ : _state) {
    CollideModels(s.model_a, {}, s.model_b, s.places[i++ % s.places.size()], contact_mode_e::first_contact,
                  contacts);
    benchmark::DoNotOptimize(contacts.data());
  }
}

// The second sphere just outside the first: the boxes overlap, no triangle
// touches, so every query walks the tree to the end.
void TreeNearMiss(benchmark::State& _state)
{
  const scene_t& s = Scene();
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const collision_transform_t place = collision_transform_t::FromRotation(identity, {1.45f, 1.45f, 0});
  std::vector<triangle_contact_t> contacts;
  for (auto _ : _state) {
    CollideModels(s.model_a, {}, s.model_b, place, contact_mode_e::all_contacts, contacts);
    benchmark::DoNotOptimize(contacts.data());
  }
}

void BruteForceAllContacts(benchmark::State& _state)
{
  const scene_t& s = Scene();
  std::size_t i = 0;
  for (auto _ : _state) {
    const auto contacts = BruteForceContacts(s.soup_a, {}, 0, s.soup_b, s.places[i++ % s.places.size()], 0);
    benchmark::DoNotOptimize(contacts.data());
  }
}

void TreeNearestRay(benchmark::State& _state)
{
  const scene_t& s = Scene();
  const collision_transform_t& place = s.places[0];
  triangle_ray_hit_t hit;
  std::size_t i = 0;
  for (auto _ : _state) {
    const std::size_t r = i++ % s.ray_origins.size();
    benchmark::DoNotOptimize(IntersectRayModel(s.model_b, place, s.ray_origins[r], s.ray_directions[r], 0, INFINITY,
                                               ray_hit_mode_e::nearest_hit, hit));
  }
}

void BruteForceNearestRay(benchmark::State& _state)
{
  const scene_t& s = Scene();
  const collision_transform_t& place = s.places[0];
  std::size_t i = 0;
  for (auto _ : _state) {
    const std::size_t r = i++ % s.ray_origins.size();
    double distance;
    benchmark::DoNotOptimize(
        BruteForceRay(s.soup_b, place, s.ray_origins[r], s.ray_directions[r], 0, INFINITY, distance));
  }
}

} // namespace

BENCHMARK(TreeAllContacts);
BENCHMARK(TreeFirstContact);
BENCHMARK(TreeNearMiss);
BENCHMARK(BruteForceAllContacts)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeNearestRay);
BENCHMARK(BruteForceNearestRay);
