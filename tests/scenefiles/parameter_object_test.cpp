/*
 * Covers parameter objects, whose position, rotation and scale are driven by nine envelopes of
 * keys. CreateEnvelopes ties each envelope to one field, Advance evaluates the keys into the
 * fields and on to the visual, and BindEnvelopes lets them drive an entity instead. The storage
 * tests pass an object through SaveObject and LoadObject, some dropping envelopes or patching
 * bytes in between, to pin down what a load does with fewer, absent or damaged ones. The tests
 * rely on the envelope order: 0 to 2 position, 3 to 5 rotation, 6 to 8 scale.
 */
#include <gtest/gtest.h>

#include <string>

#include "chunk_records.h"
#include "scene/entity.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/parameter_object.h"

using velmora_test::LoadObject;
using velmora_test::Record;
using velmora_test::SaveObject;
using velmora_test::U32;

namespace {

// Counts the envelope notifications it receives.
class counting_object_c : public parameter_object_c {
public:
  void OnEnvelopeChanged(int _index) override
  {
    // Indices are kept in order of arrival and repeats are kept too, so a comparison with the list
    // catches a double notification. The call is then passed on so that the base class still does
    // its own handling.
    changed.push_back(_index);
    parameter_object_c::OnEnvelopeChanged(_index);
  }
  std::vector<int> changed;
};


envelope_key_t Key(float _time, float _value)
{
  envelope_key_t key;
  key.time = _time;
  key.value = _value;
  // Linear keys make the expected values plain arithmetic: halfway between 0 and 10 is 5.
  key.shape = envelope_shape_linear;
  return key;
}

} // namespace

TEST(ParameterObjectTest, FactoryMakesTheSevenKinds)
{
  // Valid types are 1 to 7, so 0 and 8 are the nearest values outside on either side.
  EXPECT_EQ(CreateParameterObject(0), nullptr);
  EXPECT_EQ(CreateParameterObject(8), nullptr);
  EXPECT_EQ(CreateParameterObject(-1), nullptr);
  const char* names[] = {"Walk Path", "Emitter", "Sprite", "Flare", "AnimSprite", "VOB", "Control Point"};
  for (int type = 1; type <= 7; ++type) {
    std::unique_ptr<parameter_object_c> object = CreateParameterObject(type);
    ASSERT_NE(object, nullptr) << type;
    EXPECT_EQ(object->GetType(), type);
    // Types start at 1 and the array at 0, hence the shift by one.
    EXPECT_STREQ(object->GetTypeName(), names[type - 1]);
    EXPECT_EQ(object->visual, nullptr);
  }
  parameter_object_c base;
  EXPECT_EQ(base.GetType(), 0);
  EXPECT_STREQ(base.GetTypeName(), "Unknown");
  // The base class has no kind of its own to copy, so Clone gives null and callers must expect
  // that.
  EXPECT_EQ(base.Clone(), nullptr);
}

TEST(ParameterObjectTest, PlacementEnvelopesComeInOrder)
{
  parameter_object_c object;
  object.name = "Lamp";
  object.position = vector3_c(1.0f, 2.0f, 3.0f);
  object.rotation = euler_c(0.5f, 0.0f, 0.0f);
  object.CreateEnvelopes();
  object.CreateEnvelopes();  // replaces, never appends a second set
  ASSERT_EQ(object.envelopes.size(), 9u);
  const char* labels[9] = {"Lamp.Position.X", "Lamp.Position.Y", "Lamp.Position.Z", "Lamp.Rotation.H", "Lamp.Rotation.P",
                           "Lamp.Rotation.B", "Lamp.Scale.X",    "Lamp.Scale.Y",    "Lamp.Scale.Z"};
  for (int i = 0; i < 9; ++i) {
    const parameter_envelope_c& envelope = *object.envelopes[static_cast<size_t>(i)];
    EXPECT_EQ(envelope.label, labels[i]);
    EXPECT_EQ(envelope.name, "dummy_name");
    // Kinds count from 1 in blocks of three and components from 0. Index 4 gives kind 2 and
    // component 1, which is "Rotation.P".
    EXPECT_EQ(envelope.kind, i / 3 + 1);
    EXPECT_EQ(envelope.component, i % 3);
    EXPECT_EQ(envelope.display_scale_a, i / 3 == 1 ? 3.18315f : 1.0f);
    EXPECT_EQ(envelope.display_scale_b, 1.0f);
    ASSERT_EQ(envelope.keys.size(), 1u);
    // The target points at the object's own field, so the one starting key must hold what the
    // field held when the envelopes were made.
    EXPECT_EQ(envelope.keys[0].value, *envelope.target);
    EXPECT_EQ(envelope.key_flags, std::vector<uint8>{0});
  }
  uint32 bits;
  // Comparing the bits makes even a change in the last place of the constant show. The copy
  // through memcpy reads them without breaking the aliasing rules.
  std::memcpy(&bits, &parameter_envelope_c::rotation_display_scale, 4);
  EXPECT_EQ(bits, 0x404BB8BBu);
  EXPECT_EQ(object.envelopes[3]->keys[0].value, 0.5f);
  EXPECT_EQ(object.envelopes[6]->keys[0].value, 1.0f);
}

