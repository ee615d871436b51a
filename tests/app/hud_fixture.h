#pragma once

// A HUD on the real renderer (headless OpenGL, 64 × 64 pixels) over a
// recording level whose world scene is a real scene with its own camera,
// in a temporary working folder where the tests write the HUD's files:
// flat coloured squares, a scene with the HUD camera and the definition
// files.

#include "app/hud.h"
#include "renderer/gl_renderer_fixture.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "support/test_data.h"
#include "support/triangle_sets.h"
#include "world/game_object.h"
#include "world/world_fixtures.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace velmora_test {

// The recording level with a real world scene: what the HUD puts there is
// drawn with it.
class hud_level_c : public world_test::fake_level_services_c {
public:
  void AddObject(null_object_c* _object) override
  {
    fake_level_services_c::AddObject(_object);
    if (world)
      world->AddObject(_object);
  }
  void RemoveObject(null_object_c* _object) override
  {
    fake_level_services_c::RemoveObject(_object);
    if (world)
      world->RemoveObject(_object);
  }

  scene_c* world = nullptr;
};

class hud_fixture : public gl_renderer_test_c {
protected:
  // The HUD camera's zoom: the plane z = 30 shows y from −9 to 9.
  static constexpr float hud_zoom = 30.0f / 9.0f;

  void SetUp() override
  {
    gl_renderer_test_c::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::filesystem::create_directories("hud");

    world = std::make_unique<scene_c>("world", renderer.get());
    world_camera = world->CreateCamera("game camera");
    // A wide view: targets 30 degrees off its axis are still on screen.
    world_camera->zoom = 1.0f;
    world->SetCurrentCamera(world_camera);
    level.world = world.get();
    level.camera = world_camera;
    level.width = size;
    level.height = size;
    level.aspect = renderer->GetViewportAspect() * renderer->GetDisplayAspect();
    level.actions = {{"up", 0.0f}, {"left", 0.0f}};

    WriteCameraScene("hud\\camera.k7s");
    WriteSquare("hud\\sight.k7s", "sight", 1.0f, vector3_c(0.0f, 1.0f, 0.0f));
    WriteSquare("hud\\frame.k7s", "frame", 1.0f, vector3_c(1.0f, 1.0f, 0.0f));
    WriteSquare("hud\\arrow.k7s", "arrow", 1.0f, vector3_c(1.0f, 0.5f, 0.0f));
    WriteSquare("hud\\marker.k7s", "marker", 1.0f, vector3_c(1.0f, 0.0f, 0.0f));
    WriteSquare("hud\\gauge.k7s", "gauge", 1.0f, vector3_c(0.0f, 0.0f, 1.0f));
    WriteSquare("hud\\weapon.k7s", "weapon", 1.0f, vector3_c(0.0f, 1.0f, 1.0f));
    WriteSquare("hud\\charge.k7s", "charge", 1.0f, vector3_c(1.0f, 0.0f, 1.0f));
  }

  void TearDown() override
  {
    hud.reset();
    world.reset();
    if (!previous.empty())
      std::filesystem::current_path(previous);
    gl_renderer_test_c::TearDown();
  }

  // A flat square of half-side _half in the plane z = 0, facing the
  // camera, glowing in one colour whatever the light.
  void WriteSquare(const char* _path, const char* _name, float _half, const vector3_c& _colour,
                   const vector3_c& _position = vector3_c())
  {
    geometry_def_c geometry(_name);
    geometry.format = render_op_t(true, 0, 0, false, false, 0);
    geometry.primitive_sets.push_back(MakeTriangleSet(
        {vector3_c(-_half, -_half, 0.0f), vector3_c(_half, -_half, 0.0f), vector3_c(-_half, _half, 0.0f),
         vector3_c(_half, _half, 0.0f)},
        {{0, 2, 1}, {1, 2, 3}}));
    geom_object_c square(_name, nullptr);
    mesh_c* mesh = square.CreateMesh(_name, geometry);
    material_c* material = square.CreateMaterial(_name);
    material->SetFlags(material_double_sided);
    material->color = _colour;
    material->luminosity = 1.0f;
    material->diffusion = 0.0f;
    material->specularity = 0.0f;
    square.SetMeshMaterial(mesh, 0, material);
    square.position = _position;
    square.Save(_path);
  }

