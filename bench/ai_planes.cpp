// A dogfight of AI planes, two teams over flat ground, for 60 s of level
// time at 60 frames a second (BM_AiDogfight): every frame the planes think, steer and fire
// (their Update), the scheduler delivers the scans due (at most three a
// frame, as in the level), the game-object manager flies weapons and
// bullets and the collision manager steps. The benchmark's time is one
// whole run; the counters give the AI's share of a frame (plane updates and
// scans) against the whole frame, per frame, for 10 to 200 planes.
// BM_AiScan times one scan of every plane when the planes are spread over
// the whole area instead: the octree keeps each scan to the planes near it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "actors/class_table.h"
#include "actors/plane_ai.h"
#include "app/scheduler.h"
#include "foundation/random.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/ray.h"
#include "tests/support/memory_access.h"
#include "tests/world/world_fixtures.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace {

constexpr float area = 6000.0f;
constexpr float frame_time = 1.0f / 60.0f;
constexpr int frames = 60 * 60;
// The planes start inside this distance of the dogfight's centre.
constexpr float crowd = 1200.0f;
const vector3_c centre(0.0f, 800.0f, 0.0f);

using scheduler_c = basic_scheduler_c<game_object_c, game_event_t>;

// The closed cube of the half size, twelve triangles.
std::unique_ptr<geom_object_c> MakeCube(const char* _name, float _half)
{
  auto set = std::make_shared<triangle_set_c>();
  for (int i = 0; i < 8; ++i) {
    vertex_t vertex;
    vertex.position = {i & 1 ? _half : -_half, i & 2 ? _half : -_half, i & 4 ? _half : -_half};
    set->vertices.push_back(vertex);
  }
  set->triangles = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                    {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  geometry_def_c definition(_name);
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets = {set};
  auto cube = std::make_unique<geom_object_c>(_name, nullptr);
  cube->CreateMesh("m", definition);
  return cube;
}

// The level of the dogfight: manager, octree, collisions, a real scheduler
// and ground at height 0.
class dogfight_level_c : public world_test::fake_level_services_c {
public:
  // The planes start within _spread of the centre horizontally.
  explicit dogfight_level_c(int _planes, float _spread = crowd)
  {
    SetRandomSeed(12345);
    RegisterGameObjectClasses();
    param_registry_c::GetInstance().Clear();
    engine = std::make_unique<engine_services_c>(nullptr, nullptr);
    SetEngineServices(engine.get());
    resource_cache_c& cache = engine->GetResourceCache();
    auto* model = new aggregate_c("aiplane", nullptr);
    model->AddObject(MakeCube("body", 3.0f).release());
    model->AddObject(new null_object_c("gun"));
    cache.AddResource("models\\aiplane.k7s", model);
    cache.AddResource("models\\aiplane_col.k7s", MakeCube("col", 3.0f).release());
    cache.AddResource("models\\bolt.k7s", new null_object_c("bolt"));

    files->AddFile("data\\bolt.txt", "");
    param_set_c& bolt = param_registry_c::GetInstance().GetParamSet(MakeClassId("bull"), MakeClassId("bolt"));
    bolt.AddString(param_id_geom, "models\\bolt.k7s");
    bolt.AddString(param_id_scr, "data\\bolt.txt");
    bolt.AddVector(MakeClassId("scal"), vector3_c(1.0f, 1.0f, 1.0f));
    bolt.AddFloat(MakeClassId("spee"), 350.0f);
    bolt.AddFloat(MakeClassId("life"), 2.0f);
    bolt.AddFloat(MakeClassId("powr"), 1.0f);
    files->AddFile("data\\gun.txt", "charging_stage 0.1 bolt\nrange 600\nreload_delay 0.25\n");
    param_registry_c::GetInstance().GetParamSet(MakeClassId("lsrg"), MakeClassId("gun")).AddString(
        param_id_scr, "data\\gun.txt");
    files->AddFile("data\\fighter.txt", "collision_model models\\aiplane_col.k7s\nmin_speed 40\nmax_speed 120\n"
                                        "max_acceleration 40\nweapon_slot 0 gun\nadd_weapon lsrg gun\n");
    param_set_c& fighter = param_registry_c::GetInstance().GetParamSet(MakeClassId("aipl"), MakeClassId("fght"));
    fighter.AddString(param_id_geom, "models\\aiplane.k7s");
    fighter.AddString(param_id_scr, "data\\fighter.txt");
    fighter.AddFloat(MakeClassId("mass"), 10.0f);

    objects.CreateOctree(vector3_c(-area, -area, -area), vector3_c(area, area, area), 6);
    collisions = std::make_unique<collision_manager_c>(objects.GetOctree());
    collisions->SetResponseKind(MakeClassId("aipl"), MakeClassId("aipl"), 0);
    gom = &objects;
    collision_manager = collisions.get();
    scheduler.SetMaxEventsPerTick(3);

    for (int i = 0; i < _planes; ++i) {
      creation_params_t params;
      params.class_id = MakeClassId("aipl");
      params.param_id = MakeClassId("fght");
      params.scale = 1.0f;
      params.position = centre + vector3_c(RandomFloat(-_spread, _spread), RandomFloat(-200.0f, 200.0f),
                                           RandomFloat(-_spread, _spread));
      params.orientation = euler_c(RandomFloat(-3.14f, 3.14f), 0.0f, 0.0f);
      auto plane = std::make_unique<game_object_plane_ai2_c>();
      plane->Init(params);
      plane->SetTeam(i % 2 == 0 ? 1 : -1);
      // Nobody falls: the run measures the fight, not the wrecks.
      plane->start_energy = plane->energy = 1.0e9f;
      plane->Patrol(centre, 600.0f);
      planes.push_back(std::move(plane));
    }
  }
  ~dogfight_level_c() override
  {
    objects.RemoveAllGameObjects();
    for (auto& plane : planes)
      plane->Remove();
    planes.clear();
    collisions.reset();
    SetEngineServices(nullptr);
    engine.reset();
    param_registry_c::GetInstance().Clear();
  }

  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key) override
  {
    return collisions->CreateCollisionBody(_owner, _geometry, _key);
  }
  void DeleteCollisionBody(collision_body_c* _body) override { delete _body; }
  int FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, float _range, bool) override
  {
    if (_ray.direction.y >= 0.0f)
      return 0;
    const float distance = _ray.origin.y / -_ray.direction.y;
    if (distance < 0.0f || distance > _range)
      return 0;
    _hit.distance = distance;
    _hit.normal = vector3_c(0.0f, 1.0f, 0.0f);
    return 1;
  }
  void ScheduleEvent(game_object_c* _object, float _delay, float _value) override
  {
    game_event_t event;
    event.code = TIME;
    event.value = _value;
    // As the level does: one chain per plane and value.
    scheduler.ScheduleUnlessPending(_object, _delay, event);
  }
  void RemoveEvents(game_object_c* _object) override { scheduler.RemoveEvents(_object); }
  float GetDispersion(float _distance) const override { return _distance * 0.01f; }

  // One frame; the AI's part is timed into ai_seconds.
  void Frame()
  {
    level_time += frame_time;
    const auto start = std::chrono::steady_clock::now();
    for (auto& plane : planes)
      plane->Update(level_time);
    scheduler.Tick(level_time);
    ai_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    objects.Process(level_time);
    collisions->Tick(level_time);
  }

  // Held by pointer: a reader's destructor may throw.
  std::unique_ptr<velmora_test::memory_reader_c> files = std::make_unique<velmora_test::memory_reader_c>();
  std::unique_ptr<engine_services_c> engine;
  gom_c objects;
  std::unique_ptr<collision_manager_c> collisions;
  scheduler_c scheduler;
  std::vector<std::unique_ptr<game_object_plane_ai2_c>> planes;
  double ai_seconds = 0.0;
};

