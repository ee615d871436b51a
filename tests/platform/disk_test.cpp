/*
 * Checks the disk calls against a real temporary folder, giving them backslash names in mixed case
 * and comparing the results with what the standard filesystem library finds there. The fixture
 * builds a small tree before each test, and each test adds the twins, links or pipes it needs.
 * Lookup comes first, through DiskResolvePath alone; the reading, writing and directory tests then
 * rely on the same matching through handles and error codes. Failures are expected as negative
 * errno-style values, so a handle counts as open from zero up. The tree holds names that differ
 * only in case, which needs a case-sensitive file system.
 */
#include "platform/disk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "support/disk_tree.h"
#include "support/fifo_reader.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using velmora_test::ProgramPath;
using velmora_test::WriteFile;

class DiskTree : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(root() / "data/menu/scripts/missions.txt", "missions");
    WriteFile(root() / "data/Readme.TXT", "readme");
    // A folder with a file's extension: refusing to open it must come from what it is, not from
    // how its name looks.
    fs::create_directories(root() / "data/folder.txt");
  }
  const fs::path& root() const { return folder.Path(); }
  // Only the relative part is in the test's own spelling; the root goes through ProgramPath.
  std::string Program(const char* _relative) const { return ProgramPath(root()) + "\\" + _relative; }

  // Google Test makes a new fixture object for each test, so what one test writes here is not seen
  // by the next.
  velmora_test::temp_folder_c folder;
};

TEST_F(DiskTree, EveryComponentIsFoundWhateverItsCase) {
  // Separators and dot components come through one for one: the doubled backslash stays a doubled
  // slash, and ".." is not folded away. From the first component that does not exist, here "new",
  // the asked spelling is kept, and a trailing separator stays.
  const struct {
    const char* program;
    const char* disk;
  } cases[] = {
      {"DATA\\MENU\\SCRIPTS\\missions.txt", "data/menu/scripts/missions.txt"},
      {"Data\\Menu\\Scripts\\MISSIONS.TXT", "data/menu/scripts/missions.txt"},
      {"data\\readme.txt", "data/Readme.TXT"},
      {"data\\\\.\\MENU\\..\\readme.txt", "data//./menu/../Readme.TXT"},
      {"DATA\\new\\FILE.txt", "data/new/FILE.txt"},
      {"DATA\\menu\\", "data/menu/"},
  };
  // Compared as strings, since comparing fs::path objects would treat a doubled slash as a single
  // one.
  for (const auto& test : cases)
    EXPECT_EQ(DiskResolvePath(Program(test.program).c_str()), (root() / test.disk).string()) << test.program;
}

// Of names that differ only in case, the one spelled as asked answers, so
// each can be reached; a spelling that matches none exactly gets the
// smallest in byte order, whatever the folder's order. Twin folders are
// all searched: a file under either is found, and from the first component
// on, those spelled exactly as asked are kept where any is.
TEST_F(DiskTree, AnExactSpellingFindsItsOwnTwin) {
  // In byte order capitals come before small letters, so these sort as B.TXT, B.txt, b.txt. Asking
  // for b.Txt matches none exactly and gets B.TXT.
  WriteFile(root() / "twin/b.txt", "lower");
  WriteFile(root() / "twin/B.TXT", "upper");
  WriteFile(root() / "twin/B.txt", "mixed");
  WriteFile(root() / "Dir/f.txt", "upper folder");
  WriteFile(root() / "dir/f.txt", "lower folder");
  // Asking for dir\t.txt must leave the exactly spelled folder, as only its twin holds the file;
  // dir\new.txt is in neither, so it stays in dir.
  WriteFile(root() / "Dir/t.txt", "only in the upper folder");
  // Asked as ab, neither folder is exact. Then c.txt picks Ab, where the file's spelling is exact,
  // although AB sorts first; C.TXT is exact in neither, so the smaller AB wins.
  WriteFile(root() / "AB/C.txt", "AB C");
  WriteFile(root() / "Ab/c.txt", "Ab c");
  const struct {
    const char* program;
    const char* disk;
  } cases[] = {
      {"TWIN\\b.txt", "twin/b.txt"},   {"twin\\B.txt", "twin/B.txt"}, {"twin\\B.TXT", "twin/B.TXT"},
      {"TWIN\\b.Txt", "twin/B.TXT"},   {"twin\\b.TXT", "twin/B.TXT"}, {"dir\\F.TXT", "dir/f.txt"},
      {"Dir\\f.txt", "Dir/f.txt"},     {"DIR\\f.txt", "Dir/f.txt"}, {"dir\\t.txt", "Dir/t.txt"},
      {"ab\\c.txt", "Ab/c.txt"},       {"ab\\C.TXT", "AB/C.txt"},   {"dir\\new.txt", "dir/new.txt"},
  };
  for (const auto& test : cases)
    EXPECT_EQ(DiskResolvePath(Program(test.program).c_str()), (root() / test.disk).string()) << test.program;
}

