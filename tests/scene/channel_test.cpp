/*
 * Checks how controllers are attached to an entity's floats and how they travel in its part of a
 * node chunk. An entity finds the channel index for a float passed to AddController, takes over
 * the controller and lets Animate write its result through that index. Reset, removal, rebinding,
 * copying and failed binding are tried on the same list of controllers. The chunk tests either
 * write an entity and read it back or build the bytes by hand, so that indices and lengths no
 * writer would produce can be fed in.
 */
#include "scene/channel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/file_error.h"
#include "scene/calculator.h"
#include "scene/entity.h"
#include "scene/envelope.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"

namespace {

using namespace std::string_literals;
using velmora_test::U32;
using velmora_test::F32;

// The caller owns the returned envelope until an AddController call succeeds. With a single key
// the envelope has the same value at any time, so tests can use it without regard to the clock.
envelope_c* ConstantEnvelope(float _value)
{
  auto* envelope = new envelope_c("constant");
  envelope_key_t key;
  key.value = _value;
  envelope->keys = {key};
  return envelope;
}

// An unnamed envelope chunk with one key of the value, bound to the index.
std::string EnvelopeChunk(uint32 _index, float _value)
{
  // The zero is the length of the name, and an empty name has no bytes after it, so the index
  // follows directly.
  const std::string part = U32(0) + U32(_index);
  const std::string key = F32(_value) + std::string(36, '\0');
  // The part carries its own length. The body comes to 4 + 8 + 4 + 40 + 4 = 60 bytes, a multiple
  // of four, so chunks can be joined without padding between them.
  const std::string body = U32(part.size()) + part + U32(1) + key + "\x01\x01\0\0"s;
  return "ENVL"s + U32(1) + U32(body.size()) + body;
}

// The lambdas capture nothing and so convert to plain function pointers, which lets the table name
// members before an entity exists.
struct channel_case_t {
  uint index;
  float* (*member)(entity_c&);
};

TEST(ChannelTable, MapsEntityIndicesToTheirMembers)
{
  // The ends of each vector are listed: position takes 8 to 10, rotation 11 to 13 and scale 14 to
  // 16, with y or pitch in the middle.
  const channel_case_t cases[] = {
      {4, [](entity_c& _e) { return &_e.time_offset; }},
      {8, [](entity_c& _e) { return &_e.position.x; }},
      {10, [](entity_c& _e) { return &_e.position.z; }},
      {11, [](entity_c& _e) { return &_e.rotation.heading; }},
      {13, [](entity_c& _e) { return &_e.rotation.bank; }},
      {14, [](entity_c& _e) { return &_e.scale.x; }},
      {16, [](entity_c& _e) { return &_e.scale.z; }},
      {31, [](entity_c& _e) { return &_e.path_alignment; }},
  };
  entity_c entity("e");
  // Addresses are compared, not values, since many members of a new entity hold equal numbers and
  // a wrong mapping would go unnoticed.
  for (const channel_case_t& c : cases) EXPECT_EQ(entity.GetChannel(c.index), c.member(entity)) << c.index;

  // Pivots and bounds are reachable only by index: a controller on them
  // changes what their getters report.
  for (uint index : {17u, 20u, 23u, 28u}) EXPECT_NE(entity.GetChannel(index), nullptr) << index;
  *entity.GetChannel(18) = 4.0f;
  *entity.GetChannel(22) = 0.5f;
  *entity.GetChannel(23) = -9.0f;
  *entity.GetChannel(28) = 9.0f;
  // Index 18 is one past the pivot position's first float at 17, and 22 is two past the pivot
  // rotation's at 20. Bounds run from the lower x at 23 to the upper z at 28.
  EXPECT_EQ(entity.GetPivotPosition().y, 4.0f);
  EXPECT_EQ(entity.GetPivotRotation().bank, 0.5f);
  EXPECT_EQ(entity.GetLowerBound().x, -9.0f);
  EXPECT_EQ(entity.GetUpperBound().z, 9.0f);

  // These indices lie in the gaps and beyond the ends of the table. Index 0 must stay without a
  // member, because a controller reports 0 while it is unbound.
  for (uint index : {0u, 1u, 3u, 5u, 7u, 29u, 30u, 32u, 75u, 76u, 1000u, ~0u})
    EXPECT_EQ(entity.GetChannel(index), nullptr) << index;
}

TEST(ChannelAnimation, AnOwnerWithoutControllersOnlyShiftsTime)
{
  entity_c entity("e");
  entity.time_offset = 1.5f;
  // Animate returns the local time, the given time less the offset: 4 - 1.5 = 2.5.
  EXPECT_EQ(entity.Animate(4.0f), 2.5f);
  EXPECT_EQ(entity.position, vector3_c());
  entity.Reset();
  EXPECT_EQ(entity.scale, vector3_c(1, 1, 1));
}

TEST(ChannelAnimation, ControllersDriveTheirMembersInOrder)
{
  entity_c entity("e");
  envelope_c* ramp = new envelope_c("ramp");
  envelope_key_t k0, k1;
  k0.value = 1.0f;
  // The first key keeps its default time, so the ramp climbs from 1 to 5 over two time units. Both
  // keys are linear, which makes the value halfway exactly 3.
  k0.shape = k1.shape = envelope_shape_linear;
  k1.time = 2.0f;
  k1.value = 5.0f;
  ramp->keys = {k0, k1};
  // The same pointer comes back, now owned by the entity, so ramp stays usable as long as it
  // remains in the list.
  EXPECT_EQ(entity.AddController(ramp, entity.scale.y), ramp);
  EXPECT_EQ(ramp->GetChannelIndex(), 15u);
  // A later controller on the same member wins.
  entity.AddController(ConstantEnvelope(7.0f), entity.position.x);
  entity.AddController(ConstantEnvelope(8.0f), entity.position.x);

  entity.time_offset = 1.0f;
  // Local time is 2 - 1 = 1, the middle of the ramp, hence 1 + 4 / 2 = 3 for the scale.
  EXPECT_EQ(entity.Animate(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(entity.scale.y, 3.0f);
  EXPECT_EQ(entity.position.x, 8.0f);

  entity.Reset();
  EXPECT_EQ(entity.scale.y, 1.0f);

  // A controller on the time offset shifts the next evaluations.
  entity.AddController(ConstantEnvelope(-1.0f), entity.time_offset);
  // Local time is worked out before the controllers run, so this call only stores the new offset.
  // The next one evaluates at 0 - (-1) = 1 and gives the ramp's 3 again.
  entity.Animate(0.0f);
  EXPECT_EQ(entity.time_offset, -1.0f);
  entity.Animate(0.0f);
  EXPECT_FLOAT_EQ(entity.scale.y, 3.0f);
}

TEST(ChannelAnimation, BindingAnythingButAFloatMemberThrows)
{
  entity_c entity("e");
  float outside = 0.0f;
  auto* envelope = new envelope_c("x");
  // A binding that throws does not take ownership, so the envelope needs an owner here until one
  // succeeds.
  std::unique_ptr<envelope_c> owned(envelope);
  // A float of the entity that is no channel: an element of its world matrix.
  float* not_a_channel = const_cast<float*>(&entity.GetWorldTransformation().m[3][0]);
  // Both floats must be refused: one lies outside the entity, and the other shows that belonging
  // to it is not enough without a channel index.
  for (float* member : {&outside, not_a_channel}) {
    try {
      entity.AddController(envelope, *member);
      ADD_FAILURE() << "binding must fail";
    } catch (const std::invalid_argument& error) {
      // The text is compared exactly, so rewording the message in AddController has to be matched
      // here.
      EXPECT_STREQ(error.what(),
                   "channel_controller_c* channel_animation_c::AddController(channel_controller_c* _controller, "
                   "float& _function)");
    }
  }
  // A refused binding leaves neither a list entry nor a changed index on the controller.
  EXPECT_TRUE(entity.GetControllers().empty());
  EXPECT_EQ(envelope->GetChannelIndex(), 0u);
  // The cast selects the overload for controllers, as a bare nullptr could also stand for a path.
  EXPECT_THROW(entity.AddController(static_cast<channel_controller_c*>(nullptr), entity.position.x),
               std::invalid_argument);

  // Adding the same controller again rebinds it without a second entry.
  entity.AddController(owned.release(), entity.position.x);
  // The raw pointer is still valid because the entity now owns the envelope. The index moves from
  // 8 to 9 and the list keeps one entry.
  entity.AddController(envelope, entity.position.y);
  ASSERT_EQ(entity.GetControllers().size(), 1u);
  EXPECT_EQ(envelope->GetChannelIndex(), 9u);
}

TEST(ChannelAnimation, RemovingHandsTheControllerBack)
{
  entity_c entity("e");
  channel_controller_c* held = entity.AddController(ConstantEnvelope(1.0f), entity.position.y);
  entity.AddController(ConstantEnvelope(2.0f), entity.position.z);
  std::unique_ptr<envelope_c> stranger(ConstantEnvelope(3.0f));

  // A controller that is not in the list comes back untouched, so the caller's ownership does not
  // change.
  EXPECT_EQ(entity.RemoveController(stranger.get()), stranger.get());
  EXPECT_EQ(stranger->GetChannelIndex(), 0u);
  EXPECT_EQ(entity.GetControllers().size(), 2u);

  // Removal passes ownership back and sets the index to 0, so the result has to be held or it
  // leaks.
  std::unique_ptr<channel_controller_c> removed(entity.RemoveController(held));
  EXPECT_EQ(removed.get(), held);
  EXPECT_EQ(removed->GetChannelIndex(), 0u);
  ASSERT_EQ(entity.GetControllers().size(), 1u);
  entity.DeleteController(entity.GetControllers()[0]);
  EXPECT_TRUE(entity.GetControllers().empty());
}

TEST(ChannelAnimation, AddsControllersFromDataAndFiles)
{
  velmora_test::memory_reader_c reader;
  reader.AddFile("anim\\seven.env", EnvelopeChunk(0, 7.0f));
  reader.AddFile("anim\\junk.env", "junk");

  entity_c entity("e");
  EXPECT_NE(entity.AddController("anim\\seven.env", entity.position.z), nullptr);
  // The two failures differ: bad bytes raise a file error, while a readable file with an unusable
  // target raises invalid_argument. Neither adds an entry, as the count of two below confirms.
  EXPECT_THROW(entity.AddController("anim\\junk.env", entity.position.z), file_error_c);
  EXPECT_THROW(entity.AddController("anim\\seven.env", const_cast<float&>(entity.GetWorldTransformation().m[0][0])),
               std::invalid_argument);

  const std::string bytes = EnvelopeChunk(0, 3.0f);
  ifs_file_c data(bytes.data(), static_cast<uint>(bytes.size()));
  // The chunk stores index 0, yet the member passed in decides the binding. Reading uses up the
  // data, so the second call returns null instead of raising.
  EXPECT_NE(entity.AddController(data, entity.position.x), nullptr);
  EXPECT_EQ(entity.AddController(data, entity.position.x), nullptr) << "nothing left to read";

  ASSERT_EQ(entity.GetControllers().size(), 2u);
  entity.Animate(0.0f);
  EXPECT_EQ(entity.position, vector3_c(3, 0, 7));
}

TEST(ChannelAnimation, ACopyThatFailsLeavesNothingBehind)
{
  entity_c entity("e");
  entity.AddController(ConstantEnvelope(1.0f), entity.position.x);
  auto* failing = new calculator_c("failing");
  // SetFunction throws but the calculator keeps the expression, which is what makes a later clone
  // fail too.
  EXPECT_THROW(failing->SetFunction("undefined(t)"), std::runtime_error);
  // The order matters: the envelope comes first, so its clone already exists when cloning the
  // calculator throws.
  entity.AddController(failing, entity.position.y);

  // The original kept no function, so cloning compiles and runs the
  // expression again, which fails; the envelope cloned before it must be
  // freed (the leak checker watches).
  EXPECT_THROW(entity_c copy(entity), std::runtime_error);
  // Assignment is tried on a target with a controller of its own, so old and half-copied
  // controllers are both in play.
  entity_c target("target");
  target.AddController(ConstantEnvelope(2.0f), target.scale.x);
  EXPECT_THROW(target = entity, std::runtime_error);
}

// --- The entity's share of a node chunk

TEST(EntityPart, RoundTripsNameControllersMembersAndFlags)
{
  entity_c written("wing");
  written.time_offset = 0.75f;
  written.AddController(ConstantEnvelope(2.5f), written.position.y);
  auto* calculator = new calculator_c("spin");
  // Two results fill two neighbouring floats from the bound member on: pitch receives t and bank
  // 2*t.
  calculator->SetFunction("t, 2*t");
  written.AddController(calculator, written.rotation.pitch);
  written.position = {1, 2, 3};
  written.rotation = {0.1f, 0.2f, 0.3f};
  written.scale = {4, 5, 6};
  written.SetPivotPosition({7, 8, 9});
  written.SetPivotRotation({0.4f, 0.5f, 0.6f});
  written.SetBounds({-1, -2, -3}, {10, 20, 30});
  written.SetEntityFlags(entity_frozen, true);
  written.path_alignment = 2.0f;  // not stored

  ofs_file_c file;
  written.WriteEntityPart(file);
  // The marker behind the block is read back below, which shows that ReadEntityPart consumes
  // exactly what WriteEntityPart wrote.
  file << uint(0x55AA);
  ifs_file_c input(file.GetData(), file.GetSize());
  entity_c read(unnamed_object_name);
  read.ReadEntityPart(input);
  uint after = 0;
  input >> after;
  EXPECT_EQ(after, 0x55AAu);

  EXPECT_STREQ(read.name.GetData(), "wing");
  EXPECT_EQ(read.time_offset, 0.75f);
  EXPECT_EQ(read.position, written.position);
  EXPECT_EQ(read.rotation.bank, 0.3f);
  EXPECT_EQ(read.scale, written.scale);
  EXPECT_EQ(read.GetPivotPosition(), written.GetPivotPosition());
  EXPECT_EQ(read.GetPivotRotation().pitch, 0.5f);
  EXPECT_EQ(read.GetLowerBound(), written.GetLowerBound());
  EXPECT_EQ(read.GetUpperBound(), written.GetUpperBound());
  EXPECT_EQ(read.GetEntityFlags(), written.GetEntityFlags());
  EXPECT_EQ(read.path_alignment, 0.0f);
  ASSERT_EQ(read.GetControllers().size(), 2u);
  EXPECT_STREQ(read.GetControllers()[1]->name.GetData(), "spin");

  read.Animate(1.75f);  // local time 1
  // The envelope and the calculator overwrite the stored members; local time is 1.75 - 0.75 = 1,
  // giving a pitch of 1 and a bank of 2.
  EXPECT_EQ(read.position.y, 2.5f);
  EXPECT_EQ(read.rotation.pitch, 1.0f);
  EXPECT_EQ(read.rotation.bank, 2.0f);
}

TEST(EntityPart, DropsControllersBoundOutsideTheOwnersFloats)
{
  // The block opens with the time offset and the controller chunks follow it.
  const std::string controllers = F32(0.0f) + EnvelopeChunk(9, 1.0f) + EnvelopeChunk(29, 2.0f) +
                                  EnvelopeChunk(0, 3.0f) + EnvelopeChunk(76, 4.0f) + EnvelopeChunk(0xFFFFFFFF, 5.0f) +
                                  "ENVL"s + U32(7) + U32(0) +   // another version: stepped over
                                  "JUNK"s + U32(1) + U32(0) +   // an unknown class chunk: stepped over
                                  EnvelopeChunk(4, 6.0f) + EnvelopeChunk(31, 7.0f) +
                                  "zzzzzz";                      // no chunk at all: the rest is left
  // A name is followed by a terminator its length does not count, then padded to four bytes. The
  // six stray letters leave the part at 550 bytes, which the resize rounds up to 552.
  std::string part = U32(1) + "e\0\0\0"s + U32(controllers.size()) + controllers;
  part.resize((part.size() + 3) / 4 * 4, '\0');
  // Seven vectors of three floats: position, rotation, scale, pivot position, pivot rotation and
  // the two bounds. The flags follow them.
  for (int i = 0; i < 21; ++i) part += F32(0.0f);
  part += U32(0x600C);
  const std::string bytes = U32(part.size()) + part;

  ifs_file_c input(bytes.data(), static_cast<uint>(bytes.size()));
  entity_c entity(unnamed_object_name);
  entity.ReadEntityPart(input);
  std::vector<uint> indices;
  for (const channel_controller_c* controller : entity.GetControllers())
    indices.push_back(controller->GetChannelIndex());
  // The kept controllers stay in file order, and the ones after the skipped chunks are still
  // found.
  EXPECT_EQ(indices, (std::vector<uint>{9, 4, 31}));
  entity.Animate(0.0f);
  EXPECT_EQ(entity.position.y, 1.0f);
  EXPECT_EQ(entity.path_alignment, 7.0f);
  EXPECT_EQ(entity.parent, nullptr);
}

TEST(EntityPart, AShortBlockKeepsTheDefaults)
{
  // The controller block holds only the time offset, and the data then ends after two of the
  // position's three floats.
  const std::string part = U32(4) + "tail\0\0\0\0"s + U32(4) + F32(0.5f) + F32(1) + F32(2);
  const std::string bytes = U32(part.size()) + part;
  ifs_file_c input(bytes.data(), static_cast<uint>(bytes.size()));
  entity_c entity(unnamed_object_name);
  entity.ReadEntityPart(input);
  EXPECT_STREQ(entity.name.GetData(), "tail");
  EXPECT_EQ(entity.time_offset, 0.5f);
  // Each float falls back on its own: x and y were read, while z keeps its default of 0.
  EXPECT_EQ(entity.position, vector3_c(1, 2, 0));
  EXPECT_EQ(entity.scale, vector3_c(1, 1, 1));
  EXPECT_EQ(entity.GetEntityFlags(), entity_initial_flags);
}

} // namespace
