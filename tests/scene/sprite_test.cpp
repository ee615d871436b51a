/*
 * Plain, animated and flare sprites are tested together here, because they share flags, maps, view
 * transformation and chunk reading. The small helpers at the top build cameras and chunk bytes,
 * including damaged ones, and pass objects through a write and a read. A recording renderer turns
 * texture handling and drawing into countable calls. An object is placed first, then its world
 * transformation is calculated, and only then is it culled or given a view transformation. The
 * last tests exercise reading by type, corrupt input, and loading and saving by path.
 */
#include "scene/sprite.h"

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chunk_fixtures.h"

#include "foundation/path.h"
#include "scene/anim_sprite.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/flare.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

// A camera at the origin looking along +z at an 800 × 600 viewport.
camera_c MakeCamera()
{
  camera_c camera("eye");
  camera.CalculateWorldTransformation(nullptr);
  camera.CalculateProjection(800, 600, 1.0f, 1.0f, FLT_MAX);
  return camera;
}

// Read is called on the object's own type, and the reader must end exactly where the writer did.
// The result may be null, so callers check it before use.
template <typename object_t>
std::unique_ptr<object_t> RoundTrip(const object_t& _object, renderer_c* _renderer)
{
  ofs_file_c out;
  _object.Write(out);
  ifs_file_c in(out.GetData(), out.GetSize());
  std::unique_ptr<object_t> copy(object_t::Read(in, _renderer));
  EXPECT_EQ(in.GetRemaining(), 0u);
  return copy;
}

// A chunk of the type whose body is the given bytes.
std::string Chunk(const chunk_type_t& _type, const std::string& _body)
{
  ofs_file_c body;
  body.Write(_body.data(), static_cast<uint>(_body.size()));
  ofs_file_c out;
  WriteChunk(out, _type, body);
  return velmora_test::Bytes(out);
}

// The body of an object's chunk.
std::string BodyOf(const null_object_c& _object)
{
  ofs_file_c out;
  _object.Write(out);
  // The first 12 bytes are the chunk header, the same length that an empty chunk takes up in the
  // tests below. What is left can be extended and wrapped again with Chunk.
  return velmora_test::Bytes(out).substr(12);
}

// The tag is packed with its first character in the lowest byte. Each character goes through uint8
// so that a negative char cannot spill into the higher bytes, and the last one is widened to
// uint32 so that the shift stays out of a sign bit. The stored size counts the content without its
// padding.
std::string SubChunk(const char* _tag, const std::string& _content)
{
  const uint32 tag = static_cast<uint8>(_tag[0]) | static_cast<uint8>(_tag[1]) << 8 |
                     static_cast<uint8>(_tag[2]) << 16 | static_cast<uint32>(static_cast<uint8>(_tag[3])) << 24;
  // The next value starts 4-aligned after the block.
  const std::string padding((4 - _content.size() % 4) % 4, '\0');
  return velmora_test::U32(tag) + velmora_test::U32(static_cast<uint32>(_content.size())) + _content + padding;
}

std::string MapChunk(const char* _path)
{
  still_map_c map(texture_def_c(_path, true, false), nullptr);
  map.wrap = false;
  ofs_file_c out;
  map.Write(out);
  return velmora_test::Bytes(out);
}

TEST(Sprite, InitialState)
{
  sprite_c sprite("s", nullptr);
  anim_sprite_c animated("a", nullptr);
  flare_c flare("f", nullptr);
  // The animated sprite has the plain sprite's flags plus 0x10000. The flare adds 0x1000 but lacks
  // the 0x4 that the other two start with.
  EXPECT_EQ(sprite.GetFlags(), 0x4005u);
  EXPECT_EQ(animated.GetFlags(), 0x14005u);
  EXPECT_EQ(flare.GetFlags(), 0x5001u);
  EXPECT_EQ(animated.frame_rate, 30.0f);
  EXPECT_EQ(flare.intensity, 1.0f);
  EXPECT_EQ(flare.GetNominalDistance(), 1.0f);
  EXPECT_EQ(flare.GetDistortionFactor(), 1.0f);
  EXPECT_EQ(flare.GetSize(), 1.0f);
  const sprite_c* objects[] = {&sprite, &animated, &flare};
  for (const sprite_c* object : objects) {
    EXPECT_EQ(object->GetMap(), nullptr);
    EXPECT_EQ(object->GetAlphaThreshold(), 0.0f);
    EXPECT_EQ(object->GetViewTransformation(), matrix34_c().SetIdentity());
  }
}

