/*
 * Exercises the culling, fading, placement, ownership and storage of flares without a real scene
 * or renderer. Most tests build a camera and a flare, then call CalculateVisibility for the fade
 * factor or Cull for the resulting draw lists. Where clip planes, fog or occlusion matter, a fake
 * scene query is registered for the life of the test, and its public fields are changed between
 * cases. World transformations must be calculated before culling, since Cull is given no position
 * of its own. The later tests cover secondaries, deep copies, and the chunks a flare is written to
 * and read from.
 */
#include "scene/flare.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"

#include "support/usage_recording.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// A scene as flares see it: clip planes, a fog range and a ray test that
// hits whatever the test says, at a distance.
class fake_scene_query_c : public flare_scene_query_c {
public:
  // Registration is global, so one instance at a time should live in a test. The destructor puts
  // null back, because the object sits on a test's stack and a pointer left behind would dangle in
  // the next test.
  fake_scene_query_c() { RegisterFlareSceneQuery(this); }
  ~fake_scene_query_c() override { RegisterFlareSceneQuery(nullptr); }

  void GetClipPlanes(const scene_c*, float& _near, float& _far) const override
  {
    _near = near_clip;
    _far = far_clip;
  }
  bool GetFogRange(const scene_c*, float& _start, float& _end) const override
  {
    _start = fog_start;
    _end = fog_end;
    return fog;
  }
  // Records each ray and its limit before answering, which lets tests count the rays and prove
  // that none were cast. The limit is not applied here: a hit_distance beyond it is returned as it
  // stands, so the flare has to compare distances itself. FLT_MAX stands for no hit.
  float FindNearestHit(scene_c*, const ray_t& _ray, float _max_distance) const override
  {
    rays.push_back(_ray);
    limits.push_back(_max_distance);
    return blocks(_ray) ? hit_distance : FLT_MAX;
  }

  // The defaults match the near and far values MakeCamera passes to its projection, so a test that
  // changes nothing here clips the same range as the camera.
  float near_clip = 1.0f;
  float far_clip = FLT_MAX;
  bool fog = false;
  float fog_start = 0.0f;
  float fog_end = 0.0f;
  std::function<bool(const ray_t&)> blocks = [](const ray_t&) { return false; };
  float hit_distance = 50.0f;
  mutable std::vector<ray_t> rays;
  mutable std::vector<float> limits;
};

// A camera at the origin looking along +z at an 800 × 600 viewport: the
// right screen edge lies at x/z = 0.41667, the top edge at y/z = 0.3125.
camera_c MakeCamera()
{
  camera_c camera("eye");
  // The camera keeps its default position, so a flare's z is also its depth and its distance when
  // x and y are 0.
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, FLT_MAX);
  return camera;
}

std::unique_ptr<flare_c> MakeFlare(const vector3_c& _position, uint _flags = 0)
{
  auto flare = std::make_unique<flare_c>("sun", nullptr);
  flare->SetFlags(_flags);
  flare->position = _position;
  // Position is a plain field, so changing it does not move the flare in the world until this
  // call. A test that alters position or scale later has to repeat it.
  flare->CalculateWorldTransformation(nullptr);
  return flare;
}

// What one Cull call returned and the lists it filled. The pointers are borrowed: the flare and
// its secondaries must outlive this value.
struct culled_t {
  bool drawn = false;
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
};

// A depth of 0 culls the flare as a top-level object; a larger one culls it as if inside a group,
// which turns the occlusion test off. The scene is null, as the fake query ignores it.
culled_t Cull(flare_c& _flare, const camera_c& _camera, int _depth = 0)
{
  culled_t result;
  result.drawn = _flare.Cull(result.solid, result.translucent, nullptr, _camera, 0, _depth);
  return result;
}

