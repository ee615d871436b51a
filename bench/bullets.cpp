// A level frame of 1,000 live bullets among 200 collision bodies: each
// bullet flies and, up to 15 times a second, ray-tests the stretch it flew
// against the bodies the octree finds near it. Beside it, the same stretches
// tested against every body (brute force) and through the octree, which must
// find the same hits. Times are per iteration: one frame, or one pass over
// all 1,000 stretches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actors/class_table.h"
#include "actors/weapons/bullet.h"
#include "foundation/random.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "tests/support/memory_access.h"
#include "tests/world/world_fixtures.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/engine_services.h"
#include "world/game_math.h"
#include "world/gom.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace {

constexpr int bullet_count = 1000;
constexpr int body_count = 200;
constexpr float area = 1000.0f;
constexpr float frame_time = 1.0f / 60.0f;
// Bodies and shots share the middle of the game area, so that shots hit.
constexpr float crowd = 200.0f;

// A target that takes hits without dying.
class target_c : public game_object_c {
public:
  explicit target_c(int _uid)
  {
    creation_params_t params;
    params.class_id = MakeClassId("aipl");
    Init(params);
    target_number = _uid;
    SetBoundingBox(bounding_box_c({-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}));
  }
  void Hit(const vector3_c&, float, game_object_c*) override { ++hits; }
  int hits = 0;
};

// The closed cube of half size 5, twelve triangles.
std::unique_ptr<geom_object_c> MakeCube()
{
  auto set = std::make_shared<triangle_set_c>();
  for (int i = 0; i < 8; ++i) {
    vertex_t vertex;
    vertex.position = {i & 1 ? 5.0f : -5.0f, i & 2 ? 5.0f : -5.0f, i & 4 ? 5.0f : -5.0f};
    set->vertices.push_back(vertex);
  }
  set->triangles = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                    {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  geometry_def_c definition("cube");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets = {set};
  auto cube = std::make_unique<geom_object_c>("cube", nullptr);
  cube->CreateMesh("m", definition);
  return cube;
}

vector3_c RandomPoint(float _half)
{
  return {RandomFloat(-_half, _half), RandomFloat(-_half, _half), RandomFloat(-_half, _half)};
}

// The level: manager, octree, collision system, the bodies and the bullet
// type, made once for all benchmarks.
class bullet_level_c : public world_test::fake_level_services_c {
public:
  bullet_level_c()
  {
    RegisterGameObjectClasses();
    object_factory_c& factory = object_factory_c::GetInstance();
    if (factory.FindClass(MakeClassId("aipl")) == nullptr)
      factory.RegisterClass(MakeClassId("aipl"), {0, nullptr, generation_never});
    engine = std::make_unique<engine_services_c>(nullptr, nullptr);
    SetEngineServices(engine.get());
    engine->GetResourceCache().AddResource("models\\bolt.k7s", new null_object_c("bolt"));
    files->AddFile("data\\bolt.txt", "");
    param_set_c& set = param_registry_c::GetInstance().GetParamSet(MakeClassId("bull"), MakeClassId("bolt"));
    set.AddString(param_id_geom, "models\\bolt.k7s");
    set.AddString(param_id_scr, "data\\bolt.txt");
    set.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
    set.AddFloat(MakeClassId("spee"), 300.0f);
    set.AddFloat(MakeClassId("life"), 1000.0f);
    set.AddFloat(MakeClassId("powr"), 1.0f);

    objects.CreateOctree(vector3_c(-area, -area, -area), vector3_c(area, area, area), 6);
    collisions = std::make_unique<collision_manager_c>(objects.GetOctree());
    gom = &objects;
    collision_manager = collisions.get();
    cube = MakeCube();
    for (int i = 0; i < body_count; ++i) {
      auto target = std::make_unique<target_c>(i);
      target->SetPosition(RandomPoint(crowd));
      target->CreateCollisionBody(cube.get(), cube.get());
      collisions->AddBody(target->GetCollisionBody());
      objects.GetOctree()->AddGameObject(target.get(), nullptr);
      targets.push_back(std::move(target));
    }
  }
  ~bullet_level_c() override
  {
    objects.RemoveAllGameObjects();
    targets.clear();
    collisions.reset();
    SetEngineServices(nullptr);
    engine.reset();
  }

  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key) override
  {
    return collisions->CreateCollisionBody(_owner, _geometry, _key);
  }
  void DeleteCollisionBody(collision_body_c* _body) override { delete _body; }

  // Keeps the manager at the full count of bullets, new ones from the pool.
  void TopUp()
  {
    for (int live = objects.GetLiveCount(); live < bullet_count; ++live) {
      const vector3_c from = RandomPoint(crowd);
      FireBullet(MakeClassId("bull"), MakeClassId("bolt"), from, GetNormalized(RandomPoint(1.0f)), nullptr);
    }
  }

  // Held by pointer: a reader's destructor may throw.
  std::unique_ptr<velmora_test::memory_reader_c> files = std::make_unique<velmora_test::memory_reader_c>();
  std::unique_ptr<engine_services_c> engine;
  gom_c objects;
  std::unique_ptr<collision_manager_c> collisions;
  std::unique_ptr<geom_object_c> cube;
  std::vector<std::unique_ptr<target_c>> targets;
};

