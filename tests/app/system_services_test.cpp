/*
 * Checks how long the globally installed world services live compared with the back ends of a
 * system_c. Subclasses of the renderer, the sound system and a cached object append a line to a
 * shared log from their destructors, and the line tells whether the services were still installed.
 * The log thus shows the whole teardown order. Further tests cover the class registration at
 * start, a start without sound and a start that throws.
 */
#include "app_fixture.h"

#include "app/system.h"
#include "audio/sound_system.h"
#include "menu/control_scene.h"
#include "scene/null_object.h"
#include "world/engine_services.h"
#include "world/object_factory.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using velmora_test::app_fixture;
using velmora_test::recording_renderer_c;

// Each back end notes its deletion and whether the world's services were
// still installed then.
std::string NoteDeletion(const char* _what)
{
  // The global is read while the destructor runs, so the suffix reflects that very moment of the
  // teardown.
  return std::string(_what) + (GetEngineServices() != nullptr ? " (services installed)" : "");
}

class logged_renderer_c : public recording_renderer_c {
public:
  explicit logged_renderer_c(std::vector<std::string>& _log) : log(_log) {}
  ~logged_renderer_c() override { log.push_back(NoteDeletion("renderer deleted")); }

private:
  // Held by reference and written to in the destructor, so the vector has to outlive the system
  // that deletes this renderer.
  std::vector<std::string>& log;
};

class logged_sound_system_c : public sound_system_c {
public:
  explicit logged_sound_system_c(std::vector<std::string>& _log) : sound_system_c(0), log(_log) {}
  ~logged_sound_system_c() override { log.push_back(NoteDeletion("sound system deleted")); }

private:
  std::vector<std::string>& log;
};

class logged_object_c : public null_object_c {
public:
  explicit logged_object_c(std::vector<std::string>& _log) : null_object_c("cached"), log(_log) {}
  ~logged_object_c() override { log.push_back(NoteDeletion("cached object deleted")); }

private:
  std::vector<std::string>& log;
};

TEST_F(app_fixture, WorldServicesLiveBetweenTheBackEnds)
{
  std::vector<std::string> order;
  backends.create_renderer = [&](window_t, const d3d_render_config_c&, const d3d_display_config_c&) {
    // The system deletes the renderer, so the fixture's pointer is good only until the inner scope
    // ends.
    renderer = new logged_renderer_c(order);
    return renderer;
  };
  backends.create_sound_system = [&](window_t, const settings_c&) -> sound_system_c* {
    return new logged_sound_system_c(order);
  };
  ASSERT_EQ(GetEngineServices(), nullptr);
  {
    system_c services(window, backends);
    engine_services_c* world = GetEngineServices();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world, services.GetEngineServices());
    EXPECT_EQ(world->GetRenderer(), services.GetRenderer());
    EXPECT_EQ(world->GetSoundSystem(), services.GetSoundSystem());
    EXPECT_NE(world->GetSoundSystem(), nullptr);
    // The cache deletes this object during teardown. Its destructor may still need the services,
    // which is why its line must carry the suffix.
    world->GetResourceCache().AddResource("cached", new logged_object_c(order));
  }
  EXPECT_EQ(GetEngineServices(), nullptr);
  // Comparing the whole vector checks the order and also that each object was deleted exactly
  // once.
  EXPECT_EQ(order, (std::vector<std::string>{"cached object deleted (services installed)", "renderer deleted",
                                             "sound system deleted"}));
}

TEST_F(app_fixture, TheGameObjectClassesAreRegisteredAtStart)
{
  system_c services(window, backends);
  const object_factory_c& factory = object_factory_c::GetInstance();
  for (const char* name : {"bull", "plbu", "prbu", "lsrg", "plgu", "usrc"}) {
    SCOPED_TRACE(name);
    // The creator is looked up by the id made from the name; a class without a creation function
    // could be found but not created.
    const object_creator_t* creator = factory.FindClass(MakeClassId(name));
    ASSERT_NE(creator, nullptr);
    EXPECT_NE(creator->create, nullptr);
  }
  // In the order of the class table.
  EXPECT_LT(factory.FindClass(MakeClassId("bull"))->index, factory.FindClass(MakeClassId("lsrg"))->index);
  EXPECT_LT(factory.FindClass(MakeClassId("plgu"))->index, factory.FindClass(MakeClassId("usrc"))->index);
}

TEST_F(app_fixture, WorldServicesWithoutSoundAndAfterAFailedStart)
{
  {
    system_c services(window, backends);
    ASSERT_NE(GetEngineServices(), nullptr);
    // The services are installed even when there is no sound system, so users of GetSoundSystem
    // must allow for null.
    EXPECT_EQ(GetEngineServices()->GetSoundSystem(), nullptr);
    EXPECT_EQ(GetEngineServices()->GetRenderer(), renderer);
    // The menu controls can read their scenes from here on.
    control_scene_loader_t loader = SetControlSceneLoader(nullptr);
    // Setting a loader returns the previous one. The test swaps in an empty loader to look at the
    // installed one, then puts it back before the system goes away.
    EXPECT_TRUE(loader);
    SetControlSceneLoader(std::move(loader));
  }
  EXPECT_EQ(GetEngineServices(), nullptr);

  backends.create_controllers = [](window_t) -> controllers_c* { throw std::runtime_error("input failed"); };
  // The constructor throws, so no system_c remains that could remove the services later; they must
  // be gone as soon as the exception arrives.
  EXPECT_THROW(system_c(window, backends), std::runtime_error);
  EXPECT_EQ(GetEngineServices(), nullptr);
}

} // namespace