TEST(Flare, IntensityZeroIsNeverDrawn)
{
  const camera_c camera = MakeCamera();
  // NaN is in the list because it compares false with everything: a check written as intensity <=
  // 0 would let it through, while one that demands intensity > 0 refuses it.
  for (float intensity : {0.0f, -1.0f, NAN}) {
    auto flare = MakeFlare({0, 0, 100});
    flare->intensity = intensity;
    EXPECT_FALSE(Cull(*flare, camera).drawn) << intensity;
    EXPECT_EQ(flare->GetClipFlags(), 0u);
  }
  auto flare = MakeFlare({0, 0, 100});
  const culled_t culled = Cull(*flare, camera);
  EXPECT_TRUE(culled.drawn);
  EXPECT_TRUE(culled.solid.empty()) << "flares are always translucent";
  ASSERT_EQ(culled.translucent.size(), 1u);
}

// Culling only chooses the flare for the pass; the renderer counts it when
// it draws it, so a flare that is culled in but never drawn reaches nothing.
TEST(Flare, CullingCountsNoDraw)
{
  const velmora_test::usage_recording_c recording;
  const camera_c camera = MakeCamera();
  auto flare = MakeFlare({0, 0, 100});
  ASSERT_TRUE(Cull(*flare, camera).drawn);
  EXPECT_EQ(velmora_test::UsageCount("draw", "flare"), 0);
}

TEST(Flare, FadesOffScreen)
{
  const camera_c camera = MakeCamera();
  // The extent is the tangent from the screen centre to its edge, so multiplying by the depth of
  // 100 gives the edge in world units: about 41.67 across and 31.25 up.
  const float edge_x = camera.GetHorizontalExtent() * 100.0f;
  const float edge_y = camera.GetVerticalExtent() * 100.0f;
  struct case_t {
    float x;
    float y;
    float visibility;
  };
  // Full visibility lasts up to the edge, then falls to 0 at 1.2 times the edge distance. At 1.1
  // times, half of that band is used up and 0.5 is left. The axes multiply, so a flare past both
  // edges gets 0.5 × 0.5 = 0.25.
  const case_t cases[] = {
      {0, 0, 1.0f},           {edge_x, 0, 1.0f},       {1.1f * edge_x, 0, 0.5f},   {0, -1.1f * edge_y, 0.5f},
      {1.1f * edge_x, 1.1f * edge_y, 0.25f}, {1.2f * edge_x, 0, 0.0f}, {0, 1.3f * edge_y, 0.0f},
  };
  for (const case_t& c : cases) {
    auto flare = MakeFlare({c.x, c.y, 100}, flare_fade_off_screen);
    EXPECT_NEAR(flare->CalculateVisibility(nullptr, camera, {c.x, c.y, 100}, 0), c.visibility, 1e-4f)
        << c.x << " " << c.y;
    // Cull works out the visibility from the flare's own position, so this ties its decision to
    // the value checked above: a flare faded to exactly 0 must be left out.
    EXPECT_EQ(Cull(*flare, camera).drawn, c.visibility > 0.0f) << c.x << " " << c.y;
  }
  auto flare = MakeFlare({1.5f * edge_x, 0, 100});
  EXPECT_EQ(flare->CalculateVisibility(nullptr, camera, {1.5f * edge_x, 0, 100}, 0), 1.0f)
      << "without the flag the screen edge does not matter";
}

