#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/lua_bridge.h"
#include "foundation/lua_math.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lua_scene.h"

// A Lua state with the base library (for assert) and the math globals, in
// which tests bind scene objects to globals and run scripts. Closing the
// state at the end destroys what the scripts detached.
class lua_scene_fixture_c : public ::testing::Test {
protected:
  lua_scene_fixture_c() : state(luaL_newstate())
  {
    OpenBaseLibrary(state);
    RegisterMathLibrary(state);
  }
  ~lua_scene_fixture_c() override { Close(); }

  void Close()
  {
    if (state != nullptr) lua_close(state);
    state = nullptr;
  }

  template <class object_t, class push_t>
  void Bind(const char* _name, object_t* _object, push_t _push)
  {
    if (_push(state, _object) == 0) lua_pushnil(state);
    lua_setfield(state, LUA_GLOBALSINDEX, _name);
  }
  void Bind(const char* _name, null_object_c* _object) { Bind(_name, _object, PushSceneObject); }

  // The empty string, or the script's error message.
  std::string Run(const std::string& _script)
  {
    if (luaL_loadbuffer(state, _script.data(), _script.size(), "test") != 0 || lua_pcall(state, 0, 0, 0) != 0) {
      const char* message = lua_tostring(state, -1);
      std::string text = message != nullptr ? message : "?";
      lua_settop(state, 0);
      return text;
    }
    return {};
  }

  // A mesh of one triangle per primitive set.
  static mesh_c* MakeMesh(const char* _name, int _sets = 1)
  {
    geometry_def_c definition(_name);
    definition.format = render_op_t(true, 0, 0, false, false, 0);
    for (int k = 0; k < _sets; ++k) {
      auto set = std::make_shared<triangle_set_c>();
      set->vertices.resize(3);
      set->vertices[1].position = {1.0f, 0.0f, 0.0f};
      set->vertices[2].position = {0.0f, 0.0f, 1.0f};
      set->triangles = {{0, 1, 2}};
      definition.primitive_sets.push_back(set);
    }
    return new mesh_c(_name, definition, nullptr);
  }

  lua_State* state;
};

#define EXPECT_RUNS(script) EXPECT_EQ(Run(script), "")
#define EXPECT_FAILS_WITH(script, text) EXPECT_NE(Run(script).find(text), std::string::npos) << (script)