TEST(ParameterObjectTest, SavedObjectLoadsBackWithItsEnvelopes)
{
  parameter_object_c saved;
  saved.name = "Mover";
  saved.position = vector3_c(4.0f, 5.0f, 6.0f);
  saved.rotation = euler_c(0.1f, 0.2f, 0.3f);
  saved.scale = vector3_c(2.0f, 2.0f, 2.0f);
  saved.CreateEnvelopes();
  // A second key and a changed behaviour set this envelope apart from a freshly made one, so a
  // load that just rebuilt the defaults would fail.
  saved.envelopes[0]->keys.push_back(Key(2.0f, 40.0f));
  saved.envelopes[0]->post_behaviour = envelope_behaviour_repeat;

  // Padding of 0 to 3 bytes covers each remainder modulo 4. The envelope block is aligned to the
  // file and not to its chunk, so the gap in front of it changes with the padding.
  for (const char* padding : {"", "x", "xy", "xyz"}) {
    parameter_object_c loaded;
    LoadObject(loaded, SaveObject(saved, padding));
    EXPECT_EQ(loaded.name, "Mover");
    EXPECT_EQ(loaded.position, saved.position);
    EXPECT_EQ(loaded.rotation.bank, 0.3f);
    EXPECT_EQ(loaded.scale, saved.scale);
    ASSERT_EQ(loaded.envelopes.size(), 9u);
    const parameter_envelope_c& moved = *loaded.envelopes[0];
    ASSERT_EQ(moved.keys.size(), 2u) << padding;
    EXPECT_EQ(moved.keys[1].time, 2.0f);
    EXPECT_EQ(moved.keys[1].value, 40.0f);
    EXPECT_EQ(moved.keys[1].shape, envelope_shape_linear);
    EXPECT_EQ(moved.post_behaviour, envelope_behaviour_repeat);
    EXPECT_EQ(moved.key_flags, std::vector<uint8>(2, 0));
    EXPECT_EQ(moved.label, "Mover.Position.X");
  }
}

TEST(ParameterObjectTest, EnvelopeBlockIsAlignedInTheFile)
{
  parameter_object_c object;
  object.CreateEnvelopes();
  // With one envelope left its block ends the file, which lets the size check at the end count the
  // bytes that remain.
  object.envelopes.resize(1);
  const std::string bytes = SaveObject(object, "x");
  // The first "env" payload: its gap reaches the next multiple of 4 from the
  // start of the file, and the reserved word and count follow.
  const size_t payload = bytes.find(std::string("env\0", 4)) + 8;
  // Rounds up to a multiple of 4: a payload at 13 gives 16, while one at 12 stays at 12 and has no
  // gap.
  const size_t reserved = (payload + 3) / 4 * 4;
  EXPECT_EQ(bytes.substr(payload, reserved - payload), std::string(reserved - payload, '\0'));
  EXPECT_EQ(bytes.substr(reserved, 8), U32(0) + U32(1));
  EXPECT_EQ(bytes.size() - (reserved + 8), 40u + 2u);
}

TEST(ParameterObjectTest, MissingEnvelopesStartFromTheLoadedPlacement)
{
  // The object holds a name and a position but no "env" record. The explicit lengths keep the zero
  // bytes, and the middle float of the position is 1, the value expected in envelope 1.
  const std::string bytes =
      Record("obj", Record("name", std::string("A\0", 2)) + Record("posi", std::string(4, '\0') + std::string("\0\0\x80\x3f", 4) + std::string(4, '\0')));
  parameter_object_c loaded;
  LoadObject(loaded, bytes);
  ASSERT_EQ(loaded.envelopes.size(), 9u);
  EXPECT_EQ(loaded.envelopes[1]->keys.size(), 1u);
  EXPECT_EQ(loaded.envelopes[1]->keys[0].value, 1.0f);
  EXPECT_EQ(loaded.envelopes[1]->keys[0].time, 0.0f);
  EXPECT_EQ(loaded.envelopes[7]->keys[0].value, 1.0f);  // scale keeps its default
}

// Each envelope takes its own "env" record; those beyond the stored ones
// keep their one-key default instead of the first envelope's keys.
TEST(ParameterObjectTest, FewerStoredEnvelopesKeepTheirDefaults)
{
  parameter_object_c saved;
  saved.position = vector3_c(1.0f, 2.0f, 3.0f);
  saved.CreateEnvelopes();
  // Two records are stored where the load makes nine envelopes. The first gets two keys, so an
  // envelope that wrongly read it again would show up by its key count.
  saved.envelopes.resize(2);
  saved.envelopes[0]->keys = {Key(0.0f, 3.0f), Key(1.0f, 4.0f)};
  parameter_object_c loaded;
  LoadObject(loaded, SaveObject(saved));
  ASSERT_EQ(loaded.envelopes.size(), 9u);
  EXPECT_EQ(loaded.envelopes[0]->keys.size(), 2u);
  EXPECT_EQ(loaded.envelopes[1]->keys.size(), 1u);
  EXPECT_EQ(loaded.envelopes[1]->keys[0].value, 2.0f);
  for (size_t i = 2; i < loaded.envelopes.size(); ++i) {
    ASSERT_EQ(loaded.envelopes[i]->keys.size(), 1u) << i;
    // Compared with the envelope's own target, so envelope 2 must hold 3, the loaded z position.
    EXPECT_EQ(loaded.envelopes[i]->keys[0].value, *loaded.envelopes[i]->target) << i;
  }
}

