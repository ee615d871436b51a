/*
 * Tests typed parameters and the lists that hold them: text form, ranges, copies, exchange with
 * plain fields and storage in chunks. An exchange call finds its entry by name without regard to
 * case, and its flag sets the direction: false writes the field into the list, true writes the
 * entry back to the field. EveryKind builds a list mostly by such calls, SaveList and LoadList
 * carry it through a "prms" chunk, and Text turns values into strings that can be compared across
 * kinds. Damaged lists are put together by hand from records.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "chunk_records.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/parameter.h"

using velmora_test::F32;
using velmora_test::Record;
using velmora_test::U32;

namespace {

std::string Text(const parameter_c& _parameter, uint _size = 256)
{
  // The filler makes a missing terminator visible: c_str() would then run on into the '#'
  // characters and the comparison would fail.
  std::string buffer(_size, '#');
  _parameter.ToString(buffer.data(), _size);
  return std::string(buffer.c_str());
}

// The exchange call gets no count, so the null entry marks the end and has to stay last.
const char* const names[] = {"Zero", "One", nullptr};

// A list of every kind with values and ranges that differ from the defaults.
parameter_list_t EveryKind()
{
  // The order matters to the tests that pick entries by position: the float is 0, the int 2 and
  // the enum 7.
  parameter_list_t list;
  float number = 2.5f;
  ExchangeFloatParameter(list, "Float", number, false, -1.0f, 9.0f);
  bool flag = true;
  ExchangeBoolParameter(list, "Bool", flag, false);
  int count = -4;
  ExchangeIntParameter(list, "Int", count, false, -10, 10);
  auto text = std::make_unique<parameter_string_c>();
  text->name = "String";
  text->value = "hello";
  list.push_back(std::move(text));
  float color[3] = {1.0f, 0.5f, 0.0f};
  ExchangeColorParameter(list, "Color", color, false);
  string_c file("maps\\grass.png");
  ExchangeFileParameter(list, "Texture#multi", file, false);
  vector3_c vector(1.0f, 2.0f, 3.0f);
  ExchangeVectorParameter(list, "Vector", vector, false);
  int choice = 1;
  ExchangeEnumParameter(list, "Enum", choice, false, names);
  return list;
}

std::string SaveList(parameter_list_t& _list)
{
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  // SerializeParameterList writes the count and the entries but not the chunk around them, so the
  // caller opens and closes it here and in LoadList.
  saver.BeginChunk("prms");
  SerializeParameterList(_list, saver);
  saver.EndChunk();
  return velmora_test::SavedBytes(saver);
}

// The list is taken by value and returned, so a caller can hand in entries it already holds. They
// are owned by unique pointers, so such a list has to be moved in.
parameter_list_t LoadList(const std::string& _bytes, parameter_list_t list = {})
{
  CChunkSaver saver;
  EXPECT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())));
  saver.BeginChunk("prms");
  SerializeParameterList(list, saver);
  saver.EndChunk();
  return list;
}

} // namespace

TEST(ParameterTest, CreatesEachKindWithItsDefaults)
{
  for (int type = 1; type <= 8; ++type) {
    std::unique_ptr<parameter_c> parameter = CreateParameter(type);
    ASSERT_NE(parameter, nullptr) << type;
    EXPECT_EQ(parameter->GetType(), type);
  }
  EXPECT_EQ(CreateParameter(0), nullptr);
  EXPECT_EQ(CreateParameter(9), nullptr);
  parameter_float_c number;
  // The float limits are the powers of two at the edge of the int range, since a float cannot hold
  // 2147483647 exactly.
  EXPECT_EQ(number.min, -2147483648.0f);
  EXPECT_EQ(number.max, 2147483648.0f);
  parameter_enum_c choice;
  EXPECT_EQ(choice.min, INT_MIN);
  EXPECT_EQ(choice.max, INT_MAX);
}

TEST(ParameterTest, ValueTexts)
{
  parameter_color_c color;
  color.red = 1.0f;
  color.green = 0.5f;
  // Components are scaled by 256 and padded to three places: 1.0 gives 256, 0.5 gives 128 and the
  // untouched blue gives "  0".
  EXPECT_EQ(Text(color), "256, 128,   0");
  parameter_enum_c choice;
  choice.value_names = {string_c("A"), string_c("B")};
  choice.value = 1;
  EXPECT_EQ(Text(choice), "B");
  // Two names allow the values 0 and 1, so 2 is the first one past the end. Bad values give a
  // fixed text instead of reading outside the names.
  for (int bad : {3, 2, -1}) {
    choice.value = bad;
    EXPECT_EQ(Text(choice), "<bad_enum_definition>") << bad;
  }
  parameter_bool_c flag;
  EXPECT_EQ(Text(flag), "False");
  flag.value = true;
  EXPECT_EQ(Text(flag), "True");
  parameter_vector_c vector;
  vector.y = -1.5f;
  EXPECT_EQ(Text(vector), "0.000000, -1.500000, 0.000000");
  parameter_int_c count;
  count.value = -12;
  EXPECT_EQ(Text(count), "-12");
}

TEST(ParameterTest, TextIsCutToTheBuffer)
{
  parameter_string_c text;
  text.value = std::string(3000, 'x');
  // The size counts the terminator, so 16 bytes leave room for 15 characters.
  EXPECT_EQ(Text(text, 16), std::string(15, 'x'));
  parameter_color_c huge;
  // Converting a float that is out of range, or not a number, to int is undefined in C++, so the
  // text code has to deal with both first: the huge value becomes the largest int and NaN becomes
  // 0.
  huge.red = 1e30f;
  huge.green = NAN;
  EXPECT_EQ(Text(huge), "2147483647,   0,   0");
}

TEST(ParameterTest, IntRangeTruncatesAndClamps)
{
  parameter_int_c count;
  // Truncation goes toward zero, so -2.9 gives -2 and not -3. 1e12 does not fit an int and stops
  // at INT_MAX.
  count.SetRange(-2.9, 1e12);
  EXPECT_EQ(count.min, -2);
  EXPECT_EQ(count.max, INT_MAX);
  parameter_bool_c flag;
  flag.SetRange(1, 2);  // ignored, and harmless
  parameter_float_c number;
  number.SetRange(-0.5, 0.25);
  EXPECT_EQ(number.min, -0.5f);
  EXPECT_EQ(number.max, 0.25f);
}

TEST(ParameterTest, CloneCopiesValueAndRangeButNotEnumNames)
{
  parameter_list_t list = EveryKind();
  parameter_list_t copy;
  CopyParameterList(list, copy);
  ASSERT_EQ(copy.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(copy[i]->name, list[i]->name);
    EXPECT_EQ(copy[i]->GetType(), list[i]->GetType());
    // A copied enum keeps its value but has no names to look it up in, hence the bad definition
    // text. The other kinds must read the same as their source.
    EXPECT_EQ(Text(*copy[i]), list[i]->GetType() == parameter_type_enum ? "<bad_enum_definition>" : Text(*list[i]));
  }
  auto* range = dynamic_cast<parameter_int_c*>(copy[2].get());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->min, -10);
  EXPECT_EQ(range->max, 10);
}

TEST(ParameterTest, ExchangeAppliesDescribesAndKeepsFirstRange)
{
  parameter_list_t list;
  float value = 5.0f;
  // Applying from a list without the entry changes neither side: the field keeps 5 and no entry is
  // made.
  ExchangeFloatParameter(list, "Visibility range", value, true, 0.0f, 1.0f);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(value, 5.0f);

  ExchangeFloatParameter(list, "Visibility range", value, false, 0.0f, 10.0f);
  value = 7.0f;
  // The name matches despite its case, so the entry is updated and not added again. Its value
  // becomes 7 while its range stays 0 to 10, as the first call set it.
  ExchangeFloatParameter(list, "VISIBILITY RANGE", value, false, -5.0f, 5.0f);
  ASSERT_EQ(list.size(), 1u);
  auto* stored = dynamic_cast<parameter_float_c*>(list[0].get());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->value, 7.0f);
  EXPECT_EQ(stored->min, 0.0f);
  EXPECT_EQ(stored->max, 10.0f);

  stored->value = 3.0f;
  float applied = 0.0f;
  // The entry's 3 arrives unclamped although this call passes a range of 0 to 1.
  ExchangeFloatParameter(list, "visibility Range", applied, true, 0.0f, 1.0f);
  EXPECT_EQ(applied, 3.0f);
}

TEST(ParameterTest, ExchangeOfAnotherKindLeavesFieldAlone)
{
  parameter_list_t list;
  string_c file("a.png");
  ExchangeFileParameter(list, "Texture", file, false);
  float number = 1.0f;
  // The name is found but belongs to a file parameter. Neither direction converts: the number
  // stays 1 and no second entry of the same name appears.
  ExchangeFloatParameter(list, "Texture", number, true, 0.0f, 1.0f);
  ExchangeFloatParameter(list, "Texture", number, false, 0.0f, 1.0f);
  EXPECT_EQ(number, 1.0f);
  EXPECT_EQ(list.size(), 1u);
}

TEST(ParameterTest, RotationIsDescribedInDegrees)
{
  parameter_list_t list;
  // Fields are in radians and the entry in degrees: 1.5707964 becomes 90 and -0.5 becomes about
  // -28.65. Heading, pitch and bank map to x, y and z.
  euler_c rotation(1.5707964f, 0.0f, -0.5f);
  ExchangeRotationParameter(list, "Rotation#R", rotation, false);
  ASSERT_EQ(list.size(), 1u);
  auto* degrees = dynamic_cast<parameter_vector_c*>(list[0].get());
  ASSERT_NE(degrees, nullptr);
  EXPECT_FLOAT_EQ(degrees->x, 90.0f);
  EXPECT_FLOAT_EQ(degrees->z, -28.647888f);

  // 180 degrees has to come back as pi, which shows that applying converts the other way.
  degrees->y = 180.0f;
  ExchangeRotationParameter(list, "rotation#r", rotation, true);
  EXPECT_FLOAT_EQ(rotation.pitch, 3.1415927f);

  // Without an entry the angles must stay exactly as they were, so the checks below allow no
  // rounding from a conversion there and back.
  euler_c untouched(0.1f, 0.2f, 0.3f);
  parameter_list_t empty;
  ExchangeRotationParameter(empty, "Rotation#R", untouched, true);
  EXPECT_EQ(untouched.heading, 0.1f);
  EXPECT_EQ(untouched.pitch, 0.2f);
  EXPECT_EQ(untouched.bank, 0.3f);
}

TEST(ParameterTest, EnumExchangeCopiesNamesAndRange)
{
  parameter_list_t list;
  int choice = 1;
  ExchangeEnumParameter(list, "Mode", choice, false, names);
  auto* stored = dynamic_cast<parameter_enum_c*>(list.at(0).get());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->min, 0);
  // The maximum does not follow the number of names, so a value inside the range can still have no
  // name.
  EXPECT_EQ(stored->max, INT_MAX);
  EXPECT_EQ(Text(*stored), "One");
}

TEST(ParameterTest, SavedListOfEveryKindLoadsBack)
{
  parameter_list_t list = EveryKind();
  const parameter_list_t loaded = LoadList(SaveList(list));
  ASSERT_EQ(loaded.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(loaded[i]->name, list[i]->name);
    EXPECT_EQ(loaded[i]->GetType(), list[i]->GetType());
    // Names of enum values are not stored, so the text of a loaded enum cannot match. Its value is
    // checked on its own below.
    if (list[i]->GetType() != parameter_type_enum) {
      EXPECT_EQ(Text(*loaded[i]), Text(*list[i])) << list[i]->name;
    }
  }
  auto* range = dynamic_cast<parameter_float_c*>(loaded[0].get());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->min, -1.0f);
  EXPECT_EQ(range->max, 9.0f);
  auto* choice = dynamic_cast<parameter_enum_c*>(loaded[7].get());
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->value, 1);
  EXPECT_TRUE(choice->value_names.empty());
}

TEST(ParameterTest, ListRecordsHaveTheirTags)
{
  parameter_list_t list;
  bool flag = true;
  ExchangeBoolParameter(list, "On", flag, false);
  // A bool entry consists of its type 2, its name with the terminator and a value of one byte. It
  // has no range records.
  const std::string parm = Record("ptyp", U32(2)) + Record("name", std::string("On\0", 3)) + Record("vale", "\x01");
  EXPECT_EQ(SaveList(list), Record("prms", Record("nuop", U32(1)) + Record("parm", parm)));
}

// Damaged lists: entries without a known type are passed over, and a count
// beyond the entries stored gives the entries stored, each once.
struct damaged_list_t {
  // Becomes the last part of the test name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* label;
  std::string payload;
  size_t expected;
};

class ParameterListDamagedTest : public testing::TestWithParam<damaged_list_t> {};

TEST_P(ParameterListDamagedTest, LoadsOnlyRealParameters)
{
  // The payload goes straight into the list chunk, so a case decides whether there is a count at
  // all.
  const parameter_list_t list = LoadList(Record("prms", GetParam().payload));
  EXPECT_EQ(list.size(), GetParam().expected);
  // Skipped entries must leave no null pointers behind, because code that walks a list uses them
  // unchecked, as Text does here.
  for (const auto& parameter : list)
    EXPECT_NE(parameter, nullptr);
}

// An int entry, type 3, that is valid by itself, so the cases using it differ in the count alone.
const std::string int_parm = Record("parm", Record("ptyp", U32(3)) + Record("name", std::string("N\0", 2)) +
                                                 Record("vale", U32(4)));

// Without a count nothing is read, even if a good entry follows. 0x80000000 is negative as an int
// and also gives none. A count that is too high, 2 or 0x7FFFFFFF, stops after the one entry
// present and does not read it twice.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParameterListDamagedTest,
    testing::Values(damaged_list_t{"no_count", int_parm, 0},
                    damaged_list_t{"unknown_type", Record("nuop", U32(1)) + Record("parm", Record("ptyp", U32(42))), 0},
                    damaged_list_t{"missing_type", Record("nuop", U32(1)) + Record("parm", ""), 0},
                    damaged_list_t{"negative_count", Record("nuop", U32(0x80000000u)) + int_parm, 0},
                    damaged_list_t{"huge_count", Record("nuop", U32(0x7FFFFFFFu)) + int_parm, 1},
                    damaged_list_t{"count_beyond_records", Record("nuop", U32(2)) + int_parm, 1}),
    [](const testing::TestParamInfo<damaged_list_t>& _info) { return std::string(_info.param.label); });

TEST(ParameterTest, FloatRecordsReadBackAsStored)
{
  // Built by hand so that reading is checked against fixed bytes and not against whatever the
  // saving code writes.
  const std::string parm = Record("ptyp", U32(1)) + Record("name", std::string("F\0", 2)) + Record("vale", F32(0.5f));
  const parameter_list_t list = LoadList(Record("prms", Record("nuop", U32(1)) + Record("parm", parm)));
  ASSERT_EQ(list.size(), 1u);
  auto* number = dynamic_cast<parameter_float_c*>(list[0].get());
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->value, 0.5f);
  EXPECT_EQ(number->min, -2147483648.0f);  // absent range keeps the default
}

TEST(ParameterTest, LoadingAppendsOnlyStoredParameters)
{
  parameter_list_t held;
  bool flag = true;
  ExchangeBoolParameter(held, "Held", flag, false);
  const std::string parm = Record("parm", Record("ptyp", U32(2)) + Record("name", std::string("On\0", 3)));
  // The chunk has an entry but no count, so the result is the held entry alone. A size of 2 would
  // mean that the entry was read or the held one doubled.
  EXPECT_EQ(LoadList(Record("prms", parm), std::move(held)).size(), 1u);

  parameter_list_t first;
  ExchangeBoolParameter(first, "Held", flag, false);
  // The same entry with its count is appended behind the held one, which keeps index 0.
  const parameter_list_t both = LoadList(Record("prms", Record("nuop", U32(1)) + parm), std::move(first));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]->name, "On");
}