TEST(Sprite, BoundingBoxes)
{
  // This is the square root of 2, the distance from the centre of the square to a corner at (1,
  // 1). A sprite that turns to the camera can point that corner anywhere, so its box must reach
  // this far on each axis; with a fixed orientation the flat square is enough.
  const float reach = 1.4142135f;
  sprite_c sprite("s", nullptr);
  EXPECT_EQ(sprite.GetBoundingBox().min, vector3_c(-reach, -reach, -reach));
  EXPECT_EQ(sprite.GetBoundingBox().max, vector3_c(reach, reach, reach));
  sprite.ClearFlags(sprite_face_camera);
  EXPECT_EQ(sprite.GetBoundingBox().min, vector3_c(-1, -1, 0));
  EXPECT_EQ(sprite.GetBoundingBox().max, vector3_c(1, 1, 0));
  flare_c flare("f", nullptr);
  flare.ClearFlags(sprite_face_camera);
  EXPECT_EQ(flare.GetBoundingBox().max, vector3_c(reach, reach, reach)) << "a flare always has the cube";
}

TEST(Sprite, AlphaThresholdIsClamped)
{
  // NaN is the case that plain comparisons miss, since it is neither below 0 nor above 1. It has
  // to end up as 0.
  const std::pair<float, float> cases[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
  for (const auto& [value, stored] : cases) {
    sprite_c sprite("s", nullptr);
    sprite.SetAlphaThreshold(value);
    EXPECT_EQ(sprite.GetAlphaThreshold(), stored) << value;
  }
}

TEST(Sprite, ColorMaps)
{
  recording_renderer_c renderer;
  sprite_c sprite("s", &renderer);
  sprite.SetColorMap("sun.png");
  ASSERT_NE(sprite.GetMap(), nullptr);
  const texture_def_c* definition = sprite.GetMap()->GetTextureDef(0);
  EXPECT_EQ(definition->type, texture_type_image);
  EXPECT_STREQ(definition->image_path.GetData(), MakeFullPath("sun.png").GetData());
  EXPECT_TRUE(definition->mipmapping);
  EXPECT_FALSE(definition->high_quality);
  EXPECT_FALSE(sprite.GetMap()->wrap) << "sprites clamp";
  ASSERT_EQ(renderer.textures.size(), 1u);
  // An empty path and a null path both mean no map; the second call also shows that clearing an
  // already empty sprite is harmless.
  sprite.SetColorMap("");
  EXPECT_EQ(sprite.GetMap(), nullptr);
  EXPECT_EQ(renderer.textures[0]->releases, 1) << "the old map lets its texture go";
  sprite.SetColorMap(nullptr);
  EXPECT_EQ(sprite.GetMap(), nullptr);

  flare_c flare("f", &renderer);
  flare.SetColorMap("glow.png");
  // The same call marks a flare's image as high quality, while the plain sprite above leaves that
  // off.
  EXPECT_TRUE(flare.GetMap()->GetTextureDef(0)->high_quality);
  EXPECT_FALSE(flare.GetMap()->wrap);
  flare_def_c drawing;
  drawing.glow_color = vector3_c(1, 1, 0);
  flare.SetFlareMap(drawing, 64);
  const texture_def_c* painted = flare.GetFlareMap()->GetTextureDef(0);
  EXPECT_EQ(painted->type, texture_type_flare);
  EXPECT_EQ(painted->width, 64);
  EXPECT_TRUE(painted->flare_def == drawing);
  EXPECT_FALSE(flare.GetFlareMap()->wrap);
  EXPECT_EQ(flare.GetColorMap(), nullptr) << "a flare's textures go to its flare map";
}

TEST(AnimSprite, SequenceMap)
{
  recording_renderer_c renderer;
  anim_sprite_c sprite("a", &renderer);
  sprite.SetColorMap({string_c("f0.png"), string_c("f1.png"), string_c("f2.png")}, 2, 12.0f, true, false);
  auto* sequence = dynamic_cast<sequent_map_c*>(sprite.GetMap());
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetFrameCount(), 3);
  EXPECT_EQ(sequence->first_frame, 2);
  // The rate is applied once, by the sprite: half a second at 12 frames per second gives a frame
  // time of 6. If the map also held 12, it would multiply again and arrive at 72.
  EXPECT_EQ(sequence->frame_rate, 1.0f) << "the sprite's frame time already counts frames";
  EXPECT_TRUE(sequence->looping);
  EXPECT_FALSE(sequence->ping_pong);
  EXPECT_FALSE(sequence->wrap);
  EXPECT_TRUE(sequence->GetFrames()[1].mipmapping);
  EXPECT_FALSE(sequence->GetFrames()[1].high_quality);
  EXPECT_EQ(sprite.frame_rate, 12.0f);
  EXPECT_EQ(renderer.textures.size(), 3u);

  // An empty list drops the map and releases its three textures, yet the new frame rate is still
  // stored.
  sprite.SetColorMap({}, 0, 5.0f, false, false);
  EXPECT_EQ(sprite.GetMap(), nullptr);
  EXPECT_EQ(sprite.frame_rate, 5.0f);
  for (const auto& texture : renderer.textures) EXPECT_EQ(texture->releases, 1);
}

