/*
 * Checks how envelopes, motions, morph mixer blocks and stand-alone envelope and light files are
 * read. Most tests build a block with EnvelopeBlock, place it behind a keyword that accepts
 * "(envelope)" and look the result up with EnvelopeOf, which finds the controller bound to a given
 * member. A block with two keys or more is bound as a controller and its first value becomes the
 * member's start, whereas a single key in a scene just sets the member. Malformed text has to
 * raise invalid data.
 */
#include <gtest/gtest.h>

#include "lws_fixture.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scenefiles/lwo_builder.h"

using namespace lwo_bytes;

namespace {

class LwsEnvelopes : public lws_fixture_c {
protected:
  // The envelope block bound to a null object's dissolve.
  const envelope_c* DissolveEnvelope(const std::string& _block)
  {
    // The scene goes into the fixture's member because it owns the envelope returned. The next
    // call replaces the scene, so a pointer from an earlier call must not be used after it.
    scene = Load(V3("AddNullObject A\nObjectDissolve (envelope)\n" + _block));
    const null_object_c* object = scene->GetObjects().at(0);
    // Null when nothing is bound to the dissolve, as happens with a block of one key.
    return EnvelopeOf(*object, object->dissolve);
  }

  // Keeps the last scene loaded by DissolveEnvelope alive while the test looks at its envelope.
  std::unique_ptr<scene_c> scene;
};

} // namespace

TEST_F(LwsEnvelopes, OneKeySetsTheValueAndBindsNothing)
{
  // LightType follows the block to show that reading goes on right after the closing brace.
  auto scene = Load(V3("AddLight\nLightName Spot\nLightConeAngle (envelope)\n"
                       "{ Envelope\n  1\n  Key 0.5 3 4 1 1 1 1 1 1\n  Behaviors 2 2\n}\nLightType 2\n"));
  const light_c* spot = scene->GetLights().at(0);
  // Angles are in degrees in the text and in radians in the light; 0.017453292 is pi / 180.
  EXPECT_FLOAT_EQ(spot->GetConeAngle(), 0.5f * 0.017453292f);
  EXPECT_TRUE(spot->GetControllers().empty());
  EXPECT_EQ(spot->GetType(), uint{light_spot});
}

TEST_F(LwsEnvelopes, SpansChooseShapesAndTheirParameters)
{
  struct case_t {
    int span;
    uint shape;
  };
  // Spans 0 to 5 each have a shape, with 1 and 2 sharing one; 6 and -1 lie outside and fall back
  // to TCB.
  const case_t cases[] = {{0, envelope_shape_tcb},      {1, envelope_shape_hermite}, {2, envelope_shape_hermite},
                          {3, envelope_shape_linear},   {4, envelope_shape_stepped}, {5, envelope_shape_bezier},
                          {6, envelope_shape_tcb},      {-1, envelope_shape_tcb}};
  for (const case_t& test : cases) {
    const std::string span = std::to_string(test.span);
    // A key line holds value, time, span and six parameters. The parameters are 1 to 6, so a
    // checked number tells which position it was read from.
    const envelope_c* envelope =
        DissolveEnvelope(EnvelopeBlock({"2 0 " + span + " 1 2 3 4 5 6", "4 1 " + span + " 1 2 3 4 5 6"}));
    ASSERT_NE(envelope, nullptr);
    ASSERT_EQ(envelope->keys.size(), 2u);
    const envelope_key_t& key = envelope->keys[0];
    EXPECT_EQ(key.value, 2.0f);
    EXPECT_EQ(key.shape, test.shape) << test.span;
    const bool tcb = test.shape == envelope_shape_tcb;
    // TCB takes tension, continuity and bias from the first three parameters; for the other shapes
    // these stay 0.
    EXPECT_EQ(key.tension, tcb ? 1.0f : 0.0f);
    EXPECT_EQ(key.continuity, tcb ? 2.0f : 0.0f);
    EXPECT_EQ(key.bias, tcb ? 3.0f : 0.0f);
    switch (test.shape) {
    case envelope_shape_hermite:
      // Hermite skips the first three parameters and takes the fourth and fifth as its params[0]
      // and params[1].
      EXPECT_EQ(key.params[0], 4.0f);
      EXPECT_EQ(key.params[1], 5.0f);
      EXPECT_EQ(key.params[2], 0.0f);
      break;
    case envelope_shape_bezier:
      // Bezier starts at the first parameter, so the fourth lands in params[3].
      EXPECT_EQ(key.params[0], 1.0f);
      EXPECT_EQ(key.params[3], 4.0f);
      break;
    default:
      // TCB, linear and stepped keys leave params at 0, even though the text gives them numbers.
      EXPECT_EQ(key.params[0], 0.0f);
      EXPECT_EQ(key.params[3], 0.0f);
      break;
    }
  }
  // The first key's value is where the member starts.
  EXPECT_EQ(scene->GetObjects().at(0)->dissolve, 2.0f);
}

