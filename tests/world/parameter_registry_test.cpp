/*
 * Checks how a parameter set stores typed values under four-character ids, and how the registry
 * hands out such sets by type and parameter id. The set tests fill a local set, read it back and
 * try the refused reads and adds. The registry tests share one process-wide instance, so their
 * fixture empties it around each test. Refusals are checked by their exact text, which also tells
 * which check refused the call.
 */
#include "world/parameter_registry.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Ids keep the first four characters and pad shorter names with spaces, so names used together in
// one set must differ within those four.
constexpr class_id_t mass = MakeClassId("mass");
constexpr class_id_t name = MakeClassId("name");

// Compares the whole message, not just the type of the error. An exception that is no
// std::runtime_error passes through and fails the test in gtest itself.
void ExpectRuntimeError(const std::function<void()>& _call, const std::string& _message)
{
  try {
    _call();
    ADD_FAILURE() << "no error, expected: " << _message;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), _message);
  }
}

const std::string not_found = "Can't find parameter or parameter type imcompatible, ID: ";
const std::string not_unique = "Can't register parameter. ID is not unique: ";

TEST(ParamSet, EachTypeComesBackFromItsOwnGetter)
{
  param_set_c set;
  set.AddString(MakeClassId("geom"), "models\\plane.lwo");
  set.AddInt(MakeClassId("cnt"), -7);
  set.AddFloat(mass, 2.5f);
  set.AddVector(MakeClassId("offs"), {1, 2, 3});
  set.AddEuler(MakeClassId("rot"), {10, 20, 30}); // stored as written
  set.AddColor(MakeClassId("col"), {0.25f, 0.5f, 1});

  EXPECT_STREQ(set.GetString(param_id_geom), "models\\plane.lwo");
  EXPECT_EQ(set.GetInt(MakeClassId("cnt")), -7);
  EXPECT_EQ(set.GetFloat(mass), 2.5f);
  EXPECT_EQ(set.GetVector(MakeClassId("offs")), vector3_c(1, 2, 3));
  const euler_c angles = set.GetEuler(MakeClassId("rot"));
  EXPECT_EQ(angles.heading, 10);
  EXPECT_EQ(angles.pitch, 20);
  EXPECT_EQ(angles.bank, 30);
  EXPECT_EQ(set.GetColor(MakeClassId("col")), vector3_c(0.25f, 0.5f, 1));
  EXPECT_EQ(set.Find(mass, param_float).type, param_float);
}

TEST(ParamSet, GettersTestTheStoredTypeExactly)
{
  param_set_c set;
  set.AddInt(mass, 3);
  set.AddVector(MakeClassId("vec"), {1, 2, 3});
  set.AddString(name, "x");
  struct case_t {
    std::function<void()> call;
    const char* id_text;
  };
  // Colours and vectors are both read as vector3_c, yet a stored vector is refused as a colour,
  // and an int is not converted to a float. The unknown id "ab" gives the same error as a wrong
  // type, printed with its two padding spaces.
  for (const case_t& c :
       {case_t{[&] { set.GetFloat(mass); }, "mass"}, case_t{[&] { set.GetString(mass); }, "mass"},
        case_t{[&] { set.GetColor(MakeClassId("vec")); }, "vec "},
        case_t{[&] { set.GetEuler(MakeClassId("vec")); }, "vec "},
        case_t{[&] { set.GetInt(name); }, "name"}, case_t{[&] { set.GetInt(MakeClassId("ab")); }, "ab  "},
        case_t{[&] { set.Find(mass, param_float); }, "mass"}})
    ExpectRuntimeError(c.call, not_found + c.id_text);
  EXPECT_EQ(set.GetInt(mass), 3);
}

TEST(ParamSet, OneValuePerIdWhateverItsType)
{
  param_set_c set;
  set.AddFloat(mass, 2);
  ExpectRuntimeError([&] { set.AddInt(mass, 3); }, not_unique + "mass");
  // "mass_other" is cut to "mass", so it collides with the float already stored and the message
  // names the short form.
  ExpectRuntimeError([&] { set.AddString(MakeClassId("mass_other"), "x"); }, not_unique + "mass");
  ExpectRuntimeError([&] { set.CheckUnique(mass); }, not_unique + "mass");
  EXPECT_NO_THROW(set.CheckUnique(name));
  // The set is as it was before the refused adds.
  EXPECT_EQ(set.GetFloat(mass), 2);
  ExpectRuntimeError([&] { set.GetInt(mass); }, not_found + "mass");
}

TEST(ParamSet, StringsAreCopiesThatStayPut)
{
  param_set_c set;
  char text[] = "first text";
  set.AddString(name, text);
  const char* stored = set.GetString(name);
  text[0] = 'X';
  // The ids run from s0 to s99, at most three characters, so none collide after the cut to four. A
  // hundred further strings give the container cause to grow, which must not move the text already
  // handed out.
  for (int i = 0; i < 100; ++i)
    set.AddString(MakeClassId(std::string("s").append(std::to_string(i)).c_str()), std::string(50, 'a' + i % 26).c_str());
  // EXPECT_EQ on two char pointers compares addresses; the next check compares the text.
  EXPECT_EQ(set.GetString(name), stored);
  EXPECT_STREQ(stored, "first text");
  set.AddString(MakeClassId("null"), nullptr);
  EXPECT_STREQ(set.GetString(MakeClassId("null")), "");
}

