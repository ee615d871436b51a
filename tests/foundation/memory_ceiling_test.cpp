#include "foundation/memory_ceiling.h"

#include <gtest/gtest.h>

#include "foundation/lua_sandbox.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t mib = size_t(1) << 20;

// Keeps the optimiser from leaving out a block that nothing reads.
void* Keep(void* _block)
{
  asm volatile("" : : "g"(_block) : "memory");
  return _block;
}

// Whether the call was refused by the ceiling.
bool IsRefused(const std::function<void()>& _call)
{
  try {
    _call();
  } catch (const memory_ceiling_error_c& _error) {
    EXPECT_NE(std::string(_error.what()).find("the game holds too much memory"), std::string::npos) << _error.what();
    return true;
  }
  return false;
}

// Every way the program takes memory in one piece, of _bytes; whether the
// ceiling refuses it (the game's own asks and the C libraries' blocks) or
// lets it through and notes it (operator new, which the libraries the
// driver loads use too).
struct route_t {
  const char* name;
  std::function<void(size_t _bytes)> take;
  bool refused;
};

// What a C library's hook gives back: nothing, as the library expects.
void TakeForLibrary(size_t _bytes)
{
  void* block = memory_ceiling_c::AllocateForLibrary(_bytes);
  if (block == nullptr)
    throw memory_ceiling_error_c(nullptr, "the game holds too much memory (the library's block)");
  std::memset(block, 1, _bytes);
  memory_ceiling_c::FreeForLibrary(Keep(block));
}

const route_t routes[] = {
    {"new[]", [](size_t _bytes) { delete[] static_cast<char*>(Keep(new char[_bytes])); }, false},
    {"aligned new",
     [](size_t _bytes) {
       ::operator delete(Keep(::operator new(_bytes, std::align_val_t(64))), std::align_val_t(64));
     },
     false},
    {"nothrow new", [](size_t _bytes) { delete[] static_cast<char*>(Keep(new (std::nothrow) char[_bytes])); },
     false},
    {"vector",
     [](size_t _bytes) {
       std::vector<char> bytes(_bytes);
       Keep(bytes.data());
     },
     false},
    {"Ask", [](size_t _bytes) { memory_ceiling_c::Ask(_bytes); }, true},
    {"AskFor", [](size_t _bytes) { memory_ceiling_c::AskFor(_bytes / 8, 8); }, true},
    {"AllocateForLibrary", TakeForLibrary, true},
};

TEST(memory_ceiling_test, TheGamesAsksAreRefusedAndOperatorNewIsNotedPastTheCeiling)
{
  for (const route_t& route : routes) {
    const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
    const size_t refusals = memory_ceiling_c::GetRefusals();
    const size_t held = memory_ceiling_c::GetHeld();
    memory_ceiling_c::ResetPeak();
    EXPECT_EQ(IsRefused([&] { route.take(64 * mib); }), route.refused) << route.name;
    EXPECT_LT(memory_ceiling_c::GetHeld(), held + mib) << route.name;
    // What is refused is never taken; what operator new lets through is
    // counted, and the next check ends what took it.
    if (route.refused)
      EXPECT_LT(memory_ceiling_c::GetPeak(), held + mib) << route.name;
    else
      EXPECT_GE(memory_ceiling_c::GetPeak(), held + 64 * mib) << route.name;
    EXPECT_EQ(memory_ceiling_c::GetRefusals(), refusals + 1) << route.name;
    EXPECT_TRUE(IsRefused([&] { memory_ceiling_c::Check(refusals); })) << route.name;
    // Under it, the same route takes what it asks.
    const size_t under = memory_ceiling_c::GetRefusals();
    EXPECT_FALSE(IsRefused([&] { route.take(2 * mib); })) << route.name;
    EXPECT_EQ(memory_ceiling_c::GetRefusals(), under) << route.name;
  }
  // A count whose product overflows is refused, not wrapped.
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
  EXPECT_TRUE(IsRefused([] { memory_ceiling_c::AskFor(SIZE_MAX / 2, 4); }));
  EXPECT_FALSE(memory_ceiling_c::Admit(64 * mib));
  EXPECT_TRUE(memory_ceiling_c::Admit(2 * mib));
}

