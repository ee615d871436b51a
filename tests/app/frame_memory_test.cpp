// The level's frames under the game's memory ceiling: at the end of a frame
// the counted bytes and the resident size are checked, and the error names
// the part of the frame that grew.

#include "app/frame_memory.h"
#include "foundation/memory_ceiling.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t mib = size_t(1) << 20;

// What grows during one part of a frame, held until the frame has ended.
struct growth_t {
  std::vector<std::unique_ptr<char[]>> blocks;
  std::unique_ptr<char, decltype(&std::free)> c_block{nullptr, &std::free};
};

// Many blocks below the size that is checked as it is made.
void GrowCounted(growth_t& _growth)
{
  for (int k = 0; k < 512; ++k)
    _growth.blocks.push_back(std::make_unique<char[]>(64 * 1024));
}

// C memory that only the resident size shows, touched.
void GrowResident(growth_t& _growth)
{
  _growth.c_block.reset(static_cast<char*>(std::malloc(96 * mib)));
  ASSERT_NE(_growth.c_block, nullptr);
  std::memset(_growth.c_block.get(), 1, 96 * mib);
}

// One frame whose part _grown grows the memory; the error, empty without.
std::string PlayFrame(frame_watch_c::part_e _grown, const std::function<void(growth_t&)>& _grow)
{
  frame_memory_c memory;
  growth_t growth;
  memory.BeginFrame();
  for (int part = 0; part < frame_watch_c::part_count; ++part) {
    if (part == _grown)
      _grow(growth);
    memory.EndPart(frame_watch_c::part_e(part));
  }
  try {
    memory.EndFrame();
  } catch (const memory_ceiling_error_c& _error) {
    return _error.what();
  }
  return "";
}

TEST(frame_memory_test, AFrameThatPassesTheCeilingNamesThePartThatGrew)
{
  struct case_t {
    const char* what;
    frame_watch_c::part_e part;
    std::function<void(growth_t&)> grow;
    // The ceiling above what is held and resident now; 0 for none.
    size_t held_above;
    size_t resident_above;
    const char* error;
  };
  const case_t cases[] = {
      {"counted", frame_watch_c::part_effects, GrowCounted, 16 * mib, 0,
       "while updating the effects: the game holds too much memory (more than "},
      {"counted", frame_watch_c::part_objects, GrowCounted, 16 * mib, 0,
       "while updating the game objects: the game holds too much memory (more than "},
      {"resident", frame_watch_c::part_scenes, GrowResident, 0, 32 * mib,
       "while animating and drawing the scenes: the game holds too much memory ("},
      {"under", frame_watch_c::part_effects, GrowCounted, 64 * mib, 0, ""},
  };
  for (const case_t& entry : cases) {
    const memory_ceiling_c::limits_t now = memory_ceiling_c::AboveNow(0);
    const memory_ceiling_c::scope_c ceiling({entry.held_above != 0 ? now.held + entry.held_above : 0,
                                             entry.resident_above != 0 ? now.resident + entry.resident_above : 0});
    const std::string error = PlayFrame(entry.part, entry.grow);
    if (entry.error[0] == '\0')
      EXPECT_EQ(error, "") << entry.what;
    else
      EXPECT_EQ(error.rfind(entry.error, 0), 0u) << entry.what << ": " << error;
  }
  // Without a ceiling (the menus, a level without a mission) nothing ends.
  EXPECT_EQ(PlayFrame(frame_watch_c::part_effects, GrowCounted), "");
  EXPECT_EQ(PlayFrame(frame_watch_c::part_scenes, GrowResident), "");
}

} // namespace