TEST_F(DiskTree, ReadingFindsFilesAndRefusesFolders) {
  int handle = DiskOpenForReading(Program("DATA\\MENU\\SCRIPTS\\Missions.txt").c_str());
  ASSERT_GE(handle, 0);
  // Larger than the eight bytes in the file, so the read comes back short and the zero after them
  // ends the string for the comparison.
  char buffer[16] = {};
  EXPECT_EQ(DiskRead(handle, buffer, sizeof(buffer)), 8);
  EXPECT_STREQ(buffer, "missions");
  EXPECT_EQ(DiskSeek(handle, 0, 2), 8);
  EXPECT_EQ(DiskClose(handle), 0);

  // POSIX lets a folder be opened for reading, so the call has to refuse it itself, with the same
  // code as for an absent file.
  EXPECT_EQ(DiskOpenForReading(Program("data\\FOLDER.TXT").c_str()), -ENOENT);
  EXPECT_EQ(DiskOpenForReading(Program("data\\menu").c_str()), -ENOENT);
  EXPECT_EQ(DiskOpenForReading(Program("data\\absent.txt").c_str()), -ENOENT);
}

TEST_F(DiskTree, WritingLandsInTheExistingFolderWhateverItsCase) {
  // The file is new but its folders exist in small letters; a second DATA tree beside them would
  // mean the lookup was skipped.
  int handle = DiskOpenForWriting(Program("DATA\\MENU\\out.bin").c_str());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(DiskWrite(handle, "xyz", 3), 3);
  EXPECT_EQ(DiskClose(handle), 0);
  EXPECT_EQ(fs::file_size(root() / "data/menu/out.bin"), 3u);
  EXPECT_FALSE(fs::exists(root() / "DATA"));

  // A new last component keeps the spelling asked for, and removal finds it again under another.
  EXPECT_EQ(DiskMakeDirectory(Program("DATA\\Made").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(root() / "data/Made"));
  EXPECT_EQ(DiskRemoveDirectory(Program("data\\MADE").c_str()), 0);
  EXPECT_FALSE(fs::exists(root() / "data/Made"));
}

// Writing goes into a regular file under its own name or nowhere: a link in
// its place (to a file, to nothing) is not followed, so the file it leads
// to is left alone and none is made where it points; a FIFO, with or
// without a reader, is refused at once (nothing waits for a reader, nothing
// goes into the pipe); nothing refused is truncated.
TEST_F(DiskTree, WritingTakesOnlyARegularFileUnderItsOwnName) {
  using opener_t = int (*)(const char*);
  const struct {
    const char* what;
    opener_t open;
    bool appends;
  } openers[] = {{"writing", DiskOpenForWriting, false}, {"appending", DiskOpenForAppending, true}};
  const fs::path outside = root() / "outside";
  const struct {
    const char* what;
    // Returns a reader just for the FIFO cases; null tells the loop there is no pipe to check.
    std::function<std::unique_ptr<velmora_test::fifo_reader_c>(const fs::path&)> make;
    int refusal;  // 0: written
  } cases[] = {
      {"no file", [](const fs::path&) { return nullptr; }, 0},
      {"a regular file",
       [](const fs::path& _name) {
         WriteFile(_name, "old ");
         return nullptr;
       },
       0},
      {"a link to a file",
       [&](const fs::path& _name) {
         fs::create_symlink(outside / "kept.txt", _name);
         return nullptr;
       },
       disk_not_regular},
      {"a link to nothing",
       [&](const fs::path& _name) {
         // made.txt is never created by the test, so its presence later would mean the link was
         // followed.
         fs::create_symlink(outside / "made.txt", _name);
         return nullptr;
       },
       disk_not_regular},
      {"a FIFO without a reader",
       [](const fs::path& _name) {
         return std::make_unique<velmora_test::fifo_reader_c>(_name, velmora_test::fifo_reader_c::reader_late);
       },
       disk_not_regular},
      {"a FIFO with a reader",
       [](const fs::path& _name) {
         return std::make_unique<velmora_test::fifo_reader_c>(_name, velmora_test::fifo_reader_c::reader_at_once);
       },
       disk_not_regular},
      {"a folder",
       [](const fs::path& _name) {
         fs::create_directory(_name);
         return nullptr;
       },
       EISDIR},
  };
  for (const auto& opener : openers) {
    for (const auto& test : cases) {
      SCOPED_TRACE(std::string(opener.what) + " to " + test.what);
      // Both places are rebuilt for each pair, as the last one may have left a file, link, FIFO or
      // folder under the name. Removing a link does not touch its target.
      fs::remove_all(outside);
      WriteFile(outside / "kept.txt", "kept");
      const fs::path name = root() / "teren.k7s";
      fs::remove_all(name);
      std::unique_ptr<velmora_test::fifo_reader_c> fifo = test.make(name);
      // Taken before the open, which may create the file; it decides whether appending should find
      // "old " in front.
      const bool existed = fs::exists(name);
      const int handle = opener.open(ProgramPath(name).c_str());
      // A target accepted by mistake is still written to, so the damage shows in the checks below.
      if (handle >= 0) {
        EXPECT_EQ(DiskWrite(handle, "new", 3), 3);
        EXPECT_EQ(DiskClose(handle), 0);
      }
      if (fifo != nullptr) {
        EXPECT_EQ(fifo->Stop(), 0u);
      }
      if (test.refusal == 0) {
        EXPECT_GE(handle, 0);
        std::ifstream file(name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, existed && opener.appends ? "old new" : "new");
      } else {
        EXPECT_EQ(handle, -test.refusal);
      }
      // Checked after accepted opens too: an empty text would show truncation, "new" a write
      // through the link.
      std::ifstream kept(outside / "kept.txt", std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "kept");
      EXPECT_FALSE(fs::exists(outside / "made.txt"));
    }
  }
}

TEST_F(DiskTree, RelativeNamesStartAtTheWorkingDirectory) {
  // The working directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECT, which lets a failing one still reach that step.
  std::string previous = DiskGetWorkingDirectory();
  ASSERT_EQ(DiskChangeDirectory(ProgramPath(root()).c_str()), 0);
  // Canonical form, because the system reports the directory with links resolved, and the
  // temporary folder may lie behind one.
  EXPECT_EQ(fs::path(DiskGetWorkingDirectory()), fs::canonical(root()));
  int handle = DiskOpenForReading("Data\\Readme.txt");
  EXPECT_GE(handle, 0);
  if (handle >= 0)
    DiskClose(handle);
  // A relative name resolves to a relative one; the working directory is not put in front.
  EXPECT_EQ(DiskResolvePath("DATA\\menu"), "data/menu");
  ASSERT_EQ(DiskChangeDirectory(previous.c_str()), 0);
}

} // namespace