TEST(AnimSprite, FrameTimeSelectsTheFrame)
{
  struct case_t {
    float time;
    int first_frame;
    bool looping;
    bool ping_pong;
    int frame;
  };
  // The frame is the whole part of time * 10 less the first frame. For 0.55 s that is 5: it stops
  // at the last frame, 3, wraps to 5 - 4 = 1 when looping, and becomes 2 with ping-pong, which
  // runs 0 1 2 3 3 2 1 0. Times before the start show frame 0, and with a first frame of 5 the
  // sequence begins only at frame time 5.
  const case_t cases[] = {
      {0.25f, 0, false, false, 2}, {0.55f, 0, false, false, 3}, {0.55f, 0, true, false, 1},
      {0.55f, 0, true, true, 2},   {-1.0f, 0, false, false, 0}, {0.55f, 5, false, false, 0},
      {0.65f, 5, false, false, 1},
  };
  for (const case_t& c : cases) {
    recording_renderer_c renderer;
    anim_sprite_c sprite("a", &renderer);
    sprite.SetColorMap({string_c("0.png"), string_c("1.png"), string_c("2.png"), string_c("3.png")},
                       c.first_frame, 10.0f, c.looping, c.ping_pong);
    EXPECT_EQ(sprite.Animate(c.time), c.time);
    // The frame time itself is neither clamped nor wrapped, so -1 s gives -10; choosing a valid
    // frame is left to the map.
    EXPECT_FLOAT_EQ(sprite.GetFrameTime(), c.time * 10.0f);
    // Textures are recorded in the order of the frames, so the frame number doubles as the index.
    EXPECT_EQ(sprite.GetMap()->GetTexture(sprite.GetFrameTime()), renderer.textures[c.frame].get())
        << c.time << " first " << c.first_frame;
    sprite.Draw(1);
    ASSERT_EQ(renderer.Count("DrawAnimSprite"), 1);
    EXPECT_EQ(renderer.calls.back().object, &sprite);
    EXPECT_FLOAT_EQ(std::stof(renderer.calls.back().arguments), c.time * 10.0f);
  }
}

