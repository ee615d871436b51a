/*
 * Checks the class registry from registration through lookup to creation: how numbers are given
 * out, how a duplicate is refused and what reaches the create functions. Those functions append
 * their parameters to a shared list and return a fixed marker, so a test can tell which one ran,
 * and with what, without building a real object. The registry outlives each test, so expected
 * numbers are measured from the count read during the test, and the shared list is cleared before
 * calls are checked.
 */
#include "world/object_factory.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/creation_params.h"
#include "world/game_object.h"

namespace {

// The registry holds only pointers to objects it never touches, so the
// create functions record their calls and hand back marker addresses.
struct call_t {
  // 0 when CreateFirst ran, 1 when CreateSecond ran.
  int function;
  creation_params_t params;
};
std::vector<call_t> calls;
basic_game_object_c markers[2];

basic_game_object_c* CreateFirst(const creation_params_t& _params)
{
  calls.push_back({0, _params});
  return &markers[0];
}

basic_game_object_c* CreateSecond(const creation_params_t& _params)
{
  calls.push_back({1, _params});
  return &markers[1];
}

// The registry is one per process: each test uses ids of its own.
object_factory_c& factory = object_factory_c::GetInstance();

TEST(ObjectFactory, RegisteredClassesAreFoundWithNumbersInCallOrder)
{
  // Other tests may have registered classes already, so the numbers are checked relative to this
  // count and do not depend on test order.
  const int first = factory.GetRegistrationCount();
  EXPECT_TRUE(factory.RegisterClass(MakeClassId("tfa1"), {99, CreateFirst, generation_always}));
  EXPECT_TRUE(factory.RegisterClass(MakeClassId("tfa2"), {0, CreateSecond, generation_on_request}));
  EXPECT_EQ(factory.GetRegistrationCount(), first + 2);

  // Only the first four characters form the id, so this longer name finds "tfa1". Case matters,
  // though: "TFA1" below finds nothing.
  const object_creator_t* one = factory.FindClass(MakeClassId("tfa1_with_more"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->index, first); // not the 99 given
  EXPECT_EQ(one->create, &CreateFirst);
  EXPECT_EQ(one->kind, generation_always);

  const object_creator_t* two = factory.FindClass(MakeClassId("tfa2"));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->index, first + 1);
  EXPECT_EQ(two->kind, generation_on_request);

  EXPECT_EQ(factory.FindClass(MakeClassId("tfa3")), nullptr);
  EXPECT_EQ(factory.FindClass(MakeClassId("TFA1")), nullptr);
  EXPECT_EQ(factory.FindClass(0), nullptr);
}

TEST(ObjectFactory, SecondRegistrationIsRefusedButTakesANumber)
{
  const int first = factory.GetRegistrationCount();
  EXPECT_TRUE(factory.RegisterClass(MakeClassId("tfb1"), {0, CreateFirst, generation_never}));
  // The refused call still uses up a number. If first is 7, the kept tfb1 has 7, this attempt
  // takes 8 and tfb2 gets 9. The kept entry is not partly overwritten either: its function and
  // kind stay those of the first call.
  EXPECT_FALSE(factory.RegisterClass(MakeClassId("tfb1"), {0, CreateSecond, generation_always}));
  EXPECT_TRUE(factory.RegisterClass(MakeClassId("tfb2"), {0, CreateSecond, generation_never}));

  const object_creator_t* kept = factory.FindClass(MakeClassId("tfb1"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->index, first);
  EXPECT_EQ(kept->create, &CreateFirst);
  EXPECT_EQ(kept->kind, generation_never);
  EXPECT_EQ(factory.FindClass(MakeClassId("tfb2"))->index, first + 2);
}

TEST(ObjectFactory, SharedCreateFunctionSeesEachRequestedId)
{
  // "tfcbullet" is cut to the id "tfcb", which is how the loop below asks for it.
  for (const char* name : {"tfcbullet", "tfc2", "tfc3"})
    ASSERT_TRUE(factory.RegisterClass(MakeClassId(name), {0, CreateSecond, generation_never}));

  calls.clear();
  for (const char* name : {"tfc2", "tfcb", "tfc3"}) {
    creation_params_t params;
    params.class_id = MakeClassId(name);
    params.param_id = MakeClassId("type");
    params.position = {1, 2, 3};
    params.scale = -1.0f;
    EXPECT_EQ(factory.CreateInstance(params.class_id, params),
              &markers[1]);
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].params.class_id, MakeClassId("tfc2"));
  EXPECT_EQ(calls[1].params.class_id, MakeClassId("tfcb"));
  EXPECT_EQ(calls[2].params.class_id, MakeClassId("tfc3"));
  for (const call_t& call : calls) {
    EXPECT_EQ(call.function, 1);
    EXPECT_EQ(call.params.param_id, MakeClassId("type"));
    EXPECT_EQ(call.params.position, vector3_c(1, 2, 3));
    EXPECT_EQ(call.params.scale, -1.0f);
  }
}

TEST(ObjectFactory, CreatingWhatCannotBeCreatedThrowsWithTheIdText)
{
  // Registered without a create function: refused like an unknown id.
  ASSERT_TRUE(factory.RegisterClass(MakeClassId("tfd1"), {0, nullptr, generation_never}));
  // Read after the registration above, so the check at the end shows that failed creations neither
  // register a class nor use up a number.
  const int count = factory.GetRegistrationCount();
  calls.clear();
  struct case_t {
    const char* name;
    const char* message;
  };
  // The message prints the id as four characters, so the short name "ab" appears padded with two
  // spaces.
  for (const case_t& c : {case_t{"tfd0", "Cannot create instance of class with ID: tfd0"},
                          case_t{"ab", "Cannot create instance of class with ID: ab  "},
                          case_t{"tfd1", "Cannot create instance of class with ID: tfd1"}}) {
    try {
      factory.CreateInstance(MakeClassId(c.name), creation_params_t{});
      // Reached only if nothing was thrown; without it a creation that succeeded would pass
      // unnoticed.
      ADD_FAILURE() << c.name << " was created";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(factory.GetRegistrationCount(), count);
  EXPECT_EQ(factory.FindClass(MakeClassId("tfd0")), nullptr);
}

} // namespace