TEST_F(LwsEnvelopes, BehavioursOutsideTheTableAreConstant)
{
  struct case_t {
    const char* line;
    int pre;
    int post;
  };
  // Values 0 to 5 are kept and others become 1, separately for each side: "7 0" gives 1 and 0. For
  // the empty string EnvelopeBlock writes no behaviours line, and both sides are 1 as well.
  const case_t cases[] = {{"7 0", 1, 0}, {"2 3", 2, 3}, {"4 5", 4, 5}, {"1 -1", 1, 1}, {"", 1, 1}};
  for (const case_t& test : cases) {
    const envelope_c* envelope =
        DissolveEnvelope(EnvelopeBlock({"0 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}, test.line));
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->pre_behaviour, test.pre) << test.line;
    EXPECT_EQ(envelope->post_behaviour, test.post) << test.line;
  }
}

TEST_F(LwsEnvelopes, ExtraKeysAndNestedBlocksAreSkipped)
{
  // The count is 2, so the third key is dropped. The nested block sits between counted keys to
  // show that its closing brace does not end the envelope.
  const envelope_c* envelope = DissolveEnvelope("{ Envelope\n 2\n Key 1 0 0 0 0 0 0 0 0\n { Nested 1 2 }\n"
                                                " Key 2 1 0 0 0 0 0 0 0\n Key 3 2 0 0 0 0 0 0 0\n}\n");
  ASSERT_NE(envelope, nullptr);
  ASSERT_EQ(envelope->keys.size(), 2u);
  EXPECT_EQ(envelope->keys[1].value, 2.0f);
}

TEST_F(LwsEnvelopes, MalformedBlocksAreInvalidData)
{
  const char* blocks[] = {
      "Envelope 2 }",
      "{ Envlope 2 }",
      "{ Envelope 0 }",
      "{ Envelope -3 }",
      // Fewer keys than counted: the block ends at its first "}".
      "{ Envelope 3 Key 1 0 0 0 0 0 0 0 0 Key 2 1 0 0 0 0 0 0 0 }",
      // A count the text could never hold is refused before anything is made.
      "{ Envelope 2000000000 Key 1 0 0 0 0 0 0 0 0 }",
  };
  for (const char* block : blocks)
    EXPECT_EQ(LoadCause(V3(std::string("AddNullObject A\nObjectDissolve (envelope) ") + block)),
              file_error_c::cause_invalid_data)
        << block;
}

TEST_F(LwsEnvelopes, MotionsDriveTheirChannelsAndSkipTheRest)
{
  const std::string two_keys = EnvelopeBlock({"1 0 0 0 0 0 0 0 0", "2 1 0 0 0 0 0 0 0"});
  const std::string one_key = EnvelopeBlock({"5 0 0 0 0 0 0 0 0"});
  std::string light_motion = "NumChannels 9\n";
  // Channel 1 alone gets two keys, which tells a bound channel from one that is merely set.
  for (int channel = 0; channel < 9; ++channel)
    light_motion += "Channel " + std::to_string(channel) + "\n" + (channel == 1 ? two_keys : one_key);
  // LightIntensity after the motion is read properly only if all nine blocks were consumed, the
  // unused ones included.
  auto scene = Load(V3("AddLight\nLightName Lamp\nLightMotion\n" + light_motion + "LightIntensity 0.25\n"));
  const light_c* lamp = scene->GetLights().at(0);
  // Channels 0 to 2 are x, y and z: y starts at the first of its two keys, 1, and the others take
  // their single key, 5.
  EXPECT_EQ(lamp->position, vector3_c(5, 1, 5));
  EXPECT_EQ(lamp->rotation.heading, 5.0f);
  EXPECT_EQ(lamp->rotation.bank, 5.0f);
  // Channels 6-8 (scale) are skipped for lights.
  EXPECT_EQ(lamp->scale, vector3_c(1, 1, 1));
  ASSERT_EQ(lamp->GetControllers().size(), 1u);
  EXPECT_NE(EnvelopeOf(*lamp, lamp->position.y), nullptr);
  EXPECT_FLOAT_EQ(lamp->GetIntensity(), 0.25f);
}

TEST_F(LwsEnvelopes, MalformedMotionsAreInvalidData)
{
  const std::string key = EnvelopeBlock({"1 0 0 0 0 0 0 0 0"});
  std::string six_channels;
  for (int channel = 0; channel < 6; ++channel) six_channels += "Channel " + std::to_string(channel) + "\n" + key;
  // An object's motion with six channels is refused even though all six blocks are complete. The
  // second body announces nine channels but holds one block, numbered 1, and the third lacks the
  // word NumChannels.
  const std::string bodies[] = {
      "AddNullObject A\nObjectMotion\nNumChannels 6\n" + six_channels,
      "AddNullObject A\nObjectMotion\nNumChannels 9\nChannel 1\n" + key,
      "AddNullObject A\nObjectMotion\nChannels 9\n",
      // A channel past those used must still be a block.
      "AddCamera\nCameraName C\nCameraMotion\nNumChannels 7\n" + six_channels + "Channel 6 Oops }\n",
  };
  for (const std::string& body : bodies) EXPECT_EQ(LoadCause(V3(body)), file_error_c::cause_invalid_data) << body;
}

TEST_F(LwsEnvelopes, TheMorphMixerSetsMorphValuesOfTheObjectsMeshes)
{
  files.AddFile("scenes\\face.lwo",
                Form("LWO2", Layer(0, "head") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}})));
  // The form "Nothing" comes first with other numbers, 0.75 and a first key of 0, so taking the
  // wrong form would show in the mesh's morph value.
  auto scene = Load(V3("LoadObjectLayer 1 face.lwo\n"
                       "Plugin DisplacementHandler 1 lw_morphmixer\n2 0\n"
                       "{ MorfForm \"Nothing\" 0.75\n" +
                       EnvelopeBlock({"0 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}) + "}\n" +
                       "{ MorfForm \"(base)\" 0.25\n" +
                       EnvelopeBlock({"0.25 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}) + "}\n" +
                       "EndPlugin\n"
                       "Plugin CustomObjHandler 1 Other\nLightName Hidden\nendplugin\n"
                       "ShadowOptions 2\n"));
  auto* face = dynamic_cast<geom_object_c*>(scene->GetObjects().at(0));
  ASSERT_NE(face, nullptr);
  const mesh_c* mesh = face->GetMesh(0);
  EXPECT_FLOAT_EQ(mesh->morph_value, 0.25f);
  EXPECT_NE(EnvelopeOf(*mesh, mesh->morph_value), nullptr);
  // The other plug-in's words never reach the keyword loop.
  EXPECT_TRUE(scene->GetLights().empty());
  // ShadowOptions stands after the lower-case "endplugin", so this flag shows that the skipped
  // block ended there and that the object is still the current one.
  EXPECT_NE(face->GetFlags() & object_shadow_casting, 0u);
}

TEST_F(LwsEnvelopes, EnvelopeFilesKeepEvenASingleKey)
{
  files.AddFile("scenes\\fade.env", "{ Envelope\n  1\n  Key 0.5 2 3 0 0 0 0 0 0\n  Behaviors 3 4\n}\n");
  // No scene is involved: the caller owns the envelope, and its name is that of the file without
  // folder and extension.
  std::unique_ptr<envelope_c> envelope(envelope_c::Load("scenes\\fade.env"));
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(envelope->name, "fade");
  ASSERT_EQ(envelope->keys.size(), 1u);
  EXPECT_EQ(envelope->keys[0].value, 0.5f);
  EXPECT_EQ(envelope->keys[0].time, 2.0f);
  EXPECT_EQ(envelope->keys[0].shape, uint{envelope_shape_linear});
  EXPECT_EQ(envelope->pre_behaviour, 3);
  EXPECT_EQ(envelope->post_behaviour, 4);

  // Two keys are counted but one is present, which is as invalid in a file of its own as in a
  // scene.
  files.AddFile("scenes\\bad.env", "{ Envelope\n  2\n  Key 0.5 2 3 0 0 0 0 0 0\n}\n");
  try {
    envelope_c::Load("scenes\\bad.env");
    // Reached only when the load does not raise.
    ADD_FAILURE();
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
  }
}

TEST_F(LwsEnvelopes, ALightFileTakesTheLastLightBlock)
{
  files.AddFile("scenes\\lamp.lws", V3("AddNullObject Before\nLightIntensity 9\n"
                                       "AddLight\nLightName First\nLightIntensity 0.5\nLightType 1\n"
                                       "LensFlare 1\nFlareIntensity 3\n"
                                       "AddCamera\nCameraName C\nLightIntensity 7\n"
                                       "AddLight\nLightName Second lamp\nLightColor 0 1 0\nLightType 2\n"
                                       "LightConeAngle 30\nShadowType 1\n"));
  std::unique_ptr<light_c> light(light_c::Load("scenes\\lamp.lws"));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->name, "Second lamp");
  // 0.5 is the first light's figure, as the second block gives none. The 9 before the lights and
  // the 7 under the camera must not reach the light.
  EXPECT_FLOAT_EQ(light->GetIntensity(), 0.5f);
  EXPECT_EQ(light->GetColor(), vector3_c(0, 1, 0));
  // The last block's type 2 replaces the first block's type 1.
  EXPECT_EQ(light->GetType(), uint{light_spot});
  EXPECT_FLOAT_EQ(light->GetConeAngle(), 30.0f * 0.017453292f);
  EXPECT_NE(light->GetFlags() & light_produce_shadows, 0u);
}