TEST(Sprite, RendererAttachment)
{
  recording_renderer_c first;
  recording_renderer_c second;
  anim_sprite_c sprite("a", nullptr);
  sprite.SetColorMap({string_c("0.png"), string_c("1.png")}, 0, 10.0f, false, false);
  // The cast reaches the one-path SetColorMap of the base class, which the animated sprite's own
  // overload hides. The sprite then holds two maps at once, a still one and a sequence.
  static_cast<sprite_c&>(sprite).SetColorMap("still.png");
  EXPECT_TRUE(first.textures.empty());

  sprite.SetRenderer(&first);
  EXPECT_EQ(sprite.GetRenderer(), &first);
  EXPECT_EQ(first.Count("AcquireTexture"), 3) << "the still map and both frames";
  sprite.SetRenderer(&first);
  EXPECT_EQ(first.Count("AcquireTexture"), 3);
  // Setting the same renderer again rebuilds the three textures in place, without another acquire.
  // A different renderer makes the old one release its three before the counts of the new one are
  // checked.
  EXPECT_EQ(first.Count("RebuildTexture"), 3) << "the same renderer rebuilds";
  sprite.SetRenderer(&second);
  EXPECT_EQ(first.Count("ReleaseTexture"), 3);
  EXPECT_EQ(second.Count("AcquireTexture"), 3);
  sprite.SetRenderer(nullptr);
  EXPECT_EQ(second.Count("ReleaseTexture"), 3);
  EXPECT_EQ(sprite.GetRenderer(), nullptr);
  // With no renderer attached both calls must simply return; there is nothing to count, so
  // reaching the next line is the test.
  sprite.Draw(0);
  sprite.DrawBoundingBox();

  flare_c flare("f", nullptr);
  flare.SetColorMap("glow.png");
  flare.AddSecondary("halo")->SetColorMap("halo.png");
  flare.GetSecondary(0)->AddSecondary("ring")->SetColorMap("ring.png");
  flare.SetRenderer(&first);
  EXPECT_EQ(flare.GetSecondary(0)->GetSecondary(0)->GetRenderer(), &first);
  // Three were acquired earlier for the animated sprite, and the flare, its halo and the nested
  // ring add one each. The attachment therefore has to descend through secondaries of secondaries.
  EXPECT_EQ(first.Count("AcquireTexture"), 6) << "the flare map of every secondary";
  flare.SetRenderer(nullptr);
  EXPECT_EQ(first.Count("ReleaseTexture"), 6);
}

TEST(Sprite, ViewTransformation)
{
  camera_c camera = MakeCamera();
  camera.position = {0, 0, -10};
  camera.CalculateWorldTransformation(nullptr);

  sprite_c sprite("s", nullptr);
  sprite.position = {1, 2, 3};
  sprite.rotation = euler_c(1.5707964f, 0, 0.5f);
  sprite.scale = {2, -1, 3};
  sprite.CalculateWorldTransformation(nullptr);
  sprite.CalculateViewTransformation(camera);
  // Facing the camera: the heading is dropped, the negative scale counts as
  // 0, the bank turns the square in the screen plane.
  matrix34_c expected;
  // Vectors multiply from the left, so the factors apply in reading order: scale, bank, then
  // translation. The camera stands at z = -10, which puts the sprite's z of 3 at 13 in view space,
  // and the y scale of -1 becomes 0.
  expected.SetScale(vector3_c(2, 0, 3));
  expected *= matrix34_c().SetRotation(2, 0.5f);
  expected *= matrix34_c().SetTranslation(vector3_c(1, 2, 13));
  EXPECT_EQ(sprite.GetViewTransformation(), expected);

  sprite.ClearFlags(sprite_face_camera);
  sprite.CalculateViewTransformation(camera);
  EXPECT_EQ(sprite.GetViewTransformation(), sprite.GetWorldTransformation() * camera.GetInverseWorldTransformation())
      << "without face_camera the world transformation is used unchanged";

  const matrix34_c kept = sprite.GetViewTransformation();
  sprite.SetEntityFlags(entity_frozen, true);
  camera.SetEntityFlags(entity_frozen, true);
  // Turning the flag back on would change the result if it were calculated again, so an unchanged
  // matrix shows that the calculation was skipped.
  sprite.SetFlags(sprite_face_camera);
  sprite.CalculateViewTransformation(camera);
  EXPECT_EQ(sprite.GetViewTransformation(), kept) << "frozen with a frozen camera keeps the last result";
}

