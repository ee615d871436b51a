/*
 * Checks how packs answer file requests, from the bytes of an archive up to names opened through
 * ifs_file_c. Tests build an archive with zrp_writer_c and write it to a temporary folder. They
 * then open it directly as a zrp_file_c to look at entries and errors, or construct a
 * zrp_access_c, which takes the top of a global stack of accesses for its lifetime, so scopes and
 * the order of destruction matter. Working directory, kernel walk and inflate failure are
 * process-wide too and are put back by the tests that change them.
 */
#include "foundation/zrp_access.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/disk_file.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "support/disk_tree.h"
#include "support/test_data.h"
#include "tools/zrp_pack/zrp_writer.h"

// Out of memory inside zlib on request: this inflate stands in front of
// zlib's (the program's own symbol wins) and forwards to it otherwise.
namespace {
// Stays set until cleared, and while it is set inflate fails for the whole program, so the test
// that raises it must lower it again before it reads a packed entry.
std::atomic<bool> inflate_out_of_memory{false};
}

// The dynamic linker binds the name to the program's own definition first, which needs C linkage
// and zlib's signature. RTLD_NEXT then asks for the next definition in the search order, zlib's
// own; a lookup in the default order would find this function again and recurse without end. The
// pointer is looked up once, on the first forwarded call.
extern "C" int inflate(z_streamp _stream, int _flush) {
  if (inflate_out_of_memory) return Z_MEM_ERROR;
  static const auto zlib_inflate = reinterpret_cast<int (*)(z_streamp, int)>(dlsym(RTLD_NEXT, "inflate"));
  return zlib_inflate(_stream, _flush);
}

namespace {

using bytes_t = std::vector<uint8>;

bytes_t BytesOf(const std::string& _text) { return bytes_t(_text.begin(), _text.end()); }

// Bytes of four random bits each: deflate packs them to about half.
bytes_t HalfRandom(size_t _size, unsigned _seed) {
  // A fixed seed gives the same bytes on each run, so the packed sizes that tests rely on do not
  // drift.
  std::mt19937 random(_seed);
  bytes_t bytes(_size);
  for (uint8& byte : bytes) byte = uint8(random() & 15);
  return bytes;
}

bytes_t Contents(const ifs_file_c& _file) {
  return _file.GetSize() ? bytes_t(_file.GetData(), _file.GetData() + _file.GetSize()) : bytes_t();
}

// The cause of the file error that the call raises, or -1.
int CauseOf(const std::function<void()>& _call, std::string* _path = nullptr, std::string* _message = nullptr) {
  // File errors alone are turned into a number; other exceptions, such as std::bad_alloc or
  // std::length_error, go on to the caller and fail the test. The output strings are left
  // untouched when nothing is thrown.
  try {
    _call();
  } catch (const file_error_c& error) {
    if (_path) *_path = error.path.GetData();
    if (_message) *_message = error.what();
    return error.GetCause();
  }
  return -1;
}

// What a refused entry's error says: the pack, the entry, the cause.
std::string EntryMessage(const std::string& _pack, const char* _entry, int _cause) {
  // The pack path goes through path_c because the errors carry it in that form; the raw string
  // could differ in spelling.
  return std::string(path_c(_pack.c_str()).GetData()) + ": " + _entry + ": " + file_error_c::GetCauseMessage(_cause);
}

class zrp_access_test : public testing::Test {
protected:
  std::string PathOf(const char* _name) const { return (folder.Path() / _name).string(); }

  std::string Write(const char* _name, const zrp_writer_c& _writer) const {
    _writer.Write(folder.Path() / _name);
    return PathOf(_name);
  }
  std::string Write(const char* _name, const bytes_t& _bytes) const {
    velmora_test::WriteFile(folder.Path() / _name, std::string(_bytes.begin(), _bytes.end()));
    return PathOf(_name);
  }

