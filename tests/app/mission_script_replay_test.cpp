// The mission fuzz target's scripts in every test build: a fixed set made by
// the same generator from bytes of a fixed seed, played through the same
// harness under the sanitizers of the test build. A crash, a sanitizer
// report or a hang fails the run; bad input must end in a mission error.
#include "mission_script_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int script_count = 250;

TEST(mission_script_replay, GeneratedScriptsPlayOrEndInAMissionError)
{
  velmora_test::mission_harness_c harness;
  // mt19937's sequence is fixed by the standard: the same scripts everywhere.
  std::mt19937 random(20261215u);
  int played = 0;
  int refused = 0;
  for (int k = 0; k < script_count; ++k) {
    std::vector<uint8_t> bytes(32 + random() % 480);
    for (uint8_t& byte : bytes)
      byte = uint8_t(random());
    const std::string script = velmora_test::GenerateMissionScript(bytes.data(), bytes.size());
    SCOPED_TRACE(script);
    const std::string error = harness.Play(script);
    ++(error.empty() ? played : refused);
  }
  // The set reaches both ends: scripts that play on and scripts refused.
  EXPECT_GT(played, 0);
  EXPECT_GT(refused, 0);
}

// The fuzz target's kept reproducers: each begins with the line
// "-- expect: <text>", the text that its mission error contains. Only the
// reproducers that expect the budget's error play under the harness's short
// wall time; the others must meet their own error however slow the machine
// is, so their runs have the wall time of a hang guard and no share of play.
TEST(mission_script_replay, KeptReproducersEndInTheirMissionErrors)
{
  constexpr mission_c::run_limits_t untimed_limits{
      velmora_test::mission_harness_c::fast_limits.instructions, 300.0, 300.0, 1.0, 10.0};
  const std::filesystem::path seeds = velmora_test::CheckoutFolder() / "tests" / "fuzz" / "seeds" / "mission";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(seeds))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << seeds;
  velmora_test::mission_harness_c harness;
  for (const std::filesystem::path& file : files) {
    std::ifstream stream(file, std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    const std::string marker = "-- expect: ";
    ASSERT_EQ(script.rfind(marker, 0), 0u) << file;
    const std::string expected = script.substr(marker.size(), script.find('\n') - marker.size());
    const std::string played = velmora_test::GenerateMissionScript(
        reinterpret_cast<const uint8_t*>(script.data()), script.size());
    EXPECT_EQ(played, script) << file;
    const bool about_time = expected.find("ran too long") != std::string::npos;
    mission_c::SetRunLimits(about_time ? velmora_test::mission_harness_c::fast_limits : untimed_limits);
    EXPECT_NE(harness.Play(played).find(expected), std::string::npos) << file << ": " << expected;
  }
}

} // namespace

namespace {

// The generated scripts can reach the demo data's object documents and the
// objects they name, as the demo missions use them. Loading them takes
// long under the sanitizers on a loaded machine: the game's own limits.
TEST(mission_script_replay, ScriptsReachTheDemoDataDocumentsAndNames)
{
  if (!std::filesystem::exists(velmora_test::CheckoutFolder() / "data" / "world" / "lake_units.sce"))
    GTEST_SKIP() << "the demo data is not generated: build the target demo_data";
  velmora_test::mission_harness_c harness(mission_c::GetRunLimits());
  EXPECT_EQ(harness.Play("GameArea({-2000, -2000, -2000}, {2000, 2000, 2000})\n"
                         "RegisterTypes('data\\\\common\\\\demo_types.txt')\n"
                         "RegisterTypes('data\\\\common\\\\lake_types.txt')\n"
                         "LoadSce('data\\\\world\\\\routes.sce')\n"
                         "units = CreateObjectsFromSce('data\\\\world\\\\lake_units.sce')\n"
                         "if type(units['bomber']) ~= 'number' or type(units['west robot']) ~= 'number' then\n"
                         "  error('the named objects are missing')\n"
                         "end\n"
                         "SetIFF(units['bomber'], -1)\n"
                         "EndMission(1)\n"),
            "");
}

} // namespace