TEST(Sprite, FacesATurnedCamera)
{
  camera_c camera("eye");
  camera.position = {5, -3, 2};
  camera.rotation = euler_c(0.7f, 0.3f, -0.2f);
  camera.CalculateWorldTransformation(nullptr);
  // Both sprites are created before the first pass, and each pass takes ownership of its own one.
  // The cast gives the list a single element type.
  for (sprite_c* sprite : {new sprite_c("s", nullptr), static_cast<sprite_c*>(new flare_c("f", nullptr))}) {
    std::unique_ptr<sprite_c> owned(sprite);
    sprite->position = {10, 20, 30};
    sprite->rotation = euler_c(0.4f, 0.9f, 0.25f);
    sprite->CalculateWorldTransformation(nullptr);
    sprite->CalculateViewTransformation(camera);
    // Whatever the camera's turn, the square lies in the screen plane,
    // turned only by its bank.
    matrix34_c expected = matrix34_c().SetRotation(2, 0.25f);
    // The position still goes through the full camera transformation, although the orientation
    // ignores the camera. Setting the translation part directly keeps the bank from rotating it.
    expected.SetTranslationPart(vector3_c(10, 20, 30) * camera.GetInverseWorldTransformation());
    const matrix34_c& view = sprite->GetViewTransformation();
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(view.m[row][column], expected.m[row][column], 1e-4f) << row << " " << column;
  }
}

// Being drawn and being translucent are separate questions. Hidden, fully dissolved or out-of-view
// sprites land in neither list; of the rest, partial dissolve, additive drawing or alpha blending
// each suffice for the translucent list.
TEST(Sprite, CullChoosesTheList)
{
  struct case_t {
    const char* name;
    uint set_flags;
    uint clear_flags;
    float dissolve;
    float z;
    const char* list;  // "solid", "translucent" or "none"
  };
  const case_t cases[] = {
      {"opaque", 0, 0, 0.0f, 10, "solid"},
      {"half dissolved", 0, 0, 0.5f, 10, "translucent"},
      {"additive", sprite_additive, 0, 0.0f, 10, "translucent"},
      {"alpha-blended", sprite_alpha_blending, 0, 0.0f, 10, "translucent"},
      {"dissolved", 0, 0, 1.0f, 10, "none"},
      {"invisible", 0, object_visible, 0.0f, 10, "none"},
      {"behind the camera", 0, 0, 0.0f, -10, "none"},
  };
  const camera_c camera = MakeCamera();
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    sprite_c sprite("s", nullptr);
    sprite.SetFlags(c.set_flags);
    sprite.ClearFlags(c.clear_flags);
    sprite.dissolve = c.dissolve;
    sprite.position = {0, 0, c.z};
    sprite.CalculateWorldTransformation(nullptr);
    // A non-zero start value makes sure that Cull writes the flags in both outcomes: cleared when
    // the sprite is refused, clip_inside when it is listed.
    sprite.SetClipFlags(0x55);
    std::vector<null_object_c*> solid;
    std::vector<null_object_c*> translucent;
    const bool drawn = sprite.Cull(solid, translucent, nullptr, camera, 0, 0);
    EXPECT_EQ(drawn, std::string(c.list) != "none");
    EXPECT_EQ(solid.size(), std::string(c.list) == "solid" ? 1u : 0u);
    EXPECT_EQ(translucent.size(), std::string(c.list) == "translucent" ? 1u : 0u);
    EXPECT_EQ(sprite.GetClipFlags() != 0, drawn);
    if (drawn) {
      EXPECT_EQ(sprite.GetClipFlags(), uint(clip_inside));
    }
  }
}

