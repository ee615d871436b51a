/*
 * Checks the wrapper that lets a menu control show a full scene. A scene is built in code, written
 * with its own Save, caught in memory and served back as a file, so the loader reads real scene
 * data without a disk. The tests then set the wrapper up as a control would and read the result
 * from the recording renderer or the wrapped scene. The loader is a global setting, so it is
 * exchanged before each test and put back after it.
 */
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "foundation/path.h"
#include "menu/control_scene.h"
#include "menu/menu_rect.h"
#include "menu/scene_control_scene.h"
#include "scene/camera.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// A scene file written with the scene's own Save, served from memory, and
// the wrapper's loader installed for the test only.
class scene_control_scene_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Returns the loader that was set before, which TearDown has to restore or later tests would
    // run with this one.
    kept = SetControlSceneLoader(nullptr);
    InstallSceneControlSceneLoader();
    // The viewport numbers expected further down are fractions of this size.
    renderer.ChangeDisplaySize(320, 200);
    files = std::make_unique<velmora_test::memory_reader_c>();
  }
  void TearDown() override
  {
    // Ends the in-memory files before the earlier loader comes back.
    files.reset();
    SetControlSceneLoader(std::move(kept));
  }

  void WriteScene(const char* _path, bool _with_camera)
  {
    // Lives until the end of this function and catches what Save writes as a pair of path and
    // content, which then becomes a file to read.
    velmora_test::recording_writer_c writer;
    scene_c scene("menu scene", nullptr);
    if (_with_camera) {
      camera_c* camera = scene.AddCamera(new camera_c("view"));
      scene.SetCurrentCamera(camera);
    }
    scene.Save(_path);
    // A failed assertion leaves this function only; the calling test goes on.
    ASSERT_EQ(writer.writes.size(), 1u);
    files->AddFile(writer.writes[0].first, writer.writes[0].second);
  }

  control_scene_loader_t kept;
  std::unique_ptr<velmora_test::memory_reader_c> files;
  recording_renderer_c renderer;
};

TEST_F(scene_control_scene_test, LoadsASavedSceneAndRendersIntoItsViewport)
{
  WriteScene("menu.k7s", true);
  std::unique_ptr<control_scene_c> loaded = LoadControlScene("menu.k7s", &renderer);
  ASSERT_NE(loaded, nullptr);
  // Shows that the installed loader made the object, and opens the way to the scene inside it.
  auto* wrapper = dynamic_cast<scene_control_scene_c*>(loaded.get());
  ASSERT_NE(wrapper, nullptr);
  scene_c& scene = wrapper->GetScene();
  EXPECT_EQ(std::string(scene.name.GetData()), "menu scene");
  ASSERT_NE(scene.GetCurrentCamera(), nullptr);

  loaded->SetViewport(0.25f, 0.5f, 0.5f, 0.5f);
  loaded->SetAspect(0.75f);
  loaded->SetClipPlanes(2.0f, 500.0f);
  loaded->SetPlayRange(0.0f, 1.0f, 3.0f, false);
  // The range ends at 3 and does not loop, so at time 10 it is long over and the scene is held at
  // its end.
  EXPECT_FLOAT_EQ(loaded->Advance(10.0f, true), 3.0f);
  renderer.ClearCalls();
  loaded->Prepare();
  loaded->Render();
  // Fractions times the 320 x 200 display: 0.25 * 320 = 80, 0.5 * 200 = 100, and a size of 160 x
  // 100.
  EXPECT_EQ(renderer.GetViewportX(), 80);
  EXPECT_EQ(renderer.GetViewportY(), 100);
  EXPECT_EQ(renderer.GetViewportWidth(), 160);
  EXPECT_EQ(renderer.GetViewportHeight(), 100);
  EXPECT_FLOAT_EQ(renderer.GetViewportAspect(), 0.75f);
  EXPECT_FLOAT_EQ(scene.GetNearClip(), 2.0f);
  EXPECT_FLOAT_EQ(scene.GetFarClip(), 500.0f);
  // Nothing to hit in an empty scene.
  EXPECT_EQ(loaded->Pick(0.5f, 0.5f), nullptr);
}

