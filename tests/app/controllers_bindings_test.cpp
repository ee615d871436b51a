/*
 * Checks how controllers save their bindings and load them again, through a blob in memory, a file
 * and the registry. A blob is one chunk holding the mouse divisor, the action count and then six
 * records for an action. The tests compare saved bytes with blobs built record by record, or spoil
 * one record and try to load the result. A load either takes the whole set and clears the action
 * values, or returns false and leaves the held bindings and divisor alone. The refusal tests
 * therefore bind a known set with an unusual divisor first, so that a partial load would show.
 */
#include "input_fixture.h"

#include "platform/registry_key.h"
#include "support/disk_tree.h"
#include "support/temporary_registry.h"
#include "support/test_data.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace velmora_test {
namespace {

using controllers_bindings = input_fixture_c;

// A set that covers a stick pair, a key with both times set and a mouse axis whose optional fields
// are left at their defaults. Up carries the paired flag and left follows it directly, since a
// pair is made of neighbours.
std::vector<binding_t> DefaultBindings()
{
  return {{"up", stick_guid, stick_y, true, 0.0f, 0.0f},
          {"left", stick_guid, stick_x, false, 0.0f, 0.0f},
          {"fire", input_guid_system_keyboard, key_space, false, 0.5f, 0.25f},
          {"look", input_guid_system_mouse, mouse_x}};
}

// Compares in list order, field by field. It also demands a device for each action, so it suits
// only bindings to devices the rig has; an absent joystick's binding would fail here.
void ExpectSameBindings(const controllers_c& _loaded, const std::vector<binding_t>& _bindings)
{
  // A wrong count ends this helper before GetAction is given an index outside the list. The
  // calling test still goes on.
  ASSERT_EQ(_loaded.GetActionCount(), int(_bindings.size()));
  for (size_t i = 0; i < _bindings.size(); ++i) {
    SCOPED_TRACE(_bindings[i].name);
    const controller_action_t& action = _loaded.GetAction(int(i));
    EXPECT_EQ(action.name, _bindings[i].name.c_str());
    EXPECT_EQ(action.device_instance, _bindings[i].device);
    EXPECT_EQ(action.object_offset, _bindings[i].offset);
    EXPECT_EQ(action.paired, _bindings[i].paired);
    EXPECT_FLOAT_EQ(action.centre_time, _bindings[i].centre);
    EXPECT_FLOAT_EQ(action.ramp_time, _bindings[i].ramp);
    EXPECT_NE(action.device, nullptr);
  }
}

// Turns bytes into a string by length, so zeros within a blob are kept and it can be compared with
// text or cut with substr.
std::string Text(const std::vector<uint8>& _bytes) { return std::string(_bytes.begin(), _bytes.end()); }

TEST_F(controllers_bindings, BlobLayoutOfTwoActions)
{
  Bind({{"up", stick_guid, stick_y, true, 1.5f, 0.5f}, {"thrust up", input_guid_system_keyboard, key_space}}, 250.0f);
  const std::vector<uint8> blob = SaveBlob(*controllers);
  const size_t names = std::strlen("up") + std::strlen("thrust up");
  // The chunk header takes 8 bytes, the divisor and count records 8 + 4 each. An action takes 78
  // besides the letters of its name: six record headers of 8, the name's closing zero, 16 for the
  // device, 4 for the offset, 1 for the paired flag and 4 for each time. Here that is 8 + 24 + 2 *
  // 78 + 11 = 199.
  const size_t expected = 8 + 12 + 12 + 2 * (8 + 1 + 8 + 16 + 8 + 4 + 8 + 1 + 8 + 4 + 8 + 4) + names;
  ASSERT_EQ(blob.size(), expected);
  uint32 chunk_size;
  std::memcpy(&chunk_size, blob.data() + 4, 4);
  // The stored size leaves out the chunk's own 8-byte header: 191 for a blob of 199 bytes.
  EXPECT_EQ(chunk_size, expected - 8);
  // Byte for byte what the records spell, in the stored order.
  EXPECT_EQ(blob, MakeBlob(BindingRecords(250.0f, {{"up", stick_guid, stick_y, true, 1.5f, 0.5f},
                                                  {"thrust up", input_guid_system_keyboard, key_space}})));
}

TEST_F(controllers_bindings, EmptyListStillWritesItsHeaderRecords)
{
  Start();
  // 24 is the size of the two records, 8 + 4 bytes each. The divisor is 10 when nothing has set
  // it, and the count is written even when it is 0.
  const std::string expected = "acac" + Payload(int32(24)) + "musS" + Payload(int32(4)) + Payload(10.0f) + "nuac" +
                               Payload(int32(4)) + Payload(int32(0));
  EXPECT_EQ(Text(SaveBlob(*controllers)), expected);
}

TEST_F(controllers_bindings, StoredCountDecidesTheListLength)
{
  std::vector<binding_t> five(5, {"spare", input_guid_system_keyboard, key_up});
  std::vector<binding_t> one(1, {"spare", input_guid_system_keyboard, key_up});
  // Starting from five actions the list must shrink to three, and from one it must grow, so
  // nothing of the earlier list may remain or limit the new one.
  for (const std::vector<binding_t>* before : {&five, &one}) {
    Bind(*before);
    Bind({{"a", input_guid_system_keyboard, key_up}, {"b", input_guid_system_keyboard, key_left},
          {"c", input_guid_system_keyboard, key_space}});
    ASSERT_EQ(controllers->GetActionCount(), 3);
    EXPECT_EQ(controllers->GetAction(2).name, "c");
  }
}

TEST_F(controllers_bindings, RoundTripThroughTheFile)
{
  temp_folder_c folder;
  const std::string path = ProgramPath(folder.Path() / "actions.accfg");
  Bind(DefaultBindings(), 321.0f);
  controllers->SaveToFile(path.c_str());

  // A second rig starts without these bindings, so what it holds after the load can only have come
  // from the file.
  input_rig_c other;
  controllers_c& loaded = other.Start();
  ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
  ExpectSameBindings(loaded, DefaultBindings());
  EXPECT_FLOAT_EQ(loaded.GetMouseDivisor(), 321.0f);
  // Object names are not among the stored records; they are looked up on the device when the
  // bindings are loaded.
  EXPECT_EQ(loaded.GetAction(0).object_name, "Y Axis");
  EXPECT_EQ(loaded.GetAction(2).object_name, "Space");
  EXPECT_EQ(loaded.GetAction(3).object_name, "X-axis");

  const std::string missing = ProgramPath(folder.Path() / "none.accfg");
  // A failed load after a good one must leave the four actions in place.
  EXPECT_FALSE(loaded.LoadFromFile(missing.c_str()));
  EXPECT_EQ(loaded.GetActionCount(), 4);
}

TEST_F(controllers_bindings, AFileThatGivesNoBindingsSaysWhyAndKeepsThoseHeld)
{
  temp_folder_c folder;
  std::vector<record_t> negative = BindingRecords(10.0f, {{"x", stick_guid, 0}});
  // Record 0 is the divisor and record 1 the action count, so this declares -1 actions in an
  // otherwise whole chunk.
  negative[1].payload = Payload(int32(-1));
  const std::vector<uint8> whole = MakeBlob(BindingRecords(10.0f, DefaultBindings()));
  struct file_case_t {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    std::string problem;
  };
  // The cut file still has its header, so the message can give both sizes: the whole blob is 8 +
  // 24 + 4 * 78 + 14 = 358 bytes, of which 100 are there. A file with a count of 0 is well formed
  // but is refused too, or it would leave the game without controls.
  const file_case_t cases[] = {
      {"missing", std::nullopt, "is missing"},
      {"empty", "", "is empty"},
      {"not a bindings file", "[bindings]\nfire = space\n", "is not a bindings file"},
      {"cut short", Text(whole).substr(0, 100),
       "is cut short (100 of " + std::to_string(whole.size()) + " bytes)"},
      {"damaged", Text(MakeBlob(negative)), "is damaged"},
      {"no action", Text(MakeBlob(BindingRecords(10.0f, {}))), "binds no action"},
  };
  for (const file_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    const std::filesystem::path file = folder.Path() / test.name;
    if (test.bytes)
      WriteFile(file, *test.bytes);
    Bind(DefaultBindings(), 77.0f);
    std::string problem;
    EXPECT_FALSE(controllers->LoadFromFile(ProgramPath(file).c_str(), &problem));
    EXPECT_EQ(problem, test.problem);
    ExpectSameBindings(*controllers, DefaultBindings());
    EXPECT_FLOAT_EQ(controllers->GetMouseDivisor(), 77.0f);
  }
}

TEST_F(controllers_bindings, RoundTripThroughTheRegistry)
{
  temporary_registry_c registry;
  Bind(DefaultBindings(), 500.0f);
  // The last argument is stored as the version; on loading, the same place holds the lowest
  // version that is accepted.
  controllers->SaveToRegistry("Brimvale Digital", "Velmora", "controllers", 100);

  registry_key_c key;
  ASSERT_TRUE(key.Open(registry.Store(), "Software\\Brimvale Digital\\Velmora"));
  int size = 0, version = 0;
  // The size and version are values of their own beside the blob, named after it with a suffix.
  // Loading checks them, so they must be written along with the blob.
  EXPECT_TRUE(key.ReadDword("controllers_size", size));
  EXPECT_TRUE(key.ReadDword("controllers_version", version));
  EXPECT_EQ(size_t(size), SaveBlob(*controllers).size());
  EXPECT_EQ(version, 100);

  input_rig_c other;
  controllers_c& loaded = other.Start();
  ASSERT_TRUE(loaded.LoadFromRegistry("Brimvale Digital", "Velmora", "controllers", 100));
  ExpectSameBindings(loaded, DefaultBindings());
  EXPECT_FLOAT_EQ(loaded.GetMouseDivisor(), 500.0f);
}

// Stored bindings that load nothing say what is wrong with them, unless
// none are stored or they are of an older version (no damage); the bindings
// held stay, and so do the stored values.
TEST_F(controllers_bindings, RegistryBlobsThatAreNotLoaded)
{
  Bind(DefaultBindings());
  const std::vector<uint8> blob = SaveBlob(*controllers);
  const std::string size = std::to_string(blob.size());
  struct registry_case_t {
    const char* name;
    int version;
    int size_change;  // added to the blob's size
    std::optional<std::vector<uint8>> stored;  // none: no blob value
    std::string problem;
  };
  // The declared size must match the stored blob exactly: for 358 bytes both 359 and 357 are
  // refused. A size that is negative or far too large gets a message of its own. Version 99 is
  // below the minimum of 100 and gives an empty problem, because old bindings are not damage.
  const registry_case_t cases[] = {
    {"version below the minimum", 99, 0, blob, ""},
    {"size larger than the blob", 100, 1, blob,
     "is missing or not of its declared size (" + std::to_string(blob.size() + 1) + " bytes)"},
    {"size smaller than the blob", 100, -1, blob,
     "is missing or not of its declared size (" + std::to_string(blob.size() - 1) + " bytes)"},
    {"size far beyond any blob", 100, 0x7FFF0000, blob,
     "declares a size of " + std::to_string(int64(blob.size()) + 0x7FFF0000) + " bytes"},
    {"negative size", 100, -0x7FFFFFFF, blob,
     "declares a size of " + std::to_string(int64(blob.size()) - 0x7FFFFFFF) + " bytes"},
    {"no blob value", 100, 0, std::nullopt, "is missing or not of its declared size (" + size + " bytes)"},
    {"another chunk", 100, 0, MakeBlob(BindingRecords(10.0f, DefaultBindings()), "acab"), "is not a bindings file"},
    {"a chunk of zeros of 1 MiB", 100, 0, ZeroedBlob(1000, 1u << 20), "is damaged"},
  };
  for (const registry_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    temporary_registry_c registry;
    registry_key_c key;
    ASSERT_TRUE(key.Create(registry.Store(), "Software\\Brimvale Digital\\Velmora"));
    // Without a blob value the size of the good blob is still declared, so the missing value is
    // the only thing wrong in that case.
    const std::vector<uint8>& stored = test.stored ? *test.stored : blob;
    // The sum is made in 64 bits and then fits an int: 358 + 0x7FFF0000 stays below the int
    // maximum, and 358 - 0x7FFFFFFF is still negative.
    key.WriteDword("controllers_size", int(int64(stored.size()) + test.size_change));
    key.WriteDword("controllers_version", test.version);
    if (test.stored) {
      ASSERT_TRUE(key.WriteBinary("controllers", stored.data(), uint(stored.size())));
    }
    Bind(DefaultBindings(), 77.0f);
    // The starting text shows that the load really clears the problem when it has nothing to
    // report.
    std::string problem = "unchanged";
    EXPECT_FALSE(controllers->LoadFromRegistry("Brimvale Digital", "Velmora", "controllers", 100, &problem));
    EXPECT_EQ(problem, test.problem);
    ExpectSameBindings(*controllers, DefaultBindings());
    EXPECT_FLOAT_EQ(controllers->GetMouseDivisor(), 77.0f);
    // Reads the blob back to show that a refused load neither deletes nor rewrites what the player
    // has stored.
    if (test.stored) {
      registry_key_c reading;
      ASSERT_TRUE(reading.Open(registry.Store(), "Software\\Brimvale Digital\\Velmora"));
      std::vector<uint8> kept(stored.size());
      EXPECT_TRUE(reading.ReadBinary("controllers", kept.data(), uint(kept.size())));
      EXPECT_TRUE(kept == stored);
    }
  }
  // With no key stored at all, as on a first start, the load fails without a problem to report.
  temporary_registry_c empty;
  std::string problem = "unchanged";
  EXPECT_FALSE(controllers->LoadFromRegistry("Brimvale Digital", "Velmora", "controllers", 100, &problem));
  EXPECT_EQ(problem, "");
}

TEST_F(controllers_bindings, AbsentJoystickKeepsItsBindingUnbound)
{
  // The first action's device is absent; the second's is present but has no object at offset
  // 0x7777. Both must survive a load and a save, so that plugging the joystick in later finds its
  // binding.
  Bind({{"up", absent_guid, stick_y, true, 0.5f, 0.5f}, {"left", stick_guid, 0x7777}});
  const controller_action_t& absent = controllers->GetAction(0);
  EXPECT_EQ(absent.name, "up");
  EXPECT_EQ(absent.device, nullptr);
  EXPECT_EQ(absent.device_instance, absent_guid);
  EXPECT_TRUE(absent.object_name.GetLength() == 0);
  EXPECT_TRUE(absent.paired);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("up"), 0.0f);
  // An offset the device does not have names the device's first object.
  EXPECT_EQ(controllers->GetAction(1).object_name, "X Axis");