TEST(Sprite, EdgeOnSpriteIsStillCulledAsItsSquare)
{
  const camera_c camera = MakeCamera();
  sprite_c sprite("s", nullptr);
  sprite.ClearFlags(sprite_face_camera);
  sprite.position = {0, 0, 10};
  sprite.rotation = euler_c(1.5707964f, 0, 0);
  sprite.CalculateWorldTransformation(nullptr);
  std::vector<null_object_c*> solid;
  std::vector<null_object_c*> translucent;
  EXPECT_TRUE(sprite.Cull(solid, translucent, nullptr, camera, 0, 0));
  // Subtracting the transformed origin removes the translation and leaves the direction of the
  // square's normal. No view transformation was requested here, so Cull must have calculated it;
  // the initial identity would give a z of 1.
  const vector3_c normal = vector3_c(0, 0, 1) * sprite.GetViewTransformation() -
                           vector3_c(0, 0, 0) * sprite.GetViewTransformation();
  EXPECT_NEAR(normal.z, 0.0f, 1e-6f) << "turned a quarter round, the square is seen edge-on";
}

TEST(Sprite, DrawCalls)
{
  recording_renderer_c renderer;
  const camera_c camera = MakeCamera();
  sprite_c sprite("s", &renderer);
  flare_c flare("f", &renderer);
  sprite.Draw(0);
  flare.Draw(1);
  sprite.DrawBoundingBox();
  // A flare without secondaries goes through the same DrawSprite call as a plain sprite, and no
  // culling is needed before Draw.
  ASSERT_EQ(renderer.GetOperations(), (std::vector<std::string>{"DrawSprite", "DrawSprite", "DrawBox"}));
  EXPECT_EQ(renderer.calls[0].object, &sprite);
  EXPECT_EQ(renderer.calls[1].object, &flare);
  // The box is drawn around the square that sprites share, so the recorded object is that square
  // and not the sprite.
  EXPECT_EQ(renderer.calls[2].object, &GetSpriteSquare());
  EXPECT_EQ(renderer.calls[2].arguments, "0.5 0.75 0.75 0.75");
}

TEST(Sprite, ChunkRoundTrips)
{
  recording_renderer_c renderer;
  sprite_c sprite("billboard", nullptr);
  sprite.position = {1, 2, 3};
  sprite.dissolve = 0.25f;
  sprite.SetFlags(sprite_alpha_blending);
  sprite.SetAlphaThreshold(0.5f);
  sprite.SetColorMap("tree.png");
  std::unique_ptr<sprite_c> copy = RoundTrip(sprite, &renderer);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name.GetData(), "billboard");
  EXPECT_EQ(copy->position, vector3_c(1, 2, 3));
  EXPECT_EQ(copy->dissolve, 0.25f);
  // The initial 0x4005 plus the alpha-blending flag, 0x2000, must survive the trip.
  EXPECT_EQ(copy->GetFlags(), 0x6005u);
  EXPECT_EQ(copy->GetAlphaThreshold(), 0.5f);
  ASSERT_NE(copy->GetMap(), nullptr);
  EXPECT_FALSE(copy->GetMap()->wrap);
  EXPECT_EQ(copy->GetMap()->GetTexture(0), renderer.textures.at(0).get()) << "read into the given renderer";
  EXPECT_EQ(copy->GetRenderer(), &renderer);

  sprite_c bare("bare", nullptr);
  const std::string body = BodyOf(bare);
  EXPECT_EQ(body.find("colr"), std::string::npos) << "no sub-chunk without a map";

  anim_sprite_c animated("fire", nullptr);
  animated.SetColorMap({string_c("a.png"), string_c("b.png")}, 1, 24.0f, true, true);
  // Both maps are filled with different frame counts, 2 and 1, so a reader that swapped or merged
  // them would be noticed below.
  static_cast<sprite_c&>(animated).SetColorMap("still.png");
  animated.SetFlags(sprite_additive);
  std::unique_ptr<anim_sprite_c> animated_copy = RoundTrip(animated, nullptr);
  ASSERT_NE(animated_copy, nullptr);
  EXPECT_STREQ(animated_copy->name.GetData(), "fire");
  EXPECT_EQ(animated_copy->frame_rate, 24.0f);
  EXPECT_EQ(animated_copy->GetFlags(), animated.GetFlags());
  ASSERT_NE(animated_copy->GetMap(), nullptr);
  EXPECT_EQ(animated_copy->GetMap()->GetFrameCount(), 2);
  ASSERT_NE(animated_copy->GetColorMap(), nullptr) << "the sprite part keeps its own map";
  EXPECT_EQ(animated_copy->GetColorMap()->GetFrameCount(), 1);
}

