/*
 * Exercises how an entity's position, rotation, scale, pivot, parent, target and controllers turn
 * into its world matrix and the three matrices kept beside it. A typical test sets public members,
 * calls CalculateWorldTransformation, then reads the stored matrices or moves a point through
 * them. Changing a member leaves the matrices as they were until that calculation runs, so the
 * parenting and aiming tests calculate parents and targets before the entities that depend on
 * them. Aiming and animation write their results back into the entity's own members, which is why
 * many checks read position and rotation rather than a matrix.
 */
#include "scene/entity.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/math_expect.h"
#include "scene/calculator.h"
#include "scene/envelope.h"
#include "support/expect_file_error.h"

namespace {

using namespace std::string_literals;
using velmora_test::ExpectFileError;

constexpr float pi = std::numbers::pi_v<float>;

constexpr float tolerance = 1e-4f;

matrix34_c Identity34()
{
  return matrix34_c().SetIdentity();
}

matrix33_c Identity33()
{
  return matrix33_c().SetIdentity();
}

// The four matrices must agree with each other whatever the transform.
void ExpectConsistentMatrices(const entity_c& _entity)
{
  // The product is the identity only if the world matrix can be inverted, so callers must not pass
  // an entity with a collapsed axis.
  ExpectMatrixNear(_entity.GetWorldTransformation() * _entity.GetInverseWorldTransformation(), Identity34(), tolerance);
  // The inverse rotation is the transpose of the world matrix's 3x3 part with the scale left in.
  // Under a uniform scale of 2 its entries carry a factor of 2, not 1/2.
  ExpectMatrixNear(_entity.GetInverseWorldRotation(), matrix33_c().SetTransposed(_entity.GetWorldTransformation()),
                   tolerance);
  // By the same rule the world rotation is the transpose of the inverse matrix, so it carries the
  // reciprocal of the scale.
  ExpectMatrixNear(_entity.GetWorldRotation(),
                   matrix33_c().SetTransposed(_entity.GetInverseWorldTransformation()), tolerance);
}

// Points are row vectors on the left of the matrix, so a chain of products applies from left to
// right: local first, then parent.
vector3_c Transform(const entity_c& _entity, const vector3_c& _point)
{
  return _point * _entity.GetWorldTransformation();
}

TEST(Entity, StartsAsTheIdentity)
{
  entity_c entity("node");
  EXPECT_STREQ(entity.name.GetData(), "node");
  // Within the mask 0x3C the starting value is 0x0C, the same bits that SetTargetAlignment(true,
  // true) leaves, so a new entity aims as soon as it is given a target.
  EXPECT_EQ(entity.GetEntityFlags(), 0x600Cu);
  EXPECT_EQ(entity.GetLowerBound(), vector3_c(-FLT_MAX, -FLT_MAX, -FLT_MAX));
  EXPECT_EQ(entity.GetUpperBound(), vector3_c(FLT_MAX, FLT_MAX, FLT_MAX));
  // The first pass sees the matrices as the constructor left them and the second sees them after a
  // calculation without a parent. Both must be exactly the identity, and the flags must come
  // through unchanged.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(entity.GetWorldTransformation(), Identity34());
    EXPECT_EQ(entity.GetInverseWorldTransformation(), Identity34());
    EXPECT_EQ(entity.GetWorldRotation(), Identity33());
    EXPECT_EQ(entity.GetInverseWorldRotation(), Identity33());
    entity.CalculateWorldTransformation(nullptr);
  }
  EXPECT_EQ(entity.GetEntityFlags(), 0x600Cu);
  EXPECT_STREQ(entity_c(nullptr).name.GetData(), "");
}

// One entity setup, with a local point and the place it must end up. The rotation lists heading,
// pitch and bank in that order, and the first component of pivot_rotation also turns about the
// heading axis.
struct transform_case_t {
  const char* what;
  vector3_c position;
  euler_c rotation;
  vector3_c scale;
  vector3_c pivot_position;
  vector3_c pivot_rotation;
  vector3_c point;
  vector3_c expected;
};