bullet_level_c& Level()
{
  static bullet_level_c* level = new bullet_level_c(); // lives to the end of the run
  return *level;
}

void BM_LevelFrameWith1000Bullets(benchmark::State& _state)
{
  bullet_level_c& level = Level();
  float time = 1.0f;
  level.TopUp();
  for (auto _ : _state) {
    level.objects.Process(time);
    time += frame_time;
    level.TopUp();
  }
  _state.counters["bullets"] = static_cast<double>(level.objects.GetLiveCount());
}
BENCHMARK(BM_LevelFrameWith1000Bullets)->Unit(benchmark::kMicrosecond);

// Stretches of a third of a second of flight at 300 units per second.
struct stretch_t {
  vector3_c start, end;
};

const std::vector<stretch_t>& Stretches()
{
  static const std::vector<stretch_t> stretches = [] {
    std::vector<stretch_t> list;
    for (int i = 0; i < bullet_count; ++i) {
      const vector3_c start = RandomPoint(crowd);
      list.push_back({start, start + GetNormalized(RandomPoint(1.0f)) * 100.0f});
    }
    return list;
  }();
  return stretches;
}

// Along the stretch only: a bullet's test reaches a tenth further, but what
// lies there is found by its next test, and the octree box around the
// stretch need not hold it.
bool RayHits(collision_body_c* _body, const stretch_t& _stretch)
{
  collision_ray_t ray;
  ray.origin = _stretch.start;
  ray.direction = GetNormalized(_stretch.end - _stretch.start);
  ray.max_distance = (_stretch.end - _stretch.start).Length();
  collision_hit_t hit;
  return _body->RayCollision(ray, hit);
}

int CountHitsThroughOctree(bullet_level_c& _level)
{
  int hits = 0;
  std::vector<game_object_c*> found;
  const vector3_c margin(2.0f, 2.0f, 2.0f);
  for (const stretch_t& stretch : Stretches()) {
    found.clear();
    const vector3_c low(std::min(stretch.start.x, stretch.end.x), std::min(stretch.start.y, stretch.end.y),
                        std::min(stretch.start.z, stretch.end.z));
    const vector3_c high(std::max(stretch.start.x, stretch.end.x), std::max(stretch.start.y, stretch.end.y),
                         std::max(stretch.start.z, stretch.end.z));
    _level.objects.GetOctree()->GetGameObjects(bounding_box_c(low - margin, high + margin), found, nullptr);
    for (game_object_c* object : found) {
      if (object->GetCollisionBody() != nullptr && RayHits(object->GetCollisionBody(), stretch))
        ++hits;
    }
  }
  return hits;
}

int CountHitsBruteForce(bullet_level_c& _level)
{
  int hits = 0;
  for (const stretch_t& stretch : Stretches()) {
    for (const auto& target : _level.targets) {
      if (RayHits(target->GetCollisionBody(), stretch))
        ++hits;
    }
  }
  return hits;
}

void CheckSameHits(benchmark::State& _state, bullet_level_c& _level)
{
  const int octree_hits = CountHitsThroughOctree(_level), brute_hits = CountHitsBruteForce(_level);
  if (octree_hits != brute_hits)
    _state.SkipWithError(("octree and brute force disagree: " + std::to_string(octree_hits) + " against " +
                          std::to_string(brute_hits))
                             .c_str());
  _state.counters["hits"] = octree_hits;
}

void BM_StretchesThroughOctree(benchmark::State& _state)
{
  bullet_level_c& level = Level();
  CheckSameHits(_state, level);
  for (auto _ : _state)
    benchmark::DoNotOptimize(CountHitsThroughOctree(level));
}
BENCHMARK(BM_StretchesThroughOctree)->Unit(benchmark::kMicrosecond);

void BM_StretchesBruteForce(benchmark::State& _state)
{
  bullet_level_c& level = Level();
  CheckSameHits(_state, level);
  for (auto _ : _state)
    benchmark::DoNotOptimize(CountHitsBruteForce(level));
}
BENCHMARK(BM_StretchesBruteForce)->Unit(benchmark::kMicrosecond);

} // namespace