TEST(Sprite, CopiesCloneTheMaps)
{
  recording_renderer_c renderer;
  anim_sprite_c sprite("a", &renderer);
  sprite.SetColorMap({string_c("0.png")}, 0, 10.0f, false, false);
  sprite.Animate(0.5f);
  std::unique_ptr<null_object_c> copy(sprite.Clone());
  auto* animated = dynamic_cast<anim_sprite_c*>(copy.get());
  ASSERT_NE(animated, nullptr);
  EXPECT_NE(animated->GetMap(), sprite.GetMap());
  // Half a second at 10 frames per second gives 5, and the copy takes over this running state
  // along with the settings.
  EXPECT_EQ(animated->GetFrameTime(), 5.0f);
  EXPECT_EQ(renderer.textures.size(), 2u) << "the copy holds its own texture";
  // Destroying the copy releases the second texture only, which would fail if the two sprites
  // shared one.
  copy.reset();
  EXPECT_EQ(renderer.textures[1]->releases, 1);
  EXPECT_EQ(renderer.textures[0]->releases, 0);
}

TEST(Sprite, ReadingAnyDrawableFindsTheKind)
{
  sprite_c sprite("s", nullptr);
  anim_sprite_c animated("a", nullptr);
  flare_c flare("f", nullptr);
  null_object_c plain("n");
  const null_object_c* objects[] = {&sprite, &animated, &flare, &plain};
  for (const null_object_c* object : objects) {
    ofs_file_c out;
    object->Write(out);
    ifs_file_c in(out.GetData(), out.GetSize());
    std::unique_ptr<null_object_c> read(null_object_c::Read(in, nullptr, 0));
    ASSERT_NE(read, nullptr) << object->name.GetData();
    // The exact type is compared because the kinds derive from each other: an animated sprite read
    // as a plain one would still pass a cast to sprite_c.
    EXPECT_EQ(typeid(*read), typeid(*object));
    EXPECT_STREQ(read->name.GetData(), object->name.GetData());
  }

  // A refused version ends the search: the plain reader must not see the
  // item after it as this one.
  const std::string bytes =
      velmora_test::Bytes(scene_test::EmptyChunk(sprite_chunk.tag, 5)) + velmora_test::Bytes([&] {
        ofs_file_c out;
        plain.Write(out);
        return out;
      }());
  ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
  EXPECT_EQ(null_object_c::Read(in, nullptr, 0), nullptr);
  // The refused chunk is just its 12-byte header, so the stream stands at the start of the plain
  // object, which has not been touched.
  EXPECT_EQ(in.GetPosition(), 12u);
}

