// The rocket's smoke as the demo data give it: its trail is two ribbons
// crossed, each with the colour map stretched across it and laid along it
// segment after segment, so the map must hold smoke along the whole length
// of a segment. A map that thins out towards a segment's ends (a round puff)
// shows the trail as a row of beads, each a cross of two puffs.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "image/image.h"
#include "scene/aggregate.h"
#include "scene/map.h"
#include "scene/texture_def.h"
#include "scene/trail.h"
#include "support/test_data.h"

namespace {

TEST(rocket_smoke, TrailMapHoldsSmokeAlongTheWholeSegment)
{
  const std::filesystem::path data = velmora_test::CheckoutFolder();
  const std::string rocket_file = (data / "data" / "objects" / "rocket.k7s").string();
  if (!std::filesystem::exists(rocket_file))
    GTEST_SKIP() << "no demo data at " << rocket_file;
  std::unique_ptr<aggregate_c> rocket(aggregate_c::Load(rocket_file.c_str(), nullptr));
  ASSERT_NE(rocket, nullptr);
  const trail_c* trail = nullptr;
  for (const null_object_c* object : rocket->GetObjects())
    if (const auto* found = dynamic_cast<const trail_c*>(object))
      trail = found;
  ASSERT_NE(trail, nullptr);
  ASSERT_NE(trail->GetColorMap(), nullptr);
  const texture_def_c* definition = trail->GetColorMap()->GetTextureDef(0.0f);
  ASSERT_NE(definition, nullptr);

  // The map's path is the game's, relative to the folder holding "data".
  std::string relative = definition->image_path.GetData();
  std::replace(relative.begin(), relative.end(), '\\', '/');
  image_c map((data / relative).c_str());
  ASSERT_TRUE(map.IsValid()) << relative;
  map.ChangeFormat(format_e::bgra);
  const int width = map.GetWidth(), height = map.GetHeight();
  // Along the ribbon's middle, from one end of the segment to the other.
  int thinnest = 255, densest = 0;
  for (int y = 0; y < height; ++y) {
    const int alpha = map.GetData()[size_t(y) * size_t(map.GetPitch()) + size_t(width / 2) * 4 + 3];
    thinnest = std::min(thinnest, alpha);
    densest = std::max(densest, alpha);
  }
  EXPECT_GT(densest, 64);
  EXPECT_GT(thinnest, densest / 3);
}

} // namespace