// Rows that combine two settings fix the order of the steps, because another order gives another
// point. With pivot (1, 0, 0), scale 2 and position (5, 0, 0), the point (1, 0, 0) becomes 0,
// stays 0 and lands at 5; scaling first would give 2 - 1 + 5 = 6. In the pivot rotation row (0, 0,
// 1) turns to (1, 0, 0) and then moves to (1, 0, 1); moving first would give (2, 0, 0).
TEST(Entity, MovesPointsByPivotScaleRotationPivotRotationAndPosition)
{
  const float quarter = pi / 2;
  const transform_case_t cases[] = {
      {"position", {1, 2, 3}, {}, {1, 1, 1}, {}, {}, {1, 0, 0}, {2, 2, 3}},
      {"scale", {}, {}, {2, 3, 4}, {}, {}, {1, 1, 1}, {2, 3, 4}},
      // Heading turns +z towards +x.
      {"heading", {}, {quarter, 0, 0}, {1, 1, 1}, {}, {}, {0, 0, 1}, {1, 0, 0}},
      {"scale before rotation", {}, {quarter, 0, 0}, {1, 1, 3}, {}, {}, {0, 0, 1}, {3, 0, 0}},
      {"pivot before scale", {5, 0, 0}, {}, {2, 2, 2}, {1, 0, 0}, {}, {1, 0, 0}, {5, 0, 0}},
      {"pivot rotation after rotation", {0, 0, 1}, {}, {1, 1, 1}, {}, {quarter, 0, 0}, {0, 0, 1}, {1, 0, 1}},
      {"non-positive scales vanish", {}, {}, {-1, 0, 2}, {}, {}, {1, 1, 1}, {0, 0, 2}},
  };
  for (const transform_case_t& c : cases) {
    SCOPED_TRACE(c.what);
    entity_c entity("e");
    entity.position = c.position;
    entity.rotation = c.rotation;
    entity.scale = c.scale;
    entity.SetPivotPosition(c.pivot_position);
    entity.SetPivotRotation(c.pivot_rotation);
    entity.CalculateWorldTransformation(nullptr);
    ExpectNear(Transform(entity, c.point), c.expected, tolerance);
    // A scale of zero or less is flattened to zero in the matrix, which then has no inverse to
    // compare with.
    if (c.scale.x > 0 && c.scale.y > 0 && c.scale.z > 0) ExpectConsistentMatrices(entity);
  }
}

// The two lowest flag bits record that a pivot position and a pivot rotation are in use. Setting
// either back to zero must drop its bit, after which (1, 0, 0) is merely scaled to (2, 0, 0); a
// pivot still in force would have moved it to the origin.
TEST(Entity, ClearingThePivotStopsItMovingTheGeometry)
{
  entity_c entity("e");
  entity.scale = {2, 2, 2};
  entity.SetPivotPosition({1, 0, 0});
  entity.SetPivotRotation({0.5f, 0, 0});
  EXPECT_EQ(entity.GetEntityFlags() & 3u, 3u);
  entity.SetPivotPosition({0, 0, 0});
  entity.SetPivotRotation({0, 0, 0});
  EXPECT_EQ(entity.GetEntityFlags() & 3u, 0u);
  entity.CalculateWorldTransformation(nullptr);
  ExpectNear(Transform(entity, {1, 0, 0}), {2, 0, 0}, tolerance);
}