TEST(Sprite, CorruptChunks)
{
  sprite_c sprite("s", nullptr);
  const std::string body = BodyOf(sprite);

  // Unknown sub-chunks and class chunks are stepped over; a "colr" block
  // that holds no map leaves the sprite without one.
  const std::string padded = body + SubChunk("junk", "12345678") + Chunk(null_object_chunk, "") +
                             SubChunk("colr", "not a map") + SubChunk("colr", MapChunk("late.png"));
  {
    // The usable map comes last, after an unknown sub-chunk, a class chunk and a block that holds
    // no map. Finding it shows that none of these stops the search.
    const std::string bytes = Chunk(sprite_chunk, padded);
    ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
    std::unique_ptr<sprite_c> read(sprite_c::Read(in, nullptr));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->GetMap(), nullptr);
    EXPECT_STREQ(read->GetMap()->GetTextureDef(0)->image_path.GetData(), MakeFullPath("late.png").GetData());
  }
  {
    const std::string bytes = Chunk(sprite_chunk, body + SubChunk("colr", "not a map"));
    ifs_file_c in(bytes.data(), static_cast<uint>(bytes.size()));
    std::unique_ptr<sprite_c> read(sprite_c::Read(in, nullptr));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetMap(), nullptr);
  }

  struct case_t {
    const char* name;
    std::string bytes;
    int cause;  // -1: null without an error
    uint consumed;
  };
  const std::string whole = Chunk(sprite_chunk, body);
  // The outer chunk is consistent here, but the sub-chunk at its end claims 1000 bytes that the
  // body does not have. The bounds of the body have to be checked, not just those of the stream.
  std::string sub_chunk_past_end = Chunk(sprite_chunk, body + velmora_test::U32(ChunkTag("colr")) +
                                                           velmora_test::U32(1000));
  // Three outcomes are told apart. A known tag with another version is skipped whole, 12 bytes; a
  // different tag or too few bytes for one leaves the position at 0; and data that breaks off
  // inside a matching chunk raises an error.
  const case_t cases[] = {
      {"other version", velmora_test::Bytes(scene_test::EmptyChunk(sprite_chunk.tag, 7)), -1, 12},
      {"other tag", Chunk(anim_sprite_chunk, body), -1, 0},
      {"three bytes", "SPR", -1, 0},
      {"empty", "", -1, 0},
      {"body cut short", whole.substr(0, whole.size() - 4), file_error_c::cause_unexpected_end_of_file, 0},
      {"sub-chunk past its body", sub_chunk_past_end, file_error_c::cause_unexpected_end_of_file, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    ifs_file_c in(c.bytes.data(), static_cast<uint>(c.bytes.size()));
    if (c.cause >= 0) {
      velmora_test::ExpectFileError([&] { return sprite_c::Read(in, nullptr); },
                                    static_cast<file_error_c::cause_e>(c.cause));
      // The consumed value is not looked at for failing cases, so the 0 in their rows makes no
      // statement about the position.
      continue;
    }
    EXPECT_EQ(sprite_c::Read(in, nullptr), nullptr);
    EXPECT_EQ(in.GetPosition(), c.consumed);
  }
}

TEST(Sprite, LoadByPath)
{
  velmora_test::memory_reader_c files;
  anim_sprite_c sprite("smoke", nullptr);
  ofs_file_c out;
  sprite.Write(out);
  // The file is stored under its full path and loaded by the short one, so Load has to resolve the
  // path itself.
  files.AddFile(MakeFullPath("smoke.k7s").GetData(), velmora_test::Bytes(out));
  std::unique_ptr<anim_sprite_c> loaded(anim_sprite_c::Load("smoke.k7s", nullptr));
  EXPECT_STREQ(loaded->name.GetData(), "smoke");
  // Read answers a foreign tag with null, but Load turns the same situation into an unknown-format
  // error. An animated sprite's file is refused by the plain sprite as well, despite the
  // relationship between the types.
  velmora_test::ExpectFileError([] { return sprite_c::Load("smoke.k7s", nullptr); },
                                file_error_c::cause_unknown_format);
  velmora_test::ExpectFileError([] { return flare_c::Load("smoke.k7s", nullptr); },
                                file_error_c::cause_unknown_format);

  velmora_test::recording_writer_c writer;
  flare_c flare("sun", nullptr);
  // Saving through the base type must still produce the flare's own chunk, and in a single write.
  static_cast<null_object_c&>(flare).Save("sun.k7s");
  ASSERT_EQ(writer.writes.size(), 1u);
  ofs_file_c written;
  flare.Write(written);
  EXPECT_EQ(writer.writes[0].second, velmora_test::Bytes(written));
}

} // namespace