TEST(Flare, FadesInFog)
{
  fake_scene_query_c scene;
  scene.fog_start = 100.0f;
  scene.fog_end = 200.0f;
  const camera_c camera = MakeCamera();
  struct case_t {
    bool fog_on;
    uint flags;
    float distance;
    float visibility;
  };
  // With fog from 100 to 200, a distance of 150 is halfway in and gives (200 - 150) / 100 = 0.5.
  // Nearer than the start gives 1 and the end itself 0. The last two cases show that both the
  // scene's fog and the flare's flag are needed.
  const case_t cases[] = {
      {true, flare_fade_in_fog, 150, 0.5f}, {true, flare_fade_in_fog, 90, 1.0f}, {true, flare_fade_in_fog, 200, 0.0f},
      {false, flare_fade_in_fog, 150, 1.0f}, {true, 0, 150, 1.0f},
  };
  for (const case_t& c : cases) {
    scene.fog = c.fog_on;
    auto flare = MakeFlare({0, 0, c.distance}, c.flags);
    // An intensity of 2 shows that the fade is a factor and the result is not clamped to 1: before
    // the fog starts, the expected value is 2.
    flare->intensity = 2.0f;
    EXPECT_FLOAT_EQ(flare->CalculateVisibility(nullptr, camera, {0, 0, c.distance}, 0), 2.0f * c.visibility)
        << c.distance;
  }
  scene.fog_start = 200.0f;
  scene.fog_end = 100.0f;
  scene.fog = true;
  auto flare = MakeFlare({0, 0, 150}, flare_fade_in_fog);
  EXPECT_EQ(flare->CalculateVisibility(nullptr, camera, {0, 0, 150}, 0), 1.0f)
      << "a reversed range divides by nothing";
}

TEST(Flare, FadesBehindObjects)
{
  fake_scene_query_c scene;
  const camera_c camera = MakeCamera();
  const vector3_c at(0, 0, 100);
  struct case_t {
    const char* name;
    std::function<bool(const ray_t&)> blocks;
    float hit_distance;
    float visibility;
  };
  // Nine rays form a 3 × 3 grid, and the expected values fit weights of 1 2 1, 2 4 2, 1 2 1 over
  // 16. The left column blocks 1 + 2 + 1 = 4 of 16 and leaves 0.75; the top row does the same, and
  // so does the centre alone with its weight of 4. A hit at 150 lies behind the flare at 100 and
  // hides nothing.
  const case_t cases[] = {
      {"nothing in the way", [](const ray_t&) { return false; }, 50, 1.0f},
      {"all covered", [](const ray_t&) { return true; }, 50, 0.0f},
      {"left column covered", [](const ray_t& _ray) { return _ray.direction.x < -1e-6f; }, 50, 0.75f},
      {"centre covered", [](const ray_t& _ray) { return std::fabs(_ray.direction.x) < 1e-6f &&
                                                        std::fabs(_ray.direction.y) < 1e-6f; }, 50, 0.75f},
      {"top row covered", [](const ray_t& _ray) { return _ray.direction.y > 1e-6f; }, 50, 0.75f},
      {"hits beyond the flare", [](const ray_t&) { return true; }, 150, 1.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    scene.blocks = c.blocks;
    scene.hit_distance = c.hit_distance;
    // Cleared for each case, so that the count of nine below belongs to a single visibility
    // calculation.
    scene.rays.clear();
    auto flare = MakeFlare(at, flare_fade_behind_objects);
    EXPECT_FLOAT_EQ(flare->CalculateVisibility(nullptr, camera, at, 0), c.visibility);
    ASSERT_EQ(scene.rays.size(), 9u);
    EXPECT_FLOAT_EQ(scene.limits[0], 100.0f) << "the test reaches as far as the flare";
    for (const ray_t& ray : scene.rays) {
      EXPECT_EQ(ray.origin, vector3_c(0, 0, 0));
      EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-6f);
    }
  }

  // The samples spread 0.005 of the view window around the flare.
  EXPECT_NEAR(scene.rays[0].direction.x * 100.0f, -0.005f * camera.GetHorizontalExtent() * 100.0f, 1e-4f);
  // The first ray goes to the top left sample, hence the negative x and positive y. The direction
  // is so close to +z that multiplying it by 100 gives the offset at the flare's depth, about
  // 0.156 upwards, well within the tolerance.
  EXPECT_NEAR(scene.rays[0].direction.y * 100.0f, 0.005f * camera.GetVerticalExtent() * 100.0f, 1e-4f);

  // Everything is now blocked at 50, so a flare that did cast rays would vanish. The same flare is
  // drawn at depth 1 and hidden at depth 0, which shows that the depth makes the difference.
  scene.rays.clear();
  scene.blocks = [](const ray_t&) { return true; };
  scene.hit_distance = 50;
  auto grouped = MakeFlare(at, flare_fade_behind_objects);
  EXPECT_EQ(grouped->CalculateVisibility(nullptr, camera, at, 1), 1.0f);
  EXPECT_TRUE(Cull(*grouped, camera, 1).drawn) << "a flare inside a group is never occlusion-tested";
  EXPECT_TRUE(scene.rays.empty());
  EXPECT_FALSE(Cull(*grouped, camera, 0).drawn);
}