  // Saved again, the absent device's binding is kept as it was.
  EXPECT_EQ(SaveBlob(*controllers),
            MakeBlob(BindingRecords(10.0f, {{"up", absent_guid, stick_y, true, 0.5f, 0.5f}, {"left", stick_guid, 0x7777}})));
}

TEST_F(controllers_bindings, BlobsThatChangeNothing)
{
  std::vector<record_t> negative = BindingRecords(10.0f, {{"x", stick_guid, 0}});
  negative[1].payload = Payload(int32(-1));
  std::vector<record_t> huge = BindingRecords(10.0f, {{"x", stick_guid, 0}});
  huge[1].payload = Payload(int32(0x7FFFFFFF));
  std::vector<record_t> one_short = BindingRecords(10.0f, {{"x", stick_guid, 0}, {"y", stick_guid, 4}});
  // Declares three actions while the records of only two follow.
  one_short[1].payload = Payload(int32(3));
  std::vector<record_t> without_a_record = BindingRecords(10.0f, {{"x", stick_guid, 0}, {"y", stick_guid, 4}});
  // Two leading records, six of the first action and four of the second come before it, which
  // makes it record 12.
  without_a_record.erase(without_a_record.begin() + 2 + 6 + 4);  // the second action's "cent"
  // One more than the list may hold; its records are otherwise valid, so only the limit refuses
  // it.
  const std::vector<binding_t> too_many(controllers_c::most_actions + 1, {"spare", input_guid_system_keyboard, key_up});
  struct blob_case_t {
    const char* name;
    std::vector<uint8> blob;
  };
  // The blobs that carry a divisor other than 77 would give themselves away if it were taken
  // before the count and records were checked.
  const blob_case_t cases[] = {
    {"no acac chunk", MakeBlob(BindingRecords(99.0f, {{"x", stick_guid, 0}}), "")},
    {"another chunk", MakeBlob(BindingRecords(99.0f, {{"x", stick_guid, 0}}), "acab")},
    {"negative count", MakeBlob(negative)},
    {"count beyond the chunk", MakeBlob(huge)},
    {"no count", MakeBlob({{"musS", Payload(10.0f)}})},
    // The count the chunk's size over a record's header allows, zeros for
    // its records.
    {"a huge declared count", ZeroedBlob(8000, 64u << 10)},
    {"a chunk of zeros of 1 MiB", ZeroedBlob(1000, 1u << 20)},
    {"more actions than the game names", MakeBlob(BindingRecords(10.0f, too_many))},
    {"an action fewer than counted", MakeBlob(one_short)},
    {"an action without one of its records", MakeBlob(without_a_record)},
  };
  for (const blob_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    Bind(DefaultBindings(), 77.0f);
    // A successful load clears the values, so a value that stays shows that the refused one did
    // not touch the live actions either.
    controllers->GetAction(2).value = 0.5f;
    EXPECT_FALSE(LoadBlob(*controllers, test.blob));
    ExpectSameBindings(*controllers, DefaultBindings());
    EXPECT_FLOAT_EQ(controllers->GetMouseDivisor(), 77.0f);
    EXPECT_FLOAT_EQ(controllers->GetAction(2).value, 0.5f);
  }
}