// The registry is a singleton, so sets left by one test would be seen by the next; clearing on
// both sides keeps the tests independent of their order.
class ParamRegistry : public testing::Test {
protected:
  void SetUp() override { registry.Clear(); }
  void TearDown() override { registry.Clear(); }

  param_registry_c& registry = param_registry_c::GetInstance();
};

TEST_F(ParamRegistry, GetParamSetMakesAnEmptySetThatFindParamSetThenFinds)
{
  const class_id_t type = MakeClassId("rocket");
  const class_id_t param = MakeClassId("light");
  param_set_c& set = registry.GetParamSet(type, param);
  EXPECT_TRUE(set.IsEmpty());
  ExpectRuntimeError([&] { set.GetFloat(mass); }, not_found + "mass");

  set.AddFloat(mass, 4);
  // Addresses are compared, since an equal copy would not see values added later through the first
  // reference.
  EXPECT_EQ(&registry.GetParamSet(type, param), &set);
  EXPECT_EQ(&registry.FindParamSet(type, param), &set);
  EXPECT_EQ(registry.FindParamSet(type, param).GetFloat(mass), 4);
}

TEST_F(ParamRegistry, GettersNeverFallBackOnTheDefaults)
{
  const class_id_t type = MakeClassId("robo");
  registry.GetDefaults(type).AddFloat(mass, 1);
  param_set_c& set = registry.GetParamSet(type, MakeClassId("heavy"));
  ExpectRuntimeError([&] { set.GetFloat(mass); }, not_found + "mass");
  EXPECT_EQ(&registry.GetDefaults(type), &registry.GetDefaults(type));
  EXPECT_EQ(registry.GetDefaults(type).GetFloat(mass), 1);
  // The defaults set lives under parameter id 0, which FindParamSet refuses.
  ExpectRuntimeError([&] { registry.FindParamSet(type, 0); }, "Proba dostepu do typu 0 lub parametru 0");
}

TEST_F(ParamRegistry, RefusedLookupsCreateNothing)
{
  const class_id_t type = MakeClassId("buil");
  const class_id_t param = MakeClassId("tower");
  struct case_t {
    std::function<void()> call;
    const char* message;
  };
  // The last case depends on the ones before it: had the refused GetParamSet(type, 0) made an
  // entry for the type, the error would speak of a missing parameter instead of a missing type.
  for (const case_t& c :
       {case_t{[&] { registry.GetParamSet(0, param); }, "Proba dostepu do typu 0 lub parametru 0"},
        case_t{[&] { registry.GetParamSet(type, 0); }, "Proba dostepu do typu 0 lub parametru 0"},
        case_t{[&] { registry.FindParamSet(0, param); }, "Proba dostepu do typu 0 lub parametru 0"},
        case_t{[&] { registry.GetDefaults(0); }, "Proba dostepu do typu 0"},
        case_t{[&] { registry.FindParamSet(type, param); }, "W ogole nie ma tu takiego typu"}})
    ExpectRuntimeError(c.call, c.message);

  // Asking for the defaults creates the type, so the lookup now gets past the type and fails on
  // the parameter. It is repeated to show that the failed lookup did not insert what it was
  // looking for.
  registry.GetDefaults(type);
  ExpectRuntimeError([&] { registry.FindParamSet(type, param); }, "Nie ma takiego parametru");
  ExpectRuntimeError([&] { registry.FindParamSet(type, param); }, "Nie ma takiego parametru");
  registry.GetParamSet(type, MakeClassId("other"));
  ExpectRuntimeError([&] { registry.FindParamSet(type, param); }, "Nie ma takiego parametru");
}

TEST_F(ParamRegistry, ClearForgetsEveryType)
{
  registry.GetParamSet(MakeClassId("aipl"), MakeClassId("fast")).AddString(name, "x");
  registry.GetDefaults(MakeClassId("usrp")).AddInt(mass, 1);
  registry.Clear();
  ExpectRuntimeError([&] { registry.FindParamSet(MakeClassId("aipl"), MakeClassId("fast")); },
                     "W ogole nie ma tu takiego typu");
  ExpectRuntimeError([&] { registry.FindParamSet(MakeClassId("usrp"), MakeClassId("any")); },
                     "W ogole nie ma tu takiego typu");
  // A set made again after clearing starts empty: the old value is no
  // obstacle to adding one under the same id.
  EXPECT_NO_THROW(registry.GetDefaults(MakeClassId("usrp")).AddInt(mass, 2));
  EXPECT_EQ(registry.GetDefaults(MakeClassId("usrp")).GetInt(mass), 2);
}

} // namespace