TEST(memory_ceiling_test, WithoutACeilingOrOnAnotherThreadNothingIsRefused)
{
  const size_t refusals = memory_ceiling_c::GetRefusals();
  for (const route_t& route : routes)
    EXPECT_FALSE(IsRefused([&] { route.take(64 * mib); })) << route.name;
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
  std::thread other([] {
    for (const route_t& route : routes)
      EXPECT_FALSE(IsRefused([&] { route.take(64 * mib); })) << route.name;
  });
  other.join();
  EXPECT_EQ(memory_ceiling_c::GetRefusals(), refusals);
  {
    // A scope within restores the one before when it ends.
    const memory_ceiling_c::scope_c lifted(memory_ceiling_c::limits_t{});
    EXPECT_FALSE(memory_ceiling_c::IsSet());
    EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(64 * mib); }));
  }
  EXPECT_TRUE(memory_ceiling_c::IsSet());
  EXPECT_TRUE(IsRefused([] { memory_ceiling_c::Ask(64 * mib); }));
}

// Without a ceiling set (the menus, a level without a mission) what one
// file sizes is still held under the game's counted ceiling, with what the
// game holds; Fits tells the same without counting a refusal.
TEST(memory_ceiling_test, WithoutACeilingOneAskIsHeldUnderTheGamesCeiling)
{
  const memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + 64 * mib, saved.resident});
  const size_t refusals = memory_ceiling_c::GetRefusals();
  EXPECT_TRUE(memory_ceiling_c::Fits(32 * mib));
  EXPECT_FALSE(memory_ceiling_c::Fits(128 * mib));
  EXPECT_EQ(memory_ceiling_c::GetRefusals(), refusals);
  EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(32 * mib); }));
  std::string text;
  try {
    memory_ceiling_c::AskFor(16 * mib, 8);
  } catch (const memory_ceiling_error_c& _error) {
    text = _error.what();
  }
  EXPECT_NE(text.find("(more than " + std::to_string(memory_ceiling_c::GetGameLimits().held / mib) + " MiB)"),
            std::string::npos)
      << text;
  {
    std::vector<char> held(48 * mib);
    Keep(held.data());
    EXPECT_FALSE(memory_ceiling_c::Fits(32 * mib));
    EXPECT_TRUE(IsRefused([] { memory_ceiling_c::Ask(32 * mib); }));
  }
  // While a ceiling is set, the threads that did not set it are free of
  // it, as before.
  {
    const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
    std::thread other([] { EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(128 * mib); })); });
    other.join();
  }
  memory_ceiling_c::SetGameLimits(saved);
  EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(128 * mib); }));
}

// Small blocks are counted as they are made and returned as they are freed;
// Check sees the ceiling passed by many of them, or a refusal that the code
// that asked handled itself.
TEST(memory_ceiling_test, ManySmallBlocksPassTheCeilingAtTheNextCheck)
{
  const size_t held = memory_ceiling_c::GetHeld();
  std::vector<std::unique_ptr<char[]>> blocks;
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
  const size_t refusals = memory_ceiling_c::GetRefusals();
  EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::Check(refusals); }));
  for (int k = 0; k < 256; ++k)
    blocks.push_back(std::make_unique<char[]>(64 * 1024));
  EXPECT_GE(memory_ceiling_c::GetHeld(), held + 16 * mib);
  EXPECT_GE(memory_ceiling_c::GetPeak(), held + 16 * mib);
  EXPECT_TRUE(IsRefused([&] { memory_ceiling_c::Check(refusals); }));
  blocks.clear();
  EXPECT_LT(memory_ceiling_c::GetHeld(), held + mib);
  EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::Check(memory_ceiling_c::GetRefusals()); }));
  // A refusal caught on the way is still the ceiling's.
  const size_t before = memory_ceiling_c::GetRefusals();
  EXPECT_EQ(memory_ceiling_c::AllocateForLibrary(64 * mib), nullptr);
  EXPECT_TRUE(IsRefused([&] { memory_ceiling_c::Check(before); }));
}