TEST(ParameterObjectTest, EnvelopeBlockBeyondItsChunkIsNotRead)
{
  parameter_object_c saved;
  saved.CreateEnvelopes();
  saved.envelopes.resize(1);
  std::string bytes = SaveObject(saved);
  // Claim a huge key count: the block then runs past its chunk.
  const size_t count = bytes.find(U32(0) + U32(1)) + 4;
  bytes.replace(count, 4, U32(0x10000000u));
  parameter_object_c loaded;
  LoadObject(loaded, bytes);
  ASSERT_EQ(loaded.envelopes.size(), 9u);
  // The damaged block is dropped whole: the envelope keeps its one default key and the load goes
  // on.
  EXPECT_EQ(loaded.envelopes[0]->keys.size(), 1u);
}

TEST(ParameterObjectTest, AdvanceNotifiesOnlyChangedFields)
{
  counting_object_c object;
  null_object_c visual("visual");
  // The visual is a local here, so the object merely borrows it and must not delete it.
  object.visual = &visual;
  object.CreateEnvelopes();
  // At 0.5 envelope 0 gives 5 and envelope 8, from 1 to 3, gives 2. The other seven still yield
  // what their fields hold, so they must not notify.
  object.envelopes[0]->keys = {Key(0.0f, 0.0f), Key(1.0f, 10.0f)};
  object.envelopes[8]->keys = {Key(0.0f, 1.0f), Key(1.0f, 3.0f)};
  object.Advance(0.5f);
  EXPECT_EQ(object.time, 0.5f);
  EXPECT_EQ(object.changed, (std::vector<int>{0, 8}));
  EXPECT_FLOAT_EQ(visual.position.x, 5.0f);
  EXPECT_FLOAT_EQ(visual.scale.z, 2.0f);
  EXPECT_EQ(visual.scale.x, 1.0f);
  object.changed.clear();
  // Single keys holding the values just reached: whatever the time, the result equals the field
  // and no notification is due.
  object.envelopes[0]->keys = {Key(0.0f, 5.0f)};
  object.envelopes[8]->keys = {Key(0.0f, 2.0f)};
  object.Advance(0.25f);
  EXPECT_TRUE(object.changed.empty());
}

TEST(ParameterObjectTest, SavingTakesTheVisualsPlacement)
{
  parameter_object_c object;
  null_object_c visual("visual");
  visual.position = vector3_c(7.0f, 8.0f, 9.0f);
  object.visual = &visual;
  object.CreateEnvelopes();
  const std::string bytes = SaveObject(object);
  // Saving changes the object too: the visual's placement is copied into its fields first and then
  // written from there.
  EXPECT_EQ(object.position, visual.position);
  parameter_object_c loaded;
  LoadObject(loaded, bytes);
  EXPECT_EQ(loaded.position, visual.position);
}

TEST(ParameterObjectTest, BoundEnvelopesDriveTheEntity)
{
  parameter_object_c object;
  object.CreateEnvelopes();
  // Halfway to the key at 2 the y position is 4. Envelope 4 has one key, so the pitch stays at
  // 0.25 whatever the time.
  object.envelopes[1]->keys = {Key(0.0f, 0.0f), Key(2.0f, 8.0f)};
  object.envelopes[4]->keys = {Key(0.0f, 0.25f)};
  entity_c entity("target");
  object.BindEnvelopes(entity);
  EXPECT_EQ(entity.GetControllers().size(), 9u);
  entity.Animate(1.0f);
  EXPECT_FLOAT_EQ(entity.position.y, 4.0f);
  EXPECT_FLOAT_EQ(entity.rotation.pitch, 0.25f);
  EXPECT_FLOAT_EQ(entity.scale.x, 1.0f);
}

TEST(ParameterObjectTest, StoreValuesTakesTheCurrentFields)
{
  parameter_object_c object;
  object.CreateEnvelopes();
  object.position.z = 12.0f;
  object.envelopes[2]->keys.clear();
  object.envelopes[0]->keys.push_back(Key(1.0f, 99.0f));
  object.position.x = -1.0f;
  // Replaces the value of the first key with the field's current one. Later keys stay, so 99
  // survives, and an envelope without keys gets none, so the z of 12 is stored nowhere.
  object.StoreValuesInEnvelopes();
  EXPECT_EQ(object.envelopes[0]->keys[0].value, -1.0f);
  EXPECT_EQ(object.envelopes[0]->keys[1].value, 99.0f);
  EXPECT_TRUE(object.envelopes[2]->keys.empty());
}
