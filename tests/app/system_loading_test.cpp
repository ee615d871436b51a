/*
 * Drives a real system_c on the fixture's window and back ends through its loading paths: one
 * object from a geometry file with and without the resource cache, game objects created at the
 * vertices of a geometry, and scenes read from text and from nested binary chunks. File contents
 * are supplied in memory. In the vertex test the factory calls CreatePlaced, which records its
 * parameters in the shared vector, so that vector is cleared before each placement run.
 */
#include "app_fixture.h"
#include "placement_geometry.h"

#include "app/system.h"
#include "foundation/ofs_file.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "world/game_object.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/object_factory.h"
#include "world/resource_cache.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using velmora_test::app_fixture;

// Every object the helper asks for, as the manager hands it over.
std::vector<creation_params_t> placed;

class placed_object_c : public basic_game_object_c {};

// Registered with the factory as the creator of placed_class. It copies the parameters before
// building the object, so the test can check them without asking the objects.
basic_game_object_c* CreatePlaced(const creation_params_t& _params)
{
  placed.push_back(_params);
  auto* object = new placed_object_c;
  object->Init(_params);
  return object;
}

const class_id_t placed_class = MakeClassId("hlpr");

TEST_F(app_fixture, SystemLoadsAndReleasesThroughTheServices)
{
  velmora_test::memory_reader_c reader;
  reader.AddFile("models\\layout.k7s", velmora_test::PlacementGeometry("hlpr", 3));
  system_c system(window, backends);

  null_object_c* master = nullptr;
  // Without the cache the object handed back is the master itself and the cache stays empty, so
  // releasing it gives up the only instance.
  geom_object_c* loose = system.LoadGeomObject("models\\layout.k7s", false, &master);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(master, loose);
  EXPECT_EQ(system.GetEngineServices()->GetResourceCache().GetSize(), 0u);
  system.ReleaseObject(loose);

  // With the cache each call gives an object of its own, while the master stays in the cache.
  // Releasing the first must therefore leave the second and the cached one usable.
  null_object_c* first = system.LoadObject("models\\layout.k7s", true, &master);
  null_object_c* second = system.LoadObject("models\\layout.k7s", true);
  EXPECT_NE(first, second);
  EXPECT_EQ(master, system.GetEngineServices()->GetResourceCache().FindResource("models\\layout.k7s"));
  system.ReleaseObject(first);
  EXPECT_EQ(second->name, "layout");
  system.ReleaseObject(second);
  system.ReleaseObject(nullptr);
  EXPECT_NE(system.GetEngineServices()->GetResourceCache().FindResource("models\\layout.k7s"), nullptr);

  // Without a sound system there are no sounds.
  EXPECT_EQ(system.CreateSound("boom.wav", 0.5f, game_sound_flags, true), nullptr);
  system.ReleaseSound(nullptr);
}

TEST_F(app_fixture, GeometryVerticesBecomeGameObjects)
{
  object_factory_c::GetInstance().RegisterClass(placed_class, {0, CreatePlaced, generation_never});
  velmora_test::memory_reader_c reader;
  reader.AddFile("models\\layout.k7s", velmora_test::PlacementGeometry("hlpr", 3));
  system_c system(window, backends);
  gom_c gom;
  gom.CreateOctree({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}, 2);

  placed.clear();
  CreateObjectsFromGeometryHelper(&gom, "models\\layout.k7s", vector3_c(10.0f, 0.0f, 0.0f),
                                  vector3_c(0.0f, 0.0f, 5.0f), 2.0f, 2.0f);
  // Two sets with materials, three vertices each; the third set has none.
  ASSERT_EQ(placed.size(), 6u);
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_EQ(placed[i].class_id, placed_class);
    // The sets are visited in turn, so indexes 0 to 2 come from the first and 3 to 5 from the
    // second.
    EXPECT_EQ(placed[i].param_id, MakeClassId(i < 3 ? "typa" : "typb"));
    EXPECT_EQ(placed[i].scale, 2.0f);
    EXPECT_EQ(placed[i].orientation.bank, 0.0f);
  }
  // Facing +z the placement only moves the vertices.
  EXPECT_NEAR(placed[4].position.x, 11.0f, 1e-5f);
  // Index 4 is the second vertex of the second set. Its x of 11 is the origin's 10 plus 1.
  EXPECT_NEAR(placed[4].position.y, 1.0f, 1e-5f);

  placed.clear();
  CreateObjectsFromGeometryHelper(&gom, "models\\layout.k7s", vector3_c(), vector3_c(0.0f, 0.0f, 1.0f), 1.0f, 3.0f);
  ASSERT_EQ(placed.size(), 6u);
  // Differing limits leave the scale open within 1 to 3, so only the range is checked; the equal
  // limits above pin it to 2.
  for (const creation_params_t& params : placed) {
    EXPECT_GE(params.scale, 1.0f);
    EXPECT_LE(params.scale, 3.0f);
  }
  gom.RemoveAllGameObjects();
}

// The program reads 3ds Max's text exports and 3D Studio files as scenes.
TEST_F(app_fixture, SystemReadsAseAndThreeDsScenes)
{
  system_c system(window, backends);
  velmora_test::memory_reader_c files;
  files.AddFile("scenes\\lamp.ase", "*3DSMAX_ASCIIEXPORT\t200\n*LIGHTOBJECT { *NODE_NAME \"lamp\" }\n");
  // The main chunk around an editor chunk holding a named camera.
  auto chunk = [](uint16 _id, const std::string& _body) {
    // The length counts the six header bytes, two of id and four of length, both low byte first. A
    // body of 32 bytes gives 38.
    const uint32 length = uint32(_body.size() + 6);
    return std::string{char(_id & 0xFF), char(_id >> 8), char(length & 0xFF), char(length >> 8 & 0xFF),
                       char(length >> 16 & 0xFF), char(length >> 24)} +
           _body;
  };
  // The count of 4 keeps the zero that ends the name; without it the camera chunk would run on
  // from the letters.
  files.AddFile("scenes\\eye.3ds",
                chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::string("eye", 4) + chunk(0x4700, std::string(32, '\0'))))));
  const std::unique_ptr<scene_c> lamp(scene_c::Load("scenes\\lamp.ase", nullptr));
  ASSERT_EQ(lamp->GetLights().size(), 1u);
  EXPECT_EQ(lamp->GetLights()[0]->name, "lamp");
  const std::unique_ptr<scene_c> eye(scene_c::Load("scenes\\eye.3ds", nullptr));
  ASSERT_EQ(eye->GetCameras().size(), 1u);
  EXPECT_EQ(eye->GetCameras()[0]->name, "eye");
}

} // namespace
