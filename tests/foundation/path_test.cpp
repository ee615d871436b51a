/*
 * Pins down how path text is normalised, combined, split, compared and confined to a folder tree,
 * mostly through tables that one loop runs row by row. Some functions also depend on a current
 * directory kept outside the path objects: SetCurrentPath changes it, MakeFullPath, full_path_c
 * and MakeCanonicalPath resolve names against it, and directory_cache_c objects save and restore
 * it in stack order. Tests that use it run in a fixture which wraps each of them in an entry of
 * its own; the purely textual tests need none.
 */
#include "foundation/path.h"

#include "foundation/file_access.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct text_case_t {
  const char* input;
  const char* expected;
};

// Both kinds of slash count as separators. Three backslashes before x leave two, as network names
// need, while a single leading one stays single. A trailing separator is kept.
TEST(PathNormalize, SeparatorsBecomeSingleBackslashesExceptALeadingPair) {
  const text_case_t cases[] = {
      {"", ""},
      {"a//b", "a\\b"},
      {"a\\\\\\b", "a\\b"},
      {"a/b/", "a\\b\\"},
      {"\\\\server\\\\x", "\\\\server\\x"},
      {"\\\\\\x", "\\\\x"},
      {"//server/share", "\\\\server\\share"},
      {"/x", "\\x"},
      {"Data/Menu/x.txt", "Data\\Menu\\x.txt"},
  };
  for (const text_case_t& test : cases) {
    // Text can enter a path by three constructors and by assignment, and each route must normalise
    // it.
    EXPECT_STREQ(path_c(test.input).GetData(), test.expected) << test.input;
    EXPECT_STREQ(path_c(std::string(test.input)).GetData(), test.expected) << test.input;
    EXPECT_STREQ(path_c(string_c(test.input)).GetData(), test.expected) << test.input;
    path_c assigned;
    assigned = test.input;
    EXPECT_STREQ(assigned.GetData(), test.expected) << test.input;
  }
  // The variable gives the null a type, so the C string constructor is the one tested.
  const char* null_text = nullptr;
  EXPECT_STREQ(path_c(null_text).GetData(), "");
}

TEST(PathNormalize, CopyingKeepsTextAndAppendingDoesNotNormalize) {
  path_c path("a\\b");
  // Appending works on the raw text, so a caller that adds separators has to call Normalize
  // afterwards. Until then even a copy carries the double slash along.
  path += "//c";
  EXPECT_STREQ(path.GetData(), "a\\b//c");
  path_c copy(path);
  EXPECT_STREQ(copy.GetData(), "a\\b//c");
  copy.Normalize();
  EXPECT_STREQ(copy.GetData(), "a\\b\\c");
}

// A null expected marks a combination that must fail; the loop then leaves the text of the base
// unchecked.
struct combine_case_t {
  const char* relative;
  const char* base;
  bool succeeds;
  const char* expected;
};

TEST(CombinePath, AppliesDotGroupsAndAbsoluteNames) {
  const combine_case_t cases[] = {
      {"x", "data\\", true, "data\\x"},
      {".\\x", "data\\", true, "data\\x"},
      {"..\\x", "data\\menu\\", true, "data\\x"},
      {"...\\x", "a\\b\\c\\", true, "a\\x"},
      {"..\\x", "", true, "..\\x"},
      {"..\\..\\x", "", true, "..\\..\\x"},
      {"..\\..\\..\\t\\a.png", "data\\scenes\\", true, "..\\t\\a.png"},
      {"..\\x", "a\\", true, "x"},
      {"..\\x", "..\\", true, "..\\..\\x"},
      {"..\\..", "a\\b\\c\\", true, "a\\"},
      {".\\\\.\\x", "d\\", true, "d\\x"},
      {"", "data\\", true, "data\\"},
      {"\\abs\\x", "data\\", true, "\\abs\\x"},
      {"c:x", "data\\", true, "c:x"},
      {".x", "data\\", false, nullptr},
      {"..x", "data\\", false, nullptr},
  };
  for (const combine_case_t& test : cases) {
    // CombinePath writes its result into the base, so each row needs a fresh one.
    path_c base(test.base);
    EXPECT_EQ(CombinePath(path_c(test.relative), base), test.succeeds) << test.relative << " onto " << test.base;
    if (test.expected) {
      EXPECT_STREQ(base.GetData(), test.expected) << test.relative << " onto " << test.base;
    }
  }
}

