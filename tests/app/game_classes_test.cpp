/*
 * Registers the object classes in the one shared factory, then looks each up by its four-letter
 * name to check consecutive indices, generation kinds and that repeating the call is harmless to
 * the count.
 */
#include <gtest/gtest.h>

#include "app/game_classes.h"
#include "world/class_id.h"
#include "world/object_factory.h"

namespace {

// The table's order is the classes' index order, whatever ran before.
TEST(GameClasses, TableRegistersTheSeventeenClassesInOrder)
{
  RegisterGameObjectClasses();
  const object_factory_c& factory = object_factory_c::GetInstance();
  const char* names[] = {"bigp", "buil", "bull", "plbu", "prbu", "clou", "aipl", "usrp", "lsrg",
                         "mete", "plgu", "robo", "rckt", "rlau", "trpd", "tlau", "usrc"};
  // Indices are measured from this entry, not from zero: with bigp at 3, clou must be at 8.
  const object_creator_t* first = factory.FindClass(MakeClassId(names[0]));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 17; ++i) {
    const object_creator_t* entry = factory.FindClass(MakeClassId(names[i]));
    ASSERT_NE(entry, nullptr) << names[i];
    EXPECT_EQ(entry->index, first->index + i) << names[i];
    // Positions 5 and 9 are clou and mete; reordering the names means changing these numbers too.
    const bool generated = i == 5 || i == 9;
    EXPECT_EQ(entry->kind, generated ? generation_always : generation_never) << names[i];
  }
  // Registering again adds nothing.
  const int count = factory.GetRegistrationCount();
  RegisterGameObjectClasses();
  EXPECT_EQ(factory.GetRegistrationCount(), count);
}

} // namespace
