/*
 * Checks the scene's work for one frame: mapping time, sorting by depth, clearing, ordering the
 * passes, choosing lights and shadows, picking, finding collision pairs and drawing one scene over
 * another. The drawing tests build on frame_t, and its Frame runs Clear, Advance, Prepare and
 * Render in that order. Results are read from two records: the drawables' log tells who was drawn
 * in which pass, the recording renderer tells what it was asked to do. Prepare fills the lists
 * that Render and Pick work from, so it has to come before them. Collision tests use colliders_t,
 * which has neither camera nor renderer.
 */
#include <cfloat>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene_fixtures.h"

#include "scene/camera.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/light.h"
#include "scene/process.h"
#include "scene/scene.h"
#include "support/recording_renderer.h"

namespace {

using scene_test::fake_drawable_c;
using velmora_test::recording_renderer_c;

// Records the time of each Advance, so a test sees both the value a process is given and how often
// it is called.
class advance_log_process_c : public process_c {
public:
  explicit advance_log_process_c(std::vector<float>* _times) : process_c("times"), times(_times) {}
  process_c* Clone() const override { return new advance_log_process_c(*this); }
  void Save(const char*) const override {}
  void Write(ofs_file_c&) const override {}
  void Advance(float _time) override { times->push_back(_time); }
  void Prepare(scene_c*) override {}

