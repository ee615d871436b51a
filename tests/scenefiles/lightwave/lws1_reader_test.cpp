/*
 * Feeds version 1 scene text to the reader and inspects the scene it builds. The fixture supplies
 * V1 to make a file from a body, Load to read it, LoadCause to get the cause of a failed load, and
 * EnvelopeOf to find the envelope driving a field. Lines in the body apply to the item most
 * recently added, so their order matters in these strings. Units change on the way in: frames
 * become seconds, degrees become radians, and colour bytes become fractions of 255. Item numbers
 * count from 1 in the text and from 0 in the scene's lists.
 */
#include <gtest/gtest.h>

#include "lws_fixture.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/map.h"
#include "scene/texture_def.h"
#include "scenefiles/lightwave/lws1_reader.h"
#include "scenefiles/lwo_builder.h"

using namespace lwo_bytes;

namespace {

class Lws1Reader : public lws_fixture_c {
protected:
  // One motion key of nine values, then frame, linear flag, tension,
  // continuity and bias.
  static std::string MotionKey(const std::string& _values, int _frame, int _linear = 0)
  {
    // MotionKey("0 5 0 90 0 0 1 1 1", 0) gives those nine values, then frame 0, linear 0 and three
    // zeros, on one line. The caller supplies the channel and key counts that go before the keys.
    return _values + " " + std::to_string(_frame) + " " + std::to_string(_linear) + " 0 0 0\n";
  }
};

} // namespace

TEST_F(Lws1Reader, ProbesVersionOneOnly)
{
  // Either line ending is accepted after the signature. Version 3 and a file that ends before its
  // version number are turned down.
  for (const auto& [bytes, accepted] :
       {std::pair<std::string, bool>{"LWSC\n1\n", true}, {"LWSC\r\n1\n", true}, {"LWSC\n3\n", false}, {"LWSC", false}}) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    EXPECT_EQ(lws1_reader_c::CanRead(file), accepted) << bytes;
  }
  auto scene = Load(V1("FirstFrame 1\nLastFrame 60\nFramesPerSecond 30\n"));
  EXPECT_EQ(scene->name, "test");
  // Frames divided by the rate: 1 / 30 is about 0.0333 seconds and 60 / 30 is 2.
  EXPECT_FLOAT_EQ(scene->GetTimeRangeStart(), 0.033333335f);
  EXPECT_FLOAT_EQ(scene->GetTimeRangeEnd(), 2.0f);
}

TEST_F(Lws1Reader, ColoursAreThreeBytes)
{
  struct case_t {
    const char* line;
    vector3_c color;
  };
  // The low eight bits of a number count: 511 and -1 both give 255, so 1.0, and 256 gives 0.
  const case_t cases[] = {{"255 128 0", {1.0f, 128.0f / 255.0f, 0.0f}}, {"511 0 0", {1.0f, 0.0f, 0.0f}},
                          {"-1 256 1", {1.0f, 0.0f, 1.0f / 255.0f}}};
  for (const case_t& test : cases) {
    // The same numbers go through five colour keywords. ShadowColor comes after the scene-wide
    // ones and still reaches the light, so those do not end the light's block.
    auto scene = Load(V1(std::string("AddLight\nLightName L\nLightColor ") + test.line + "\nAmbientColor " + test.line +
                         "\nBackdropColor " + test.line + "\nFogColor " + test.line + "\nShadowColor " +
                         test.line + "\n"));
    const light_c* light = scene->GetLights().at(0);
    EXPECT_EQ(light->GetColor(), test.color) << test.line;
    EXPECT_EQ(light->GetShadowColor(), test.color);
    EXPECT_EQ(scene->ambient_color, test.color);
    EXPECT_EQ(scene->background_color, test.color);
    EXPECT_EQ(scene->fog.color, test.color);
  }
}