// The menus stretch over the display whatever its shape: a control's scene
// shows the same part of itself over its rectangle, as on a 4:3 display.
TEST_F(scene_control_scene_test, FillsItsRectangleAlikeOnDisplaysOfAnyShape)
{
  struct case_t {
    int width, height, monitor_width, monitor_height;
  } const cases[] = {
      {800, 600, 4, 3}, {1920, 1080, 1920, 1080}, {1280, 1024, 1280, 1024}, {1024, 768, 1920, 1080}, {720, 1280, 720, 1280},
  };
  WriteScene("menu.k7s", true);
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " + std::to_string(c.monitor_width) +
                 ":" + std::to_string(c.monitor_height));
    renderer.ChangeDisplaySize(c.width, c.height, c.monitor_width, c.monitor_height);
    std::unique_ptr<control_scene_c> loaded = LoadControlScene("menu.k7s", &renderer);
    camera_c* camera = dynamic_cast<scene_control_scene_c&>(*loaded).GetScene().GetCurrentCamera();
    ASSERT_NE(camera, nullptr);
    // One rectangle is wide, 0.3 x 0.1, the other narrow and tall, 0.1 x 0.8, so a result that
    // depends on the control's own shape would show.
    for (const menu_rect_t& rectangle : {menu_rect_t{0.1f, 0.2f, 0.4f, 0.3f}, menu_rect_t{0.5f, 0.1f, 0.6f, 0.9f}}) {
      loaded->SetViewport(rectangle.x1, rectangle.y1, rectangle.GetWidth(), rectangle.GetHeight());
      loaded->SetAspect(ViewportAspect(rectangle.GetWidth(), rectangle.GetHeight()));
      loaded->Prepare();
      // What a 4:3 display shows of the scene across any rectangle.
      EXPECT_NEAR(camera->GetHorizontalExtent() * camera->zoom, 4.0f / 3.0f, 0.02f);
      EXPECT_FLOAT_EQ(camera->GetVerticalExtent() * camera->zoom, 1.0f);
    }
  }
}

TEST_F(scene_control_scene_test, DissolveAndDepthTestGoToTheRoot)
{
  WriteScene("menu.k7s", false);
  std::unique_ptr<control_scene_c> loaded = LoadControlScene("menu.k7s", &renderer);
  scene_c& scene = static_cast<scene_control_scene_c&>(*loaded).GetScene();
  // The flag must be set to begin with, or clearing it below would prove nothing.
  ASSERT_NE(scene.GetFlags() & object_depth_test, 0u);
  loaded->SetDepthTest(false);
  EXPECT_EQ(scene.GetFlags() & object_depth_test, 0u);
  loaded->SetDepthTest(true);
  EXPECT_NE(scene.GetFlags() & object_depth_test, 0u);
  loaded->SetDissolve(0.4f);
  EXPECT_FLOAT_EQ(scene.dissolve, 0.4f);
  // Without a camera there is no pick ray.
  EXPECT_EQ(loaded->Pick(0.5f, 0.5f), nullptr);
}

TEST_F(scene_control_scene_test, MissingOrForeignFileRaisesTheFileError)
{
  velmora_test::ExpectFileError([&] { return LoadControlScene("absent.k7s", &renderer).release(); },
                                file_error_c::cause_does_not_exist);
  // WriteScene takes the stored path from the writer; this file is added by hand, so its full path
  // is built here. It exists but holds no scene, which gives another cause than a missing file.
  files->AddFile(MakeFullPath("junk.k7s").GetData(), "not a scene at all");
  velmora_test::ExpectFileError([&] { return LoadControlScene("junk.k7s", &renderer).release(); },
                                file_error_c::cause_unknown_format);
}

} // namespace