TEST(Flare, ClipPlanes)
{
  fake_scene_query_c scene;
  scene.near_clip = 10.0f;
  scene.far_clip = 200.0f;
  const camera_c camera = MakeCamera();
  // The near plane is exclusive and the far plane inclusive: a flare at exactly 10 is dropped,
  // while one at exactly 200 is still drawn.
  const std::pair<float, bool> cases[] = {{5, false}, {10, false}, {10.5f, true}, {200, true}, {201, false}};
  for (const auto& [z, drawn] : cases) {
    auto flare = MakeFlare({0, 0, z});
    EXPECT_EQ(Cull(*flare, camera).drawn, drawn) << z;
  }
  auto behind = MakeFlare({0, 0, -50});
  // Takes the fake away while it is still alive. Its destructor registers null a second time,
  // which changes nothing.
  RegisterFlareSceneQuery(nullptr);
  EXPECT_FALSE(Cull(*behind, camera).drawn) << "without a scene the near plane of a new scene holds";
}

TEST(Flare, SizeAndViewTransformation)
{
  camera_c camera = MakeCamera();
  struct case_t {
    uint flags;
    float size;
  };
  // intensity 0.5 × nominal distance 4 = 2; on screen × depth 100 / zoom.
  const case_t cases[] = {{0, 2.0f * 100.0f / 3.2f}, {flare_fade_with_distance, 2.0f / 3.2f}};
  // Without the flag, the world size grows with depth, 2 × 100 / 3.2 = 62.5, which keeps the size
  // on screen constant. With it, the world size stays at 2 / 3.2 = 0.625, so the flare shrinks on
  // screen as it moves away.
  for (const case_t& c : cases) {
    auto flare = MakeFlare({10, 0, 100}, c.flags);
    flare->intensity = 0.5f;
    flare->SetNominalDistance(4.0f);
    flare->SetDistortionFactor(2.0f);
    flare->scale = {1, 3, 1};
    flare->CalculateWorldTransformation(nullptr);
    // Culling has to come first: GetSize and GetViewTransformation take no camera, so they report
    // what the last cull worked out.
    ASSERT_TRUE(Cull(*flare, camera).drawn);
    EXPECT_FLOAT_EQ(flare->GetSize(), c.size);
    matrix34_c expected;
    // The distortion factor widens x alone: 1 × 2 × size across against 3 × size up, or 125 by
    // 187.5 in the first case. The z scale does not depend on the size.
    expected.SetScale(vector3_c(2.0f * c.size, 3.0f * c.size, 1.0f));
    expected.SetTranslationPart(vector3_c(10, 0, 100));
    EXPECT_EQ(flare->GetViewTransformation(), expected);
  }

  flare_c flare("f", nullptr);
  // Zero and negative values are both raised to FLT_EPSILON, so the two settings stay above zero
  // whatever a caller passes.
  flare.SetNominalDistance(0.0f);
  flare.SetDistortionFactor(-3.0f);
  EXPECT_EQ(flare.GetNominalDistance(), FLT_EPSILON);
  EXPECT_EQ(flare.GetDistortionFactor(), FLT_EPSILON);
}