TEST(Entity, ParentsComposeAndInvert)
{
  entity_c grand("grand");
  grand.position = {0, 10, 0};
  grand.rotation = {0.3f, -0.2f, 0.7f};
  grand.scale = {2, 2, 2};
  entity_c parent("parent");
  parent.position = {1, -4, 2};
  parent.rotation = {-1.1f, 0.4f, 0.1f};
  parent.SetPivotPosition({0.5f, 0.5f, 0});
  parent.SetPivotRotation({0, 0.2f, 0});
  entity_c child("child");
  child.position = {3, 0, -1};
  child.rotation = {2.0f, 0.1f, -0.3f};
  child.scale = {0.5f, 1.5f, 1.0f};
  child.parent = &parent;

  // The chain is calculated from the root down, so that a parent's matrix is finished before its
  // child is composed with it.
  grand.CalculateWorldTransformation(nullptr);
  parent.CalculateWorldTransformation(&grand);
  child.CalculateWorldTransformation(nullptr);  // its own parent link wins
  for (const entity_c* entity : {&grand, &parent, &child}) {
    SCOPED_TRACE(entity->name.GetData());
    ExpectConsistentMatrices(*entity);
  }
  // A point of the child lands where the parent chain puts it.
  const vector3_c point(0.25f, -2, 4);
  // Copying drops the parent link, so this calculation yields the child's local matrix alone.
  // Multiplying by the parent's world matrix afterwards must then match the child's own result.
  entity_c local_child(child);
  local_child.CalculateWorldTransformation(nullptr);
  ExpectNear(Transform(child, point), Transform(local_child, point) * parent.GetWorldTransformation(), 1e-3f);
}

// Scales for a parent and its child, with the two flags expected on the child.
struct scale_flags_case_t {
  vector3_c parent_scale;
  vector3_c child_scale;
  bool unit;
  bool uniform;
};

// A child's flag holds only if its own scale and its parent's flag both allow it: a child of scale
// 1 under a parent of scale 3 is uniform but not unit. The raw numbers are compared, so (-1, -1,
// -1) counts as uniform although the matrix flattens such a scale to zero.
TEST(Entity, ScaleFlagsFollowTheRawScaleAndTheParent)
{
  const scale_flags_case_t cases[] = {
      {{1, 1, 1}, {1, 1, 1}, true, true},   {{1, 1, 1}, {2, 2, 2}, false, true},
      {{1, 1, 1}, {1, 2, 1}, false, false}, {{1, 2, 1}, {1, 1, 1}, false, false},
      {{3, 3, 3}, {1, 1, 1}, false, true},  {{1, 1, 1}, {-1, -1, -1}, false, true},
  };
  for (const scale_flags_case_t& c : cases) {
    entity_c parent("p");
    parent.scale = c.parent_scale;
    parent.CalculateWorldTransformation(nullptr);
    entity_c child("c");
    child.scale = c.child_scale;
    child.CalculateWorldTransformation(&parent);
    EXPECT_EQ(child.IsUnitScale(), c.unit) << c.child_scale.x << " under " << c.parent_scale.y;
    EXPECT_EQ(child.IsUniformScale(), c.uniform) << c.child_scale.x << " under " << c.parent_scale.y;
  }
}

TEST(Entity, AimsHeadingAndPitchAtTheTarget)
{
  entity_c target("target");
  target.position = {0, 0, 10};
  target.CalculateWorldTransformation(nullptr);
  entity_c entity("e");
  // Heading and pitch start off target and must be overwritten by the calculation, while bank
  // takes no part in aiming and keeps 0.25.
  entity.rotation = {1.0f, 0.5f, 0.25f};
  entity.target = &target;
  entity.CalculateWorldTransformation(nullptr);
  EXPECT_NEAR(entity.rotation.heading, 0.0f, 1e-6f);
  EXPECT_NEAR(entity.rotation.pitch, 0.0f, 1e-6f);
  EXPECT_EQ(entity.rotation.bank, 0.25f);

  // Pitch only: below and to the right, the heading stays.
  target.position = {10, -10, 0};
  target.CalculateWorldTransformation(nullptr);
  // Heading 1 must survive because its aiming flag is switched off below. Pitch is positive
  // downwards and uses the horizontal distance whatever the heading: 10 across and 10 down gives
  // pi / 4.
  entity.rotation = {1.0f, 0.0f, 0.0f};
  entity.SetEntityFlags(entity_heading_at_target, false);
  entity.CalculateWorldTransformation(nullptr);
  EXPECT_EQ(entity.rotation.heading, 1.0f);
  EXPECT_NEAR(entity.rotation.pitch, pi / 4, 1e-5f);
}

