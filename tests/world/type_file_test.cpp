/*
 * Checks how text files of types and parameter sets fill the parameter registry, and how object
 * documents add parameters and cached visuals. Files come from a memory reader: a test registers
 * bytes under a path, Load stores the type text and has the registry read it, and the results are
 * looked up by ids made from names. The registry is a single shared instance, so the fixture
 * clears it before and after a test, while the resource cache belongs to the fixture's own engine
 * services. That difference matters where a test clears the registry and loads again. Errors are
 * compared by text, place and kind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/command.h"
#include "foundation/command_file_error.h"
#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/object_document.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "world/engine_services.h"
#include "world/object_document_cache.h"
#include "world/parameter_registry.h"
#include "world/resource_cache.h"

namespace {

constexpr const char* types_path = "data\\common\\types.txt";

// The bytes of a plain node's chunk, which the loader accepts as a ".k7s" model.
std::string NodeFile(const char* _name)
{
  ofs_file_c file;
  null_object_c(_name).Write(file);
  return velmora_test::Bytes(file);
}

// The type number picks the class that is created and parameter_t the class it is cast to, with no
// check between them, so the two must match. Callers name parameter_t explicitly because it cannot
// be deduced from a generic lambda.
template <typename parameter_t>
void AddParameter(parameter_list_t& _list, int _type, const char* _name, void (*_fill)(parameter_t&))
{
  std::unique_ptr<parameter_c> parameter = CreateParameter(_type);
  parameter->name = _name;
  _fill(static_cast<parameter_t&>(*parameter));
  _list.push_back(std::move(parameter));
}

// An object document whose first group carries a parameter of every kind;
// with_geometry gives it a visual.
std::string ObjectDocument(bool _with_geometry, bool _with_groups = true)
{
  // Without groups the document is empty and _with_geometry has no effect, since the visual
  // belongs to a group.
  object_document_c document;
  if (_with_groups) {
    auto group = std::make_unique<object_group_c>();
    group->name = "tower";
    group->game_object = _with_geometry;
    if (_with_geometry)
      group->geometry = std::make_unique<geom_object_c>("tower", nullptr);
    parameter_list_t& list = group->parameters;
    AddParameter<parameter_float_c>(list, parameter_type_float, "mass", [](auto& _p) { _p.value = 12.5f; });
    AddParameter<parameter_bool_c>(list, parameter_type_bool, "armoured", [](auto& _p) { _p.value = true; });
    AddParameter<parameter_int_c>(list, parameter_type_int, "crew", [](auto& _p) { _p.value = 4; });
    AddParameter<parameter_string_c>(list, parameter_type_string, "call", [](auto& _p) { _p.value = "alpha"; });
    // String and file parameters share one class and differ only in the type number.
    AddParameter<parameter_string_c>(list, parameter_type_file, "snd", [](auto& _p) { _p.value = "boom.wav"; });
    AddParameter<parameter_color_c>(list, parameter_type_color, "tint", [](auto& _p) { _p.red = 0.5f; });
    AddParameter<parameter_vector_c>(list, parameter_type_vector, "aim", [](auto& _p) { _p.z = 3.0f; });
    AddParameter<parameter_enum_c>(list, parameter_type_enum, "mode", [](auto& _p) { _p.value = 1; });
    document.groups.push_back(std::move(group));
    // Only the first group's parameters count.
    auto second = std::make_unique<object_group_c>();
    // A name found nowhere else, so a lookup of "late" shows whether the second group was read.
    AddParameter<parameter_int_c>(second->parameters, parameter_type_int, "late", [](auto& _p) { _p.value = 1; });
    document.groups.push_back(std::move(second));
  }
  CChunkSaver saver;
  // The saver's mode sets the direction: opened for saving, the Read call below writes the
  // document into the saver's output, whose bytes then serve as the file.
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  document.Read(saver, nullptr);
  return velmora_test::Bytes(*saver.GetOutput());
}

// Files from memory, the engine services installed, a clear registry.
class TypeFileTest : public ::testing::Test {
protected:
  TypeFileTest()
  {
    SetEngineServices(&services);
    // The registry outlives the tests, and values left by an earlier one would be refused here as
    // duplicates.
    registry.Clear();
    reader.AddFile("models\\crate.k7s", NodeFile("crate"));
  }
  ~TypeFileTest() override
  {
    registry.Clear();
    SetEngineServices(nullptr);
  }

  // Replaces the text stored under the path but leaves the registry as it is, so a second Load
  // adds to what the first one registered.
  void Load(const std::string& _text)
  {
    reader.AddFile(types_path, _text);
    registry.LoadTypes(types_path);
  }

  // The text of the error the file raises; empty when it raises none.
  std::string ErrorOf(const std::string& _text)
  {
    // Values read before the error remain in the registry, so a test can look at them afterwards.
    try {
      Load(_text);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  std::unique_ptr<velmora_test::memory_reader_c> reader_holder = std::make_unique<velmora_test::memory_reader_c>();
  // Bound to the object the holder owns, so the holder has to be declared first.
  velmora_test::memory_reader_c& reader = *reader_holder;
  engine_services_c services{nullptr, nullptr};
  param_registry_c& registry = param_registry_c::GetInstance();
};

TEST_F(TypeFileTest, EveryCommandAddsItsValue)
{
  reader.AddFile("models\\tower.op", ObjectDocument(true));
  // The upper-case and mixed-case commands near the end must work like the lower-case ones. Angle
  // brackets keep several words together as one value.
  Load("type usrplane\n"
       "param_defaults\n"
       "float mass 2.5\n"
       "param fighter\n"
       "string call <red leader>\n"
       "int crew 3\n"
       "vector offset <1 2 3>\n"
       "euler turn <90 0 45>\n"
       "color tint <255 128 0>\n"
       "color glow <1 0.5 0>\n"
       "dist 1500\n"
       "geom models\\crate.k7s\n"
       "scr data\\fighter.txt\n"
       "TYPE tower\n"
       "PARAM main\n"
       "Op models\\tower.op\n");
  const class_id_t plane = MakeClassId("usrp");
  EXPECT_EQ(registry.GetDefaults(plane).GetFloat(MakeClassId("mass")), 2.5f);
  // The set "fighter" is found under "figh", just as the type "usrplane" is under "usrp".
  param_set_c& fighter = registry.FindParamSet(plane, MakeClassId("figh"));
  EXPECT_STREQ(fighter.GetString(MakeClassId("call")), "red leader");
  EXPECT_EQ(fighter.GetInt(MakeClassId("crew")), 3);
  EXPECT_EQ(fighter.GetVector(MakeClassId("offs")), vector3_c(1.0f, 2.0f, 3.0f));
  const euler_c turn = fighter.GetEuler(MakeClassId("turn"));
  // Angles are stored as written, in degrees, without conversion.
  EXPECT_EQ(turn.heading, 90.0f);
  EXPECT_EQ(turn.bank, 45.0f);
  const vector3_c tint = fighter.GetColor(MakeClassId("tint"));
  EXPECT_FLOAT_EQ(tint.x, 1.0f);
  // The colour <255 128 0> is scaled by 1 / 255, while <1 0.5 0>, with no part above 1, is kept
  // unchanged.
  EXPECT_FLOAT_EQ(tint.y, 128.0f / 255.0f);
  EXPECT_EQ(fighter.GetColor(MakeClassId("glow")), vector3_c(1.0f, 0.5f, 0.0f));
  // The commands "dist", "geom" and "scr" take no name: their values go under fixed ids.
  EXPECT_EQ(fighter.GetFloat(param_id_dist), 1500.0f);
  EXPECT_STREQ(fighter.GetString(param_id_geom), "models\\crate.k7s");
  // A "geom" line also loads the model into the cache. A "scr" line only stores its path, as no
  // file exists under that name here.
  EXPECT_NE(services.GetResourceCache().FindResource("models\\crate.k7s"), nullptr);
  EXPECT_STREQ(fighter.GetString(param_id_scr), "data\\fighter.txt");

  // "op": the visual cached under the type's and the set's characters, the
  // first group's parameters by kind, the enum left out.
  param_set_c& tower = registry.FindParamSet(MakeClassId("towe"), MakeClassId("main"));
  EXPECT_STREQ(tower.GetString(param_id_geom), "towemain");
  EXPECT_NE(services.GetResourceCache().FindResource("towemain"), nullptr);
  EXPECT_EQ(tower.GetFloat(MakeClassId("mass")), 12.5f);
  // A boolean parameter is registered as the integer 1.
  EXPECT_EQ(tower.GetInt(MakeClassId("armoured")), 1);
  EXPECT_EQ(tower.GetInt(MakeClassId("crew")), 4);
  EXPECT_STREQ(tower.GetString(MakeClassId("call")), "alpha");
  EXPECT_STREQ(tower.GetString(MakeClassId("snd")), "boom.wav");
  EXPECT_EQ(tower.GetColor(MakeClassId("tint")).x, 0.5f);
  EXPECT_EQ(tower.GetVector(MakeClassId("aim")).z, 3.0f);
  EXPECT_THROW(tower.GetInt(MakeClassId("mode")), std::runtime_error);
  EXPECT_THROW(tower.GetInt(MakeClassId("late")), std::runtime_error);
}

// Only the first four letters or digits make an id.
TEST_F(TypeFileTest, NamesCountByTheirFirstFourCharacters)
{
  Load("type usrplane\nparam_defaults\nfloat power 1\n");
  param_set_c& defaults = registry.GetDefaults(MakeClassId("usrp"));
  EXPECT_EQ(defaults.GetFloat(MakeClassId("powe")), 1.0f);
  // The fourth character differs, so this is another id, and looking up an id that was not
  // registered throws.
  EXPECT_THROW(defaults.GetFloat(MakeClassId("powr")), std::runtime_error);
  // Two sets whose names share their first four letters are one set.
  EXPECT_EQ(ErrorOf("type ship\nparam heavy1\nint hp 1\nparam heavy2\nint hp 2\n"),
            "data\\common\\types.txt:5: Can't register parameter. ID is not unique: hp  ");
}

// A missing parameter is the command reader's error, which names the
// command and the parameter; every error says where the file went wrong.
TEST_F(TypeFileTest, BadLinesFailWithTheReadersErrorsAndPlaces)
{
  const struct {
    const char* what;
    const char* text;
    const char* error;
    int line;
    const char* command = nullptr; // for a missing parameter
    // The position of the missing word, counted with the command as 0: "float mass" lacks word 2,
    // and a bare "type" lacks word 1.
    const char* parameter = nullptr;
  } cases[] = {
      {"set before any type", "param main\n", "Syntax error", 1},
      {"defaults before any type", "\nparam_defaults\n", "Syntax error", 2},
      {"value before any set", "type ship\nfloat mass 1\n", "Syntax error", 2},
      {"dist before any set", "type ship\ndist 5\n", "Syntax error", 2},
      {"op before any set", "type ship\nop models\\tower.op\n", "Syntax error", 2},
      {"repeated value", "type ship\nparam a\nint hp 1\nfloat hp 2\n",
       "Can't register parameter. ID is not unique: hp  ", 4},
      {"missing value", "type ship\nparam a\n// note\nfloat mass\n", "Parameter not found!", 4, "float", "2"},
      {"missing type name", "type\n", "Parameter not found!", 1, "type", "1"},
      {"missing vector", "type ship\nparam a\nvector aim\n", "Parameter not found!", 3, "vector", "2"},
      {"missing model", "type ship\nparam a\ngeom models\\absent.lwo\n", "File does not exist", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases reuse the type "ship" and the set "a", so what one registered must not reach the
    // next.
    registry.Clear();
    reader.AddFile(types_path, c.text);
    try {
      registry.LoadTypes(types_path);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), std::string(types_path) + ":" + std::to_string(c.line) + ": " + c.error);
      // The place is a second base of the thrown error, beside the exception class, so a cross
      // cast from the caught reference finds it.
      const auto* place = dynamic_cast<const command_place_t*>(&error);
      ASSERT_NE(place, nullptr);
      EXPECT_STREQ(place->path.GetData(), types_path);
      EXPECT_EQ(place->line, c.line);
      const auto* missing = dynamic_cast<const command_error_c*>(&error);
      // Only the cases that name a command may carry the command reader's error; the others must
      // not.
      ASSERT_EQ(missing != nullptr, c.command != nullptr);
      if (missing != nullptr) {
        EXPECT_STREQ(missing->command.GetData(), c.command);
        EXPECT_STREQ(missing->parameter.GetData(), c.parameter);
      }
    }
  }
}

TEST_F(TypeFileTest, ValuesBeforeAnErrorStay)
{
  EXPECT_EQ(ErrorOf("type ship\nparam a\nint hp 1\nunknown stuff 3\nint hp 2\n"),
            "data\\common\\types.txt:5: Can't register parameter. ID is not unique: hp  ");
  // The value is still 1: the refused line did not overwrite it with 2.
  EXPECT_EQ(registry.FindParamSet(MakeClassId("ship"), MakeClassId("a")).GetInt(MakeClassId("hp")), 1);
}

TEST_F(TypeFileTest, LoadingTwiceFailsOnTheFirstRepeatedValue)
{
  const std::string text = "type ship\nparam a\nint hp 1\n";
  Load(text);
  EXPECT_EQ(ErrorOf(text), "data\\common\\types.txt:3: Can't register parameter. ID is not unique: hp  ");
}

TEST_F(TypeFileTest, FilesThatCannotBeReadFailWithTheirFileErrors)
{
  // Three kinds of file can be absent: the type file itself, a model and an object document.
  EXPECT_THROW(registry.LoadTypes("data\\common\\absent.txt"), file_error_c);
  EXPECT_THROW(Load("type ship\nparam a\ngeom models\\absent.lwo\n"), file_error_c);
  EXPECT_THROW(Load("type boat\nparam a\nop models\\absent.op\n"), file_error_c);
}

// A name that holds a NUL byte is refused with the line that gives it,
// though a file answers to the name joined across the NUL.
TEST_F(TypeFileTest, ANameHoldingANulIsRefusedWithItsPlace)
{
  using namespace std::string_literals;
  // These are the names that remain when the NUL is dropped. If the loader joined the parts, it
  // would find a file and raise no error.
  reader.AddFile("models\\crate.k7s.x", NodeFile("joined"));
  reader.AddFile("models\\tower.op.x", ObjectDocument(true));
  const struct {
    const char* what;
    // A std::string with the s suffix on the literals, because a plain C string would end at the
    // NUL and lose the rest of the text.
    std::string text;
    const char* told;
    const char* message;
  } cases[] = {
      {"geom", "type ship\nparam a\ngeom models\\crate.k7s\0.x\n"s, "models\\crate.k7s\\x00.x",
       "data\\common\\types.txt:3: Invalid path"},
      {"op after a joined line", "type boat\nparam a\nop \\\n models\\tower.op\0.x\n"s, "models\\tower.op\\x00.x",
       "data\\common\\types.txt:4: Invalid path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry.Clear();
    try {
      Load(c.text);
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_path);
      EXPECT_STREQ(error.path.GetData(), c.told);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST_F(TypeFileTest, DocumentsWithoutVisualOrGroupsAddWhatTheyHave)
{
  reader.AddFile("models\\bare.op", ObjectDocument(false));
  reader.AddFile("models\\empty.op", ObjectDocument(true, false));
  Load("type tank\nparam_defaults\nop models\\bare.op\nparam a\nop models\\empty.op\n");
  param_set_c& defaults = registry.GetDefaults(MakeClassId("tank"));
  // The parameters of a document without a visual are still added; only the geometry name and the
  // cache entry are left out.
  EXPECT_EQ(defaults.GetInt(MakeClassId("crew")), 4);
  EXPECT_THROW(defaults.GetString(param_id_geom), std::runtime_error);
  EXPECT_EQ(services.GetResourceCache().FindResource("tank"), nullptr);
  param_set_c& a = registry.FindParamSet(MakeClassId("tank"), MakeClassId("a"));
  EXPECT_THROW(a.GetString(param_id_geom), std::runtime_error);  // no groups: no geometry either

  // With the defaults set open the cache name is the type's alone; the
  // cache keeps it when the registry is cleared, so loading it again fails.
  reader.AddFile("models\\tower.op", ObjectDocument(true));
  EXPECT_EQ(ErrorOf("type silo\nparam_defaults\nop models\\tower.op\n"), "");
  EXPECT_STREQ(registry.GetDefaults(MakeClassId("silo")).GetString(param_id_geom), "silo");
  // Empties the registry but not the cache, so the second load passes the registry's own check and
  // fails on the cached name "silo".
  registry.Clear();
  EXPECT_EQ(ErrorOf("type silo\nparam_defaults\nop models\\tower.op\n"),
            "data\\common\\types.txt:3: there is resource with this name");
}

} // namespace

namespace {

TEST_F(TypeFileTest, ObjectDocumentModelsAreCachedUnderTheirNames)
{
  resource_cache_c& cache = services.GetResourceCache();
  // The extension is recognised in upper case too. Here the cache name is the path as given,
  // unlike the "op" command, which builds it from ids.
  reader.AddFile("models\\Tower.OP", ObjectDocument(true));
  reader.AddFile("models\\bare.op", ObjectDocument(false));
  CacheObjectDocument(cache, "models\\Tower.OP", nullptr);
  null_object_c* cached = cache.FindResource("models\\Tower.OP");
  ASSERT_NE(cached, nullptr);
  // The cached object keeps the name of the geometry inside the document.
  EXPECT_EQ(cached->name, "tower");
  // Cached already: nothing is read again (the file is only opened, to
  // tell which file the name is).
  reader.calls.clear();
  CacheObjectDocument(cache, "models\\Tower.OP", nullptr);
  // rfind with position 0 matches only at the start of the string, so npos means the call is not a
  // load.
  for (const std::string& call : reader.calls)
    EXPECT_EQ(call.rfind("load ", 0), std::string::npos) << call;
  // The caller owns the object it gets from the cache, hence the unique_ptr.
  std::unique_ptr<geom_object_c> model(cache.GetGeomObject("models\\Tower.OP", nullptr));
  EXPECT_NE(model, nullptr);
  // Other names are the cache's own business.
  CacheObjectDocument(cache, "models\\crate.k7s", nullptr);
  // The file exists in the reader, yet nothing is cached, as the name is not that of an object
  // document.
  EXPECT_EQ(cache.FindResource("models\\crate.k7s"), nullptr);
  try {
    CacheObjectDocument(cache, "models\\bare.op", nullptr, "File does not exist!");
    FAIL() << "no error";
  } catch (const file_error_c& error) {
    // The file is there but holds no visual, which is reported as a missing file with the message
    // the caller passed. No place precedes the text, since no type file is being read.
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_STREQ(error.what(), "File does not exist!");
    EXPECT_EQ(error.path, "models\\bare.op");
  }
}

} // namespace