TEST(memory_ceiling_test, LuaStatesAreCountedAndALimitedOneFailsCleanlyAtTheCeiling)
{
  lua_sandbox_c sandbox("script", 512 * mib, 1000);
  lua_State* state = sandbox.OpenState();
  ASSERT_NE(state, nullptr);
  const auto run = [&](const std::string& _text) {
    sandbox.BeginRun(1'000'000'000, 1000.0);
    lua_status_e status = sandbox.LoadText(state, _text.data(), _text.size(), "=test");
    if (status == lua_status_ok)
      status = sandbox.Call(state, 0, 0);
    lua_settop(state, 0);
    return status;
  };
  const size_t held = memory_ceiling_c::GetHeld();
  ASSERT_EQ(run("u = {} for i = 1, 100000 do u[i] = i end"), lua_status_ok);
  EXPECT_GE(memory_ceiling_c::GetHeld(), held + sandbox.GetMemoryInUse() / 2);
  {
    const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
    const size_t refusals = memory_ceiling_c::GetRefusals();
    EXPECT_EQ(run("t = {} for i = 1, 4000000 do t[i] = i end"), lua_status_memory_error);
    EXPECT_GT(memory_ceiling_c::GetRefusals(), refusals);
  }
  lua_close(state);
  EXPECT_LT(memory_ceiling_c::GetHeld(), held + mib);
}

TEST(memory_ceiling_test, TheResidentSizeShowsWhatTheCountsDoNot)
{
  const size_t before = memory_ceiling_c::ReadResident();
  ASSERT_GT(before, 0u);
  // C memory the counts do not see, touched so that it is resident.
  const size_t bytes = 64 * mib;
  char* block = static_cast<char*>(std::malloc(bytes));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, bytes);
  const size_t after = memory_ceiling_c::ReadResident();
  EXPECT_GE(after, before + bytes / 2);
  {
    const memory_ceiling_c::scope_c ceiling({0, before + bytes / 4});
    EXPECT_TRUE(IsRefused([&] { memory_ceiling_c::CheckResident(after, "while drawing"); }));
    try {
      memory_ceiling_c::CheckResident(after, "while drawing");
    } catch (const memory_ceiling_error_c& _error) {
      EXPECT_EQ(std::string(_error.what()).rfind("while drawing: the game holds too much memory (", 0), 0u)
          << _error.what();
    }
    EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::CheckResident(before, "while drawing"); }));
  }
  EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::CheckResident(after, "while drawing"); }));
  {
    // What a file sizes for a driver or a library is asked against the
    // resident size too, and the resident size now is checked on its own.
    const size_t now = memory_ceiling_c::ReadResident();
    const memory_ceiling_c::scope_c ceiling({0, now + 16 * mib});
    EXPECT_TRUE(IsRefused([] { memory_ceiling_c::Ask(32 * mib); }));
    EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(mib); }));
    EXPECT_FALSE(IsRefused([] { memory_ceiling_c::CheckResident(); }));
    EXPECT_LE(memory_ceiling_c::GetRoom(), 16 * mib);
  }
  {
    const memory_ceiling_c::scope_c ceiling({0, before / 2});
    EXPECT_TRUE(IsRefused([] { memory_ceiling_c::CheckResident(); }));
  }
  std::free(block);
}

// Past a ceiling nothing fits, not even nothing: a look at what is held
// (0 bytes, as a movie's reader asks while FFmpeg works) is refused there,
// however it asks.
TEST(memory_ceiling_test, PastTheCeilingEvenNothingIsRefused)
{
  const size_t held = memory_ceiling_c::GetHeld();
  const size_t resident = memory_ceiling_c::ReadResident();
  ASSERT_GT(held, 0u);
  ASSERT_GT(resident, 0u);
  struct case_t {
    const char* name;
    memory_ceiling_c::limits_t limits;
    bool fits;
  };
  const case_t cases[] = {
      {"under both", {held + 64 * mib, resident + 64 * mib}, true},
      {"counted bytes past theirs", {held / 2, resident + 64 * mib}, false},
      {"resident size past its own", {held + 64 * mib, resident / 2}, false},
      {"resident size alone, past", {0, resident / 2}, false},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(memory_ceiling_c::FitsUnder(entry.limits, 0), entry.fits);
    const memory_ceiling_c::scope_c ceiling(entry.limits);
    EXPECT_EQ(memory_ceiling_c::Fits(0), entry.fits);
    EXPECT_EQ(IsRefused([] { memory_ceiling_c::Ask(0); }), !entry.fits);
    const size_t refusals = memory_ceiling_c::GetRefusals();
    EXPECT_EQ(memory_ceiling_c::Admit(0), entry.fits);
    EXPECT_EQ(memory_ceiling_c::GetRefusals(), refusals + (entry.fits ? 0 : 1));
  }
  // Without a ceiling set, the game's counted one holds what a file sizes.
  const memory_ceiling_c::limits_t game = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits({held / 2, game.resident});
  const bool refused = IsRefused([] { memory_ceiling_c::Ask(0); });
  memory_ceiling_c::SetGameLimits(game);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(IsRefused([] { memory_ceiling_c::Ask(0); }));
}

