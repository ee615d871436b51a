/*
 * Checks the rules a light keeps on its flags, its colour and view results, its stored form, the
 * loading of foreign files and access to its members by index. The setters and the chunk reader
 * must end in the same state: one type, and at most one kind of fall-off. Stored lights are
 * written and read in memory, and one test patches the saved bytes to get flags that the setters
 * would not leave.
 */
#include "scene/light.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/path.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"

namespace {

TEST(LightFlags, KeepOneTypeAndOneFalloff)
{
  enum step_e { set, clear, type, falloff, squared_falloff, no_falloff };
  struct case_t {
    const char* name;
    uint start;
    step_e step;
    uint argument;
    uint flags;
  };
  // With these two bits as 0x18, the expected numbers can be traced: 0x19 adds distant (1), 0x1A
  // adds point (2), and 0x99 is 0x19 with the shadow bit 0x80.
  const uint shading = light_affect_diffuse | light_affect_specular;
  // Where several type bits meet, distant wins over point and point over spot, and with none left
  // the light becomes distant. So type 6, which is 2 + 4, ends as point. SetType looks at the low
  // three bits only: 0x84 is cut to 4, a spot light.
  const case_t cases[] = {
      {"the distant bit wins", light_initial_flags, set, light_point, 0x19},
      {"a type makes a point light", light_initial_flags, type, 2, 0x1A},
      {"point wins over spot", light_initial_flags, type, 6, shading | light_point},
      {"distant wins over all", light_initial_flags, type, 7, shading | light_distant},
      {"no type left becomes distant", shading | light_point, clear, light_point, shading | light_distant},
      {"type 0 becomes distant", shading | light_spot, type, 0, shading | light_distant},
      {"type ignores higher bits", shading | light_point, type, 0x84, shading | light_spot},
      {"no fall-off for a distant light", light_initial_flags, squared_falloff, 0, 0x19},
      {"squared fall-off", shading | light_point, squared_falloff, 0, shading | light_point | light_squared_falloff},
      {"linear fall-off", shading | light_spot, falloff, 0, shading | light_spot | light_linear_falloff},
      {"linear wins over squared", shading | light_point | light_squared_falloff, set, light_linear_falloff,
       shading | light_point | light_linear_falloff},
      {"both at once keep linear", shading | light_point, set, light_linear_falloff | light_squared_falloff,
       shading | light_point | light_linear_falloff},
      {"fall-off off", shading | light_point | light_linear_falloff, no_falloff, 0, shading | light_point},
      {"shadows are a plain switch", light_initial_flags, set, light_produce_shadows, 0x99},
  };
  for (const case_t& c : cases) {
    light_c light("lamp");
    // Brings the light to the start flags through the setters alone. The type bits are kept out of
    // ClearFlags and SetFlags, because clearing a type or adding a second one would set off the
    // rules under test. The check after these calls stops the test if the start was not reached.
    light.SetType(c.start & light_types);
    light.ClearFlags(~c.start & ~light_types);
    light.SetFlags(c.start & ~light_types);
    ASSERT_EQ(light.GetFlags(), c.start) << c.name;
    switch (c.step) {
    case set: light.SetFlags(c.argument); break;
    case clear: light.ClearFlags(c.argument); break;
    case type: light.SetType(c.argument); break;
    case falloff: light.SetFalloff(true, false); break;
    case squared_falloff: light.SetFalloff(true, true); break;
    // The second argument is true here to show that it has no effect when fall-off is switched
    // off.
    case no_falloff: light.SetFalloff(false, true); break;
    }
    EXPECT_EQ(light.GetFlags(), c.flags) << c.name;
  }
}

TEST(LightFlags, FalloffQueriesIgnoreDistantLights)
{
  light_c light("lamp");
  light.SetType(light_point);
  light.SetFalloff(true, true);
  EXPECT_TRUE(light.HasFalloff());
  EXPECT_TRUE(light.HasSquaredFalloff());
  EXPECT_FALSE(light.HasLinearFalloff());
  // Changing the type leaves the fall-off bit in the flags, but the queries answer false for a
  // distant light. Code that reads the flags directly must therefore look at the type as well.
  light.SetType(light_distant);
  EXPECT_EQ(light.GetFlags() & light_squared_falloff, uint(light_squared_falloff));
  EXPECT_FALSE(light.HasFalloff());
  EXPECT_FALSE(light.HasSquaredFalloff());
}

TEST(Light, EffectiveColourAndViewTransformation)
{
  light_c light("lamp");
  light.SetColor({1, 0.5f, 0.25f});
  light.SetIntensity(2);
  EXPECT_EQ(light.GetEffectiveColor(), vector3_c(2, 1, 0.5f));

  camera_c camera("eye");
  camera.position = {0, 0, -5};
  camera.CalculateWorldTransformation(nullptr);
  light.position = {1, 0, 0};
  light.CalculateWorldTransformation(nullptr);
  // The view transformation is built from the world transformations of light and camera, so both
  // are calculated first. From a camera at z = -5, the light at x = 1 lies at (1, 0, 5).
  light.CalculateViewTransformation(camera);
  EXPECT_EQ(light.GetViewTransformation().GetTranslation(), vector3_c(1, 0, 5));

  // Frozen light and camera keep the last result.
  light.position = {9, 9, 9};
  // Had the light not been frozen, its new position would give (9, 9, 14).
  light.SetEntityFlags(entity_frozen, true);
  camera.SetEntityFlags(entity_frozen, true);
  light.CalculateWorldTransformation(nullptr);
  light.CalculateViewTransformation(camera);
  EXPECT_EQ(light.GetViewTransformation().GetTranslation(), vector3_c(1, 0, 5));
}

TEST(LightChunk, RoundTripKeepsEveryStoredField)
{
  light_c light("sun");
  light.SetColor({0.1f, 0.2f, 0.3f});
  light.SetIntensity(0.75f);
  light.SetFalloffDistance(40);
  light.SetConeAngle(0.5f);
  light.SetConeEdgeAngle(0.125f);
  light.SetShadowColor({0.4f, 0.5f, 0.6f});
  light.SetShadowIntensity(0.25f);
  // The type is set before the fall-off, because SetFalloff gives a distant light none.
  light.SetType(light_spot);
  light.SetFalloff(true, false);
  light.SetFlags(light_produce_shadows);
  camera_c camera("eye");
  camera.position = {3, 0, 0};
  camera.CalculateWorldTransformation(nullptr);
  // Calculated before saving, so that the identity found in the copy shows that the result was
  // left out of the chunk.
  light.CalculateViewTransformation(camera);

  ofs_file_c out;
  light.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<light_c> copy(light_c::Read(in));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetData(), "sun");
  EXPECT_EQ(copy->GetColor(), light.GetColor());
  EXPECT_EQ(copy->GetIntensity(), 0.75f);
  EXPECT_EQ(copy->GetFalloffDistance(), 40.0f);
  EXPECT_EQ(copy->GetConeAngle(), 0.5f);
  EXPECT_EQ(copy->GetConeEdgeAngle(), 0.125f);
  EXPECT_EQ(copy->GetShadowColor(), light.GetShadowColor());
  EXPECT_EQ(copy->GetShadowIntensity(), 0.25f);
  EXPECT_EQ(copy->GetFlags(), light.GetFlags());
  matrix34_c identity;
  identity.SetIdentity();
  EXPECT_EQ(copy->GetViewTransformation(), identity) << "the view transformation is not stored";
}