void BM_AiDogfight(benchmark::State& _state)
{
  const int count = int(_state.range(0));
  double ai_seconds = 0.0;
  double total_seconds = 0.0;
  size_t candidates = 0;
  for (auto _ : _state) {
    _state.PauseTiming();
    auto level = std::make_unique<dogfight_level_c>(count);
    _state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame)
      level->Frame();
    total_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ai_seconds += level->ai_seconds;
    for (const auto& plane : level->planes)
      candidates += plane->GetCandidates().size();
    _state.PauseTiming();
    level.reset();
    _state.ResumeTiming();
  }
  const double runs = double(_state.iterations());
  _state.counters["ai_us_per_frame"] = 1.0e6 * ai_seconds / (runs * frames);
  _state.counters["frame_us"] = 1.0e6 * total_seconds / (runs * frames);
  _state.counters["ai_share"] = total_seconds > 0.0 ? ai_seconds / total_seconds : 0.0;
  _state.counters["ai_us_per_plane_frame"] = 1.0e6 * ai_seconds / (runs * frames * count);
  _state.counters["candidates_per_plane"] = double(candidates) / (runs * count);
}
BENCHMARK(BM_AiDogfight)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AiScan(benchmark::State& _state)
{
  const int count = int(_state.range(0));
  dogfight_level_c level(count, area - 1000.0f);
  size_t found = 0;
  for (auto _ : _state) {
    for (auto& plane : level.planes) {
      plane->ScanForEnemies();
      found += plane->GetCandidates().size();
    }
  }
  const double scans = double(_state.iterations()) * count;
  _state.counters["candidates_per_scan"] = double(found) / scans;
  // Seconds per scan.
  _state.counters["per_scan"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AiScan)->Arg(10)->Arg(50)->Arg(200)->Arg(800)->Unit(benchmark::kMicrosecond);

} // namespace