TEST(Flare, SecondariesLineUpThroughTheCentre)
{
  camera_c camera = MakeCamera();
  // Moving the camera back puts the flare at depth 100 while its z is 0. Both calculations are
  // repeated so that the matrices follow the new position.
  camera.position = {0, 0, -100};
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, FLT_MAX);

  auto flare = MakeFlare({30, 20, 0});
  flare->intensity = 0.8f;
  flare->dissolve = 0.5f;
  flare_c* centre = flare->AddSecondary("centre");
  flare_c* mirror = flare->AddSecondary("mirror");
  // The offset scales the main flare's distance from the camera's axis. From (30, 20), -1 gives
  // (-30, -20), 0.5 gives (15, 10), and the offset of 0 left on the first secondary puts it on the
  // axis.
  mirror->offset = -1.0f;
  flare_c* halfway = flare->AddSecondary("halfway");
  halfway->offset = 0.5f;
  halfway->SetFlags(flare_fade_behind_objects);
  flare->Animate(2.0f);

  fake_scene_query_c scene;
  scene.blocks = [](const ray_t&) { return true; };
  // The main flare must not test occlusion here, so a recorded ray could come only from the
  // secondary that carries the flag.
  flare->ClearFlags(flare_fade_behind_objects);
  const culled_t culled = Cull(*flare, camera);
  ASSERT_TRUE(culled.drawn);
  EXPECT_TRUE(scene.rays.empty()) << "secondaries skip the occlusion test";
  ASSERT_EQ(culled.translucent.size(), 4u);
  EXPECT_EQ(culled.translucent.back(), flare.get()) << "the main flare after its secondaries";
  EXPECT_EQ(culled.translucent[0], centre);

  EXPECT_EQ(centre->position, vector3_c(0, 0, 0)) << "on the camera's axis at the main flare's depth";
  EXPECT_EQ(mirror->position, vector3_c(-30, -20, 0)) << "mirrored through the screen centre";
  EXPECT_EQ(halfway->position, vector3_c(15, 10, 0));
  // The main flare's dissolve of 0.5 combines with its visibility of 0.8: 0.5 × 0.8 = 0.4 remains,
  // so the secondary is dissolved by 0.6.
  EXPECT_FLOAT_EQ(centre->dissolve, 1.0f - 0.5f * 0.8f);
  EXPECT_EQ(centre->GetLocalTime(), 2.0f) << "animated with the main flare's local time";
  EXPECT_EQ(centre->GetWorldTransformation().GetTranslation(), vector3_c(0, 0, 0));
}

TEST(Flare, SecondaryOwnership)
{
  flare_c flare("f", nullptr);
  // Allocated with new because AddSecondary takes ownership of the pointer.
  auto* first = new flare_c("first", nullptr);
  flare.AddSecondary(first);
  flare.AddSecondary(first);
  // Accepting itself would make the flare its own owner, and it would then delete a stack object
  // on destruction.
  flare.AddSecondary(&flare);
  // The cast picks the overload that takes a flare; a bare nullptr would fit the one that takes a
  // name as well.
  flare.AddSecondary(static_cast<flare_c*>(nullptr));
  EXPECT_EQ(flare.GetSecondaryCount(), 1u) << "no flare twice, not itself, not null";
  flare_c* second = flare.AddSecondary("second");
  EXPECT_EQ(flare.FindSecondary("SECOND"), second) << "names compare without regard to case";
  EXPECT_EQ(flare.FindSecondary("third"), nullptr);
  // Two secondaries are held at this point, so index 2 is the first past the end and yields null
  // instead of reading beyond the list.
  EXPECT_EQ(flare.GetSecondary(2), nullptr);

  flare_c other("other", nullptr);
  EXPECT_EQ(flare.RemoveSecondary(&other), nullptr);
  // Removing hands ownership back to the caller, hence the unique_ptr. The remaining secondary
  // moves down to index 0.
  std::unique_ptr<flare_c> removed(flare.RemoveSecondary(first));
  EXPECT_EQ(removed.get(), first);
  EXPECT_EQ(flare.GetSecondary(0), second);
  flare.DeleteSecondary(second);
  EXPECT_EQ(flare.GetSecondaryCount(), 0u);
  // Deleting a flare that is not a secondary must do nothing: this one lives on the stack, and
  // freeing it would be undefined behaviour.
  flare.DeleteSecondary(&other);
}