TEST(PathMakeAbsolute, LeavesThePathAloneWhenTheBaseIsEmptyOrTheCombinationFails) {
  path_c path("..\\x");
  EXPECT_TRUE(path.MakeAbsolute("data\\menu\\"));
  EXPECT_STREQ(path.GetData(), "data\\x");

  // A caller can go on using the path after a false result: neither a failed combination nor an
  // empty or null base alters it.
  path_c failing("..x");
  EXPECT_FALSE(failing.MakeAbsolute("a\\b\\"));
  EXPECT_STREQ(failing.GetData(), "..x");
  EXPECT_FALSE(failing.MakeAbsolute(""));
  EXPECT_FALSE(failing.MakeAbsolute(nullptr));
  EXPECT_STREQ(failing.GetData(), "..x");
}

// The base matches in any case and with or without its closing separator, but only as whole folder
// names: dat begins data\menu without being a folder of it. A path equal to the base leaves empty
// text, and a failed call leaves the path as it was.
TEST(PathMakeRelative, KeepsTheRestInsideTheBaseFolderOnly) {
  const struct {
    const char* path;
    const char* base;
    bool succeeds;
    const char* expected;
  } cases[] = {
      {"data\\menu\\a.txt", "data\\", true, "menu\\a.txt"},
      {"data\\menu\\a.txt", "data", true, "menu\\a.txt"},
      {"DATA\\menu\\a.txt", "data/", true, "menu\\a.txt"},
      {"data\\menu\\a.txt", "dat", false, "data\\menu\\a.txt"},
      {"data", "data\\", true, ""},
      {"da", "data", false, "da"},
  };
  for (const auto& test : cases) {
    path_c path(test.path);
    EXPECT_EQ(path.MakeRelative(test.base), test.succeeds) << test.path << " / " << test.base;
    EXPECT_STREQ(path.GetData(), test.expected) << test.path << " / " << test.base;
  }
}

// The four parts joined give the path back, because the drive keeps its colon, the folder its
// closing separator and the extension its dot. Only a dot after the last separator starts an
// extension, so x.y\z has none, while .hidden is all extension and has an empty name.
TEST(PathSplit, PartsFollowTheLastSeparatorAndTheLastDot) {
  const struct {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"c:\\data\\menu\\a.b.txt", "c:", "\\data\\menu\\", "a.b", ".txt"},
      {"data\\x", "", "data\\", "x", ""},
      {"x.y\\z", "", "x.y\\", "z", ""},
      {"c:x.", "c:", "", "x", "."},
      {".hidden", "", "", "", ".hidden"},
      {"", "", "", "", ""},
  };
  for (const auto& test : cases) {
    string_c drive, folder, name, extension;
    path_c(test.path).Split(drive, folder, name, extension);
    EXPECT_STREQ(drive.GetData(), test.drive) << test.path;
    EXPECT_STREQ(folder.GetData(), test.folder) << test.path;
    EXPECT_STREQ(name.GetData(), test.name) << test.path;
    EXPECT_STREQ(extension.GetData(), test.extension) << test.path;
  }

  path_c path("c:\\data\\a.txt");
  // The flags say which of drive, folder, name and extension the path keeps; here the first and
  // the last are dropped.
  path.Split(false, true, true, false);
  EXPECT_STREQ(path.GetData(), "\\data\\a");

  string_c drive, folder, name, extension;
  // The name part is cut at 255 characters, so 45 of the 300 letters are lost without an error.
  path_c(std::string(300, 'n') + ".e").Split(drive, folder, name, extension);
  EXPECT_EQ(name.GetLength(), 255u);
}