// The counted ceiling of a mission is lowered by what the process holds
// uncounted as it starts: the counted check, which names what took the
// memory, trips before the resident one.
TEST(memory_ceiling_test, TheCountedCeilingLeavesRoomForWhatIsNotCounted)
{
  const size_t uncounted = memory_ceiling_c::GetUncounted();
  EXPECT_LE(uncounted, memory_ceiling_c::ReadResident() - memory_ceiling_c::GetHeld());
  const memory_ceiling_c::limits_t game{1024 * mib, 1024 * mib};
  const memory_ceiling_c::limits_t lowered = memory_ceiling_c::LessUncounted(game);
  EXPECT_EQ(lowered.resident, game.resident);
  EXPECT_LE(lowered.held, game.held - uncounted + mib);
  EXPECT_GE(lowered.held + mib, game.held - uncounted);
  // Without a resident ceiling, or with one below what is held uncounted.
  EXPECT_EQ(memory_ceiling_c::LessUncounted({64 * mib, 0}).held, 64 * mib);
  EXPECT_GT(memory_ceiling_c::LessUncounted({64 * mib, 1}).held, 0u);
  EXPECT_LT(memory_ceiling_c::LessUncounted({64 * mib, 1}).held, mib);

  // A refusal names the mission's ceiling, not the counted limit lowered
  // under it, which a player or a modder knows nothing of.
  const size_t ceiling = (memory_ceiling_c::ReadResident() / mib + 64) * mib;
  const memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits({ceiling, ceiling});
  std::string text;
  {
    const memory_ceiling_c::scope_c scope(memory_ceiling_c::GetGameLimits());
    memory_ceiling_c::HoldUnderUncounted();
    EXPECT_LT(memory_ceiling_c::GetLimits().held + mib, ceiling);
    try {
      memory_ceiling_c::Ask(128 * mib);
    } catch (const memory_ceiling_error_c& _error) {
      text = _error.what();
    }
  }
  memory_ceiling_c::SetGameLimits(saved);
  EXPECT_NE(text.find("(more than " + std::to_string(ceiling / mib) + " MiB while a mission runs)"), std::string::npos)
      << text;
}

// After a command the resident size is held a little under the ceiling, so
// that the command that brings the process to it is named rather than the
// frame after it; and the counted ceiling follows what the process takes
// uncounted later (the driver's first frames), downward only.
TEST(memory_ceiling_test, ACommandLeavesTheFrameAMarginAndTheCountedCeilingFollowsTheUncounted)
{
  const size_t now = memory_ceiling_c::ReadResident();
  ASSERT_GT(now, 0u);
  {
    const memory_ceiling_c::scope_c ceiling({0, now + now / 256});
    EXPECT_TRUE(IsRefused([] { memory_ceiling_c::CheckResident(); }));
    EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::CheckResident(now, "while drawing"); }));
  }
  const memory_ceiling_c::scope_c ceiling({4096 * mib, 4096 * mib});
  memory_ceiling_c::HoldUnderUncounted();
  const size_t first = memory_ceiling_c::GetLimits().held;
  EXPECT_LT(first, 4096 * mib);
  const size_t bytes = 64 * mib;
  char* block = static_cast<char*>(std::malloc(bytes));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, bytes);
  memory_ceiling_c::HoldUnderUncounted();
  const size_t lowered = memory_ceiling_c::GetLimits().held;
  EXPECT_LE(lowered, first - bytes / 2);
  // The block goes back to the system (the sanitizer's quarantine keeps
  // it): never above where it was.
  std::free(block);
  memory_ceiling_c::HoldUnderUncounted();
  EXPECT_LE(memory_ceiling_c::GetLimits().held, lowered);
  EXPECT_EQ(memory_ceiling_c::GetLimits().resident, 4096 * mib);
}