  velmora_test::temp_folder_c folder;
};

TEST_F(zrp_access_test, SecondPackIsAskedFirst) {
  zrp_writer_c main_pack, second_pack;
  main_pack.AddStored("data\\common\\both.txt", BytesOf("main"));
  main_pack.AddDeflated("data\\common\\main_only.txt", BytesOf("from the main pack, from the main pack"));
  second_pack.AddDeflated("data\\common\\both.txt", BytesOf("second second second second"));
  const std::string main_path = Write("data.zrp", main_pack);
  const std::string second_path = Write("data2.zrp", second_pack);

  // Remembered to show that the access puts itself on top while it lives and gives the place back
  // at the end of the inner scope.
  input_access_c* below = input_access_c::GetTop();
  {
    zrp_access_c access(main_path.c_str(), second_path.c_str());
    EXPECT_EQ(input_access_c::GetTop(), &access);
    EXPECT_EQ(Contents(ifs_file_c("data\\common\\both.txt")), BytesOf("second second second second"));
    EXPECT_EQ(Contents(ifs_file_c("data/common/main_only.txt")),
              BytesOf("from the main pack, from the main pack"));
    std::string path;
    EXPECT_EQ(CauseOf([] { ifs_file_c("data\\common\\neither.txt"); }, &path), file_error_c::cause_does_not_exist);
    EXPECT_EQ(path, "data\\common\\neither.txt");
  }
  EXPECT_EQ(input_access_c::GetTop(), below);
}

TEST_F(zrp_access_test, NamesMatchWithoutCase) {
  zrp_writer_c pack;
  pack.AddStored("data\\common\\x.txt", BytesOf("x"));
  pack.AddStored("Data\\Menu\\Y.TXT", BytesOf("y"));
  zrp_access_c access(Write("data.zrp", pack).c_str(), nullptr);
  for (const char* name : {"DATA\\COMMON\\X.TXT", "data\\common\\x.txt", "Data/Common/X.txt"}) {
    EXPECT_EQ(Contents(ifs_file_c(name)), BytesOf("x")) << name;
  }
  for (const char* name : {"data\\menu\\y.txt", "DATA\\MENU\\Y.TXT"}) {
    EXPECT_EQ(Contents(ifs_file_c(name)), BytesOf("y")) << name;
  }
  // One character short or one too long must miss: the whole name is compared, not a prefix.
  EXPECT_EQ(CauseOf([] { ifs_file_c("data\\common\\x.tx"); }), file_error_c::cause_does_not_exist);
  EXPECT_EQ(CauseOf([] { ifs_file_c("data\\common\\x.txt2"); }), file_error_c::cause_does_not_exist);
}

// Of entries whose names differ only in case each is read by its own
// spelling, in either order in the directory, as twin files on the disk
// are; a spelling that matches none exactly takes the first. Each is a file
// of its own. Across the packs the second still overrides an entry of the
// main pack that differs from its own only in case.
TEST_F(zrp_access_test, AnExactSpellingFindsItsOwnEntry) {
  for (const bool upper_first : {true, false}) {
    SCOPED_TRACE(upper_first ? "Case.txt first" : "case.txt first");
    zrp_writer_c writer;
    const std::pair<const char*, const char*> entries[] = {{"data\\Case.txt", "upper"}, {"data\\case.txt", "lower"}};
    for (size_t i = 0; i < 2; ++i) {
      const auto& entry = entries[upper_first ? i : 1 - i];
      writer.AddStored(entry.first, BytesOf(entry.second));
    }
    zrp_access_c access(Write("data.zrp", writer).c_str(), nullptr);
    EXPECT_EQ(Contents(ifs_file_c("data\\Case.txt")), BytesOf("upper"));
    EXPECT_EQ(Contents(ifs_file_c("data\\case.txt")), BytesOf("lower"));
    // The dots are resolved first, leaving DATA\case.txt. No entry spells the folder that way, so
    // the exact file name decides.
    EXPECT_EQ(Contents(ifs_file_c("DATA\\.\\x\\..\\case.txt")), BytesOf("lower"));
    EXPECT_EQ(Contents(ifs_file_c("data\\CASE.TXT")), BytesOf(upper_first ? "upper" : "lower"));
    // Twins have keys of their own, while a spelling that matches neither exactly shares the key
    // of the entry it resolves to, which is the one written first.
    EXPECT_NE(FileKey("data\\Case.txt"), FileKey("data\\case.txt"));
    EXPECT_EQ(FileKey("data\\CASE.TXT"), FileKey(upper_first ? "data\\Case.txt" : "data\\case.txt"));
  }
  zrp_writer_c main_pack, second_pack;
  main_pack.AddStored("data\\sky\\up.dds", BytesOf("main"));
  second_pack.AddStored("Data\\Sky\\Up.dds", BytesOf("second"));
  zrp_access_c access(Write("main.zrp", main_pack).c_str(), Write("second.zrp", second_pack).c_str());
  EXPECT_EQ(Contents(ifs_file_c("data\\sky\\up.dds")), BytesOf("second"));
}

// A name finds its entry in the spelling loose names take on the disk:
// "." and ".." resolved, case ignored, either separator. The same names
// answer alike from the pack and from the loose tree, and every spelling of
// one entry is one file.
TEST_F(zrp_access_test, EveryNameThatFindsALooseFileFindsItsEntry) {
  const char* const present[] = {
      "data\\probe\\x",          "data\\.\\probe\\x",        "DATA\\.\\PROBE\\.\\X",
      "data\\other\\..\\probe\\x", "data/probe//x",              ".\\data\\probe\\x",
  };
  // The first two resolve to a folder, which is not a file; the third lacks the leading folder;
  // the last resolves to data\probe\y, which was not written.
  const char* const absent[] = {"data\\probe\\x\\..", "data\\probe", "probe\\x", "data\\..\\data\\probe\\y"};
  zrp_writer_c writer;
  writer.AddStored("Data\\Probe\\X", BytesOf("probe"));
  const std::string pack_path = Write("data.zrp", writer);
  velmora_test::WriteFile(folder.Path() / "game" / "data" / "probe" / "x", "probe");
  const path_c back = GetWorkingDirectory();
  // Loose names are looked up from the working directory, so it moves to the folder that holds the
  // tree. The confined names are kept in an optional so that they can be ended before the
  // directory is changed back.
  ChangeDirectory(velmora_test::ProgramPath(folder.Path() / "game").c_str());
  std::optional<confined_file_names_c> game(std::in_place);
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "from the pack" : "loose");
    std::unique_ptr<zrp_access_c> access(packed ? new zrp_access_c(pack_path.c_str(), nullptr) : nullptr);
    for (const char* name : present) {
      EXPECT_EQ(Contents(ifs_file_c(name)), BytesOf("probe")) << name;
      EXPECT_EQ(FileKey(name), FileKey(present[0])) << name;
    }
    for (const char* name : absent)
      EXPECT_EQ(CauseOf([&] { ifs_file_c file(name); }), file_error_c::cause_does_not_exist) << name;
  }
  game.reset();
  ChangeDirectory(back.GetData());
}