TEST_F(controllers_bindings, OddStoredValuesAreMadeSafe)
{
  std::vector<record_t> records = BindingRecords(0.0f, {{"fire", input_guid_system_keyboard, key_space}});
  // Records 2 to 7 belong to the first action, and the last three are its paired flag and two
  // times. A flag byte of 2 is read as true, while a time that is not a finite number becomes 0.
  records[5].payload = std::string(1, '\2');             // conn
  records[6].payload = Payload(std::nanf(""));           // cent
  records[7].payload = Payload(INFINITY);                // mmxt
  Bind(DefaultBindings(), 40.0f);
  ASSERT_TRUE(LoadBlob(*controllers, MakeBlob(records)));
  const controller_action_t& action = controllers->GetAction(0);
  EXPECT_TRUE(action.paired);
  EXPECT_EQ(action.centre_time, 0.0f);
  EXPECT_EQ(action.ramp_time, 0.0f);
  EXPECT_FLOAT_EQ(controllers->GetMouseDivisor(), 40.0f);  // a divisor of 0 is not taken
  // With a ramp time of 0 one update gives the full value. The action is flagged as paired but has
  // none after it, so its button drives it to +1 and not to -1 as for the first of a real pair.
  keyboard->SetButton(key_space, true);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("fire"), 1.0f);
}

TEST_F(controllers_bindings, LoadingClearsTheValues)
{
  Bind(DefaultBindings());
  keyboard->SetButton(key_space, true);
  controllers->Update(0.02f);
  // One frame of 0.02 s on a ramp of 0.25 s gives about 0.08, enough to see it cleared.
  ASSERT_GT(Value("fire"), 0.0f);
  Bind(DefaultBindings());
  // The key is still held, but no update has run since the load, so the value must be 0.
  EXPECT_FLOAT_EQ(Value("fire"), 0.0f);
}

} // namespace
} // namespace velmora_test
