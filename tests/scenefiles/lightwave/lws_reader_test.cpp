/*
 * Checks the reader of version-3 scene texts from its probe of the first bytes to the finished
 * scene. A test writes the body with V3, adds the object files it names to the memory reader and
 * loads through the fixture; it then inspects objects, lights, cameras, bones, flares and scene
 * settings, or the cause of the error. Many keywords act on the item made last, so the order of
 * lines in a body is part of what is tested. Links between items are written as hexadecimal ids:
 * the first digit is the kind (1 object, 2 light, 3 camera, 4 bone) and the rest the index,
 * counted from 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lws_fixture.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/map.h"
#include "scene/texture_def.h"
#include "scenefiles/lightwave/lws_reader.h"
#include "scenefiles/lwo_builder.h"

using namespace lwo_bytes;

namespace {

class LwsReader : public lws_fixture_c {
protected:
  // An object file of two layers, "hull" and "gun", with a triangle each.
  void AddShip(const char* _path = "scenes\\ship.lwo")
  {
    // Face indices count from the points of their own layer, which is why both triangles are 0, 1,
    // 2.
    files.AddFile(_path, Form("LWO2", Layer(0, "hull") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                          Faces({{0, 1, 2}}) + Layer(1, "gun") +
                                          Points({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}) + Faces({{0, 1, 2}})));
  }

  // Uses at(), so a missing object raises an exception instead of reading past the end. The scene
  // stays the owner.
  null_object_c* Object(scene_c& _scene, size_t _index) { return _scene.GetObjects().at(_index); }
};

} // namespace

TEST_F(LwsReader, ProbesBothLineEndsAndNothingElse)
{
  struct case_t {
    std::string bytes;
    bool accepted;
  };
  // Version 1 has the same first line and must be turned down here, as must a file that ends
  // before its version number.
  const case_t cases[] = {{"LWSC\n3\n", true},  {"LWSC\r\n3\n", true}, {"LWSC\n1\n", false},
                          {"LWSC\n", false},     {"lwsc\n3\n", false},  {"", false}};
  for (const case_t& test : cases) {
    ifs_file_c file(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    EXPECT_EQ(lws_reader_c::CanRead(file), test.accepted) << test.bytes;
  }
}

TEST_F(LwsReader, HeaderAloneGivesAnEmptySceneNamedAfterTheFile)
{
  auto scene = Load(V3(""));
  ASSERT_NE(scene, nullptr);
  // The name comes from the path, "scenes\test.lws", without folder and extension.
  EXPECT_EQ(scene->name, "test");
  EXPECT_TRUE(scene->GetObjects().empty());
  EXPECT_TRUE(scene->GetLights().empty());
  EXPECT_TRUE(scene->GetCameras().empty());
  // Without frame keywords the range is empty and no default length is assumed.
  EXPECT_EQ(scene->GetTimeRangeStart(), 0.0f);
  EXPECT_EQ(scene->GetTimeRangeEnd(), 0.0f);
}

TEST_F(LwsReader, TimeRangeFollowsTheFrameKeywordsInFileOrder)
{
  struct case_t {
    const char* body;
    float start;
    float end;
  };
  // The frame step read before the rate scales it, although keys are in
  // seconds: stored scenes are timed by this rule.
  const case_t cases[] = {
      {"FirstFrame 1\nLastFrame 60\nFramesPerSecond 30\n", 0.033333335f, 2.0f},
      {"FirstFrame 1\nLastFrame 60\nFrameStep 2\nFramesPerSecond 30\n", 0.016666668f, 1.0f},
      {"FramesPerSecond 30\nFrameStep 2\nLastFrame 60\n", 0.0f, 2.0f},
      {"FirstFrame 5\nPreviewFirstFrame 15\nLastFrame 30\nPreviewLastFrame 45\n", 0.5f, 1.5f},
  };
  // With no rate given, 30 frames per second apply: the last case ends at 45 / 30 = 1.5, the later
  // preview keyword replacing the earlier 30. A step of 2 read before the rate halves the times,
  // 60 / 30 / 2 = 1, while the same step read after the rate changes nothing, 60 / 30 = 2.
  for (const case_t& test : cases) {
    auto scene = Load(V3(test.body));
    EXPECT_FLOAT_EQ(scene->GetTimeRangeStart(), test.start) << test.body;
    EXPECT_FLOAT_EQ(scene->GetTimeRangeEnd(), test.end) << test.body;
  }
}

TEST_F(LwsReader, CarriageReturnsReadLikePlainLineFeeds)
{
  auto scene = Load("LWSC\r\n3\r\n\r\nLastFrame 60\r\nAddNullObject Pivot\r\n");
  // A carriage return left on the number must not spoil it: 60 / 30 = 2.
  EXPECT_FLOAT_EQ(scene->GetTimeRangeEnd(), 2.0f);
  ASSERT_EQ(scene->GetObjects().size(), 1u);
  // An object's name runs to the end of its line, so a carriage return that was not removed would
  // turn up as its last character.
  EXPECT_EQ(std::string(Object(*scene, 0)->name.GetData()), "Pivot");
}

TEST_F(LwsReader, LayersOfOneFileAndEqualNamesBecomeUnique)
{
  AddShip();
  // The text names a folder, once with each kind of slash, that does not exist here; the file lies
  // beside the scene and must still be found.
  auto scene = Load(V3("LoadObjectLayer 1 Objects/Ships/ship.lwo\n"
                       "LoadObjectLayer 2 Objects\\Ships\\ship.lwo\n"
                       "AddNullObject Null\n"
                       "AddNullObject Null\n"));
  ASSERT_EQ(scene->GetObjects().size(), 4u);
  // LoadObjectLayer counts layers from 1, so 1 is the file's layer 0, "hull". The two objects of
  // one file are told apart by layer name, the two equal null objects by number.
  EXPECT_EQ(Object(*scene, 0)->name, "ship:hull");
  EXPECT_EQ(Object(*scene, 1)->name, "ship:gun");
  EXPECT_EQ(Object(*scene, 2)->name, "Null (1)");
  EXPECT_EQ(Object(*scene, 3)->name, "Null (2)");
  for (size_t k = 0; k < 2; ++k) {
    auto* geometry = dynamic_cast<geom_object_c*>(Object(*scene, k));
    ASSERT_NE(geometry, nullptr);
    // One mesh each: an object takes just the layer asked for and not the whole file.
    EXPECT_EQ(geometry->GetMeshCount(), 1);
  }
}

TEST_F(LwsReader, ThreeCamerasAreNumberedAndTheChosenOneIsCurrent)
{
  auto scene = Load(V3("AddCamera\nCameraName Camera\nZoomFactor 2.5\n"
                       "AddCamera\nCameraName Camera\n"
                       "AddCamera\nCameraName Camera\n"
                       "CurrentCamera 1\n"));
  ASSERT_EQ(scene->GetCameras().size(), 3u);
  EXPECT_EQ(scene->GetCameras()[0]->name, "Camera (1)");
  EXPECT_EQ(scene->GetCameras()[1]->name, "Camera (2)");
  EXPECT_EQ(scene->GetCameras()[2]->name, "Camera (3)");
  // CurrentCamera counts from 0, so 1 is the second camera. It has to be picked by index, as the
  // three names are equal in the text.
  EXPECT_EQ(scene->GetCurrentCamera(), scene->GetCameras()[1]);
  EXPECT_FLOAT_EQ(scene->GetCameras()[0]->zoom, 2.5f);
}

TEST_F(LwsReader, ParentsTargetsAndControllersLinkItems)
{
  // 10000000 is object 0 and 20000000 is light 0. Parents and targets are given across kinds: a
  // light hangs on an object and a camera aims at a light.
  auto scene = Load(V3("AddNullObject Base\n"
                       "AddNullObject Arm\nParentItem 10000000\n"
                       "AddNullObject Eye\nTargetItem 10000001\nHController 2\nPController 1\n"
                       "PathAlignLookAhead 0.5\n"
                       "AddNullObject Follower\nTargetObject 1\n"
                       "AddLight\nLightName Lamp\nParentItem 10000002\n"
                       "AddCamera\nCameraName View\nTargetItem 20000000\n"));
  null_object_c* base = Object(*scene, 0);
  null_object_c* arm = Object(*scene, 1);
  null_object_c* eye = Object(*scene, 2);
  null_object_c* follower = Object(*scene, 3);
  EXPECT_EQ(arm->parent, base);
  EXPECT_EQ(eye->target, arm);
  EXPECT_FLOAT_EQ(eye->path_alignment, 0.5f);
  // Heading follows the path, pitch aims at the target.
  EXPECT_EQ(eye->GetEntityFlags() & (entity_heading_along_path | entity_pitch_along_path | entity_heading_at_target |
                                     entity_pitch_at_target),
            uint{entity_heading_along_path | entity_pitch_at_target});
  // TargetObject takes a plain number counted from 1, unlike the ids, so 1 is the first object.
  EXPECT_EQ(follower->target, base);
  EXPECT_EQ(scene->GetLights().at(0)->parent, eye);
  EXPECT_EQ(scene->GetCameras().at(0)->target, scene->GetLights().at(0));
}

TEST_F(LwsReader, AnIdThatNamesNoItemFailsWithInvalidData)
{
  // The other bodies name a light where there is none, a kind past the four in use, an id of nine
  // digits that does not fit 32 bits, and object 0 in a keyword that counts from 1.
  const char* bodies[] = {
      // Kind 1, index 5 among five objects.
      "AddNullObject A\nAddNullObject B\nAddNullObject C\nAddNullObject D\nAddNullObject E\nParentItem 10000005\n",
      "AddNullObject A\nTargetItem 20000000\n",
      "AddNullObject A\nParentItem 50000000\n",
      "AddNullObject A\nParentItem 1FFFFFFFF\n",
      "AddNullObject A\nTargetObject 0\n",
  };
  for (const char* body : bodies) {
    EXPECT_EQ(LoadCause(V3(body)), file_error_c::cause_invalid_data) << body;
    EXPECT_EQ(error_path, path);
  }
}

TEST_F(LwsReader, BonesOfObjectFilesAreAddedLinkedAndNamed)
{
  AddShip();
  // In a bone id the digits after the kind are split: bone number first, object number in the last
  // four. 40000000 is bone 0 of object 0, 40010000 is bone 1 of it, and 40000002 is bone 0 of
  // object 2, the null object "Empty".
  auto scene = Load(V3("LoadObjectLayer 1 ship.lwo\n"
                       "AddBone\nBoneName Root\nBoneRestPosition 1 2 3\nBoneRestDirection 90 0 0\n"
                       "BoneRestLength -2\nBoneWeightMapName Root weights\n"
                       "AddBone\nBoneName Tip\nParentItem 40000000\nBoneRestLength 0.5\n"
                       "AddNullObject Marker\nParentItem 40010000\n"
                       "AddNullObject Empty\nAddBone\nBoneName Lost\n"
                       "AddNullObject Watcher\nTargetItem 40000002\n"));
  auto* ship = dynamic_cast<geom_object_c*>(Object(*scene, 0));
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(ship->GetBoneCount(), 2);
  bone_c* root = ship->GetBone(0);
  bone_c* tip = ship->GetBone(1);
  EXPECT_EQ(root->name, "Root");
  EXPECT_EQ(root->rest_position, vector3_c(1, 2, 3));
  // 90 degrees in the text become pi / 2 radians.
  EXPECT_FLOAT_EQ(root->rest_rotation.heading, 1.5707964f);
  // The text gives -2; a negative length is raised to 0.
  EXPECT_EQ(root->rest_length, 0.0f);
  EXPECT_EQ(root->weight_map_name, "Root weights");
  EXPECT_EQ(tip->parent, root);
  EXPECT_FLOAT_EQ(tip->rest_length, 0.5f);
  // Kind 4: object 0, bone 1.
  EXPECT_EQ(Object(*scene, 1)->parent, tip);
  // A bone of a null object resolves but is not kept, so nothing links to it.
  EXPECT_EQ(Object(*scene, 3)->target, nullptr);
}

TEST_F(LwsReader, ObjectFilesThatCannotBeReadRaiseTheirOwnErrors)
{
  // A file that is missing and one that is present but of no known format keep different causes.
  EXPECT_EQ(LoadCause(V3("LoadObjectLayer 1 Objects/missing.lwo\n")), file_error_c::cause_does_not_exist);
  files.AddFile("scenes\\notes.lwo", "plain text");
  EXPECT_EQ(LoadCause(V3("LoadObjectLayer 1 notes.lwo\n")), file_error_c::cause_unknown_format);
  // The path is that of the object file and not of the scene naming it, so the message leads to
  // the file at fault.
  EXPECT_EQ(error_path, "scenes\\notes.lwo");
}

TEST_F(LwsReader, ObjectKeywordsSetAndClearFlags)
{
  // The first UnseenByCamera comes before any object and must be skipped without an error.
  auto scene = Load(V3("UnseenByCamera 1\n"
                       "AddNullObject [geom_object]Plain\nShadowOptions 5\n"
                       "AddNullObject [geom_object]Styled\nUnseenByRays 1\nUnaffectedByFog 1\nUnseenByCamera 1\n"
                       "DistanceDissolve 1\nMaxDissolveDistance 50\nShadowOptions 2\n"
                       "ObjectDissolve (envelope)\n" +
                       EnvelopeBlock({"0 0 0 0 0 0 0 0 0", "1 2 3 0 0 0 0 0 0"})));
  const null_object_c* plain = Object(*scene, 0);
  const null_object_c* styled = Object(*scene, 1);
  // ShadowOptions 5 leaves the initial flags as they were. The mask limits the comparison to its
  // own bits, so flags outside it may change without failing the test.
  EXPECT_EQ(plain->GetFlags() & 0x5F, uint{geom_object_initial_flags});
  EXPECT_EQ(styled->GetFlags() & 0x5F,
            uint{object_depth_test | object_distance_dissolve | object_shadow_casting});
  // MaxDissolveDistance sets the far end alone; the near end stays at 0.
  EXPECT_FLOAT_EQ(styled->GetDistanceDissolveEnd(), 50.0f);
  EXPECT_EQ(styled->GetDistanceDissolveStart(), 0.0f);
  const envelope_c* dissolve = EnvelopeOf(*styled, styled->dissolve);
  ASSERT_NE(dissolve, nullptr);
  EXPECT_EQ(dissolve->keys.size(), 2u);
  // The second key's span is 3, the linear one.
  EXPECT_EQ(dissolve->keys[1].shape, uint{envelope_shape_linear});
}

TEST_F(LwsReader, UnknownWordsAndMissingItemsAreSkippedWordByWord)
{
  // Capitals do not match the keyword LightName, so no light appears. The other known words need
  // an item that is not there, and their arguments are passed over as unknown words. That is why
  // ParentItem 10000009 raises nothing here, though with a current object such an id is invalid
  // data.
  auto scene = Load(V3("LIGHTNAME Sun\n"
                       "ObjectMotion\nNumChannels 1\nChannel 0\n" + EnvelopeBlock({"1 0 0 0 0 0 0 0 0"}) +
                       "LightIntensity 0.5\nBoneRestLength 2\nZoomFactor 3\nParentItem 10000009\n"
                       "SomethingNew 1 2 3\n"));
  EXPECT_TRUE(scene->GetLights().empty());
  EXPECT_TRUE(scene->GetObjects().empty());
}

TEST_F(LwsReader, TheEndOfTheTextInsideArgumentsIsUnexpected)
{
  // Each text stops where something is still due: a number, a name, a channel count, the third
  // part of a colour, a closing quote. The cause must differ from invalid data, which stands for
  // text that is present but wrong.
  const char* bodies[] = {"FirstFrame", "AddNullObject", "AddNullObject A\nObjectMotion\nNumChannels",
                          "AddLight\nLightName Sun\nLightColor 1 1", "BGImage { Clip { Still \"sky.png"};
  for (const char* body : bodies) EXPECT_EQ(LoadCause(V3(body)), file_error_c::cause_unexpected_end_of_file) << body;
}

TEST_F(LwsReader, LightKeywords)
{
  // "LightColor (envelope)" is followed by three blocks, one for each part of the colour, while
  // the angle has a single block.
  auto scene = Load(V3("AddLight\nLightName Sun\nLightColor 1 0.5 0\nLightIntensity 0.75\nAffectDiffuse 0\n"
                       "ShadowType 1\nShadowColor 0.1 0.2 0.3\n"
                       "AddLight\nLightName Spot\nLightType 2\nLightFalloffType 2\nLightRange 12\n"
                       "LightConeAngle (envelope)\n" +
                       EnvelopeBlock({"0.5 0 0 0 0 0 0 0 0"}) + "LightEdgeAngle 10\n"
                       "AddLight\nLightName Bulb\nLightType 1\nLightFalloffType 1\nLightRange 5\nAffectSpecular 0\n"
                       "AddLight\nLightName Odd\nLightType 3\n"
                       "AddLight\nLightName Tinted\nLightColor (envelope)\n" +
                       EnvelopeBlock({"0 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}) +
                       EnvelopeBlock({"0.5 0 0 0 0 0 0 0 0"}) +
                       EnvelopeBlock({"0 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"})));
  ASSERT_EQ(scene->GetLights().size(), 5u);
  const light_c* sun = scene->GetLights()[0];
  EXPECT_EQ(sun->GetColor(), vector3_c(1, 0.5f, 0));
  EXPECT_TRUE(sun->GetControllers().empty());
  EXPECT_FLOAT_EQ(sun->GetIntensity(), 0.75f);
  // No LightType is given, so the light is distant. AffectDiffuse 0 takes the diffuse flag away,
  // and ShadowType 1 lets the light produce shadows.
  EXPECT_EQ(sun->GetFlags(), uint{light_distant | light_affect_specular | light_produce_shadows});
  EXPECT_EQ(sun->GetShadowColor(), vector3_c(0.1f, 0.2f, 0.3f));

  const light_c* spot = scene->GetLights()[1];
  EXPECT_EQ(spot->GetType(), uint{light_spot});
  // Falloff type 2 is linear and makes LightRange count as the falloff distance. The order
  // matters: the type has to come before the range.
  EXPECT_TRUE(spot->HasLinearFalloff());
  EXPECT_FLOAT_EQ(spot->GetFalloffDistance(), 12.0f);
  // A block of one key is stored as a plain value and is turned from degrees to radians like a
  // number in the text.
  EXPECT_FLOAT_EQ(spot->GetConeAngle(), 0.5f * 0.017453292f);
  EXPECT_FLOAT_EQ(spot->GetConeEdgeAngle(), 10.0f * 0.017453292f);
  EXPECT_TRUE(spot->GetControllers().empty());

  // Falloff type 1 sets no falloff, so the range is skipped as a word.
  const light_c* bulb = scene->GetLights()[2];
  EXPECT_EQ(bulb->GetType(), uint{light_point});
  EXPECT_FALSE(bulb->HasFalloff());
  EXPECT_EQ(bulb->GetFalloffDistance(), 0.0f);
  EXPECT_EQ(bulb->GetFlags() & light_affect_specular, 0u);

  // Type 3 has no light class of its own here and leaves the light distant.
  EXPECT_EQ(scene->GetLights()[3]->GetType(), uint{light_distant});

  const light_c* tinted = scene->GetLights()[4];
  // Red and blue have two keys each and get a controller. Green has one key, so it just takes 0.5,
  // while red and blue start at their first value, 0.
  EXPECT_EQ(tinted->GetControllers().size(), 2u);
  EXPECT_EQ(tinted->GetColor(), vector3_c(0, 0.5f, 0));
}

TEST_F(LwsReader, SceneKeywords)
{
  auto scene = Load(V3("AmbientColor 0.1 0.2 0.3\nAmbientIntensity (envelope)\n" +
                       EnvelopeBlock({"0.5 0 0 0 0 0 0 0 0", "1 1 0 0 0 0 0 0 0"}) +
                       "BackdropColor 0.4 0.5 0.6\nFogType 1\nFogMinDistance 10\nFogMaxDistance 100\n"
                       "FogColor 1 1 1\nBackdropFog 1\nFGDissolve 0.25\nGlowEffect 1\nGlowIntensity 0.7\n"
                       "RayTraceEffects 3\n"));
  EXPECT_EQ(scene->ambient_color, vector3_c(0.1f, 0.2f, 0.3f));
  EXPECT_FLOAT_EQ(scene->ambient_intensity, 0.5f);
  const envelope_c* ambient = EnvelopeOf(*scene, scene->ambient_intensity);
  ASSERT_NE(ambient, nullptr);
  // The second key has value 1 at time 1; the member itself starts at the first key's 0.5.
  EXPECT_FLOAT_EQ(ambient->GetValue(1.0f), 1.0f);
  EXPECT_EQ(scene->background_color, vector3_c(0.4f, 0.5f, 0.6f));
  // BackdropFog 1 makes the fog take the backdrop colour, although FogColor 1 1 1 was read before
  // it.
  EXPECT_EQ(scene->fog.color, scene->background_color);
  EXPECT_FLOAT_EQ(scene->fog.start, 10.0f);
  EXPECT_FLOAT_EQ(scene->fog.end, 100.0f);
  EXPECT_FLOAT_EQ(scene->foreground_dissolve, 0.25f);
  EXPECT_FLOAT_EQ(scene->glow_intensity, 0.7f);
  EXPECT_NE(scene->GetFlags() & scene_fog, 0u);
  EXPECT_NE(scene->GetFlags() & scene_glow, 0u);
  // Comes from RayTraceEffects 3.
  EXPECT_NE(scene->GetFlags() & scene_shadows, 0u);
}

TEST_F(LwsReader, ClipBlocksNameTheBackgroundAndForegroundImages)
{
  // The extra words stand inside both the inner and the outer block, and LastFrame follows the
  // second image. The range is right only if both blocks were left at the proper brace.
  auto scene = Load(V3("BGImage { Clip\n  { Still \"images/sky.png\"\n    Extra 1\n  }\n  More words\n}\n"
                       "FGImage { Clip { Still \"front.png\" } }\nLastFrame 30\n"));
  ASSERT_NE(scene->GetBackgroundMap(), nullptr);
  ASSERT_NE(scene->GetForegroundMap(), nullptr);
  // The image name is joined to the scene's folder and its slashes become backslashes.
  EXPECT_EQ(scene->GetBackgroundMap()->GetTextureDef(0)->image_path, "scenes\\images\\sky.png");
  EXPECT_EQ(scene->GetForegroundMap()->GetTextureDef(0)->image_path, "scenes\\front.png");
  EXPECT_FLOAT_EQ(scene->GetTimeRangeEnd(), 1.0f);

  // The bodies lack, in turn, the outer opening brace, the word Clip and the word Still.
  for (const char* body : {"BGImage Clip { Still \"a\" } }", "BGImage { Clp { Still \"a\" } }",
                           "FGImage { Clip { Image \"a\" } }"})
    EXPECT_EQ(LoadCause(V3(body)), file_error_c::cause_invalid_data) << body;
}

TEST_F(LwsReader, ImagesNamedFromTheContentFolderAreNotJoinedToTheSceneFolderAgain)
{
  struct case_t {
    const char* scene;
    const char* image;
    const char* expected;
  };
  const case_t cases[] = {
      {"data\\hud\\fade.lws", "data/hud/fade.png", "data\\hud\\fade.png"},
      {"data\\hud\\fade.lws", "Data\\textures\\sky.png", "Data\\textures\\sky.png"},
      {"data\\hud\\fade.lws", "hud\\glow.png", "data\\hud\\glow.png"},
      // The innermost folder of that name is where the name starts.
      {"game\\data\\hud\\data\\fade.lws", "data\\a.png", "game\\data\\hud\\data\\a.png"},
      {"C:\\game\\data\\hud\\fade.lws", "data\\hud\\fade.png", "C:\\game\\data\\hud\\fade.png"},
      // Names below the scene's folder, and names that only look alike.
      {"data\\hud\\fade.lws", "images\\fade.png", "data\\hud\\images\\fade.png"},
      {"data\\hud\\fade.lws", "fade.png", "data\\hud\\fade.png"},
      {"data\\hud\\fade.lws", "hudson\\fade.png", "data\\hud\\hudson\\fade.png"},
      {"data\\hud\\fade.lws", "..\\menu\\back.png", "data\\menu\\back.png"},
      {"fade.lws", "data\\fade.png", "data\\fade.png"},
  };
  for (const case_t& c : cases) {
    // The first folder of the image name is looked for among the folders of the scene's path. If
    // found, the part of the path before it is put in front: "hud\glow.png" finds "hud" in
    // "data\hud" and gives "data\hud\glow.png". Otherwise the whole scene folder goes in front.
    // Folders match as whole names, so "hudson" is not "hud", and case is ignored while the
    // image's own spelling is kept.
    auto scene = Load(V3(std::string("FGImage { Clip { Still \"") + c.image + "\" } }\n"), c.scene);
    ASSERT_NE(scene->GetForegroundMap(), nullptr) << c.image;
    EXPECT_EQ(scene->GetForegroundMap()->GetTextureDef(0)->image_path.GetStdString(), c.expected)
        << c.scene << " " << c.image;
  }
}

namespace {

// Flares are kept among the scene's ordinary objects, so the list is searched by class. Gives the
// first one, or null if there is none; the scene remains its owner.
const flare_c* FlareOf(const scene_c& _scene)
{
  for (null_object_c* object : _scene.GetObjects())
    if (auto* flare = dynamic_cast<flare_c*>(object)) return flare;
  return nullptr;
}

// Expects a flare that already has its map with at least one texture; neither is checked here.
const texture_def_c& FlareTextureOf(const flare_c& _flare)
{
  return *_flare.GetFlareMap()->GetTextureDef(0);
}

} // namespace

TEST_F(LwsReader, APlainLensFlareGetsASmallImageAndANearerNominalDistance)
{
  auto scene = Load(V3("AddLight\nLightName Sun\nLightColor 1 0.5 0\nLensFlare 1\nLensFlareOptions 0\n"));
  const flare_c* flare = FlareOf(*scene);
  ASSERT_NE(flare, nullptr);
  // The flare is an object of its own, named after its light and attached to it.
  EXPECT_EQ(flare->name, "Sun:Flare");
  EXPECT_EQ(flare->parent, scene->GetLights().at(0));
  const texture_def_c& texture = FlareTextureOf(*flare);
  EXPECT_EQ(texture.width, 64);
  EXPECT_FLOAT_EQ(texture.flare_def.size, 1.8f);
  // This is 1 / 1.8: the distance is divided by the size checked above, starting from 1.
  EXPECT_FLOAT_EQ(flare->GetNominalDistance(), 0.5555556f);
  // The flare takes the colour of its light.
  EXPECT_EQ(texture.flare_def.color, vector3_c(1, 0.5f, 0));
  // Options bits clear: no glow, ring, rays or streaks, a red glow colour.
  EXPECT_EQ(texture.flare_def.glow_size, 0.0f);
  EXPECT_EQ(texture.flare_def.ring_thickness, 0.0f);
  EXPECT_EQ(texture.flare_def.glow_color, vector3_c(1, 0, 0));
  EXPECT_EQ(LogText().find("Ray tracing"), std::string::npos);
}

TEST_F(LwsReader, FlareOptionsStarsAndStreaksShapeTheFlare)
{
  // 615 is 512 + 64 + 32 + 4 + 2 + 1. The second light of the same name is there to force
  // numbering.
  auto scene = Load(V3("AddLight\nLightName Sun\nLensFlare 1\nFlareNominalDistance 10\n"
                       "LensFlareOptions 615\nFlareStarFilter 3\nFlareRingColor 1 0 0\nFlareRingSize 0.5\n"
                       "FlareDistortFactor 2\nFlareRandStreakInt 0.2\nFlareRandStreakDens 12.7\n"
                       "FlareRandStreakSharp 4\nLensFlareFade 14\nFlareIntensity 0.8\nFlareDissolve 0.1\n"
                       "FlareRotationAngle 0.5\n"
                       "AddLight\nLightName Sun\n"));
  const flare_c* flare = FlareOf(*scene);
  ASSERT_NE(flare, nullptr);
  // Two lights of one name: the flare takes its light's number.
  EXPECT_EQ(flare->name, "Sun:Flare (1)");
  const flare_def_c& definition = FlareTextureOf(*flare).flare_def;
  EXPECT_EQ(FlareTextureOf(*flare).width, 256);
  EXPECT_EQ(definition.size, 1.0f);
  // With a size of 1 the distance of 10 is kept unchanged, in contrast to the plain flare.
  EXPECT_FLOAT_EQ(flare->GetNominalDistance(), 10.0f);
  // Star filter 3 stands for four primary rays and no secondary ones.
  EXPECT_EQ(definition.primary_rays, 4u);
  EXPECT_EQ(definition.secondary_rays, 0u);
  EXPECT_EQ(definition.ring_color, vector3_c(1, 0, 0));
  EXPECT_FLOAT_EQ(definition.ring_size, 0.5f);
  // The density of 12.7 is cut to a whole number of streaks, not rounded to 13.
  EXPECT_EQ(definition.streaks, 12u);
  EXPECT_FLOAT_EQ(definition.streak_brightness, 0.2f);
  EXPECT_FLOAT_EQ(definition.streak_thickness, 0.025f);
  // Bit 6 (64) lets the distortion factor apply; bit 9 (512) shows the glow
  // behind objects.
  EXPECT_FLOAT_EQ(flare->GetDistortionFactor(), 2.0f);
  EXPECT_NE(flare->GetFlags() & object_depth_test, 0u);
  // The fade value 14 is 8 + 4 + 2, three bits for the three flags expected; fading in fog stays
  // off.
  EXPECT_EQ(flare->GetFlags() & (flare_fade_with_distance | flare_fade_off_screen | flare_fade_behind_objects |
                                 flare_fade_in_fog),
            uint{flare_fade_with_distance | flare_fade_off_screen | flare_fade_behind_objects});
  EXPECT_FLOAT_EQ(flare->intensity, 0.8f);
  EXPECT_FLOAT_EQ(flare->dissolve, 0.1f);
  // The angle changes its sign on the way from the text to the bank.
  EXPECT_FLOAT_EQ(flare->rotation.bank, -0.5f);
  // The entry carries the numbered name, so names must be made unique before the message is
  // written.
  EXPECT_NE(LogText().find("[test] [Sun:Flare (1)] Ray tracing enabled!"), std::string::npos);
}

TEST_F(LwsReader, LensFlaresCanBeSwitchedOffForTheLightsThatFollow)
{
  auto scene = Load(V3("AddLight\nLightName A\nLensFlare 1\nFlareDistortFactor 3\n"
                       "EnableLensFlares 0\nAddLight\nLightName B\nLensFlare 1\n"));
  // The switch comes after light A, whose flare stays; light B asks for one in vain. The flare is
  // the only object, as lights are kept in a list of their own.
  ASSERT_EQ(scene->GetObjects().size(), 1u);
  const flare_c* flare = FlareOf(*scene);
  EXPECT_EQ(flare->name, "A:Flare");
  // Without the distortion option the factor is skipped.
  EXPECT_EQ(flare->GetDistortionFactor(), 1.0f);
}

TEST_F(LwsReader, AFailedReadLeavesNothingBehind)
{
  // The ship has to exist, or the first two bodies would fail on the missing file before anything
  // was built.
  AddShip();
  // Objects, bones, lights with flares and cameras exist when the error
  // comes; the leak checker sees whether they are freed.
  const char* bodies[] = {
      "LoadObjectLayer 1 ship.lwo\nAddBone\nBoneName B\nAddLight\nLightName L\nLensFlare 1\nAddCamera\n"
      "CameraName C\nAddNullObject N\nParentItem 30000004\n",
      "LoadObjectLayer 1 ship.lwo\nAddBone\nBoneName B\nAddLight\nLightName L\nLensFlare 1\nAddCamera\n"
      "CameraName C\nAddNullObject N\nObjectMotion\nNumChannels 2\n",
      "AddLight\nLightName L\nLensFlare 1\nLightIntensity (envelope)\n{ Envelope\n 3\n Key 1 0 0 0 0 0 0 0 0\n}\n",
  };
  // 30000004 asks for a fifth camera where there is one, the second body stops at a motion of two
  // channels without blocks, and the third counts three keys but has one. LoadCause gives -1 for a
  // text that loads, so any error passes; the causes themselves are checked by other tests.
  for (const char* body : bodies) EXPECT_NE(LoadCause(V3(body)), -1) << body;
}