// Folders that differ only in case are twins as files are: a file under
// either is found by any spelling, and one rule chooses among twins in the
// pack and on the disk, in both walks: from the first component on, those
// spelled there exactly as asked are kept where any is, and the first of
// the rest (in byte order, the order the pack tool writes) answers.
TEST_F(zrp_access_test, FolderTwinsAnswerAlikeFromThePackAndTheDisk) {
  // Listed in byte order, where upper case sorts before lower: AB, Ab, Dir, dir. The writer is fed
  // in this order, so the first entry in the pack and the first name in byte order on the disk are
  // the same one.
  const std::pair<const char*, const char*> tree[] = {
      {"data\\AB\\C.txt", "AB C"},   {"data\\Ab\\c.txt", "Ab c"}, {"data\\Dir\\f.txt", "upper f"},
      {"data\\Dir\\t.txt", "upper t"}, {"data\\dir\\f.txt", "lower f"}, {"data\\dir\\other.txt", "lower other"},
  };
  const struct {
    const char* name;
    const char* content; // null: missing
  } rows[] = {
      {"data\\dir\\t.txt", "upper t"},     {"data\\DIR\\T.TXT", "upper t"},   {"data\\Dir\\other.txt", "lower other"},
      {"data\\dir\\f.txt", "lower f"},     {"data\\Dir\\f.txt", "upper f"},   {"data\\DIR\\F.TXT", "upper f"},
      {"data\\ab\\c.txt", "Ab c"},         {"data\\ab\\C.txt", "AB C"},       {"data\\AB\\c.txt", "AB C"},
      {"data\\dir\\none.txt", nullptr},
  };
  zrp_writer_c writer;
  for (const auto& [name, content] : tree) {
    writer.AddStored(name, BytesOf(content));
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    velmora_test::WriteFile(folder.Path() / "game" / relative, content);
  }
  const std::string pack_path = Write("data.zrp", writer);
  const path_c back = GetWorkingDirectory();
  ChangeDirectory(velmora_test::ProgramPath(folder.Path() / "game").c_str());
  std::optional<confined_file_names_c> game(std::in_place);
  for (const char* store : {"the pack", "the kernel's walk", "the walk by hand"}) {
    SCOPED_TRACE(store);
    const bool packed = std::string(store) == "the pack";
    // Just the third round walks by hand. The switch is global and is turned on again after the
    // loop, or later tests would go on walking by hand.
    DiskAllowKernelWalk(std::string(store) != "the walk by hand");
    std::unique_ptr<zrp_access_c> access(packed ? new zrp_access_c(pack_path.c_str(), nullptr) : nullptr);
    for (const auto& row : rows) {
      bytes_t read;
      const int cause = CauseOf([&] { read = Contents(ifs_file_c(row.name)); });
      if (row.content == nullptr) {
        EXPECT_EQ(cause, file_error_c::cause_does_not_exist) << row.name;
      } else {
        EXPECT_EQ(cause, -1) << row.name;
        EXPECT_EQ(read, BytesOf(row.content)) << row.name;
      }
    }
  }
  DiskAllowKernelWalk(true);
  game.reset();
  ChangeDirectory(back.GetData());
}