TEST(Flare, CopiesAreDeep)
{
  recording_renderer_c renderer;
  flare_c flare("f", &renderer);
  flare.SetColorMap("glow.png");
  flare.AddSecondary("halo")->SetColorMap("halo.png");
  flare.intensity = 0.5f;
  flare.offset = 0.25f;
  std::unique_ptr<null_object_c> clone(flare.Clone());
  auto* copy = dynamic_cast<flare_c*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->intensity, 0.5f);
  EXPECT_EQ(copy->offset, 0.25f);
  ASSERT_EQ(copy->GetSecondaryCount(), 1u);
  EXPECT_NE(copy->GetSecondary(0), flare.GetSecondary(0));
  EXPECT_NE(copy->GetMap(), flare.GetMap());
  // The original acquired textures 0 and 1 for its own map and its secondary's; the clone acquired
  // 2 and 3.
  EXPECT_EQ(renderer.textures.size(), 4u);
  clone.reset();
  // Destroying the clone releases its own two textures once each, its secondary's included.
  for (size_t i = 2; i < 4; ++i) EXPECT_EQ(renderer.textures[i]->releases, 1);
}

// A chain of flares, each the only secondary of the one before.
std::unique_ptr<flare_c> Chain(int _length)
{
  auto head = std::make_unique<flare_c>("0", nullptr);
  flare_c* last = head.get();
  // Each step adds to the flare just created, so a length of 3 gives 0 owning 1 owning 2. The head
  // owns the whole chain, directly or through its links.
  for (int i = 1; i < _length; ++i) last = last->AddSecondary(std::to_string(i).c_str());
  return head;
}

TEST(Flare, ChunkRoundTrip)
{
  recording_renderer_c renderer;
  flare_c flare("sun", nullptr);
  flare.intensity = 0.75f;
  flare.SetNominalDistance(3.0f);
  flare.SetDistortionFactor(1.5f);
  flare.offset = 0.5f;
  flare.SetFlags(flare_fade_in_fog | flare_fade_off_screen);
  flare_def_c drawing;
  drawing.glow_color = vector3_c(1, 0.5f, 0);
  flare.SetFlareMap(drawing, 32);
  flare_c* halo = flare.AddSecondary("halo");
  halo->offset = -0.5f;
  halo->SetColorMap("halo.png");
  flare.AddSecondary("ring")->AddSecondary("inner");

  ofs_file_c out;
  flare.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  // Written without a renderer and read with one, so the renderer must come from the Read call and
  // reach the secondaries too.
  std::unique_ptr<flare_c> copy(flare_c::Read(in, &renderer));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_STREQ(copy->name.GetData(), "sun");
  EXPECT_EQ(copy->intensity, 0.75f);
  EXPECT_EQ(copy->GetNominalDistance(), 3.0f);
  EXPECT_EQ(copy->GetDistortionFactor(), 1.5f);
  EXPECT_EQ(copy->offset, 0.5f);
  EXPECT_EQ(copy->GetFlags(), flare.GetFlags());
  ASSERT_NE(copy->GetMap(), nullptr);
  EXPECT_TRUE(copy->GetMap()->GetTextureDef(0)->flare_def == drawing);
  ASSERT_EQ(copy->GetSecondaryCount(), 2u);
  EXPECT_STREQ(copy->GetSecondary(0)->name.GetData(), "halo");
  EXPECT_EQ(copy->GetSecondary(0)->offset, -0.5f);
  EXPECT_NE(copy->GetSecondary(0)->GetMap(), nullptr);
  EXPECT_EQ(copy->GetSecondary(0)->GetRenderer(), &renderer);
  ASSERT_EQ(copy->GetSecondary(1)->GetSecondaryCount(), 1u);
  EXPECT_STREQ(copy->GetSecondary(1)->GetSecondary(0)->name.GetData(), "inner");
  // One texture for the drawn map of the main flare and one for the file map of its first
  // secondary; the other two flares have no map.
  EXPECT_EQ(renderer.textures.size(), 2u);
}