// The game's own readers look at the count as they build: one command's
// structures end where they pass the ceiling, a block at a time, not after
// the command; and now and then at the resident size too.
TEST(memory_ceiling_test, ReadersThatBuildEndAtTheCeilingAsTheyBuild)
{
  std::vector<std::unique_ptr<char[]>> blocks;
  const auto build = [&](size_t _bytes) {
    for (size_t taken = 0; taken < _bytes; taken += 4096) {
      memory_ceiling_c::CheckBuilding();
      blocks.push_back(std::make_unique<char[]>(4096));
    }
  };
  EXPECT_FALSE(IsRefused([&] { build(64 * mib); }));
  blocks.clear();
  {
    const size_t held = memory_ceiling_c::GetHeld();
    const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8 * mib));
    memory_ceiling_c::ResetPeak();
    EXPECT_TRUE(IsRefused([&] { build(64 * mib); }));
    EXPECT_LT(memory_ceiling_c::GetPeak(), held + 9 * mib);
    blocks.clear();
    EXPECT_FALSE(IsRefused([&] { build(4 * mib); }));
    blocks.clear();
    std::thread other([&] { EXPECT_FALSE(IsRefused([&] { memory_ceiling_c::CheckBuilding(); })); });
    other.join();
  }
  {
    // Under a resident ceiling the process is past already, the resident
    // size is read within a few thousand calls.
    const memory_ceiling_c::scope_c ceiling({0, memory_ceiling_c::ReadResident() / 2});
    EXPECT_TRUE(IsRefused([] {
      for (int k = 0; k < 10000; ++k)
        memory_ceiling_c::CheckBuilding();
    }));
  }
}

// A refusal names the file it was read from, once: a file read inside
// another names itself; and every refusal names the ceiling in force, not
// the margin a command is held under nor a counted ceiling that is not set.
TEST(memory_ceiling_test, ARefusalNamesTheFileAndTheCeiling)
{
  const auto refusal = [](const std::function<void()>& _call) {
    try {
      _call();
    } catch (const memory_ceiling_error_c& _error) {
      return std::string(_error.what());
    }
    return std::string();
  };
  const size_t resident = memory_ceiling_c::ReadResident();
  const size_t ceiling = (resident / mib + 64) * mib;
  const std::string named = "(more than " + std::to_string(ceiling / mib) + " MiB while a mission runs)";
  {
    const memory_ceiling_c::scope_c scope({ceiling, ceiling});
    const std::string inner = refusal([] {
      ReadNamingFile("data\\outer.scn", [] { ReadNamingFile("data\\inner.k7s", [] { memory_ceiling_c::Ask(SIZE_MAX / 2); }); });
    });
    EXPECT_EQ(inner.rfind("file \"data\\inner.k7s\": the game holds too much memory (", 0), 0u) << inner;
    EXPECT_NE(inner.find(named), std::string::npos) << inner;
    EXPECT_EQ(inner.find("outer"), std::string::npos) << inner;
  }
  {
    // Only a resident ceiling: what is asked names it.
    const memory_ceiling_c::scope_c scope({0, ceiling});
    EXPECT_NE(refusal([] { memory_ceiling_c::Ask(SIZE_MAX / 2); }).find(named), std::string::npos);
  }
  {
    // The resident size after a command is held a 64th under the ceiling;
    // the message names the ceiling.
    const size_t just_above = (resident + resident / 128) / mib * mib;
    const memory_ceiling_c::scope_c scope({0, just_above});
    const std::string text = refusal([] { memory_ceiling_c::CheckResident(); });
    EXPECT_NE(text.find("more than " + std::to_string(just_above / mib) + " MiB while"), std::string::npos) << text;
  }
}

// Blocks the C allocator keeps free after a heavy level are nobody's: they
// are not taken for the driver's when the next mission's counted ceiling
// is set, whether the allocator can give their pages back (free runs between
// a few blocks kept) or not (a block kept between every two freed).
TEST(memory_ceiling_test, FreedMemoryIsNotTakenForTheDrivers)
{
  for (const size_t kept_every : {size_t(1000), size_t(3)}) {
    const size_t before = memory_ceiling_c::GetUncounted();
    std::vector<void*> freed;
    std::vector<void*> kept;
    for (size_t k = 0; k < (96 * mib) / 600; ++k) {
      freed.push_back(std::malloc(600));
      std::memset(freed.back(), 1, 600);
      if (k % kept_every == 0)
        kept.push_back(std::malloc(32));
    }
    const size_t free_before = mallinfo2().fordblks;
    for (void* block : freed)
      std::free(block);
    // A sanitizer's allocator keeps freed blocks in a quarantine of its own,
    // which the C allocator's report does not show.
    if (mallinfo2().fordblks < free_before + 48 * mib) {
      for (void* block : kept)
        std::free(block);
      GTEST_SKIP() << "the allocator does not report the blocks freed";
    }
    EXPECT_LT(memory_ceiling_c::GetUncounted(), before + 16 * mib) << kept_every;
    for (void* block : kept)
      std::free(block);
  }
}

} // namespace