TEST(PathMake, AddsSeparatorColonAndDotWhereMissing) {
  path_c path;
  // No separator is put after the drive, so a folder without a leading one gives c:data and not
  // c:\data. Null and empty parts add neither text nor punctuation.
  path.Make("c", "data/menu", "a", "txt");
  EXPECT_STREQ(path.GetData(), "c:data\\menu\\a.txt");
  path.Make(nullptr, "data\\", "a", ".txt");
  EXPECT_STREQ(path.GetData(), "data\\a.txt");
  path.Make("", "", "a", nullptr);
  EXPECT_STREQ(path.GetData(), "a");
  // A cut path would silently name another file.
  path.Make(nullptr, std::string(300, 'f').c_str(), "a", "txt");
  EXPECT_STREQ(path.GetData(), "");
}

// Each test starts with an empty current directory and leaves the one it found.
class CurrentPathTest : public ::testing::Test {
protected:
  // The default constructor saves the current directory and makes it empty; TearDown restores it.
  // Entries form a stack, so a test has to end its own entries first, or this one is not on top
  // when it is deleted.
  void SetUp() override { isolation = new directory_cache_c; }
  void TearDown() override { delete isolation; }
  directory_cache_c* isolation = nullptr;
};

TEST_F(CurrentPathTest, FullPathsResolveAgainstTheCurrentDirectory) {
  EXPECT_STREQ(MakeFullPath("Data/Menu/x.txt").GetData(), "Data\\Menu\\x.txt");
  // The folder is stored normalised and closed with a separator, so names can be combined straight
  // onto it.
  SetCurrentPath("data/scenes");
  EXPECT_STREQ(GetCurrentPath().GetData(), "data\\scenes\\");
  EXPECT_STREQ(MakeFullPath("tex\\a.png").GetData(), "data\\scenes\\tex\\a.png");
  EXPECT_STREQ(full_path_c("..\\a.png").GetData(), "data\\a.png");
  // A failed combination keeps the name as given.
  EXPECT_STREQ(MakeFullPath(".x").GetData(), ".x");
  // A relative name goes down from the current folder instead of replacing it. A drive does
  // replace it, and a bare c: gets no closing separator.
  SetCurrentPath("sub");
  EXPECT_STREQ(GetCurrentPath().GetData(), "data\\scenes\\sub\\");
  SetCurrentPath("c:");
  EXPECT_STREQ(GetCurrentPath().GetData(), "c:");
}

TEST_F(CurrentPathTest, SavedDirectoriesNestAndRestore) {
  {
    // Given the path of a file, the entry makes the folder of that file current, so names found in
    // the file resolve beside it.
    directory_cache_c scene(path_c("data\\scenes\\s1.lws"));
    EXPECT_STREQ(MakeFullPath("tex\\a.png").GetData(), "data\\scenes\\tex\\a.png");
    {
      directory_cache_c texture;
      EXPECT_STREQ(MakeFullPath("tex\\a.png").GetData(), "tex\\a.png");
    }
    EXPECT_STREQ(GetCurrentPath().GetData(), "data\\scenes\\");
    {
      // An empty path differs from no argument: it keeps the current directory, where the default
      // constructor above clears it.
      directory_cache_c same(path_c(""));
      EXPECT_STREQ(GetCurrentPath().GetData(), "data\\scenes\\");
    }
  }
  EXPECT_STREQ(MakeFullPath("tex\\a.png").GetData(), "tex\\a.png");
}

