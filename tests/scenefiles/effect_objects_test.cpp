/*
 * Saves sprite, animated sprite, emitter and flare objects, loads them into fresh ones and checks
 * the scene visual that loading builds. Place gives the objects a common name and placement, and
 * RoundTrip carries the bytes across, so later expectations of (1, 2, 3) or (4, 5, 6) refer back
 * to Place. Other tests skip loading and attach a visual by hand to see envelopes or cloning at
 * work. Envelopes are addressed by index, so their order is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "scene/anim_sprite.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/map.h"
#include "scene/sprite.h"
#include "scenefiles/animsprite_object.h"
#include "scenefiles/emitter_object.h"
#include "scenefiles/flare_object.h"
#include "scenefiles/sprite_object.h"
#include "support/memory_access.h"

using velmora_test::LoadObject;
using velmora_test::SaveObject;

namespace {

// The name is set before the envelopes are made because envelope labels begin with it, as in
// "glow.Dissolve". Scale differs on its three axes and from 1, so a visual that ignores it can be
// told apart.
template <typename object_t>
void Place(object_t& _object, const char* _name)
{
  _object.name = _name;
  _object.position = vector3_c(1.0f, 2.0f, 3.0f);
  _object.rotation = euler_c(0.1f, 0.2f, 0.3f);
  _object.scale = vector3_c(4.0f, 5.0f, 6.0f);
  _object.CreateEnvelopes();
}

// The two objects share nothing but the bytes, so a setting that is not stored shows up as the
// default of _loaded.
template <typename object_t>
void RoundTrip(object_t& _saved, object_t& _loaded)
{
  LoadObject(_loaded, SaveObject(_saved, "odd"));
}

TEST(EffectObjectsTest, SpriteLoadsWithItsVisualAndSettings)
{
  sprite_object_c saved;
  Place(saved, "glow");
  saved.additive = true;
  saved.alpha_threshold = 0.25f;
  saved.depth_test = false;
  saved.dissolve = 0.5f;
  saved.facing_camera = false;
  saved.alpha_blending = false;
  // Set against its default to prove the point: the loaded sprite still reports true, and its
  // visual has the fog flag set.
  saved.affected_by_fog = false;  // not stored
  sprite_object_c loaded;
  RoundTrip(saved, loaded);
  EXPECT_TRUE(loaded.additive);
  EXPECT_EQ(loaded.alpha_threshold, 0.25f);
  EXPECT_FALSE(loaded.depth_test);
  EXPECT_TRUE(loaded.affected_by_fog);
  // Dissolve comes last, at index 9, after nine other envelopes. The size check is fatal because
  // the next line indexes the list.
  ASSERT_EQ(loaded.envelopes.size(), 10u);
  EXPECT_EQ(loaded.envelopes[9]->label, "glow.Dissolve");
  sprite_c* sprite = dynamic_cast<sprite_c*>(loaded.visual);
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(loaded.owns_visual);
  EXPECT_EQ(sprite->name, "glow");
  EXPECT_EQ(sprite->position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sprite->scale, vector3_c(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(sprite->dissolve, 0.5f);
  EXPECT_EQ(sprite->GetAlphaThreshold(), 0.25f);
  // The flags must mirror the settings in both directions: additive was switched on, while depth
  // test, facing and blending were switched off.
  const uint flags = sprite->GetFlags();
  EXPECT_NE(flags & sprite_additive, 0u);
  EXPECT_EQ(flags & object_depth_test, 0u);
  EXPECT_NE(flags & object_affected_by_fog, 0u);
  EXPECT_EQ(flags & sprite_face_camera, 0u);
  EXPECT_EQ(flags & sprite_alpha_blending, 0u);
}

TEST(EffectObjectsTest, SpriteSheetListsItsParametersInOrder)
{
  sprite_object_c sprite;
  parameter_list_t sheet;
  sprite.ExchangeParameters(sheet, false);
  // The order matters as well as the names, since the edit below reaches Dissolve by its index, 5.
  const char* names[] = {"Position",  "Rotation#R",     "Scale",           "Affected by fog", "Depth Test", "Dissolve",
                         "Additivity", "Alpha blending", "Alpha Threshold", "Facing camera",   "Texture"};
  ASSERT_EQ(sheet.size(), std::size(names));
  for (size_t i = 0; i < sheet.size(); ++i)
    EXPECT_EQ(sheet[i]->name, names[i]);
  // The cast is unchecked, so it relies on entry 5 being the float parameter whose name the loop
  // has just compared.
  static_cast<parameter_float_c&>(*sheet[5]).value = 0.75f;
  sprite.ExchangeParameters(sheet, true);
  EXPECT_EQ(sprite.dissolve, 0.75f);
}

TEST(EffectObjectsTest, AnimSpriteSplitsItsFrames)
{
  animsprite_object_c saved;
  Place(saved, "fire");
  // The bars separate frame names, so this one texture string gives a sequence of three frames.
  saved.texture = "fx\\f1.bmp|fx\\f2.bmp|fx\\f3.bmp";
  saved.frames_per_second = 24.0f;
  saved.looping = true;
  animsprite_object_c loaded;
  RoundTrip(saved, loaded);
  EXPECT_EQ(loaded.texture, saved.texture);
  EXPECT_EQ(loaded.frames_per_second, 24.0f);
  EXPECT_TRUE(loaded.looping);
  anim_sprite_c* sprite = dynamic_cast<anim_sprite_c*>(loaded.visual);
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(sprite->GetSequenceMap(), nullptr);
  EXPECT_EQ(sprite->GetSequenceMap()->GetFrameCount(), 3);
}

TEST(EffectObjectsTest, EmitterRoundsItsCountAndTakesNoScale)
{
  // Pairs of stored count and count in the emitter: 10.6 rounds up to 11, 10.4 down to 10, and a
  // negative count becomes 0.
  const float counts[][2] = {{10.6f, 11.0f}, {10.4f, 10.0f}, {-3.0f, 0.0f}};
  for (const auto& c : counts) {
    emitter_object_c saved;
    Place(saved, "smoke");
    saved.particle_count = c[0];
    saved.explosion = true;
    saved.local_coordinates = true;
    // A negative radius is raised to 0 in the emitter.
    saved.emission_radius = -1.0f;
    saved.velocity_max = 7.0f;
    saved.particle_rotation = euler_c(1.0f, 2.0f, 3.0f);
    emitter_object_c loaded;
    RoundTrip(saved, loaded);
    emitter_c* emitter = dynamic_cast<emitter_c*>(loaded.visual);
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->GetParticleCount(), static_cast<uint32>(c[1])) << c[0];
    // Place set the scale to (4, 5, 6), yet the emitter stays at 1 while taking the position.
    EXPECT_EQ(emitter->scale, vector3_c(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(emitter->position, vector3_c(1.0f, 2.0f, 3.0f));
    EXPECT_STREQ(emitter->GetMode(), "explosion");
    EXPECT_STREQ(emitter->GetCoordinateSystem(), "local");
    EXPECT_EQ(emitter->GetEmissionRadius(), 0.0f);
    EXPECT_EQ(emitter->velocity_max, 7.0f);
    EXPECT_EQ(emitter->particle_rotation, vector3_c(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(loaded.envelopes.size(), 16u);
    // Index 11 ties the envelope's place in the list to its label and to component 2, so inserting
    // an envelope before it would break this.
    EXPECT_EQ(loaded.envelopes[11]->label, "smoke.Velocity.Max");
    EXPECT_EQ(loaded.envelopes[11]->component, 2);
  }
}

TEST(EffectObjectsTest, FlareRaisesDistancesAndKeepsItsDefinition)
{
  flare_object_c saved;
  Place(saved, "sun");
  // Zero is raised to the smallest step, FLT_EPSILON, in the flare. The comparison below is exact.
  saved.nominal_distance = 0.0f;
  saved.intensity = 0.8f;
  saved.fade_in_fog = true;
  saved.flare_def.ring_size = 0.5f;
  saved.flare_def.streaks = 4;
  flare_object_c loaded;
  RoundTrip(saved, loaded);
  EXPECT_EQ(loaded.flare_def, saved.flare_def);
  flare_c* flare = dynamic_cast<flare_c*>(loaded.visual);
  ASSERT_NE(flare, nullptr);
  EXPECT_EQ(flare->GetNominalDistance(), FLT_EPSILON);
  EXPECT_EQ(flare->intensity, 0.8f);
  EXPECT_NE(flare->GetFlags() & flare_fade_in_fog, 0u);
  // Neither a texture nor generation was asked for, so the flare has no map.
  EXPECT_EQ(flare->GetFlareMap(), nullptr);
}

// The painted flare texture stays in memory: nothing is written anywhere.
TEST(EffectObjectsTest, GeneratedFlareTextureIsMadeInMemory)
{
  velmora_test::recording_writer_c writer;
  flare_object_c saved;
  Place(saved, "sun");
  saved.generate_texture = true;
  saved.texture_size = 64;
  saved.texture = "fx\\sun.dds";
  const std::string bytes = SaveObject(saved);
  // Forgets whatever was written up to here, so the final check covers loading alone.
  writer.writes.clear();
  flare_object_c loaded;
  LoadObject(loaded, bytes);
  flare_c* flare = dynamic_cast<flare_c*>(loaded.visual);
  ASSERT_NE(flare, nullptr);
  ASSERT_NE(flare->GetFlareMap(), nullptr);
  EXPECT_TRUE(writer.writes.empty());
}

TEST(EffectObjectsTest, TruncatedFlareDefinitionSwitchesGenerationOff)
{
  flare_object_c saved;
  Place(saved, "sun");
  saved.generate_texture = true;
  saved.flare_def.brightness = 0.5f;
  std::string bytes = SaveObject(saved);
  // Cut the definition's chunk to 8 bytes of payload.
  const size_t chunk = bytes.find("flDe");
  ASSERT_NE(chunk, std::string::npos);
  // The first 8 is the chunk header, tag and length; the second is the payload that stays. The sum
  // counts to the end of the data, so it relies on this chunk being the last: with a payload of
  // 100 bytes, 92 would go.
  const uint32 cut = static_cast<uint32>(bytes.size() - chunk - 8 - 8);
  bytes.replace(chunk + 4, 4, velmora_test::U32(8));
  // Header and kept payload take 16 bytes, so erasing starts there.
  bytes.erase(chunk + 16, cut);
  // The enclosing "obj" chunk shrinks by as much.
  uint32 outer;
  // The outer length lies right after the outer tag, at offset 4. Copying it out avoids reading an
  // integer through a char pointer.
  std::memcpy(&outer, bytes.data() + 4, 4);
  bytes.replace(4, 4, velmora_test::U32(outer - cut));
  flare_object_c loaded;
  LoadObject(loaded, bytes);
  EXPECT_FALSE(loaded.generate_texture);
  // The saved 0.5 must not come through: a short definition leaves the default brightness of 1.
  EXPECT_EQ(loaded.flare_def.brightness, 1.0f);
}

TEST(EffectObjectsTest, EnvelopesDriveTheVisualsFields)
{
  flare_object_c flare;
  Place(flare, "sun");
  // Nothing is loaded here, so the visual has to be attached by hand; the object takes ownership
  // of it.
  flare.SetOwnedVisual(new flare_c("sun", nullptr));
  // A key is given as value, then time. Both keys sit at time 1 and the object is advanced to 2,
  // so each envelope holds the value of its single key.
  flare.envelopes[9]->keys.push_back({0.25f, 1.0f});  // intensity
  flare.envelopes[10]->keys.push_back({0.75f, 1.0f}); // dissolve
  flare.Advance(2.0f);
  EXPECT_EQ(static_cast<flare_c*>(flare.visual)->intensity, 0.25f);
  EXPECT_EQ(flare.visual->dissolve, 0.75f);

  // Bound to another visual, the extra envelopes drive its fields.
  flare_c bound("copy", nullptr);
  // The flare was declared earlier and so outlives the bound visual, whose Animate call reads the
  // flare's envelopes.
  flare.BindEnvelopes(bound);
  bound.Animate(2.0f);
  EXPECT_EQ(bound.intensity, 0.25f);
  EXPECT_EQ(bound.dissolve, 0.75f);
}

TEST(EffectObjectsTest, CloneCopiesTheVisualAndPlacementOnly)
{
  sprite_object_c sprite;
  Place(sprite, "glow");
  sprite.dissolve = 0.5f;
  sprite.SetOwnedVisual(new sprite_c("glow", nullptr));
  std::unique_ptr<parameter_object_c> copy = sprite.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetType(), parameter_object_sprite);
  ASSERT_NE(copy->visual, nullptr);
  EXPECT_NE(copy->visual, sprite.visual);
  EXPECT_EQ(copy->visual->scale, vector3_c(4.0f, 5.0f, 6.0f));
  // Placement and a separate visual are carried over, but the setting falls back to its default:
  // 0.5 in the source, 0 in the copy.
  EXPECT_EQ(static_cast<sprite_object_c&>(*copy).dissolve, 0.0f);

  emitter_object_c emitter;
  Place(emitter, "smoke");
  emitter.SetOwnedVisual(new emitter_c("smoke", nullptr));
  std::unique_ptr<parameter_object_c> emitter_copy = emitter.Clone();
  // The copied emitter object has scale 1 although its source was placed with (4, 5, 6); the
  // position is kept.
  EXPECT_EQ(emitter_copy->scale, vector3_c(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(emitter_copy->position, vector3_c(1.0f, 2.0f, 3.0f));
}

} // namespace