TEST(Entity, AimsInItsParentsFrame)
{
  entity_c parent("parent");
  parent.position = {0, 0, 5};
  // The quarter turn makes the parent's +z face world +x. Seen from the parent the target is at
  // (0, 0, 10), so the heading is 0; measured in world axes it would be pi / 2.
  parent.rotation = {pi / 2, 0, 0};
  parent.CalculateWorldTransformation(nullptr);
  entity_c target("target");
  target.position = {10, 0, 5};  // straight ahead of the turned parent
  target.CalculateWorldTransformation(nullptr);
  entity_c entity("e");
  entity.target = &target;
  entity.rotation.heading = 2.0f;
  entity.CalculateWorldTransformation(&parent);
  EXPECT_NEAR(entity.rotation.heading, 0.0f, 1e-5f);
}

TEST(Entity, FrozenEntitiesKeepTheirMatricesWhileTheirLinksAreFrozen)
{
  entity_c parent("parent");
  entity_c target("target");
  target.position = {0, 0, 10};

  // The links of a frozen entity, whether those links are frozen too, and whether the entity must
  // still pick up a new position.
  struct case_t {
    const char* what;
    entity_c* parent;
    entity_c* target;
    bool parent_frozen;
    bool target_frozen;
    bool recomputed;
  };
  const case_t cases[] = {
      {"alone", nullptr, nullptr, false, false, false},
      {"frozen parent", &parent, nullptr, true, false, false},
      {"unfrozen parent", &parent, nullptr, false, false, true},
      {"frozen target", nullptr, &target, false, true, false},
      {"unfrozen target", nullptr, &target, false, false, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    // The parent and target are shared by the rows, so both flags are set anew on every turn;
    // otherwise a row would inherit the state of the one before.
    parent.SetEntityFlags(entity_frozen, c.parent_frozen);
    target.SetEntityFlags(entity_frozen, c.target_frozen);
    entity_c entity("e");
    entity.parent = c.parent;
    entity.target = c.target;
    // This calculation stores a matrix with zero translation before the freeze. The later position
    // (1, 2, 3) therefore shows up in the translation only if the frozen entity was recalculated,
    // and the parent, left at the identity, does not shift it.
    entity.CalculateWorldTransformation(nullptr);
    entity.SetEntityFlags(entity_frozen, true);
    entity.position = {1, 2, 3};
    entity.CalculateWorldTransformation(nullptr);
    EXPECT_EQ(entity.GetWorldTransformation().GetTranslation() == entity.position, c.recomputed);
  }

  // Without aiming flags a target plays no part, frozen or not.
  entity_c entity("e");
  // The last row left the target unfrozen, which would force a recalculation if the target still
  // counted.
  entity.target = &target;
  entity.SetTargetAlignment(false, false);
  entity.SetEntityFlags(entity_frozen, true);
  entity.position = {1, 2, 3};
  entity.CalculateWorldTransformation(nullptr);
  EXPECT_EQ(entity.GetWorldTransformation(), Identity34());

  entity.ClearEntityFlags(entity_frozen);
  entity.CalculateWorldTransformation(nullptr);
  EXPECT_EQ(entity.GetWorldTransformation().GetTranslation(), vector3_c(1, 2, 3));
}

// Inside the mask 0x3C, the arguments of SetTargetAlignment own bits 0x04 and 0x08, and those of
// SetPathAlignment own 0x10 and 0x20. Setting a bit clears its partner in the other pair: from
// 0x0C, SetPathAlignment(true, false) adds 0x10 and removes 0x04, leaving 0x18.
TEST(Entity, AligningToTargetAndPathExcludeEachOther)
{
  entity_c entity("e");
  entity.SetPathAlignment(true, false);
  EXPECT_EQ(entity.GetEntityFlags() & 0x3Cu, 0x18u);
  entity.SetPathAlignment(true, true);
  EXPECT_EQ(entity.GetEntityFlags() & 0x3Cu, 0x30u);
  entity.SetTargetAlignment(false, true);
  EXPECT_EQ(entity.GetEntityFlags() & 0x3Cu, 0x18u);
  entity.SetTargetAlignment(true, true);
  EXPECT_EQ(entity.GetEntityFlags() & 0x3Cu, 0x0Cu);
}

// Builds a two-key straight ramp on the heap. The tests hand the pointer to AddController and do
// not delete it, since the entity owns its controllers from then on.
envelope_c* LinearEnvelope(float _t0, float _v0, float _t1, float _v1)
{
  auto* envelope = new envelope_c("e");
  envelope_key_t k0, k1;
  k0.time = _t0;
  k0.value = _v0;
  k0.shape = envelope_shape_linear;
  k1.time = _t1;
  k1.value = _v1;
  k1.shape = envelope_shape_linear;
  envelope->keys = {k0, k1};
  return envelope;
}

TEST(Entity, PathAlignmentLooksAhead)
{
  entity_c entity("e");
  entity.AddController(LinearEnvelope(0, 0, 1, 10), entity.position.x);
  entity.AddController(LinearEnvelope(0, 0, 1, -10), entity.position.y);
  entity.AddController(LinearEnvelope(0, 0.3f, 1, 0.3f), entity.rotation.heading);
  entity.SetPathAlignment(true, true);

  // With path_alignment still at its starting value no direction is derived, so the heading keeps
  // what its envelope gives.
  entity.Animate(0.5f);  // no look-ahead time yet
  EXPECT_FLOAT_EQ(entity.rotation.heading, 0.3f);
  EXPECT_FLOAT_EQ(entity.position.x, 5.0f);

  // Between 0.5 s and 0.6 s the position goes from (5, -5, 0) to (6, -6, 0). The step (1, -1, 0)
  // points along +x, a heading of pi / 2, and drops as far as it advances, a pitch of pi / 4.
  entity.path_alignment = 0.1f;
  EXPECT_FLOAT_EQ(entity.Animate(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(entity.position.x, 5.0f) << "the members end at the asked time";
  EXPECT_NEAR(entity.rotation.heading, pi / 2, 1e-4f);
  EXPECT_NEAR(entity.rotation.pitch, pi / 4, 1e-4f);

  // A position that does not move keeps the animated angles.
  entity_c still("still");
  // Without position controllers the step between the two times is zero and has no direction, so
  // the envelope's 0.3 must remain.
  still.AddController(LinearEnvelope(0, 0.3f, 1, 0.3f), still.rotation.heading);
  still.SetPathAlignment(true, false);
  still.path_alignment = 0.5f;
  still.Animate(0.25f);
  EXPECT_FLOAT_EQ(still.rotation.heading, 0.3f);
}

class recording_motion_c : public motion_controller_c {
public:
  motion_controller_c* Clone() const override { return new recording_motion_c(*this); }
  void Save(const char*) const override {}
  void Write(ofs_file_c& _file) const override { _file << uint(0x4E4F4954); }
  void AttachPosition(vector3_c& _position) override { position = &_position; }
  void AttachRotation(euler_c& _rotation) override { rotation = &_rotation; }
  void AttachScale(vector3_c& _scale) override { scale = &_scale; }
  void Animate(float _local_time) override { times.push_back(_local_time); }
  void CalculateTransformation(matrix34_c& _world, bool& _unit_scale, bool& _uniform_scale) override
  {
    _world.SetScale({2, 3, 4});
    _unit_scale = false;
    _uniform_scale = false;
  }

  vector3_c* position = nullptr;
  euler_c* rotation = nullptr;
  vector3_c* scale = nullptr;
  std::vector<float> times;
};

TEST(Entity, AMotionControllerSuppliesTheWholeTransformation)
{
  entity_c parent("parent");
  parent.position = {100, 0, 0};
  parent.CalculateWorldTransformation(nullptr);
  entity_c entity("e");
  auto* motion = new recording_motion_c;
  entity.SetMotionController(motion);
  EXPECT_EQ(motion->position, &entity.position);
  EXPECT_EQ(motion->rotation, &entity.rotation);
  EXPECT_EQ(motion->scale, &entity.scale);

  // The controller receives local time, the asked time less the offset: 3 - 1 = 2.
  entity.time_offset = 1.0f;
  entity.Animate(3.0f);
  EXPECT_EQ(motion->times, std::vector<float>{2.0f});

  // Both this position and the parent's (100, 0, 0) would appear as translation if they were
  // applied. The exact match with a bare scale shows that the controller's matrix replaces them.
  entity.position = {5, 5, 5};
  entity.CalculateWorldTransformation(&parent);
  EXPECT_EQ(entity.GetWorldTransformation(), matrix34_c().SetScale({2, 3, 4}));
  EXPECT_FALSE(entity.IsUnitScale());
  EXPECT_FALSE(entity.IsUniformScale());
  ExpectConsistentMatrices(entity);

  // The copy must hold its own clone, since two entities owning one controller would both delete
  // it.
  entity_c copy(entity);
  ASSERT_NE(copy.GetMotionController(), nullptr);
  EXPECT_NE(copy.GetMotionController(), entity.GetMotionController());
  entity.RemoveMotionController();
  EXPECT_EQ(entity.GetMotionController(), nullptr);
}

TEST(Entity, CopiesDropLinksAndOwnTheirControllers)
{
  entity_c parent("parent");
  entity_c original("original");
  original.parent = &parent;
  original.target = &parent;
  original.position = {1, 2, 3};
  original.scale = {2, 2, 2};
  original.path_alignment = 0.5f;
  original.SetPivotPosition({0, 1, 0});
  original.SetBounds({-1, -2, -3}, {1, 2, 3});
  original.time_offset = 0.25f;
  envelope_c* envelope = LinearEnvelope(0, 0, 1, 10);
  original.AddController(envelope, original.position.z);
  original.CalculateWorldTransformation(nullptr);

  entity_c copy(original);
  entity_c assigned("assigned");
  // This controller must be gone after the assignment; the count of one below would be two if it
  // were kept.
  assigned.AddController(LinearEnvelope(0, 0, 1, 1), assigned.scale.x);
  assigned = original;
  for (entity_c* duplicate : {&copy, &assigned}) {
    EXPECT_STREQ(duplicate->name.GetData(), "original");
    EXPECT_EQ(duplicate->parent, nullptr);
    EXPECT_EQ(duplicate->target, nullptr);
    EXPECT_EQ(duplicate->position, original.position);
    EXPECT_EQ(duplicate->path_alignment, 0.5f);
    EXPECT_EQ(duplicate->GetPivotPosition(), vector3_c(0, 1, 0));
    EXPECT_EQ(duplicate->GetUpperBound(), vector3_c(1, 2, 3));
    EXPECT_EQ(duplicate->GetEntityFlags(), original.GetEntityFlags());
    EXPECT_EQ(duplicate->GetWorldTransformation(), original.GetWorldTransformation());
    EXPECT_EQ(duplicate->time_offset, 0.25f);
    ASSERT_EQ(duplicate->GetControllers().size(), 1u);
    EXPECT_NE(duplicate->GetControllers()[0], envelope);
    // Index 10 stands for position.z in the duplicates as well, although the reference given to
    // AddController was the original's own member.
    EXPECT_EQ(duplicate->GetControllers()[0]->GetChannelIndex(), 10u);
  }
  // The copy's controller drives the copy's member only.
  envelope->keys[1].value = 99.0f;
  // The offset of 0.25 turns 1.25 into local time 1, exactly the second key. The copy still reads
  // its own key value 10 while the original reads the changed 99.
  copy.Animate(1.25f);
  original.Animate(1.25f);
  EXPECT_FLOAT_EQ(copy.position.z, 10.0f);
  EXPECT_FLOAT_EQ(original.position.z, 99.0f);

  // Dropping the old controllers before cloning the source would lose them here, because both are
  // the same object.
  assigned = assigned;  // self-assignment keeps everything
  EXPECT_EQ(assigned.GetControllers().size(), 1u);
}

TEST(Entity, NoFileHoldsAMotionController)
{
  // Read signals an absent controller with a null pointer, while Load raises an error instead.
  ifs_file_c empty;
  EXPECT_EQ(motion_controller_c::Read(empty), nullptr);
  ExpectFileError([] { return motion_controller_c::Load("motion.mot"); }, file_error_c::cause_unknown_format);
}

} // namespace