TEST_F(Lws1Reader, AOneKeyMotionPlacesTheObjectWithoutControllers)
{
  // The lines after the motion's name are the channel count, 9, and the key count, 1. The values
  // run position, rotation in degrees, scale, so 90 in fourth place is the heading.
  auto scene = Load(V1("AddNullObject Ship\nObjectMotion (unnamed)\n9\n1\n" +
                       MotionKey("0 5 0 90 0 0 1 1 1", 0) + "EndBehavior 1\nPivotPoint 1 2 3\n"));
  const null_object_c* ship = scene->GetObjects().at(0);
  EXPECT_EQ(ship->position, vector3_c(0, 5, 0));
  EXPECT_FLOAT_EQ(ship->rotation.heading, 1.5707964f);
  EXPECT_EQ(ship->scale, vector3_c(1, 1, 1));
  // A single key is a fixed placement: it goes straight into the fields and leaves no envelope
  // behind.
  EXPECT_TRUE(ship->GetControllers().empty());
  EXPECT_EQ(ship->GetPivotPosition(), vector3_c(1, 2, 3));
}

TEST_F(Lws1Reader, ATwoKeyMotionMakesNineEnvelopesTimedByTheFrameRate)
{
  // The keys lie at frames 0 and 30, and the body sets no frame rate; the time of 1 second
  // expected below corresponds to 30 frames per second.
  auto scene = Load(V1("AddNullObject Ship\nObjectMotion (unnamed)\n9\n2\n" +
                       MotionKey("0 0 0 0 0 0 1 1 1", 0) + MotionKey("10 0 0 180 0 0 2 2 2", 30, 1) +
                       "EndBehavior 2\n"));
  const null_object_c* ship = scene->GetObjects().at(0);
  ASSERT_EQ(ship->GetControllers().size(), 9u);
  const envelope_c* x = EnvelopeOf(*ship, ship->position.x);
  const envelope_c* heading = EnvelopeOf(*ship, ship->rotation.heading);
  ASSERT_TRUE(x != nullptr && heading != nullptr);
  ASSERT_EQ(x->keys.size(), 2u);
  EXPECT_EQ(x->keys[0].time, 0.0f);
  EXPECT_FLOAT_EQ(x->keys[1].time, 1.0f);
  EXPECT_EQ(x->keys[1].value, 10.0f);
  // The shape is chosen for each key by its own linear flag: 0 gives the tension, continuity and
  // bias curve, 1 a straight line.
  EXPECT_EQ(x->keys[0].shape, uint{envelope_shape_tcb});
  EXPECT_EQ(x->keys[1].shape, uint{envelope_shape_linear});
  // The end behaviour applies after the last key; before the first one the value stays constant.
  EXPECT_EQ(x->post_behaviour, envelope_behaviour_repeat);
  EXPECT_EQ(x->pre_behaviour, envelope_behaviour_constant);
  EXPECT_FLOAT_EQ(heading->keys[1].value, 3.1415927f);
  // Until the scene is animated, the fields hold the first key's values, so the scale is 1 and not
  // 2.
  EXPECT_EQ(ship->scale, vector3_c(1, 1, 1));
}

TEST_F(Lws1Reader, LightsAndCamerasTakeSixChannels)
{
  // Lights and cameras are written with nine channels like objects, but the last three, the scale,
  // are read and dropped. The values of 5 would show up in the lamp's scale otherwise.
  auto scene = Load(V1("AddLight\nLightName Lamp\nLightMotion (unnamed)\n9\n2\n" +
                       MotionKey("1 2 3 0 0 0 5 5 5", 0) + MotionKey("2 2 3 0 0 0 5 5 5", 15) +
                       "EndBehavior 0\nShowCamera 1 0\nCameraMotion (unnamed)\n9\n1\n" +
                       MotionKey("0 0 -10 0 0 0 1 1 1", 0) + "EndBehavior 1\nZoomFactor 2\n"));
  const light_c* lamp = scene->GetLights().at(0);
  EXPECT_EQ(lamp->GetControllers().size(), 6u);
  EXPECT_EQ(EnvelopeOf(*lamp, lamp->position.x)->post_behaviour, envelope_behaviour_reset);
  // Frame 15 at 30 frames per second is 0.5 seconds, and end behaviour 0 means reset.
  EXPECT_FLOAT_EQ(EnvelopeOf(*lamp, lamp->position.x)->keys[1].time, 0.5f);
  EXPECT_EQ(lamp->scale, vector3_c(1, 1, 1));
  ASSERT_EQ(scene->GetCameras().size(), 1u);
  const camera_c* camera = scene->GetCameras()[0];
  EXPECT_EQ(camera->name, "Camera");
  // The camera's motion has one key, so it is placed directly, as a null object is.
  EXPECT_EQ(camera->position, vector3_c(0, 0, -10));
  EXPECT_EQ(camera->zoom, 2.0f);
  EXPECT_EQ(scene->GetCurrentCamera(), camera);
}