TEST_F(zrp_access_test, EntriesOfEveryKindLoadWhole) {
  const bytes_t large = HalfRandom(300000, 7);
  const bytes_t text = BytesOf(std::string(5000, 'a') + "end");
  zrp_writer_c writer;
  writer.AddStored("empty_stored", {});
  writer.AddDeflated("empty_deflated", {});
  writer.AddStored("stored", text);
  writer.AddDeflated("deflated", text, 9);
  writer.AddDeflated("large", large);
  writer.AddDeflated("incompressible", HalfRandom(1, 1));
  const std::string path = Write("data.zrp", writer);

  zrp_file_c pack(path.c_str());
  // The 300000 bytes pack to about half, which has to exceed one inflate chunk or the reading of
  // several chunks would go untested. The asserts stop the test if the chunk size ever grows past
  // that.
  const zrp_entry_t* entry = pack.Get("large");
  ASSERT_GT(entry->packed_size, zrp_file_c::inflate_chunk); // read in more than one chunk
  ASSERT_LT(entry->packed_size, entry->unpacked_size);
  // Even with no content a zlib stream has a header and a checksum, so this entry has packed bytes
  // to read although it unpacks to nothing.
  EXPECT_EQ(pack.Get("empty_deflated")->unpacked_size, 0u);
  EXPECT_NE(pack.Get("empty_deflated")->packed_size, 0u);

  zrp_access_c access(path.c_str(), nullptr);
  EXPECT_EQ(Contents(ifs_file_c("large")), large);
  EXPECT_EQ(Contents(ifs_file_c("stored")), text);
  EXPECT_EQ(Contents(ifs_file_c("deflated")), text);
  EXPECT_EQ(ifs_file_c("empty_stored").GetSize(), 0u);
  EXPECT_EQ(ifs_file_c("empty_deflated").GetSize(), 0u);
  EXPECT_EQ(access.Open("LARGE")->GetSize(), 300000u);
}