  // A scene whose one camera looks along z from the origin.
  static void WriteCameraScene(const char* _path)
  {
    scene_c scene("hud camera scene", nullptr);
    scene.CreateCamera("hud camera")->zoom = hud_zoom;
    scene.Save(_path);
  }

  static void WriteFile(const std::string& _path, const std::string& _text)
  {
    std::ofstream(_path, std::ios::binary) << _text;
  }

  // Every marker part of every kind, so that a file passes the slot check.
  static std::string AllFrames()
  {
    std::string text;
    for (int kind = 0; kind < hud_c::marker_kinds; ++kind) {
      text += "add_frame hud\\frame.k7s " + std::to_string(kind) + " 0\n";
      text += "add_frame hud\\arrow.k7s " + std::to_string(kind) + " 1\n";
      for (int part = 2; part <= 4; ++part)
        text += "add_frame hud\\marker.k7s " + std::to_string(kind) + " " + std::to_string(part) + "\n";
    }
    return text;
  }

  // A whole definition file: the camera scene, a gauge, two weapons, sights
  // in slots 0 and 1, every marker part, then _extra.
  static std::string FullFile(const std::string& _extra = "")
  {
    return "add_hud_layer hud\\camera.k7s\n"
           "add_anim_hud_layer energy_gauge hud\\gauge.k7s\n"
           "add_anim_hud_layer weapon_a hud\\weapon.k7s\n"
           "add_anim_hud_layer charge_a hud\\charge.k7s\n"
           "add_anim_hud_layer weapon_b hud\\weapon.k7s\n"
           "add_anim_hud_layer charge_b hud\\charge.k7s\n"
           "add_energy_anim_layer energy_gauge 0 2\n"
           "add_weapon_layer weapon_a charge_a 0 1\n"
           "add_weapon_layer weapon_b charge_b 0 1\n"
           "add_sight hud\\sight.k7s 0\n"
           "add_sight hud\\sight.k7s 1\n" +
           AllFrames() + _extra;
  }

  // From now on the frames go to a window of this size: a display of its
  // shape, its pixels square.
  void ShowOn(int _width, int _height)
  {
    renderer->ReleaseDevice();
    SDL_DestroyWindow(window);
    window = SDL_CreateWindow("renderer", 0, 0, _width, _height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_TRUE(renderer->CreateDevice(window, true));
    renderer->SetViewport(0, 0, _width, _height, 1.0f);
    level.width = _width;
    level.height = _height;
    level.aspect = renderer->GetViewportAspect() * renderer->GetDisplayAspect();
  }

  hud_c& MakeHud()
  {
    hud = std::make_unique<hud_c>(renderer.get(), &level);
    return *hud;
  }

  // Loads the text as the HUD's definition file and shows sight 0, as the
  // level does.
  hud_c& LoadHud(const std::string& _text)
  {
    WriteFile("hud/test.txt", _text);
    MakeHud().Load("hud\\test.txt");
    hud->SetSightLayer(0);
    return *hud;
  }

  // Blue, green, red of a pixel of the last frame.
  const uint8* FramePixel(int _x, int _y) const { return Pixel(frame, _x, _y); }

  // One level frame of the world scene and the HUD at the level time.
  void DrawFrame(float _time)
  {
    level.level_time = _time;
    hud->Tick(_time);
    world->Advance(_time, true);
    world->Clear();
    world->Prepare();
    renderer->BeginFrame();
    world->Render();
    hud->Render();
    renderer->EndFrame();
    renderer->Swap();
    renderer->SetViewport(0, 0, renderer->GetDisplayWidth(), renderer->GetDisplayHeight(), 1.0f);
    renderer->CaptureFrame(frame);
    ASSERT_EQ(frame.GetWidth(), renderer->GetDisplayWidth());
  }

  temp_folder_c folder;
  std::filesystem::path previous;
  hud_level_c level;
  std::unique_ptr<scene_c> world;
  camera_c* world_camera = nullptr;
  std::unique_ptr<hud_c> hud;
  image_c frame;
};

// A target the HUD marks: placed, of a target kind.
class hud_target_c : public game_object_c {
public:
  hud_target_c(const vector3_c& _position, int _kind)
  {
    SetPosition(_position);
    SetTargetKind(_kind);
  }
};

} // namespace velmora_test