  std::vector<float>* times;
};

TEST(ScenePassesTest, AdvanceMapsTimeIntoTheRange)
{
  struct case_t {
    const char* name;
    float offset;
    float start;
    float end;
    bool looping;
    float time;
    float local;
  };
  // The local time is start + (time − offset), then brought into the range. For 2 to 5, time 4
  // gives 6, which loops back by the length 3 to 3 or is clamped to 5; time 9 gives 11, three
  // whole lengths past the start, and loops to 2. A time before the start is held there even with
  // looping on: 1 − 2 = −1 becomes 0. An empty range has no length to wrap by and stays at its
  // start.
  const case_t cases[] = {
      {"inside_range", 0.0f, 2.0f, 5.0f, false, 1.0f, 3.0f},
      {"past_end_looping", 0.0f, 2.0f, 5.0f, true, 4.0f, 3.0f},
      {"past_end_clamped", 0.0f, 2.0f, 5.0f, false, 4.0f, 5.0f},
      {"far_past_end_looping", 0.0f, 2.0f, 5.0f, true, 9.0f, 2.0f},
      {"far_past_end_clamped", 0.0f, 2.0f, 5.0f, false, 9.0f, 5.0f},
      {"before_start", 0.0f, 2.0f, 5.0f, false, -4.0f, 2.0f},
      {"empty_range", 0.0f, 5.0f, 5.0f, true, 3.0f, 5.0f},
      {"defaults_with_offset", 2.0f, 0.0f, FLT_MAX, true, 7.0f, 5.0f},
      {"defaults_never_below_zero", 2.0f, 0.0f, FLT_MAX, true, 1.0f, 0.0f},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> times;
    scene_c scene("clock", nullptr);
    scene.AddProcess(new advance_log_process_c(&times));
    scene.SetTimeRange(c.offset, c.start, c.end, c.looping);
    EXPECT_FLOAT_EQ(scene.Advance(c.time, true), c.local);
    EXPECT_FLOAT_EQ(scene.GetLocalTime(), c.local);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_FLOAT_EQ(times[0], c.local);
  }
}

TEST(ScenePassesTest, BucketSortIsExactUpToItsBuckets)
{
  struct case_t {
    const char* name;
    std::vector<float> keys;
    bool descending;
    std::vector<int> order;
  };
  // Sorting is exact only down to one bucket: in a range of 1000 the keys 0 and 0.1 share bucket 0
  // and keep their input order. Descending is the reverse of the ascending result, equal keys
  // included. The key that is not a number goes to bucket 0 and stands before 1.0 because it came
  // first in the input.
  const case_t cases[] = {
      {"single", {7.0f}, false, {0}},
      {"ascending", {3.0f, 1.0f, 2.0f}, false, {1, 2, 0}},
      {"descending", {3.0f, 1.0f, 2.0f}, true, {0, 2, 1}},
      {"equal_keep_order", {4.0f, 4.0f, 4.0f}, false, {0, 1, 2}},
      {"equal_reverse_descending", {4.0f, 4.0f, 4.0f}, true, {2, 1, 0}},
      {"not_a_number_to_bucket_0", {5.0f, NAN, 1.0f}, false, {1, 2, 0}},
      {"same_bucket_keeps_order", {0.0f, 1000.0f, 0.1f}, false, {0, 2, 1}},
      {"halves_round_to_even", {0.0f, 2046.0f, 1.0f, 3.0f}, false, {0, 2, 3, 1}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> items;
    float lowest = FLT_MAX;
    float highest = -FLT_MAX;
    for (size_t k = 0; k < c.keys.size(); ++k) {
      items.push_back(static_cast<int>(k));
      // std::fmin and std::fmax return the other operand when one is not a number, so {5, NAN, 1}
      // still gives the range 1 to 5.
      lowest = std::fmin(lowest, c.keys[k]);
      highest = std::fmax(highest, c.keys[k]);
    }
    std::vector<int> sorted;
    BucketSort(sorted, items, c.keys, lowest, highest, c.descending);
    EXPECT_EQ(sorted, c.order);
  }
  // Keys 1 and 3 of 0 … 2046 fall on the halves 0.5 and 1.5: buckets 0 and 2.
  EXPECT_EQ(GetSortBucket(1.0f, 0.0f, 0.5f), 0u);
  EXPECT_EQ(GetSortBucket(3.0f, 0.0f, 0.5f), 2u);
  // An empty key range can give an infinite scale, and 0 × infinity is not a number; it must still
  // land in bucket 0 and not become a wild index.
  EXPECT_EQ(GetSortBucket(5.0f, 5.0f, INFINITY), 0u);
}

// A scene with a camera at the origin looking along +z, on an 800 × 600
// renderer, whose drawables write their calls into the log.
struct frame_t {
  // The first camera a scene gets becomes its current one, so no SetCurrentCamera call is needed.
  frame_t()
  {
    renderer.ChangeDisplaySize(800, 600);
    camera = scene.CreateCamera("eye");
  }

  // The scene takes over the new drawable; the returned pointer is for setting it up before Frame.
  // Without a box, _z alone decides its depth in the sorting.
  fake_drawable_c* Add(const char* _name, float _z, fake_drawable_c::kind_e _kind = fake_drawable_c::solid)
  {
    auto* drawable = new fake_drawable_c(_name, &log, _kind);
    drawable->position = {0.0f, 0.0f, _z};
    scene.AddObject(drawable);
    return drawable;
  }

  light_c* AddLight(const char* _name, const vector3_c& _color, uint _type = light_distant)
  {
    light_c* light = scene.CreateLight(_name);
    light->SetColor(_color);
    light->SetType(_type);
    return light;
  }

  // Prepare, then render inside a frame.
  void Frame()
  {
    scene.Clear();
    scene.Advance(0.0f, true);
    scene.Prepare();
    // Both records are emptied only now, so the calls made by Clear and Prepare stay out of them
    // and Operations starts with BeginFrame.
    log.clear();
    renderer.ClearCalls();
    renderer.BeginFrame();
    scene.Render();
    renderer.EndFrame();
  }

  std::vector<std::string> Operations() const { return renderer.GetOperations(); }

  // Returns the first call of that name, or null if there was none. The pointer leads into the
  // renderer's record, so use it before the next Frame or ClearCalls.
  const recording_renderer_c::call_t* Find(const std::string& _operation) const
  {
    for (const recording_renderer_c::call_t& call : renderer.calls)
      if (call.operation == _operation) return &call;
    return nullptr;
  }

  // Declared before the scene, which is built with its address, so that it is destroyed after the
  // scene.
  recording_renderer_c renderer;
  scene_c scene{"frame", &renderer};
  camera_c* camera;
  std::vector<std::string> log;
};

TEST(ScenePassesTest, ClearAsksWhatTheFlagsSay)
{
  frame_t frame;
  struct case_t {
    const char* name;
    uint set;
    uint cleared;
    const char* background;
    const char* arguments;
  };
  // In the arguments the fifth number is the colour clear, the sixth the depth clear, and the last
  // two follow scene_shadows and scene_glow. A background map turns off only the fifth; depth is
  // still cleared.
  const case_t cases[] = {
      {"new_scene", 0, 0, nullptr, "0 0 0 0 1 1 0 0"},
      {"depth_shadows_glow", scene_shadows | scene_glow, 0, nullptr, "0 0 0 0 1 1 1 1"},
      {"background_map_hides_colour", 0, 0, "back.png", "0 0 0 0 0 1 0 0"},
      {"no_clearing_no_depth", 0, scene_clear_background | scene_depth_test, nullptr, "0 0 0 0 0 0 0 0"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    scene_c scene("clear", &frame.renderer);
    scene.SetFlags(c.set);
    scene.ClearFlags(c.cleared);
    scene.SetBackgroundMap(c.background);
    // The viewport is given in fractions of the display: on 800 × 600 this is x 0.5 × 800 = 400, y
    // 0, width 400 and height 300.
    scene.SetViewport(0.5f, 0.0f, 0.5f, 0.5f);
    frame.renderer.ClearCalls();
    scene.Clear();
    ASSERT_EQ(frame.Operations(), (std::vector<std::string>{"SetViewport", "Clear"}));
    EXPECT_EQ(frame.renderer.calls[0].arguments, "400 0 400 300");
    EXPECT_EQ(frame.renderer.calls[1].arguments, c.arguments);
  }
}

TEST(ScenePassesTest, SceneWithoutCameraDrawsMapsAndGlowButNo3DPass)
{
  frame_t frame;
  frame.Add("box", 10.0f);
  // RemoveCamera hands ownership back, so the unique_ptr has to take the camera; the scene is left
  // without a current one.
  std::unique_ptr<camera_c> removed(frame.scene.RemoveCamera(frame.camera));
  frame.scene.SetBackgroundMap("back.png");
  frame.scene.SetForegroundMap("fore.png");
  frame.scene.foreground_dissolve = 0.25f;
  frame.scene.SetFlags(scene_glow);
  frame.scene.glow_intensity = 0.5f;
  frame.Frame();
  EXPECT_EQ(frame.Operations(), (std::vector<std::string>{"BeginFrame", "SetViewport", "DrawMap", "Glow", "DrawMap",
                                                           "EndFrame"}));
  // Call 2 draws the background and call 4 the foreground, with the glow between them, so the
  // foreground lies over the glow. The first argument of DrawMap is the dissolve.
  EXPECT_EQ(frame.renderer.calls[2].object, frame.scene.GetBackgroundMap());
  EXPECT_EQ(frame.renderer.calls[2].arguments, "0 0 0");
  EXPECT_EQ(frame.renderer.calls[3].arguments, "0.5");
  EXPECT_EQ(frame.renderer.calls[4].arguments, "0.25 0 0");
  EXPECT_TRUE(frame.log.empty());
}

TEST(ScenePassesTest, SolidsSortByDepthTestAndTranslucentsFarToNear)
{
  // With a depth test solids go near to far; without it they go far to near, so that nearer ones
  // paint over farther ones. Translucent objects go far to near either way, because each is
  // blended with what is already there.
  for (bool depth_test : {true, false}) {
    SCOPED_TRACE(depth_test ? "depth_test" : "no_depth_test");
    frame_t frame;
    frame.scene.SetFlag(scene_depth_test, depth_test);
    frame.Add("mid", 20.0f, fake_drawable_c::both);
    frame.Add("far", 30.0f);
    frame.Add("near", 10.0f, fake_drawable_c::translucent);
    frame.Add("hidden", 5.0f, fake_drawable_c::hidden);
    frame.Frame();
    const std::vector<std::string> solids = depth_test
                                                ? std::vector<std::string>{"draw 0 mid", "draw 0 far"}
                                                : std::vector<std::string>{"draw 0 far", "draw 0 mid"};
    std::vector<std::string> expected = solids;
    expected.push_back("draw 1 mid");
    expected.push_back("draw 1 near");
    EXPECT_EQ(frame.log, expected);
    // A drawable of kind both is in two pass lists but counts once here; mid, far and near remain,
    // as Cull refused hidden.
    EXPECT_EQ(frame.scene.GetVisibleObjects().size(), 3u);
    EXPECT_EQ(frame.Operations(),
              (std::vector<std::string>{"BeginFrame", "SetViewport", "Begin3D", "End3D", "EndFrame"}));
  }
}

TEST(ScenePassesTest, EqualKeysKeepCullingOrderOnlyWhenTestingDepth)
{
  for (bool depth_test : {true, false}) {
    frame_t frame;
    frame.scene.SetFlag(scene_depth_test, depth_test);
    frame.Add("first", 10.0f);
    frame.Add("second", 10.0f);
    frame.Frame();
    // Without a depth test the solids are sorted descending, which also reverses equal keys, as
    // BucketSort does with {4, 4, 4}.
    EXPECT_EQ(frame.log, depth_test ? (std::vector<std::string>{"draw 0 first", "draw 0 second"})
                                    : (std::vector<std::string>{"draw 0 second", "draw 0 first"}));
  }
}

TEST(ScenePassesTest, DepthWeightsChooseWhichSideOfTheBoxCounts)
{
  struct case_t {
    const char* name;
    float near_side;
    float far_side;
    std::vector<std::string> order;
  };
  // "deep" spans z 0 … 10, "thin" z 4 … 6.
  const case_t cases[] = {
      {"far_side", 0.0f, 1.0f, {"draw 0 thin", "draw 0 deep"}},
      {"near_side", 1.0f, 0.0f, {"draw 0 deep", "draw 0 thin"}},
      {"middle_equal_keys", 0.5f, 0.5f, {"draw 0 deep", "draw 0 thin"}},
      {"no_weights_all_in_bucket_0", 0.0f, 0.0f, {"draw 0 deep", "draw 0 thin"}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    frame_t frame;
    // The key is near side × first weight + far side × second weight. Weights 0 and 1 give 10 for
    // deep and 6 for thin, so thin comes first; 1 and 0 give 0 and 4, so deep does. Weights of 0.5
    // give 5 for both, and equal keys keep the order of adding.
    frame.scene.SetDepthWeights(c.near_side, c.far_side);
    frame.Add("deep", 0.0f)->box = bounding_box_c({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 10.0f});
    frame.Add("thin", 0.0f)->box = bounding_box_c({-1.0f, -1.0f, 4.0f}, {1.0f, 1.0f, 6.0f});
    frame.Frame();
    EXPECT_EQ(frame.log, c.order);
  }
}

TEST(ScenePassesTest, LightsOfTheFrameAreTheShadingOnesBrightestFirst)
{
  frame_t frame;
  frame.Add("box", 10.0f);
  light_c* dim = frame.AddLight("dim", {0.2f, 0.2f, 0.2f});
  frame.AddLight("black", {0.0f, 0.0f, 0.0f});
  light_c* bright = frame.AddLight("bright", {1.0f, 1.0f, 1.0f}, light_point);
  light_c* inert = frame.AddLight("inert", {1.0f, 1.0f, 1.0f});
  inert->ClearFlags(light_affect_diffuse | light_affect_specular);
  light_c* specular = frame.AddLight("specular only", {0.5f, 0.5f, 0.5f});
  specular->ClearFlags(light_affect_diffuse);
  frame.Frame();
  // black adds no light and inert affects neither diffuse nor specular, so both are left out; one
  // of the two flags is enough to stay in. The rest go by brightness, 1.0, 0.5, 0.2, not by type
  // or order of adding.
  EXPECT_EQ(frame.scene.GetFrameLights(), (std::vector<light_c*>{bright, specular, dim}));
  ASSERT_NE(frame.Find("Begin3D"), nullptr);
  // The first argument is the number of frame lights, the second tells whether shadows are drawn.
  EXPECT_EQ(frame.Find("Begin3D")->arguments, "3 0");
}

TEST(ScenePassesTest, ShadowsNeedAShadowLightThatIsNotASpot)
{
  struct case_t {
    const char* name;
    uint type;
    bool shadows;
  };
  const case_t cases[] = {
      {"spot_lights_cast_none", light_spot, false},
      {"distant_light_casts", light_distant, true},
      {"point_light_casts", light_point, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    frame_t frame;
    frame.scene.SetFlags(scene_shadows);
    // Colour 0.5 at intensity 0.5 gives 0.25 of ambient light, and the shadow is weakened by that
    // share.
    frame.scene.ambient_color = {0.5f, 0.5f, 0.5f};
    frame.scene.ambient_intensity = 0.5f;
    frame.Add("solid", 10.0f);
    frame.Add("glass", 12.0f, fake_drawable_c::translucent);
    frame.Add("caster", 14.0f, fake_drawable_c::hidden)->casts_shadow = true;
    light_c* light = frame.AddLight("sun", {1.0f, 1.0f, 1.0f}, c.type);
    light->SetFlags(light_produce_shadows);
    light->SetShadowColor({0.1f, 0.2f, 0.3f});
    light->SetShadowIntensity(0.5f);
    frame.Frame();
    ASSERT_NE(frame.Find("Begin3D"), nullptr);
    EXPECT_EQ(frame.Find("Begin3D")->arguments, c.shadows ? "1 1" : "1 0");
    if (c.shadows) {
      // Shadows come after the solids they darken and before the translucent objects, which are
      // blended over the result. The caster itself was culled, so only its shadow volume is
      // logged.
      EXPECT_EQ(frame.log, (std::vector<std::string>{"draw 0 solid", "shadow caster", "draw 1 glass"}));
      ASSERT_NE(frame.Find("DrawShadow"), nullptr);
      // (1 − 0.25) × 0.5
      EXPECT_EQ(frame.Find("DrawShadow")->arguments, "0.1 0.2 0.3 0.375");
    } else {
      EXPECT_EQ(frame.log, (std::vector<std::string>{"draw 0 solid", "draw 1 glass"}));
      EXPECT_EQ(frame.Find("DrawShadow"), nullptr);
    }
  }
}

TEST(ScenePassesTest, ShadowCastersAloneOpenThe3DPass)
{
  frame_t frame;
  frame.scene.SetFlags(scene_shadows);
  // There is no light and the only object is culled, so the list of casters is the sole reason for
  // Begin3D here.
  frame.Add("caster", 14.0f, fake_drawable_c::hidden)->casts_shadow = true;
  frame.Frame();
  EXPECT_EQ(frame.scene.GetShadowCasters().size(), 1u);
  EXPECT_NE(frame.Find("Begin3D"), nullptr);

  frame.scene.ClearFlags(scene_shadows);
  frame.Frame();
  EXPECT_TRUE(frame.scene.GetShadowCasters().empty());
  EXPECT_EQ(frame.Find("Begin3D"), nullptr);
}

TEST(ScenePassesTest, RemovingAnObjectOrLightEmptiesTheListsUntilTheNextPrepare)
{
  frame_t frame;
  fake_drawable_c* doomed = frame.Add("doomed", 10.0f);
  frame.Add("kept", 20.0f);
  light_c* light = frame.AddLight("light", {1.0f, 1.0f, 1.0f});
  frame.Frame();
  ASSERT_EQ(frame.scene.GetVisibleObjects().size(), 2u);
  // The lists hold plain pointers to the scene's objects, and the caller may delete a removed one
  // at any time. So its visible entry goes at once and the solid list is emptied whole, which also
  // keeps kept from being drawn until the next Prepare.
  std::unique_ptr<null_object_c> removed(frame.scene.RemoveObject(doomed));
  EXPECT_EQ(frame.scene.GetVisibleObjects().size(), 1u);
  EXPECT_TRUE(frame.scene.GetSolidList().empty());
  std::unique_ptr<light_c> removed_light(frame.scene.RemoveLight(light));
  EXPECT_TRUE(frame.scene.GetFrameLights().empty());
  frame.log.clear();
  frame.scene.Render();
  EXPECT_TRUE(frame.log.empty());
  frame.Frame();
  EXPECT_EQ(frame.log, std::vector<std::string>{"draw 0 kept"});
}

TEST(ScenePassesTest, PickSearchesTheVisibleObjectsOfTheLastCulling)
{
  frame_t frame;
  fake_drawable_c* near_box = frame.Add("near", 10.0f);
  near_box->hit_distance = 10.0f;
  frame.Add("far", 20.0f)->hit_distance = 20.0f;
  fake_drawable_c* unseen = frame.Add("unseen", 5.0f, fake_drawable_c::hidden);
  unseen->hit_distance = 5.0f;
  intersection_t hit;
  // Any value but FLT_MAX will do: the check below then shows that Pick resets the record even
  // when it finds nothing.
  hit.distance = 0.0f;
  EXPECT_EQ(frame.scene.Pick(hit, 0.5f, 0.5f, false, true, FLT_MAX), nullptr);
  EXPECT_EQ(hit.distance, FLT_MAX);
  frame.Frame();
  // unseen would be nearer at 5, but Cull refused it, so it is not searched; of 10 and 20 the
  // nearer wins.
  EXPECT_EQ(frame.scene.Pick(hit, 0.5f, 0.5f, false, true, FLT_MAX), near_box);
  EXPECT_EQ(hit.distance, 10.0f);
  EXPECT_EQ(frame.scene.Pick(hit, 0.5f, 0.5f, false, true, 8.0f), nullptr);
  std::unique_ptr<camera_c> removed(frame.scene.RemoveCamera(frame.camera));
  EXPECT_EQ(frame.scene.Pick(hit, 0.5f, 0.5f, false, true, FLT_MAX), nullptr);
}

TEST(ScenePassesTest, InspectionPassesDrawOnlyWithSomethingToShow)
{
  frame_t frame;
  frame.scene.DrawLightsPass();
  frame.scene.DrawBonesPass();
  frame.scene.DrawShadowVolumesPass();
  EXPECT_EQ(frame.renderer.Count("Begin3D"), 0);
  frame.AddLight("light", {1.0f, 1.0f, 1.0f});
  frame.Add("box", 10.0f);
  frame.Frame();
  frame.renderer.ClearCalls();
  frame.scene.DrawLightsPass();
  EXPECT_EQ(frame.Operations(), (std::vector<std::string>{"SetViewport", "Begin3D", "DrawLight", "End3D"}));
  frame.renderer.ClearCalls();
  // No object here casts a shadow, so the pass sets its viewport and stops before Begin3D.
  frame.scene.DrawShadowVolumesPass();
  EXPECT_EQ(frame.Operations(), std::vector<std::string>{"SetViewport"});
}

TEST(ScenePassesTest, FlaresAskTheirSceneForPlanesFogAndWhatStandsInTheWay)
{
  struct case_t {
    const char* name;
    bool blocker;
    float far_clip;
    bool fog;
    uint flare_flags;
    bool drawn;
  };
  // The flare stands at z 20. The wall is hit at 10 and so is in front of it, a far plane at 10
  // cuts it off, and fog that ends at 15 swallows it. The far plane hides it with no flag set,
  // while the object and fog checks need their flare flags.
  const case_t cases[] = {
      {"open_view", false, FLT_MAX, false, flare_fade_behind_objects, true},
      {"hidden_behind_object", true, FLT_MAX, false, flare_fade_behind_objects, false},
      {"blocker_ignored_without_flag", true, FLT_MAX, false, 0, true},
      {"beyond_far_plane", false, 10.0f, false, 0, false},
      {"lost_in_fog", false, FLT_MAX, true, flare_fade_in_fog, false},
      {"fog_ignored_without_flag", false, FLT_MAX, true, 0, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    frame_t frame;
    if (c.blocker) {
      frame.Add("wall", 10.0f)->hit_distance = 10.0f;
    }
    auto* flare = new flare_c("sun", &frame.renderer);
    flare->SetFlags(c.flare_flags);
    flare->position = {0.0f, 0.0f, 20.0f};
    frame.scene.AddObject(flare);
    frame.scene.SetClipPlanes(1.0f, c.far_clip);
    if (c.fog) {
      frame.scene.SetFlags(scene_fog);
      frame.scene.fog.start = 1.0f;
      frame.scene.fog.end = 15.0f;
    }
    frame.Frame();
    const std::vector<null_object_c*>& drawn = frame.scene.GetTranslucentList();
    // Drawn means here that culling put the flare into the translucent list; its own Draw is not
    // examined.
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), flare) != drawn.end(), c.drawn);
  }
}

TEST(ScenePassesTest, GeometryObjectsInGroupsAreDrawnInTheirPasses)
{
  geometry_def_c definition("triangle");
  definition.format = render_op_t(true, 0, 0, true, false, 0);
  auto set = std::make_shared<triangle_set_c>();
  set->vertices.resize(3);
  // The triangle lies in its z 0 plane with the origin inside, so a ray along the z axis hits it
  // at any distance.
  set->vertices[0].position = {-1.0f, -1.0f, 0.0f};
  set->vertices[1].position = {0.0f, 1.0f, 0.0f};
  set->vertices[2].position = {1.0f, -1.0f, 0.0f};
  set->triangles = {{0, 1, 2}};
  definition.primitive_sets.push_back(set);

  frame_t frame;
  auto* group = static_cast<aggregate_c*>(frame.scene.AddObject(new aggregate_c("group", &frame.renderer)));
  group->position = {0.0f, 0.0f, 10.0f};
  auto* model = new geom_object_c("model", &frame.renderer);
  mesh_c* mesh = model->CreateMesh("mesh", definition);
  model->SetMeshMaterial(mesh, 0, model->CreateMaterial("paint"));
  group->AddObject(model);
  // Cloned after mesh and material are set, so glass has the same geometry; the dissolve of 0.5
  // then moves it to the translucent list.
  auto* glass = static_cast<geom_object_c*>(model->Clone());
  glass->dissolve = 0.5f;
  glass->position = {0.0f, 0.0f, 5.0f};
  group->AddObject(glass);
  frame.Frame();

  // Only the group counts as visible, while the pass lists hold its children and not the group.
  EXPECT_EQ(frame.scene.GetVisibleObjects(), std::vector<null_object_c*>{group});
  EXPECT_EQ(frame.scene.GetSolidList(), std::vector<null_object_c*>{model});
  EXPECT_EQ(frame.scene.GetTranslucentList(), std::vector<null_object_c*>{glass});
  std::vector<std::string> draws;
  for (const recording_renderer_c::call_t& call : frame.renderer.calls)
    if (call.operation == "DrawGeomObject") draws.push_back(call.arguments);
  EXPECT_EQ(draws, (std::vector<std::string>{"0 0", "0 1"}));
  // The children stand where the group placed them.
  EXPECT_NEAR(glass->GetWorldTransformation().GetTranslation().z, 15.0f, 1e-5f);

  intersection_t hit;
  // Pick returns the top-level object, and the record names the part that was hit. The model is at
  // 10 + 0 and glass at 10 + 5, so the model is nearer.
  EXPECT_EQ(frame.scene.Pick(hit, 0.5f, 0.5f, true, true, FLT_MAX), group);
  EXPECT_EQ(hit.object, model);
  EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
}

// Colliders whose world boxes the test places; each collision test writes
// "collide <other>" into the log of the lower-numbered one.
struct colliders_t {
  fake_drawable_c* Add(const char* _name, const vector3_c& _min, const vector3_c& _max, uint _mask = 1)
  {
    auto* collider = new fake_drawable_c(_name, &log);
    collider->box = bounding_box_c(_min, _max);
    collider->collision_mask = _mask;
    scene.AddObject(collider);
    return collider;
  }
  // Prepare comes first so that colliders added since the last call are in place. CollisionTest
  // replaces the records, but the log keeps the entries of earlier Test calls.
  uint Test(uint _mask = 1)
  {
    scene.Prepare();
    return scene.CollisionTest(records, _mask, true);
  }

  scene_c scene{"collisions", nullptr};
  std::vector<std::string> log;
  std::vector<collision_c> records;
};

TEST(ScenePassesTest, CollisionTestRunsOnlyPairsOverlappingOnAllAxes)
{
  colliders_t c;
  c.Add("a", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
  c.Add("b", {1.0f, 1.0f, 5.0f}, {3.0f, 3.0f, 6.0f});
  // Four stale records show that CollisionTest empties the array even when no pair is found. a and
  // b overlap in x and y, but in z a ends at 2 and b starts at 5.
  c.records.resize(4);
  EXPECT_EQ(c.Test(), 0u);
  EXPECT_TRUE(c.records.empty());
  EXPECT_TRUE(c.log.empty());

  c.Add("c", {1.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 5.5f});
  EXPECT_EQ(c.Test(), 2u);
  // c spans z 1 to 5.5 and meets both a and b. Both entries name c because the earlier collider is
  // asked and logs the other one.
  EXPECT_EQ(c.log, (std::vector<std::string>{"collide c", "collide c"}));
  EXPECT_EQ(c.records[0].object_a->name.GetData(), std::string("a"));
}

TEST(ScenePassesTest, CollisionTestOfThreeOverlappingCollidersTestsEachPairOnce)
{
  colliders_t c;
  c.Add("a", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
  c.Add("b", {1.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 3.0f});
  c.Add("c", {1.5f, 1.5f, 1.5f}, {4.0f, 4.0f, 4.0f});
  // Its box overlaps the other three, but mask 2 shares no bit with 1, so only the pairs a-b, a-c
  // and b-c are left.
  c.Add("other mask", {0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, 2);
  EXPECT_EQ(c.Test(), 3u);
  ASSERT_EQ(c.records.size(), 3u);
  for (const collision_c& record : c.records) {
    // The lower-numbered collider asks the higher one.
    EXPECT_LT(std::string(record.object_a->name.GetData()), std::string(record.object_b->name.GetData()));
  }
  // Boxes that only touch count as overlapping.
  colliders_t touching;
  touching.Add("left", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  touching.Add("right", {1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f});
  EXPECT_EQ(touching.Test(), 1u);
}

TEST(ScenePassesTest, CollisionTestRefusesAColliderWithoutABox)
{
  colliders_t c;
  c.Add("boxed", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(c.Test(), 0u);
  // The mask is set so that this collider is collected at all; its missing box then raises an
  // error instead of counting as no overlap.
  c.scene.AddObject(new fake_drawable_c("boxless", nullptr))->collision_mask = 1;
  EXPECT_THROW(c.Test(), std::domain_error);
}

TEST(ScenePassesTest, CollisionTestLeavesOutCollidersPlacedNowhere)
{
  colliders_t c;
  c.Add("a", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
  c.Add("b", {1.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 3.0f});
  fake_drawable_c* lost = c.Add("lost", {0.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f});
  // At a finite position such as the origin this box would overlap both others and make three
  // pairs. A position that is not a number drops the collider quietly, where a missing box throws.
  lost->position = {NAN, 0.0f, 0.0f};
  lost->CalculateWorldTransformation(nullptr);
  EXPECT_EQ(c.Test(), 1u);
  EXPECT_EQ(c.log, std::vector<std::string>{"collide b"});
}

} // namespace

// A world scene drawn over a sky scene: the sky goes after the world's
// solid objects, before its shadows and translucent objects, only when
// nothing the world draws first leaves the depth clear and the sky needs
// nothing beyond its own pixels; otherwise it is drawn first, as a plain
// Render of each would.
TEST(ScenePassesTest, BackdropIsDrawnAfterTheSolidsOnlyWhereThePictureStaysTheSame)
{
  struct case_t {
    const char* name;
    // Runs on the finished setup, in which the sky can be drawn late, so a row spoils at most one
    // condition.
    std::function<void(frame_t&, scene_c&, fake_drawable_c&)> change;
    bool last;
  };
  const case_t cases[] = {
      {"backdrop_last", [](frame_t&, scene_c&, fake_drawable_c&) {}, true},
      {"renderer_without_it", [](frame_t& _frame, scene_c&, fake_drawable_c&) { _frame.renderer.backdrop_ready = false; },
       false},
      {"world_without_depth_test", [](frame_t& _frame, scene_c&, fake_drawable_c&) { _frame.scene.ClearFlags(scene_depth_test); },
       false},
      {"world_background_map", [](frame_t& _frame, scene_c&, fake_drawable_c&) { _frame.scene.SetBackgroundMap("back.png"); },
       false},
      {"world_dissolving", [](frame_t& _frame, scene_c&, fake_drawable_c&) { _frame.scene.dissolve = 0.5f; }, false},
      {"solid_drawn_without_depth", [](frame_t&, scene_c&, fake_drawable_c& _wall) { _wall.ClearFlags(object_depth_test); },
       false},
      {"nothing_solid", [](frame_t&, scene_c&, fake_drawable_c& _wall) { _wall.kind = fake_drawable_c::hidden; }, false},
      {"sky_tests_depth", [](frame_t&, scene_c& _sky, fake_drawable_c&) { _sky.SetFlags(scene_depth_test); }, false},
      {"sky_glows", [](frame_t&, scene_c& _sky, fake_drawable_c&) { _sky.SetFlags(scene_glow); }, false},
      {"sky_foreground_map", [](frame_t&, scene_c& _sky, fake_drawable_c&) { _sky.SetForegroundMap("fore.png"); }, false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    frame_t frame;
    frame.renderer.backdrop_ready = true;
    frame.scene.SetFlags(scene_shadows);
    fake_drawable_c* wall = frame.Add("wall", 10.0f);
    wall->SetFlags(object_depth_test);
    frame.Add("glass", 12.0f, fake_drawable_c::translucent);
    frame.Add("caster", 14.0f, fake_drawable_c::hidden)->casts_shadow = true;
    frame.AddLight("sun", {1.0f, 1.0f, 1.0f})->SetFlags(light_produce_shadows);
    scene_c sky("sky", &frame.renderer);
    sky.ClearFlags(scene_depth_test);
    sky.SetCurrentCamera(sky.CreateCamera("sky eye"));
    auto* cloud = new fake_drawable_c("cloud", &frame.log);
    cloud->position = {0.0f, 0.0f, 50.0f};
    sky.AddObject(cloud);
    auto* flare = new fake_drawable_c("flare", &frame.log, fake_drawable_c::translucent);
    flare->position = {0.0f, 0.0f, 40.0f};
    sky.AddObject(flare);
    c.change(frame, sky, *wall);

    // Only the world clears the frame, since the sky shares its picture. Both scenes must be
    // prepared before RenderOverBackdrop, which draws from their lists.
    frame.scene.Clear();
    sky.Advance(0.0f, true);
    sky.Prepare();
    frame.scene.Advance(0.0f, true);
    frame.scene.Prepare();
    frame.log.clear();
    frame.renderer.ClearCalls();
    frame.renderer.BeginFrame();
    frame.scene.RenderOverBackdrop(sky);
    frame.renderer.EndFrame();

    const bool wall_drawn = wall->kind != fake_drawable_c::hidden;
    std::vector<std::string> expected;
    if (c.last) {
      expected = {"draw 0 wall", "draw 0 cloud", "draw 1 flare", "shadow caster", "draw 1 glass"};
    } else {
      expected = {"draw 0 cloud", "draw 1 flare"};
      if (wall_drawn) expected.push_back("draw 0 wall");
      expected.insert(expected.end(), {"shadow caster", "draw 1 glass"});
    }
    EXPECT_EQ(frame.log, expected);
    // Which scene each 3D pass draws, and where the backdrop is pinned.
    std::vector<std::string> passes;
    for (const recording_renderer_c::call_t& call : frame.renderer.calls) {
      if (call.operation == "Begin3D") passes.push_back(call.object == &sky ? "sky" : "world");
      if (call.operation == "SetBackdrop") passes.push_back("backdrop " + call.arguments);
      if (call.operation == "DrawShadow") passes.push_back("shadow");
    }
    // When the sky goes late, the world's 3D pass is split: the sky is drawn between SetBackdrop 1
    // and 0, and the world opens a second pass for shadows and translucent objects. Otherwise each
    // scene has one pass and SetBackdrop is not called.
    EXPECT_EQ(passes, c.last ? (std::vector<std::string>{"world", "backdrop 1", "sky", "backdrop 0", "world", "shadow"})
                             : (std::vector<std::string>{"sky", "world", "shadow"}));
  }
}