TEST_F(CurrentPathTest, OutOfOrderEndRaisesAndStillRestores) {
  SetCurrentPath("start");
  // Heap objects, because scoped ones would end in the right order by themselves.
  auto* outer = new directory_cache_c(path_c("a\\f.txt"));
  auto* inner = new directory_cache_c(path_c("b\\g.txt"));
  try {
    // The storage is released even though the destructor throws, so outer must not be deleted
    // again.
    delete outer;
    ADD_FAILURE() << "destroying the lower entry first must raise";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "directory_cache_c::~directory_cache_c()");
  }
  EXPECT_STREQ(GetCurrentPath().GetData(), "b\\");
  // The remaining entry is the top and brings back what was current first.
  delete inner;
  EXPECT_STREQ(GetCurrentPath().GetData(), "start\\");
}

// An exception that escapes a destructor during unwinding ends the process. The entry must
// therefore give up its own error while another is in flight, and the load error has to arrive
// unchanged.
TEST_F(CurrentPathTest, OutOfOrderEndWhileUnwindingDoesNotTerminate) {
  auto* outer = new directory_cache_c(path_c("a\\f.txt"));
  auto* inner = new directory_cache_c(path_c("b\\g.txt"));
  struct ender_t {
    directory_cache_c* entry;
    // Deletes the lower entry while the runtime_error passes. This destructor is noexcept by
    // default, so nothing may escape from the delete.
    ~ender_t() { delete entry; }
  };
  try {
    ender_t ender{outer};
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "load failed");
  }
  delete inner;
  EXPECT_STREQ(GetCurrentPath().GetData(), "");
}

// A name stays inside while no climb exceeds the folders before it. Three dots climb two:
// data\a\b\... still ends in data, but data\... has only one folder to give up. A drive takes the
// name out even in the middle, as in data\c:x.txt.
TEST(PathInsideTree, RelativeNamesStayInsideUntilADriveASeparatorOrAClimbTakesThemOut) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"data\\models\\x.ase", true},
      {"data\\a\\..\\b.txt", true},
      {"data/a/../b.txt", true},
      {"data\\..\\actions.accfg", true},
      {".\\data\\x.txt", true},
      {"data\\.\\x.txt", true},
      {"data\\a\\b\\...\\x.txt", true},
      {"data\\x..y.txt", true},
      {"x", true},
      {"\\etc\\passwd", false},
      {"/proc/self/environ", false},
      {"\\\\server\\share\\x", false},
      {"c:\\x.txt", false},
      {"C:x.txt", false},
      {"data\\c:x.txt", false},
      {"..\\x.txt", false},
      {"..", false},
      {"data\\..\\..\\x.txt", false},
      {"data\\a\\..\\..\\..\\x.txt", false},
      {"data//..//..//x.txt", false},
      {"...\\x.txt", false},
      {"data\\...\\x.txt", false},
  };
  for (const auto& test : cases)
    EXPECT_EQ(IsInsideTree(path_c(test.path)), test.inside) << test.path;
}