TEST_F(zrp_access_test, SmallBufferIsRefused) {
  zrp_writer_c writer;
  writer.AddStored("a", BytesOf("abcd"));
  zrp_file_c pack(Write("data.zrp", writer).c_str());
  char buffer[4];
  try {
    pack.Load(pack.Get("a"), buffer, 3);
    FAIL() << "no std::length_error";
  } catch (const std::length_error& error) {
    // The text is the signature of Load, so changing the declaration changes what is expected
    // here.
    EXPECT_STREQ(error.what(), "uint zrp_file_c::Load(const zrp_entry_t* _entry, void* _buffer, uint _buffer_size)");
  }
  EXPECT_EQ(pack.Load(pack.Get("a"), buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

// A two-entry archive ("first.txt" stored, "second.txt" deflated) and a
// change that damages it.
struct damage_case_t {
  const char* label;
  std::function<void(bytes_t&)> damage;
  int cause;
};

bytes_t TwoEntryArchive() {
  zrp_writer_c writer;
  writer.AddStored("first.txt", BytesOf("first"));
  writer.AddDeflated("second.txt", BytesOf(std::string(1000, 's')));
  return writer.GetBytes();
}

constexpr size_t first_entry = zrp_writer_c::directory_offset;
// An entry is 16 bytes of fixed fields and then its name with the terminator. sizeof counts that
// terminator, 10 bytes for "first.txt", so the second entry starts 26 bytes after the first.
// Within an entry the tests patch the length at 0, the unpacked size at 4 and the data offset at
// 12.
constexpr size_t second_entry = first_entry + 16 + sizeof("first.txt");

std::string DamageCaseName(const testing::TestParamInfo<damage_case_t>& _info) {
  std::string name = _info.param.label;
  // gtest allows letters, digits and underscores in a parameter name, so "Bad magic" becomes
  // "Badmagic".
  std::erase(name, ' ');
  return name;
}

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class zrp_damage_test : public zrp_access_test, public testing::WithParamInterface<damage_case_t> {};

TEST_P(zrp_damage_test, OpeningFailsWithTheCauseAndThePackPath) {
  bytes_t bytes = TwoEntryArchive();
  GetParam().damage(bytes);
  const std::string path = Write("data.zrp", bytes);
  std::string error_path;
  EXPECT_EQ(CauseOf([&] { zrp_file_c pack(path.c_str()); }, &error_path), GetParam().cause);
  EXPECT_EQ(error_path, path_c(path.c_str()).GetData());
}

// Length 18 leaves two bytes for the name after the fixed 16, so "fi" has no terminator. Length 0
// would not advance to the next entry. A count of 3 runs off the end of a directory that holds
// two. A directory size or entry count of zero is reported as a missing file, unlike the other
// damage.
INSTANTIATE_TEST_SUITE_P(
    Archives, zrp_damage_test,
    testing::Values(
        damage_case_t{"Truncated header", [](bytes_t& _b) { _b.resize(10); }, file_error_c::cause_unspecified},
        damage_case_t{"Bad magic", [](bytes_t& _b) { _b[3] = '3'; }, file_error_c::cause_unknown_format},
        damage_case_t{"Archive larger than file", [](bytes_t& _b) { _b.pop_back(); },
                      file_error_c::cause_unexpected_end_of_file},
        damage_case_t{"Empty directory",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, zrp_writer_c::directory_size_offset, 0); },
                      file_error_c::cause_does_not_exist},
        damage_case_t{"No entries",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, zrp_writer_c::entry_count_offset, 0); },
                      file_error_c::cause_does_not_exist},
        damage_case_t{"Directory larger than file",
                      [](bytes_t& _b) {
                        // Adding the 16 header bytes in 32 bits would wrap to 0 and look as if it
                        // fitted, so this row fails if the size check overflows.
                        zrp_writer_c::Patch32(_b, zrp_writer_c::directory_size_offset, 0xfffffff0u);
                      },
                      file_error_c::cause_unexpected_end_of_file},
        damage_case_t{"More entries than the directory holds",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, zrp_writer_c::entry_count_offset, 3); },
                      file_error_c::cause_invalid_data},
        damage_case_t{"Entry count beyond any directory",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, zrp_writer_c::entry_count_offset, 0xffffffffu); },
                      file_error_c::cause_invalid_data},
        damage_case_t{"Entry length past the directory",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, first_entry, 0x7ffffff0u); },
                      file_error_c::cause_invalid_data},
        damage_case_t{"Entry length inside its own name",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, first_entry, 18); },
                      file_error_c::cause_invalid_data},
        damage_case_t{"Zero entry length", [](bytes_t& _b) { zrp_writer_c::Patch32(_b, first_entry, 0); },
                      file_error_c::cause_invalid_data},
        damage_case_t{"Name runs out of the directory",
                      [](bytes_t& _b) {
                        // One byte less cuts the terminator off the last name, "second.txt", while
                        // the entry's own length still includes it.
                        const uint32 size = zrp_writer_c::Read32(_b, zrp_writer_c::directory_size_offset);
                        zrp_writer_c::Patch32(_b, zrp_writer_c::directory_size_offset, size - 1);
                      },
                      file_error_c::cause_invalid_data}),
    DamageCaseName);

// An entry whose data are damaged fails its own load, with its cause and the
// pack's path; the archive opens and its other entries load.
class zrp_entry_damage_test : public zrp_access_test, public testing::WithParamInterface<damage_case_t> {};

