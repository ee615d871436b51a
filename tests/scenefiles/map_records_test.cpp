/*
 * Saves map records to bytes, loads them into fresh records and compares the two, covering
 * forests, water and gridtown areas. A forest or water record either carries its visual embedded
 * or builds one from its own settings while loading, and the tests tell these paths apart by
 * giving the visual and the record different values. Failures differ by kind: an unreadable forest
 * map raises an error, an unreadable water map is reported in a message box, and a damaged
 * gridtown grid is invalid data. The fixture therefore replaces both the file reader and the
 * message box sink.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "foundation/file_error.h"
#include "platform/message_box.h"
#include "scene/forest.h"
#include "scene/map.h"
#include "scene/water.h"
#include "scenefiles/forest_object.h"
#include "scenefiles/gridtown_map_object.h"
#include "scenefiles/water_object.h"
#include "support/memory_access.h"

using velmora_test::LoadWith;
using velmora_test::Record;
using velmora_test::SaveWith;
using velmora_test::U32;

namespace {

// Save and Load run the same Serialize, and the saver they are given decides the direction. A
// field missing from Serialize thus appears as a default value in the loaded record, not as an
// error.
template <typename record_t>
std::string Save(record_t& _record)
{
  return SaveWith([&](CChunkSaver& _saver) { _record.Serialize(_saver, nullptr); });
}

// Errors raised while reading pass through to the caller, which the test of the unreadable density
// map depends on.
template <typename record_t>
void Load(record_t& _record, const std::string& _bytes)
{
  LoadWith(_bytes, [&](CChunkSaver& _saver) { _record.Serialize(_saver, nullptr); });
}

// Files come from memory; message boxes are kept.
class MapRecordsTest : public ::testing::Test {
protected:
  MapRecordsTest() : previous_sink(SetMessageBoxSink(&boxes)) {}
  // Runs before the members are destroyed, so the global sink stops pointing at boxes while boxes
  // still exists.
  ~MapRecordsTest() override { SetMessageBoxSink(previous_sink); }

  // The reader's destructor may raise, which a test fixture's may not.
  std::unique_ptr<velmora_test::memory_reader_c> reader_holder = std::make_unique<velmora_test::memory_reader_c>();
  // Bound to what reader_holder points at, so it has to be declared after it.
  velmora_test::memory_reader_c& reader = *reader_holder;
  capturing_message_box_sink_c boxes;
  // Must stay declared after boxes: members are initialized in order of declaration, and the
  // constructor hands &boxes over while initializing this one.
  message_box_sink_c* previous_sink;
};

// Minimum and maximum differ in each pair, as do extent and range, so fields swapped in saving or
// applying would be noticed. The argument is returned to let a caller save or alter it in the same
// expression.
forest_object_c& FillForest(forest_object_c& _forest)
{
  _forest.name = "pines";
  _forest.position = vector3_c(1.0f, 2.0f, 3.0f);
  _forest.extent = 400.0f;
  _forest.visibility_range = 900.0f;
  _forest.tree_density = 0.25f;
  _forest.tree_width_min = 2.0f;
  _forest.tree_width_max = 3.0f;
  _forest.tree_height_min = 4.0f;
  _forest.tree_height_max = 6.0f;
  _forest.tree_color_min = vector3_c(0.1f, 0.2f, 0.3f);
  _forest.tree_color_max = vector3_c(0.4f, 0.5f, 0.6f);
  _forest.species_count = 3;
  _forest.is_static = true;
  return _forest;
}

// Without an embedded forest, and without any map paths, the record builds
// a forest of its own settings (a forest without a density map loads).
TEST_F(MapRecordsTest, ForestWithoutEmbeddedObjectIsBuiltFromTheSettings)
{
  forest_object_c saved;
  const std::string bytes = Save(FillForest(saved));
  forest_object_c loaded;
  Load(loaded, bytes);
  // The saved record had no visual, so this one can only have been made during the loading.
  ASSERT_NE(loaded.visual, nullptr);
  const forest_c& forest = *loaded.visual;
  EXPECT_EQ(forest.name, "pines");
  EXPECT_EQ(forest.position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(forest.GetExtent(), 400.0f);
  EXPECT_EQ(forest.GetVisibilityRange(), 900.0f);
  EXPECT_EQ(forest.GetTreeDensity(), 0.25f);
  EXPECT_EQ(forest.GetTreeWidthMax(), 3.0f);
  EXPECT_EQ(forest.GetTreeHeightMin(), 4.0f);
  EXPECT_EQ(forest.GetTreeColorMax(), vector3_c(0.4f, 0.5f, 0.6f));
  EXPECT_EQ(forest.GetTreeSpeciesCount(), 3u);
  EXPECT_TRUE(forest.IsFixed());
  EXPECT_EQ(forest.GetColorMap(), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MapRecordsTest, UnreadableDensityMapEndsTheLoading)
{
  forest_object_c saved;
  FillForest(saved).density_map = "maps\\absent.bmp";
  const std::string bytes = Save(saved);
  forest_object_c loaded;
  // Unlike a water record, which reports a missing map and goes on, a forest lets the error out to
  // whoever loads it.
  EXPECT_THROW(Load(loaded, bytes), file_error_c);
}

// An embedded forest is taken as it is: the record's settings are not
// applied to it.
TEST_F(MapRecordsTest, EmbeddedForestIsTakenAsItIs)
{
  forest_object_c saved;
  FillForest(saved);
  // The test never deletes this forest; owns_visual leaves that to the record.
  saved.visual = new forest_c("stored", nullptr);
  saved.owns_visual = true;
  // The record itself says 400, so an extent of 50 after loading proves that the settings were not
  // applied over the embedded forest.
  saved.visual->SetExtent(50.0f);
  const std::string bytes = Save(saved);
  forest_object_c loaded;
  Load(loaded, bytes);
  ASSERT_NE(loaded.visual, nullptr);
  EXPECT_EQ(loaded.visual->name, "stored");
  EXPECT_EQ(loaded.visual->GetExtent(), 50.0f);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A chunk of another kind is refused without a word; a broken one is shown
// and the forest is rebuilt either way.
TEST_F(MapRecordsTest, RefusedOrBrokenEmbeddedForestIsRebuilt)
{
  forest_object_c saved;
  FillForest(saved);
  saved.visual = new forest_c("stored", nullptr);
  saved.owns_visual = true;
  const std::string good = Save(saved);
  // Finds where the embedded chunk begins: four bytes of tag, then four bytes of size, which are
  // the two places damaged below.
  const size_t tag = good.find("FRST");
  ASSERT_NE(tag, std::string::npos);

  std::string refused = good;
  // The new tag has the same length, so sizes and offsets stay valid and only the kind of the
  // chunk is wrong.
  refused.replace(tag, 4, "WATR");
  forest_object_c first;
  Load(first, refused);
  ASSERT_NE(first.visual, nullptr);
  EXPECT_EQ(first.visual->name, "pines");
  EXPECT_TRUE(boxes.boxes.empty());

  // The forest chunk claims more body than it holds.
  std::string broken = good;
  // The size is close to the largest signed 32-bit value yet still positive, so it is the missing
  // body that makes the chunk broken, not a negative size.
  broken.replace(tag + 4, 4, U32(0x7FFFFFF0u));
  forest_object_c second;
  Load(second, broken);
  ASSERT_NE(second.visual, nullptr);
  EXPECT_EQ(second.visual->name, "pines");
  EXPECT_EQ(second.visual->GetExtent(), 400.0f);
}

// One element of each wave array is set, each at a different index (2, 1 and 0), so that values
// written to the wrong wave or the wrong array show up.
water_object_c& FillWater(water_object_c& _water)
{
  _water.name = "sea";
  _water.extent = 800.0f;
  _water.wave_amplitudes[2] = 0.5f;
  _water.wave_lengths[1] = 7.0f;
  _water.wave_velocities[0] = vector3_c(1.0f, 0.0f, 2.0f);
  _water.fixed = true;
  _water.grid = 16;
  // The bar separates the frames of an animated map: two paths here, hence the frame count of 2
  // expected after loading.
  _water.caustic_maps = "caustic\\c1.bmp|caustic\\c2.bmp";
  _water.caustic_fps = 12.0f;
  std::unique_ptr<parameter_c> depth = CreateParameter(parameter_type_int);
  depth->name = "depth";
  _water.parameters.push_back(std::move(depth));
  return _water;
}

TEST_F(MapRecordsTest, WaterWithoutEmbeddedObjectIsBuiltFromTheSettings)
{
  water_object_c saved;
  const std::string bytes = Save(FillWater(saved));
  water_object_c loaded;
  Load(loaded, bytes);
  ASSERT_NE(loaded.visual, nullptr);
  const water_c& water = *loaded.visual;
  EXPECT_EQ(water.name, "sea");
  EXPECT_EQ(water.GetExtent(), 800.0f);
  EXPECT_EQ(water.GetWaveAmplitude(2), 0.5f);
  EXPECT_EQ(water.GetWaveLength(1), 7.0f);
  EXPECT_EQ(water.GetWaveVelocity(0), vector3_c(1.0f, 0.0f, 2.0f));
  EXPECT_TRUE(water.IsFixed());
  EXPECT_EQ(water.GetGrid(), 16);
  ASSERT_NE(water.GetCausticMap(), nullptr);
  EXPECT_EQ(water.GetCausticMap()->GetFrameCount(), 2);
  ASSERT_EQ(loaded.parameters.size(), 1u);
  EXPECT_EQ(loaded.parameters[0]->name, "depth");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MapRecordsTest, CausticIntensityIsClampedWhenApplied)
{
  // Pairs of the value set and the value expected: above 1 becomes 1, below 0 becomes 0, and 0.4
  // lies within the range and is kept.
  const float cases[][2] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
  for (const auto& c : cases) {
    water_object_c record;
    record.visual = new water_c("sea", nullptr);
    record.owns_visual = true;
    record.caustic_intensity = c[0];
    // Called directly, without saving or loading, so the clamping is shown to belong to this step
    // and not to Serialize.
    record.ApplyToVisual();
    EXPECT_EQ(record.visual->GetCausticIntensity(), c[1]) << c[0];
  }
}

// A map that cannot be read is shown, without a line feed, and stops the
// rest of the settings.
TEST_F(MapRecordsTest, UnreadableWaterMapIsShownAndStopsTheRest)
{
  water_object_c saved;
  FillWater(saved).geography_map = "maps\\coast.bmp";
  // A second map, applied after the first one fails. If the settings went on past the failure, the
  // reflection map would be tried as well, and the single box and the null map below would not
  // hold.
  saved.reflection_map = "maps\\sky.bmp";
  const std::string bytes = Save(saved);
  water_object_c loaded;
  Load(loaded, bytes);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "");
  EXPECT_EQ(boxes.boxes[0].text, "Engine nie mógł znaleźć pliku \"maps\\coast.bmp\".");
  ASSERT_NE(loaded.visual, nullptr);
  EXPECT_EQ(loaded.visual->GetReflectionMap(), nullptr);
  EXPECT_EQ(loaded.visual->GetCausticMap(), nullptr);
  // The grid is applied before the maps, so it survives the failure, and the water is kept with
  // what was set until then.
  EXPECT_EQ(loaded.visual->GetGrid(), 16);
}

TEST_F(MapRecordsTest, GridtownAreaRoundTripsRowByRow)
{
  gridtown_map_object_c saved;
  saved.name = "town";
  saved.map_file = "maps\\town.gtm";
  saved.rotation = euler_c(0.5f, 0.0f, 0.0f);
  saved.area_width = 3;
  saved.area_height = 2;
  // Two rows of three cells, {1, 2, 3} and {4, 5, 6}. Width and height differ, so exchanging them
  // would be noticed.
  saved.area = {1, 2, 3, 4, 5, 6};
  gridtown_map_object_c loaded;
  Load(loaded, Save(saved));
  EXPECT_EQ(loaded.name, "town");
  EXPECT_EQ(loaded.map_file, "maps\\town.gtm");
  EXPECT_EQ(loaded.rotation.heading, 0.5f);
  EXPECT_EQ(loaded.area, saved.area);
  // Loading a gridtown record makes no visual, in contrast to forests and water.
  EXPECT_EQ(loaded.visual, nullptr);

  gridtown_map_object_c empty;
  // 0 * 5 leaves no cells, so no "area" record is written, and the loader has to accept its
  // absence. With a grid of 1 by 1 the same absence is damage, as the next test shows.
  empty.area_width = 0;
  empty.area_height = 5;
  const std::string bytes = Save(empty);
  EXPECT_EQ(bytes.find(std::string("area", 4)), std::string::npos);
  gridtown_map_object_c loaded_empty;
  Load(loaded_empty, bytes);
  EXPECT_TRUE(loaded_empty.area.empty());
}

// Width and height come from the file: a grid that is negative, larger than
// the record or than what "area" holds is damage, found before anything is
// allocated for it.
TEST_F(MapRecordsTest, DamagedGridtownAreaIsInvalidData)
{
  // Builds the smallest parameter block with a grid. A negative size is stored by its bits, -2 as
  // 0xFFFFFFFE, and an empty _area leaves the record out entirely.
  const auto map = [](int32 _width, int32 _height, const std::string& _area) {
    std::string records = Record("areW", U32(static_cast<uint32>(_width))) + Record("areH", U32(static_cast<uint32>(_height)));
    if (!_area.empty())
      records += Record("area", _area);
    return Record("prms", records);
  };
  // Both -65536 * -65536 and 0x10000 * 0x10000 are 2^32, which wraps to 0 in 32 bits, so a check
  // of the narrow product would see an empty grid. The 2 by 2 grid needs four values and gets
  // three. Padding in the last row makes the block large enough for its one cell, which leaves the
  // missing record as the reason.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative width", map(-2, 3, U32(1))},
      {"negative both", map(-65536, -65536, U32(1))},
      {"far larger than the file", map(0x10000, 0x10000, U32(1))},
      {"area shorter than the grid", map(2, 2, U32(1) + U32(2) + U32(3))},
      {"area missing", map(1, 1, "") + Record("pad", std::string(16, 'x'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gridtown_map_object_c loaded;
    CChunkSaver saver;
    // The saver is opened by hand on the bytes of the row, which outlive it.
    ASSERT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, c.bytes.data(), static_cast<int>(c.bytes.size())));
    try {
      loaded.Serialize(saver, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
      // A buffer has no file name, so the error carries this fixed label in place of a path.
      EXPECT_EQ(error.path, "CChunkSaver <buffer>");
    }
  }
}

} // namespace
