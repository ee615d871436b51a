// Packs whose directory declares more than its bytes should cost: what the
// reader builds from the names and the entries stays bounded by the longest
// path and asked of the memory ceiling, and a pack that passes either is
// refused as the game refuses any pack that does not open.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/zrp_access.h"
#include "platform/disk.h"
#include "support/test_data.h"
#include "tools/zrp_pack/zrp_writer.h"

namespace {

using bytes_t = std::vector<uint8>;

constexpr size_t mib = size_t(1) << 20;

// "a\a\a\..." of the length: a name of as many folders as its bytes allow.
std::string FolderChain(size_t _length) {
  std::string name(_length, 'a');
  for (size_t i = 1; i < _length; i += 2) name[i] = '\\';
  return name;
}

void Put32(std::ofstream& _file, uint32 _value) {
  const char bytes[4] = {char(_value), char(_value >> 8), char(_value >> 16), char(_value >> 24)};
  _file.write(bytes, 4);
}

// A pack of one ordinary entry and, after it, one whose name is a folder
// chain of the length, written piece by piece: the test does not hold a
// copy of a name of hundreds of megabytes to make it.
void WriteLongNamePack(const std::filesystem::path& _path, size_t _name_length) {
  const std::string first = "data\\a.txt";
  const uint32 first_length = uint32(16 + first.size() + 1);
  const uint32 directory_size = uint32(first_length + 16 + _name_length + 1);
  const uint32 data_offset = 16 + directory_size;
  std::ofstream file(_path, std::ios::binary | std::ios::trunc);
  file.write("ZRP4", 4);
  Put32(file, data_offset + 2);
  Put32(file, directory_size);
  Put32(file, 2);
  for (const uint32 field : {first_length, 1u, 1u, data_offset}) Put32(file, field);
  file.write(first.c_str(), std::streamsize(first.size() + 1));
  for (const uint32 field : {uint32(16 + _name_length + 1), 1u, 1u, data_offset + 1}) Put32(file, field);
  const std::string block = FolderChain(mib);
  for (size_t written = 0; written < _name_length;) {
    const size_t size = std::min(block.size(), _name_length - written);
    file.write(block.data(), std::streamsize(size));
    written += size;
  }
  file.write("\0ab", 3);
  ASSERT_TRUE(file.good());
}

struct hostile_pack_t {
  const char* label;
  std::function<void(const std::filesystem::path&)> write;
  // The room the game's ceiling leaves above what the test holds; 0 keeps
  // the game's own.
  size_t room;
  // What the game says of the pack; empty: it opens.
  std::string told;
  // What reading the pack may hold at most, over what was held before.
  size_t most_held;
};

class zrp_hostile_pack_test : public testing::TestWithParam<hostile_pack_t> {
protected:
  void TearDown() override { memory_ceiling_c::SetGameLimits(game_limits); }

  const memory_ceiling_c::limits_t game_limits = memory_ceiling_c::GetGameLimits();
  velmora_test::temp_folder_c folder;
};

// The game opens its packs as it starts: a pack refused is told once, with
// why, and the game goes on with the loose files. Neither the refusal nor a
// pack that opens takes more than the bound of its row on the way.
TEST_P(zrp_hostile_pack_test, IsRefusedWithinItsBound) {
  const hostile_pack_t& pack = GetParam();
  const std::filesystem::path path = folder.Path() / "data.zrp";
  pack.write(path);
  if (pack.room != 0) memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + pack.room, 0});
  const size_t held = memory_ceiling_c::GetHeld();
  memory_ceiling_c::ResetPeak();
  std::string told;
  const std::unique_ptr<zrp_access_c> packs = OpenGamePacks(path.string().c_str(), nullptr, told);
  EXPECT_LT(memory_ceiling_c::GetPeak(), held + pack.most_held);
  memory_ceiling_c::SetGameLimits(game_limits);
  if (pack.told.empty()) {
    EXPECT_EQ(told, "");
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(ifs_file_c("data\\a.txt").GetSize(), 1u);
  } else {
    EXPECT_EQ(packs, nullptr);
    EXPECT_NE(told.find(pack.told), std::string::npos) << told;
    EXPECT_NE(told.find("data.zrp"), std::string::npos) << told;
    EXPECT_NE(told.find("the game reads the loose files instead"), std::string::npos) << told;
  }
}

// Entries of names nearly as long as a path: the index copies each, so it
// takes about the directory's bytes again.
void WriteLongNames(const std::filesystem::path& _path) {
  zrp_writer_c writer;
  writer.AddStored("data\\a.txt", {'a'});
  for (int i = 0; i < 2048; ++i) writer.AddStored(std::to_string(i) + FolderChain(4000), {'n'});
  writer.Write(_path);
}

const std::string damaged = "its directory is damaged (Invalid file data)";
const std::string too_much = "the game holds too much memory";

INSTANTIATE_TEST_SUITE_P(
    Packs, zrp_hostile_pack_test,
    testing::Values(
        // A directory of 150 MiB is the game's to hold; a name of that
        // length is not: its copies would take ten times as much.
        hostile_pack_t{"NameOf150MiB", [](const auto& _path) { WriteLongNamePack(_path, 150 * mib); }, 0, damaged,
                       150 * mib + 4 * mib},
        hostile_pack_t{"NameOneBytePastTheLongestPath",
                       [](const auto& _path) { WriteLongNamePack(_path, most_path_bytes + 1); }, 0, damaged, mib},
        hostile_pack_t{"NameAsLongAsTheLongestPath",
                       [](const auto& _path) { WriteLongNamePack(_path, most_path_bytes); }, 0, "", mib},
        // The directory (8 MiB) fits under the ceiling; with its index
        // (8 MiB more) it does not: refused before it is read.
        hostile_pack_t{"IndexPastTheCeiling", WriteLongNames, 12 * mib, too_much, mib}),
    [](const testing::TestParamInfo<hostile_pack_t>& _info) { return _info.param.label; });

// Entries of one name, any number of them: a lookup weighs their spellings
// two at a time, so it holds about two of them, however many the pack
// declares, and still answers by the one rule (the spelling asked for
// exactly, else the first).
TEST(zrp_twins_test, ALookupAmongManyTwinsHoldsTwoSpellings) {
  const std::string name = "data\\a\\b\\c\\d\\e\\f\\g\\h\\i\\j\\k.txt";
  const std::string upper = "data\\a\\b\\c\\d\\e\\F\\g\\h\\i\\j\\k.txt";
  zrp_writer_c writer;
  writer.AddStored(name, {'1'});
  for (int i = 0; i < 20000; ++i) writer.AddStored(i == 12345 ? upper : name, {uint8(i == 12345 ? 'F' : 't')});
  velmora_test::temp_folder_c folder;
  writer.Write(folder.Path() / "data.zrp");
  zrp_access_c access((folder.Path() / "data.zrp").string().c_str(), nullptr);

  const struct {
    std::string asked;
    uint8 content;
  } rows[] = {{name, '1'},
               {upper, 'F'},
               {"DATA\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K.TXT", 'F'},
               {"DATA\\A\\B\\C\\D\\E\\f\\G\\H\\I\\J\\K.TXT", '1'}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.asked);
    const size_t held = memory_ceiling_c::GetHeld();
    memory_ceiling_c::ResetPeak();
    const ifs_file_c file(row.asked.c_str());
    EXPECT_LT(memory_ceiling_c::GetPeak(), held + 64 * 1024);
    ASSERT_EQ(file.GetSize(), 1u);
    EXPECT_EQ(file.GetData()[0], row.content);
  }
}

} // namespace