TEST_P(zrp_entry_damage_test, OnlyTheDamagedEntryFails) {
  bytes_t bytes = TwoEntryArchive();
  GetParam().damage(bytes);
  const std::string path = Write("data.zrp", bytes);
  zrp_access_c access(path.c_str(), nullptr);
  // The damaged neighbour does not hinder opening or this read: an entry's data are checked when
  // that entry is asked for.
  EXPECT_EQ(Contents(ifs_file_c("first.txt")), BytesOf("first"));
  std::string error_path;
  std::string message;
  EXPECT_EQ(CauseOf([] { ifs_file_c("second.txt"); }, &error_path, &message), GetParam().cause);
  EXPECT_EQ(error_path, path_c(path.c_str()).GetData());
  EXPECT_EQ(message, EntryMessage(path, "second.txt", GetParam().cause));

  zrp_file_c pack(path.c_str());
  const zrp_entry_t* entry = pack.Get("second.txt");
  char buffer[16];
  EXPECT_EQ(CauseOf([&] { pack.GetSize(entry); }, nullptr, &message), GetParam().cause);
  EXPECT_EQ(message, EntryMessage(path, "second.txt", GetParam().cause));
  // The buffer holds 16 bytes and the entry claims far more, yet the error is the file error and
  // not the std::length_error for a short buffer, so the entry is checked before the buffer.
  EXPECT_EQ(CauseOf([&] { pack.Load(entry, buffer, sizeof(buffer)); }, nullptr, &message), GetParam().cause);
  EXPECT_EQ(message, EntryMessage(path, "second.txt", GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, zrp_entry_damage_test,
    testing::Values(
        damage_case_t{"Data past the end of the file",
                      [](bytes_t& _b) {
                        // The data now start four bytes before the end of the file. A zlib stream
                        // is longer than that, so the entry reaches past the end.
                        zrp_writer_c::Patch32(_b, second_entry + 12, uint32(_b.size()) - 4);
                      },
                      file_error_c::cause_unexpected_end_of_file},
        damage_case_t{"Unpacked size beyond what deflate can give",
                      [](bytes_t& _b) { zrp_writer_c::Patch32(_b, second_entry + 4, 0x7fffffffu); },
                      file_error_c::cause_invalid_data}),
    DamageCaseName);

// Compressed entries whose stream disagrees with the directory.
struct stream_case_t {
  const char* label;
  std::function<bytes_t()> packed;
  uint32 unpacked_size;
};

const bytes_t sample = BytesOf(std::string(3000, 'q') + "tail");

class zrp_stream_test : public zrp_access_test, public testing::WithParamInterface<stream_case_t> {};

TEST_P(zrp_stream_test, LoadingFailsAsInvalidData) {
  zrp_writer_c writer;
  // AddRaw takes the packed bytes and the claimed size as given, which lets the two disagree.
  writer.AddRaw("entry", GetParam().packed(), GetParam().unpacked_size);
  const std::string path = Write("data.zrp", writer);
  zrp_file_c pack(path.c_str());
  const zrp_entry_t* entry = pack.Get("entry");
  ASSERT_FALSE(entry->IsStored());
  // Sixteen bytes of 0xcc follow the claimed size. Load is told the claimed size alone, so a
  // stream that gives more than it claims would show by overwriting them.
  bytes_t buffer(entry->unpacked_size + 16, 0xcc);
  std::string error_path;
  std::string message;
  EXPECT_EQ(CauseOf([&] { pack.Load(entry, buffer.data(), uint(entry->unpacked_size)); }, &error_path, &message),
            file_error_c::cause_invalid_data);
  EXPECT_EQ(error_path, path_c(path.c_str()).GetData());
  EXPECT_EQ(message, EntryMessage(path, "entry", file_error_c::cause_invalid_data));
  for (size_t i = entry->unpacked_size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xcc) << i;
}

// The sample is 3004 bytes. Claiming 3005 leaves the output one byte short, and claiming 3003
// leaves the stream unfinished with the buffer full. The chunk row has 400000 bytes against a
// claim of 300000, so the surplus comes to light after more than one read of the pack.
INSTANTIATE_TEST_SUITE_P(
    Entries, zrp_stream_test,
    testing::Values(
        stream_case_t{"InflatesShort", [] { return zrp_writer_c::Deflate(sample); }, uint32(sample.size() + 1)},
        stream_case_t{"InflatesLong", [] { return zrp_writer_c::Deflate(sample); }, uint32(sample.size() - 1)},
        stream_case_t{"InflatesLongAcrossChunks", [] { return zrp_writer_c::Deflate(HalfRandom(400000, 3)); },
                      300000},
        stream_case_t{"TrailingBytes",
                      [] {
                        bytes_t packed = zrp_writer_c::Deflate(sample);
                        packed.push_back(0);
                        return packed;
                      },
                      uint32(sample.size())},
        stream_case_t{"TruncatedStream",
                      [] {
                        bytes_t packed = zrp_writer_c::Deflate(sample);
                        // A zlib stream ends with a four-byte checksum. Dropping three bytes
                        // leaves the data whole, so the size alone would look right and the
                        // missing end must be noticed.
                        packed.resize(packed.size() - 3);
                        return packed;
                      },
                      uint32(sample.size())},
        stream_case_t{"BadChecksum",
                      [] {
                        bytes_t packed = zrp_writer_c::Deflate(sample);
                        // Flips one bit of the stored checksum: the data unpack to the right size
                        // and still must be refused.
                        packed.back() ^= 1;
                        return packed;
                      },
                      uint32(sample.size())},
        stream_case_t{"NotZlib", [] { return BytesOf("this is not a zlib stream"); }, 30}),
    [](const testing::TestParamInfo<stream_case_t>& _info) { return _info.param.label; });

TEST_F(zrp_access_test, RunningOutOfMemoryWhileInflatingReadsBadAllocation) {
  zrp_writer_c writer;
  writer.AddDeflated("packed", sample);
  zrp_access_c access(Write("data.zrp", writer).c_str(), nullptr);
  inflate_out_of_memory = true;
  try {
    ifs_file_c file("packed");
    ADD_FAILURE() << "no std::bad_alloc";
  } catch (const std::bad_alloc& error) {
    // libstdc++'s plain std::bad_alloc describes itself as "std::bad_alloc", so this text has to
    // come from an exception that carries its own.
    EXPECT_STREQ(error.what(), "bad allocation");
  }
  inflate_out_of_memory = false;
  EXPECT_EQ(Contents(ifs_file_c("packed")), sample);
}

// An entry may unpack to a thousand times its packed size: what it
// unpacks to is asked for before anything is inflated.
TEST_F(zrp_access_test, AnEntryThatUnpacksPastTheMemoryCeilingIsRefusedBeforeInflating) {
  zrp_writer_c writer;
  writer.AddDeflated("zeros", bytes_t(32u << 20, 0), 9);
  writer.AddDeflated("packed", sample);
  zrp_access_c access(Write("data.zrp", writer).c_str(), nullptr);
  // Set after the pack is open, so its directory does not use up the 8 MiB. The zeros unpack to 32
  // MiB and go past it, though packed they take far less.
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8u << 20));
  const size_t held = memory_ceiling_c::GetHeld();
  EXPECT_THROW(ifs_file_c("zeros"), memory_ceiling_error_c);
  EXPECT_LT(memory_ceiling_c::GetHeld(), held + (1u << 20));
  // A small entry still loads under the same ceiling, so the refused request is not left counted.
  EXPECT_EQ(Contents(ifs_file_c("packed")), sample);
}