TEST_F(Lws1Reader, MalformedMotionsAndEnvelopesAreInvalidData)
{
  const std::string key = MotionKey("0 0 0 0 0 0 1 1 1", 0);
  // In order: a motion with 6 channels; one with no keys; a wrong word where EndBehavior belongs;
  // a key count far above the one key given; an envelope with 2 channels; one with no keys; parent
  // number 3 among two objects; and target -5, which lies before the start of a list of one.
  const std::string bodies[] = {
      "AddNullObject A\nObjectMotion m\n6\n1\n" + key + "EndBehavior 1\n",
      "AddNullObject A\nObjectMotion m\n9\n0\n",
      "AddNullObject A\nObjectMotion m\n9\n1\n" + key + "Behavior 1\n",
      "AddNullObject A\nObjectMotion m\n9\n900000000\n" + key,
      "AddLight\nLightName L\nLgtIntensity (envelope)\n2\n1\n1 0 0 0 0 0\nEndBehavior 1\n",
      "AddLight\nLightName L\nLgtIntensity (envelope)\n1\n0\nEndBehavior 1\n",
      "AddNullObject A\nParentObject 3\nAddNullObject B\n",
      "AddNullObject A\nTargetObject -5\n",
  };
  for (const std::string& body : bodies) EXPECT_EQ(LoadCause(V1(body)), file_error_c::cause_invalid_data) << body;
}

TEST_F(Lws1Reader, EnvelopesOfTheOlderLayout)
{
  // An envelope gives its channel count, 1, and key count, then keys of value, frame, linear flag,
  // tension, continuity and bias. "0.5 0 0 1 2 3" therefore has tension 1 and bias 3. At 10 frames
  // per second, frame 20 is 2 seconds.
  auto scene = Load(V1("FramesPerSecond 10\nAddLight\nLightName L\n"
                       "LgtIntensity (envelope)\n1\n2\n0.5 0 0 1 2 3\n1 20 1 0 0 0\nEndBehavior 2\n"
                       "ConeAngle (envelope)\n1\n1\n30 5 1 0 0 0\nEndBehavior 1\n"
                       "EdgeAngle 10\nNoDiffuse 1\nNoSpecular 0\nLightType 1\nShadowType 1\n"));
  const light_c* light = scene->GetLights().at(0);
  EXPECT_FLOAT_EQ(light->GetIntensity(), 0.5f);
  // GetChannel is called on a non-const light, so the cast is needed to get the channel that
  // EnvelopeOf looks up.
  const envelope_c* intensity = EnvelopeOf(*light, *const_cast<light_c*>(light)->GetChannel(light_c::intensity_channel));
  ASSERT_NE(intensity, nullptr);
  EXPECT_FLOAT_EQ(intensity->keys[1].time, 2.0f);
  EXPECT_EQ(intensity->keys[0].tension, 1.0f);
  EXPECT_EQ(intensity->keys[0].bias, 3.0f);
  EXPECT_EQ(intensity->keys[1].shape, uint{envelope_shape_linear});
  EXPECT_EQ(intensity->post_behaviour, envelope_behaviour_repeat);
  // ConeAngle is written as an envelope too, but its one key is a fixed value, so the intensity's
  // controller stays alone.
  EXPECT_EQ(light->GetControllers().size(), 1u);
  EXPECT_FLOAT_EQ(light->GetConeAngle(), 30.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(light->GetConeEdgeAngle(), 10.0f * 0.017453292f);
  // The exact comparison also proves what is absent: NoDiffuse 1 leaves the diffuse flag out,
  // while NoSpecular 0 keeps the specular one.
  EXPECT_EQ(light->GetFlags(), uint{light_point | light_affect_specular | light_produce_shadows});
}

TEST_F(Lws1Reader, ObjectNumbersLinkParentsAndTargets)
{
  // Parent and target numbers count from 1, so ParentObject 1 is Base and TargetObject 2 is Arm.
  // Look-ahead is given in frames: 15 at 30 per second become 0.5 seconds.
  auto scene = Load(V1("FramesPerSecond 30\n"
                       "AddNullObject Base\n"
                       "AddNullObject Arm\nParentObject 1\nPathAlignment 1\nLookAheadFrames 15\n"
                       "AddNullObject Eye\nTargetObject 2\nLookAheadFrames -3\n"
                       "AddNullObject Tail\nParentObject -1\n"
                       "ShowCamera 0 0\nTargetObject 3\n"));
  const auto& objects = scene->GetObjects();
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[1]->parent, objects[0]);
  EXPECT_FLOAT_EQ(objects[1]->path_alignment, 0.5f);
  EXPECT_NE(objects[1]->GetEntityFlags() & entity_heading_along_path, 0u);
  EXPECT_EQ(objects[2]->target, objects[1]);
  // Eye has a negative look-ahead, and its path alignment stays 0.
  EXPECT_EQ(objects[2]->path_alignment, 0.0f);
  // Number -1 is index -2: the second object from the end.
  EXPECT_EQ(objects[3]->parent, objects[2]);
  EXPECT_EQ(scene->GetCameras().at(0)->target, objects[2]);
}