// A "LGHT" chunk whose flags word is given, built from a saved light.
std::string LightWithFlags(uint _flags)
{
  light_c light("lamp");
  ofs_file_c out;
  light.Write(out);
  std::string bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  // The flags are the last four bytes of the chunk. A field written after them would make this
  // patch hit the wrong value.
  std::memcpy(bytes.data() + bytes.size() - 4, &_flags, 4);
  return bytes;
}

// The reader applies the same order as the setters: point wins over spot and linear over squared.
TEST(LightChunk, StoredFlagsThatBreakTheRulesAreMended)
{
  const std::string bytes = LightWithFlags(light_point | light_spot | light_linear_falloff | light_squared_falloff);
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  std::unique_ptr<light_c> light(light_c::Read(in));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetFlags(), uint(light_point | light_linear_falloff));
}

class title_light_reader_c : public foreign_light_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override
  {
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetCurrent(), "LWSC", 4) == 0;
  }
  void Read(ifs_file_c& _file, light_c& _light) const override
  {
    _file.Seek(0, 2);
    // Marks the light, so the test can tell that this reader filled it.
    _light.SetIntensity(0.5f);
  }
};

TEST(LightChunk, ForeignFilesNameTheLightAfterTheirTitle)
{
  title_light_reader_c reader;
  light_c::SetForeignReader(&reader);
  velmora_test::memory_reader_c files;
  // The files are added under full paths, while Load gets the short ones and has to complete them.
  files.AddFile(MakeFullPath("scenes\\lamp.post.lws").GetData(), "LWSC\n3\n");
  files.AddFile(MakeFullPath("nothing.bin").GetData(), "XXXX");
  std::unique_ptr<light_c> light(light_c::Load("scenes\\lamp.post.lws"));
  // Only the folder and the last extension are dropped, so the earlier dot stays in the name.
  EXPECT_STREQ(light->name.GetData(), "lamp.post");
  EXPECT_EQ(light->GetIntensity(), 0.5f);
  // The setting belongs to the class and the reader to this function, so it must be taken out
  // before the reader is destroyed.
  light_c::SetForeignReader(nullptr);

  velmora_test::ExpectFileError([] { return light_c::Load("nothing.bin"); }, file_error_c::cause_unknown_format);
}

// Each member gets a different number, so a channel that points at its neighbour is noticed.
// Colour starts at 76 and shadow colour at 83, with three channels each: 78 is the third part of
// the colour and gives 3.
TEST(LightChannels, MembersByIndex)
{
  light_c light("lamp");
  struct case_t {
    uint index;
    float value;
  };
  light.SetColor({1, 2, 3});
  light.SetShadowColor({4, 5, 6});
  light.SetIntensity(7);
  light.SetFalloffDistance(8);
  light.SetConeAngle(9);
  light.SetConeEdgeAngle(10);
  light.SetShadowIntensity(11);
  for (const case_t& c : {case_t{76, 1}, case_t{78, 3}, case_t{79, 7}, case_t{80, 8}, case_t{81, 9},
                          case_t{82, 10}, case_t{83, 4}, case_t{85, 6}, case_t{86, 11}}) {
    const float* channel = light.GetChannel(c.index);
    ASSERT_NE(channel, nullptr) << c.index;
    EXPECT_EQ(*channel, c.value) << c.index;
  }
  // Index 87 lies one past the last channel of a light and gives null.
  EXPECT_EQ(light.GetChannel(87), nullptr);
  // Channels of the base entity still work through the light, and the pointer leads to the member
  // itself, so writing through it changes the light.
  EXPECT_EQ(light.GetChannel(entity_c::scale_channel), &light.scale.x);
}

} // namespace