TEST(Flare, CorruptChunks)
{
  flare_c flare("sun", nullptr);
  ofs_file_c out;
  flare.Write(out);
  const std::string whole = velmora_test::Bytes(out);
  // Drops the 12-byte chunk header, so that the body can be extended and wrapped again with a
  // header that fits its new length.
  const std::string body = whole.substr(12);

  // A secondary of another version is dropped; what follows it is read.
  ofs_file_c map;
  still_map_c(texture_def_c("late.png", true, true), nullptr).Write(map);
  ofs_file_c extended;
  extended.Write(body.data(), static_cast<uint>(body.size()));
  // An empty chunk is nothing but its header, hence 12 bytes. The map and the valid secondary come
  // after it, so they are found only if the reader skips exactly this chunk.
  extended.Write(scene_test::EmptyChunk(flare_chunk.tag, 5).GetData(), 12);
  WriteSubChunk(extended, ChunkTag("colr"), map);
  ofs_file_c secondary_chunk;
  flare_c("kept", nullptr).Write(secondary_chunk);
  extended.Write(secondary_chunk.GetData(), secondary_chunk.GetSize());
  ofs_file_c file;
  WriteChunk(file, flare_chunk, extended);
  {
    ifs_file_c in(file.GetData(), file.GetSize());
    std::unique_ptr<flare_c> read(flare_c::Read(in, nullptr));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetSecondaryCount(), 1u);
    EXPECT_STREQ(read->GetSecondary(0)->name.GetData(), "kept");
    EXPECT_NE(read->GetMap(), nullptr);
  }

  // One byte short of what the header promises, which must raise an error instead of returning a
  // half-read flare.
  const std::string cut = whole.substr(0, whole.size() - 1);
  ifs_file_c truncated(cut.data(), static_cast<uint>(cut.size()));
  velmora_test::ExpectFileError([&] { return flare_c::Read(truncated, nullptr); },
                                file_error_c::cause_unexpected_end_of_file);

  const std::string old = velmora_test::Bytes(scene_test::EmptyChunk(flare_chunk.tag, 7));
  ifs_file_c refused(old.data(), static_cast<uint>(old.size()));
  // At the top level another version gives null, not an error, and the chunk is still consumed, so
  // a caller can go on with what follows it.
  EXPECT_EQ(flare_c::Read(refused, nullptr), nullptr);
  EXPECT_EQ(refused.GetRemaining(), 0u);
}

TEST(Flare, NestingIsLimited)
{
  // The main flare does not count as nesting: max_nesting secondaries below it make max_nesting +
  // 1 flares, the longest chain that can be read. Writing has no such limit, so the longer chain
  // reaches the reader and is refused there.
  for (const auto& [length, readable] : {std::pair{flare_c::max_nesting + 1, true},
                                         std::pair{flare_c::max_nesting + 2, false}}) {
    std::unique_ptr<flare_c> chain = Chain(length);
    ofs_file_c out;
    chain->Write(out);
    ifs_file_c in(out.GetData(), out.GetSize());
    if (!readable) {
      velmora_test::ExpectFileError([&] { return flare_c::Read(in, nullptr); }, file_error_c::cause_invalid_data);
      continue;
    }
    std::unique_ptr<flare_c> read(flare_c::Read(in, nullptr));
    ASSERT_NE(read, nullptr);
    // Starts at 1 for the head, then adds one for each secondary passed, which matches the way
    // Chain counts its length.
    int depth = 1;
    for (const flare_c* link = read.get(); link->GetSecondaryCount() > 0; link = link->GetSecondary(0)) ++depth;
    EXPECT_EQ(depth, length);
  }
}

} // namespace