// A pack that shrank after it was opened fails the read of an entry past
// its new end: that error too names the entry after the pack.
TEST_F(zrp_access_test, AReadOfThePackThatFailsNamesTheEntry) {
  const std::string path = Write("data.zrp", TwoEntryArchive());
  zrp_access_c access(path.c_str(), nullptr);
  // The directory takes 26 + 27 = 53 bytes, so a cut 40 bytes into it removes the data of both
  // entries. The open pack still has the directory in memory and finds the entry; reading its data
  // is what fails, with the unspecified cause rather than the end-of-file cause of an entry whose
  // declared range does not fit.
  std::filesystem::resize_file(path, zrp_writer_c::directory_offset + 40);
  std::string message;
  EXPECT_EQ(CauseOf([] { ifs_file_c("second.txt"); }, nullptr, &message), file_error_c::cause_unspecified);
  EXPECT_EQ(message, EntryMessage(path, "second.txt", file_error_c::cause_unspecified));
}

// The game's packs at its start: with neither on the disk it reads the
// loose tree and says nothing; a pack that is there but does not open (or
// one of the two missing) leaves it on the loose files too, and says which
// pack and why.
TEST_F(zrp_access_test, GamePacksThatDoNotOpenAreToldWithWhy) {
  zrp_writer_c writer;
  writer.AddStored("data\a.txt", BytesOf("a"));
  const bytes_t good = writer.GetBytes();
  const auto patched = [&](size_t _offset, uint32 _value) {
    bytes_t bytes = good;
    zrp_writer_c::Patch32(bytes, _offset, _value);
    return bytes;
  };
  bytes_t bad_magic = good;
  bad_magic[3] = '3';
  const std::string main_path = PathOf("data.zrp");
  const std::string second_path = PathOf("data2.zrp");
  enum class kind_e { missing, folder, bytes };
  struct case_t {
    const char* what;
    kind_e main;
    bytes_t main_bytes;
    kind_e second;
    // Empty: the packs open and nothing is told.
    std::string told;
  };
  const auto told = [](const std::string& _pack, const std::string& _why) {
    return "pack archive \"" + _pack + "\" is not read: " + _why + "; the game reads the loose files instead";
  };
  const case_t cases[] = {
      {"neither pack", kind_e::missing, {}, kind_e::missing, ""},
      {"both packs", kind_e::bytes, good, kind_e::bytes, ""},
      {"a folder", kind_e::folder, {}, kind_e::bytes, told(main_path, "it is not a file")},
      {"an empty file", kind_e::bytes, {}, kind_e::bytes,
       told(main_path, "it ends inside its header (Unspecified error)")},
      {"no pack", kind_e::bytes, bad_magic, kind_e::bytes, told(main_path, "it is no pack archive (Unknown file format)")},
      {"a directory past its end", kind_e::bytes, patched(zrp_writer_c::directory_size_offset, 0xfffffff0u),
       kind_e::bytes, told(main_path, "its header claims more bytes than the file holds (Unexpected end of file)")},
      {"no entries", kind_e::bytes, patched(zrp_writer_c::entry_count_offset, 0), kind_e::bytes,
       told(main_path, "its directory holds no entries (File does not exist)")},
      {"a damaged directory", kind_e::bytes, patched(zrp_writer_c::entry_count_offset, 3), kind_e::bytes,
       told(main_path, "its directory is damaged (Invalid file data)")},
      {"the second pack missing", kind_e::bytes, good, kind_e::missing, told(second_path, "it is missing")},
      {"the main pack missing", kind_e::missing, {}, kind_e::bytes, told(main_path, "it is missing")},
  };
  input_access_c* below = input_access_c::GetTop();
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(main_path);
    std::filesystem::remove_all(second_path);
    if (c.main == kind_e::folder) std::filesystem::create_directory(main_path);
    if (c.main == kind_e::bytes) Write("data.zrp", c.main_bytes);
    if (c.second == kind_e::bytes) Write("data2.zrp", good);
    // Preset so that a call that leaves the string alone fails the rows where nothing is to be
    // told.
    std::string said = "not set";
    const std::unique_ptr<zrp_access_c> packs = OpenGamePacks(main_path.c_str(), second_path.c_str(), said);
    EXPECT_EQ(said, c.told);
    // An empty message is not enough: with neither pack on the disk nothing is told and nothing is
    // opened either.
    const bool open = c.main == kind_e::bytes && c.second == kind_e::bytes && c.told.empty();
    EXPECT_EQ(packs != nullptr, open);
    EXPECT_EQ(input_access_c::GetTop(), open ? packs.get() : below);
  }
}