// Every spelling of one file has the one canonical name; other files keep
// names of their own.
TEST_F(CurrentPathTest, SpellingsOfOneFileHaveOneCanonicalName) {
  // Canonical text is in lower case with single backslashes, has no one-dot groups and no closing
  // separator, and each .. is cancelled against the folder before it.
  const char* const spellings[] = {
      "data\\sky\\sky_up.dds",
      "data\\.\\.\\sky\\.\\sky_up.dds",
      "DATA\\SKY\\SKY_UP.DDS",
      "data/sky//sky_up.dds",
      ".\\data\\sky\\sky_up.dds",
      "data\\sky\\..\\sky\\.\\Sky_Up.dds",
      "data\\a\\b\\..\\..\\sky\\sky_up.dds",
      "data\\sky\\sky_up.dds\\",
  };
  for (const char* spelling : spellings)
    EXPECT_STREQ(MakeCanonicalPath(spelling).GetData(), "data\\sky\\sky_up.dds") << spelling;

  // In data\..\..\x the first climb cancels data and the second stays. A root, a server prefix or
  // a drive is kept in front.
  const struct {
    const char* name;
    const char* canonical;
  } others[] = {
      {"data\\sky\\sky_dn.dds", "data\\sky\\sky_dn.dds"},
      {"data\\sky_up.dds", "data\\sky_up.dds"},
      {"data\\sky\\..\\sky_up.dds", "data\\sky_up.dds"},
      // A climb with nothing before it stays, so it cannot pose as a name inside.
      {"..\\data\\sky\\sky_up.dds", "..\\data\\sky\\sky_up.dds"},
      {"data\\..\\..\\x", "..\\x"},
      {"..\\..\\x\\..\\y", "..\\..\\y"},
      // Runs of three dots are names on this disk.
      {"data\\...\\x", "data\\...\\x"},
      {"\\Etc\\.\\Passwd", "\\etc\\passwd"},
      {"\\\\Server\\Share\\.\\X", "\\\\server\\share\\x"},
      {"C:\\Data\\..\\x", "c:\\x"},
      {"", ""},
      {".", ""},
  };
  for (const auto& other : others)
    EXPECT_STREQ(MakeCanonicalPath(other.name).GetData(), other.canonical) << other.name;

  // Names resolve against the current directory first.
  SetCurrentPath("data\\scenes");
  EXPECT_STREQ(MakeCanonicalPath("..\\Sky\\.\\sky_up.dds").GetData(), "data\\sky\\sky_up.dds");
  EXPECT_STREQ(MakeCanonicalPath("tex\\A.png").GetData(), "data\\scenes\\tex\\a.png");
}

// The data tree is the data folder of the working folder: names beside it
// are inside the working folder's tree but not inside the data.
TEST(PathInsideDataTree, OnlyNamesBelowTheDataFolderAreInside) {
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"data\\models\\x.ase", true},
      {"DATA\\Models\\x.ase", true},
      {"data/a/../b.txt", true},
      {".\\data\\x.txt", true},
      {"data\\a\\b\\...\\x.txt", true},
      {"README.md", false},
      {"CMakeLists.txt", false},
      {".git\\HEAD", false},
      {"foundation\\path.cpp", false},
      {"quorvin.dbg", false},
      {"actions.accfg", false},
      {"data\\..\\README.md", false},
      {"data\\x\\..\\..\\README.md", false},
      {"data", false},
      {"data\\", false},
      {"data\\.", false},
      {"database\\x.txt", false},
      {"data.zrp", false},
      {"..\\data\\x.txt", false},
      {"\\data\\x.txt", false},
      {"c:data\\x.txt", false},
      {"\\\\server\\data\\x.txt", false},
  };
  for (const auto& test : cases)
    EXPECT_EQ(IsInsideDataTree(path_c(test.path)), test.inside) << test.path;
}

TEST(WorkingDirectory, IsTheProcessFolderNormalised) {
  path_c folder = GetWorkingDirectory();
  ASSERT_GT(folder.GetLength(), 0u);
  // Holds where the process folder starts with a slash, /tmp/x becoming \tmp\x; a folder with a
  // drive letter would fail here.
  EXPECT_EQ(folder.GetData()[0], '\\');
  EXPECT_EQ(folder.Find('/'), -1);
}

} // namespace

namespace {

TEST(PathCompare, PathsCompareIgnoringCaseWithPathsAndTexts) {
  path_c lower("data/menu.txt");
  path_c upper("DATA\\MENU.TXT");
  full_path_c full("Data\\Menu.txt");
  EXPECT_TRUE(lower == upper);
  EXPECT_TRUE(full == lower);
  EXPECT_FALSE(lower != upper);
  EXPECT_TRUE(lower == "Data\\Menu.TXT");
  EXPECT_TRUE(lower == string_c("DATA\\menu.txt"));
  // In plain character order B (66) comes before a (97), so this holds only if ordering ignores
  // case as well.
  EXPECT_TRUE(path_c("a") < path_c("B"));
}

} // namespace