TEST_F(Lws1Reader, BonesLinkByBoneNumbers)
{
  // The scene names "Objects/arm.lwo", yet the file is offered as "scenes\arm.lwo": the model is
  // found by its file name next to the scene.
  files.AddFile("scenes\\arm.lwo",
                Form("LWO2", Layer(0, "arm") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}})));
  // A bone's ParentObject counts the bones of its own object, from 1. The bone added after the
  // null object has no geometry to go to, and the arm still ends up with two.
  auto scene = Load(V1("LoadObject Objects/arm.lwo\n"
                       "AddBone\nBoneName Upper\nBoneRestLength 2\n"
                       "AddBone\nBoneName Lower\nParentObject 1\nBoneRestDirection 0 90 0\n"
                       "AddNullObject Plain\nAddBone\nBoneName Unused\n"));
  auto* arm = dynamic_cast<geom_object_c*>(scene->GetObjects().at(0));
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(arm->GetBoneCount(), 2);
  EXPECT_EQ(arm->GetBone(1)->parent, arm->GetBone(0));
  // The second number of the rest direction is the pitch, in degrees.
  EXPECT_FLOAT_EQ(arm->GetBone(1)->rest_rotation.pitch, 1.5707964f);
  EXPECT_EQ(arm->GetBone(0)->rest_length, 2.0f);

  // With a single bone, number 2 points past the end of the list.
  EXPECT_EQ(LoadCause(V1("LoadObject arm.lwo\nAddBone\nBoneName B\nParentObject 2\n")),
            file_error_c::cause_invalid_data);
  EXPECT_EQ(LoadCause(V1("LoadObject missing.lwo\n")), file_error_c::cause_does_not_exist);
}

TEST_F(Lws1Reader, OnlyTheLastCameraIsKept)
{
  // A second ShowCamera starts the camera afresh: the zoom is 2 and the camera with 4 is gone.
  auto scene = Load(V1("ShowCamera 1 0\nZoomFactor 4\nShowCamera 1 0\nZoomFactor 2\n"));
  ASSERT_EQ(scene->GetCameras().size(), 1u);
  EXPECT_EQ(scene->GetCameras()[0]->zoom, 2.0f);
}

TEST_F(Lws1Reader, ImagesNamedFromTheContentFolderAreNotJoinedToTheSceneFolderAgain)
{
  // The scene lies in data\hud. The first image already begins with that folder and is left alone
  // but for its slashes; the second is a bare name and gets the folder in front.
  auto scene = Load(V1("BGImage data/hud/back.png\nFGImage front.png\n"), "data\\hud\\old.lws");
  ASSERT_NE(scene->GetBackgroundMap(), nullptr);
  ASSERT_NE(scene->GetForegroundMap(), nullptr);
  EXPECT_EQ(scene->GetBackgroundMap()->GetTextureDef(0)->image_path.GetStdString(), "data\\hud\\back.png");
  EXPECT_EQ(scene->GetForegroundMap()->GetTextureDef(0)->image_path.GetStdString(), "data\\hud\\front.png");
}