// The directory stays in memory as long as the game runs: one that would
// take it past the ceiling is refused before it is read, naming the pack.
TEST_F(zrp_access_test, ADirectoryPastTheMemoryCeilingIsRefusedBeforeItIsRead) {
  zrp_writer_c writer;
  writer.AddStored(std::string(16u << 20, 'n'), BytesOf("x"));
  const std::string path = Write("data.zrp", writer);
  const memory_ceiling_c::scope_c ceiling(memory_ceiling_c::AboveNow(8u << 20));
  const size_t held = memory_ceiling_c::GetHeld();
  memory_ceiling_c::ResetPeak();
  try {
    zrp_file_c pack(path.c_str());
    ADD_FAILURE() << "no memory_ceiling_error_c";
  } catch (const memory_ceiling_error_c& error) {
    EXPECT_NE(std::string(error.what()).find(path_c(path.c_str()).GetStdString()), std::string::npos) << error.what();
  }
  // The held amount shows that nothing stays behind; the peak also catches a buffer that was
  // allocated and freed again before the error left the constructor.
  EXPECT_LT(memory_ceiling_c::GetHeld(), held + (1u << 20));
  EXPECT_LT(memory_ceiling_c::GetPeak(), held + (4u << 20));
}

TEST_F(zrp_access_test, FailedConstructionLeavesStackAndDirectoryAsBefore) {
  zrp_writer_c writer;
  writer.AddStored("a", BytesOf("a"));
  const std::string main_path = Write("data.zrp", writer);
  const std::string missing = PathOf("data2.zrp");

  // Makes scenes the current folder, to which MakeFullPath joins a bare name. A living access
  // suspends that, so a constructor that fails has to leave the joining in force.
  directory_cache_c current("scenes\\s1.lws");
  input_access_c* below = input_access_c::GetTop();
  // The main pack opens and the second is missing, so the constructor fails half way and has to
  // undo what it did for the first.
  EXPECT_EQ(CauseOf([&] { zrp_access_c access(main_path.c_str(), missing.c_str()); }),
            file_error_c::cause_does_not_exist);
  EXPECT_EQ(CauseOf([&] { zrp_access_c access(missing.c_str(), nullptr); }), file_error_c::cause_does_not_exist);
  EXPECT_EQ(input_access_c::GetTop(), below);
  EXPECT_STREQ(MakeFullPath("x.png").GetData(), "scenes\\x.png");

  {
    zrp_access_c access(main_path.c_str(), nullptr);
    EXPECT_STREQ(MakeFullPath("x.png").GetData(), "x.png"); // names are taken unchanged while it exists
  }
  EXPECT_STREQ(MakeFullPath("x.png").GetData(), "scenes\\x.png");
}

} // namespace