TEST_F(Lws1Reader, LensFlaresNamesAndSceneKeywords)
{
  // EnableLensFlare 0 sits between the first light's flare and the last light's. The flare of the
  // first is kept and "Late" gets none, which is why three objects are expected below: two null
  // objects and one flare.
  auto scene = Load(V1("AddLight\nLightName Sun\nLightColor 255 255 255\nLensFlare 1\nFlareRingColor 255 0 0\n"
                       "FlareRotationAngle 90\nFlareIntensity 0.5\n"
                       "AddLight\nLightName Sun\n"
                       "AddNullObject N\nAddNullObject N\nObjDissolve 0.5\nUnseenByRays 1\n"
                       "AmbIntensity 0.3\nFogType 1\nFogMinDist 5\nFogMaxDist 50\nFGDissolve 0.2\n"
                       "BGImage images/sky.png\nEnableLensFlare 0\nAddLight\nLightName Late\nLensFlare 1\n"));
  ASSERT_EQ(scene->GetLights().size(), 3u);
  // When a name occurs twice, the first bearer is numbered as well, not just the later one.
  EXPECT_EQ(scene->GetLights()[0]->name, "Sun (1)");
  EXPECT_EQ(scene->GetLights()[1]->name, "Sun (2)");
  const auto& objects = scene->GetObjects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0]->name, "N (1)");
  EXPECT_EQ(objects[1]->name, "N (2)");
  EXPECT_EQ(objects[1]->dissolve, 0.5f);
  // Flares join the object list behind the null objects, although their light was read first.
  auto* flare = dynamic_cast<flare_c*>(objects[2]);
  ASSERT_NE(flare, nullptr);
  // The number given to the light moves to the end of the flare's name, behind ":Flare".
  EXPECT_EQ(flare->name, "Sun:Flare (1)");
  // The angle changes sign as well as unit: 90 degrees become about -1.57 radians of bank.
  EXPECT_FLOAT_EQ(flare->rotation.bank, -1.5707963f);
  EXPECT_FLOAT_EQ(flare->intensity, 0.5f);
  EXPECT_EQ(flare->GetFlareMap()->GetTextureDef(0)->flare_def.ring_color, vector3_c(1, 0, 0));
  EXPECT_FLOAT_EQ(scene->ambient_intensity, 0.3f);
  EXPECT_FLOAT_EQ(scene->fog.start, 5.0f);
  EXPECT_FLOAT_EQ(scene->fog.end, 50.0f);
  EXPECT_FLOAT_EQ(scene->foreground_dissolve, 0.2f);
  EXPECT_NE(scene->GetFlags() & scene_fog, 0u);
  ASSERT_NE(scene->GetBackgroundMap(), nullptr);
  // The relative image path is joined to the scene's own folder.
  EXPECT_EQ(scene->GetBackgroundMap()->GetTextureDef(0)->image_path, "scenes\\images\\sky.png");
}

TEST_F(Lws1Reader, TheDefaultRingColourDiffersFromVersionThree)
{
  // No FlareRingColor line is given, so the ring keeps the version 1 default of 40, 10, 5 out of
  // 255.
  auto scene = Load(V1("AddLight\nLightName Sun\nLensFlare 1\n"));
  const auto* flare = dynamic_cast<flare_c*>(scene->GetObjects().at(0));
  ASSERT_NE(flare, nullptr);
  const vector3_c ring = flare->GetFlareMap()->GetTextureDef(0)->flare_def.ring_color;
  EXPECT_FLOAT_EQ(ring.x, 40.0f / 255.0f);
  EXPECT_FLOAT_EQ(ring.y, 10.0f / 255.0f);
  EXPECT_FLOAT_EQ(ring.z, 5.0f / 255.0f);
}
