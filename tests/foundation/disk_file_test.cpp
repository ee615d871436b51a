#include "foundation/disk_file.h"
#include "foundation/file_access.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "platform/disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/disk_tree.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using velmora_test::ProgramPath;
using velmora_test::WriteFile;
using cause = file_error_c::cause_e;

size_t OpenHandleCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The cause the operation raises, or -1 when it raises nothing.
template <typename operation_t>
int CauseOf(operation_t _operation) {
  try {
    _operation();
  } catch (const file_error_c& error) {
    return error.GetCause();
  }
  return -1;
}

TEST(DiskErrorTable, SystemErrorsMapToTheCausesOfEachOperation) {
  const struct {
    disk_operation_e operation;
    int error;
    cause expected;
  } rows[] = {
      {disk_open_for_reading, ENOENT, cause::cause_does_not_exist},
      {disk_open_for_reading, ENOTDIR, cause::cause_does_not_exist},
      {disk_open_for_reading, EACCES, cause::cause_access_denied},
      {disk_open_for_reading, EMFILE, cause::cause_too_many_open_files},
      {disk_open_for_reading, ENFILE, cause::cause_too_many_open_files},
      {disk_open_for_reading, EIO, cause::cause_unspecified},
      {disk_open_for_writing, ENOENT, cause::cause_invalid_path},
      {disk_open_for_writing, EACCES, cause::cause_access_denied},
      {disk_open_for_writing, EROFS, cause::cause_access_denied},
      {disk_open_for_writing, EMFILE, cause::cause_too_many_open_files},
      {disk_open_for_writing, EISDIR, cause::cause_unspecified},
      {disk_read, EIO, cause::cause_invalid_handle},
      {disk_read, EBADF, cause::cause_invalid_handle},
      {disk_write, EBADF, cause::cause_invalid_handle},
      {disk_write, ENOSPC, cause::cause_disk_full},
      {disk_write, EIO, cause::cause_unspecified},
      {disk_seek, EBADF, cause::cause_invalid_handle},
      {disk_seek, EINVAL, cause::cause_invalid_offset},
      {disk_seek, ESPIPE, cause::cause_unspecified},
      {disk_close, EIO, cause::cause_invalid_handle},
      {disk_duplicate, EBADF, cause::cause_invalid_handle},
      {disk_duplicate, EMFILE, cause::cause_too_many_open_files},
      {disk_duplicate, EINVAL, cause::cause_unspecified},
      {disk_change_directory, ENOENT, cause::cause_invalid_path},
      {disk_change_directory, EACCES, cause::cause_invalid_path},
      {disk_make_directory, ENOENT, cause::cause_invalid_path},
      {disk_make_directory, EEXIST, cause::cause_already_exists},
      {disk_make_directory, EACCES, cause::cause_unspecified},
      {disk_remove_directory, ENOENT, cause::cause_invalid_path},
      {disk_remove_directory, EACCES, cause::cause_access_denied},
      {disk_remove_directory, ENOTEMPTY, cause::cause_directory_not_empty},
      {disk_remove_directory, EEXIST, cause::cause_directory_not_empty},
      {disk_remove_directory, EBUSY, cause::cause_unspecified},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CauseOfDiskError(row.operation, row.error), row.expected)
        << "operation " << row.operation << " errno " << row.error;
}

// Makes DiskOpenForReadingWithin walk with the kernel's help or by hand
// while it exists.
class kernel_walk_c {
public:
  explicit kernel_walk_c(bool _kernel) { DiskAllowKernelWalk(_kernel); }
  ~kernel_walk_c() { DiskAllowKernelWalk(true); }
  kernel_walk_c(const kernel_walk_c&) = delete;
  kernel_walk_c& operator=(const kernel_walk_c&) = delete;
};

// Runs the check in a child process and hands back its exit code; a child
// that waits for ever (an open that blocks) is killed at its deadline and
// answers velmora_test::child_overdue. The deadline is one that an open,
// however loaded the machine, stays far below, and short enough that
// every case of a test blocking still ends within the test's timeout.
int ExitOfChild(const std::function<int()>& _check) {
  const pid_t child = fork();
  if (child == 0)
    _exit(_check());
  return velmora_test::WaitForChild(child, std::chrono::seconds(30));
}

class DiskFileTest : public ::testing::Test {
protected:
  std::string Program(const char* _relative) const { return ProgramPath(folder.Path()) + "\\" + _relative; }
  velmora_test::temp_folder_c folder;
};

TEST_F(DiskFileTest, FailuresThatThisSystemProducesRaiseTheirCauses) {
  WriteFile(folder.Path() / "file.txt", "abc");
  fs::create_directories(folder.Path() / "full/inner");
  fs::create_directories(folder.Path() / "empty");
  std::string file = Program("file.txt");
  int pipe_handles[2];
  ASSERT_EQ(pipe(pipe_handles), 0);

  const struct {
    const char* name;
    std::function<void()> operation;
    int expected;
  } rows[] = {
      {"open a missing file", [&] { disk_file_c(Program("none.txt").c_str()); }, cause::cause_does_not_exist},
      {"open a folder", [&] { disk_file_c(Program("full").c_str()); }, cause::cause_does_not_exist},
      {"open below a file", [&] { disk_file_c(Program("file.txt\\x").c_str()); }, cause::cause_does_not_exist},
      {"create below a file", [&] { disk_file_c().Create(Program("file.txt\\x\\y").c_str()); }, cause::cause_invalid_path},
      {"read a write-only handle",
       [&] {
         disk_file_c writer;
         writer.Create(Program("w.bin").c_str());
         char byte;
         writer.Read(&byte, 1);
       },
       cause::cause_invalid_handle},
      {"read past the end",
       [&] {
         disk_file_c reader(file.c_str());
         char bytes[4];
         reader.Read(bytes, 4);
       },
       cause::cause_unspecified},
      {"write a read-only handle",
       [&] {
         disk_file_c reader(file.c_str());
         reader.Write("x", 1);
       },
       cause::cause_invalid_handle},
      {"write a full disk",
       [&] {
         disk_file_c full;
         full.Attach("full", open("/dev/full", O_WRONLY | O_CLOEXEC));
         full.Write("x", 1);
       },
       cause::cause_disk_full},
      // The game writes only regular files.
      {"create a device", [&] { disk_file_c().Create("\\dev\\full"); }, cause::cause_access_denied},
      {"seek before the start",
       [&] {
         disk_file_c reader(file.c_str());
         reader.Seek(-1, 0);
       },
       cause::cause_invalid_offset},
      {"seek a pipe",
       [&] {
         disk_file_c pipe_file;
         pipe_file.Duplicate("pipe", pipe_handles[0]);
         pipe_file.Seek(0, 0);
       },
       cause::cause_unspecified},
      {"close a handle that is not open",
       [&] {
         disk_file_c bogus;
         bogus.Attach("bogus", 1 << 20);
         bogus.Close();
       },
       cause::cause_invalid_handle},
      {"duplicate a handle that is not open", [&] { disk_file_c().Duplicate("bogus", 1 << 20); },
       cause::cause_invalid_handle},
      {"attach onto an open file",
       [&] {
         disk_file_c reader(file.c_str());
         reader.Attach("other", 0);
       },
       cause::cause_unspecified},
      {"change to a missing folder", [&] { ChangeDirectory(Program("none").c_str()); }, cause::cause_invalid_path},
      {"make a folder below a missing one", [&] { MakeDirectory(Program("none\\x").c_str()); }, cause::cause_invalid_path},
      {"make an existing folder", [&] { MakeDirectory(Program("FULL").c_str()); }, cause::cause_already_exists},
      {"remove a missing folder", [&] { DeleteDirectory(Program("none").c_str()); }, cause::cause_invalid_path},
      {"remove a folder with entries", [&] { DeleteDirectory(Program("full").c_str()); },
       cause::cause_directory_not_empty},
      {"remove a file as a folder", [&] { DeleteDirectory(file.c_str()); }, cause::cause_unspecified},
      {"remove an empty folder", [&] { DeleteDirectory(Program("EMPTY").c_str()); }, -1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CauseOf(row.operation), row.expected) << row.name;
  close(pipe_handles[0]);
  close(pipe_handles[1]);
}

TEST_F(DiskFileTest, RunningOutOfHandlesIsTooManyOpenFiles) {
  WriteFile(folder.Path() / "file.txt", "abc");
  disk_file_c open_file(Program("file.txt").c_str());
  // Raise one error first: the sanitizer's type checks need handles of their
  // own the first time they meet the exception type.
  ASSERT_EQ(CauseOf([&] { disk_file_c(Program("none.txt").c_str()); }), cause::cause_does_not_exist);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = OpenHandleCount() + 8;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int handle; (handle = dup(0)) >= 0;)
    fillers.push_back(handle);
  int open_cause = CauseOf([&] { disk_file_c(Program("file.txt").c_str()); });
  int create_cause = CauseOf([&] { disk_file_c().Create(Program("new.txt").c_str()); });
  int duplicate_cause = CauseOf([&] { disk_file_c copy(open_file); });
  for (int handle : fillers)
    close(handle);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(open_cause, cause::cause_too_many_open_files);
  EXPECT_EQ(create_cause, cause::cause_too_many_open_files);
  EXPECT_EQ(duplicate_cause, cause::cause_too_many_open_files);
}

TEST_F(DiskFileTest, AccessDeniedIsItsOwnCause) {
  WriteFile(folder.Path() / "locked/file.txt", "abc");
  fs::create_directories(folder.Path() / "locked/sub");
  chmod((folder.Path() / "locked/file.txt").c_str(), 0);
  chmod((folder.Path() / "locked").c_str(), 0555);
  // Permissions do not stop the superuser: check as an unprivileged one.
  bool privileged = geteuid() == 0;
  if (privileged && seteuid(65534) != 0) {
    chmod((folder.Path() / "locked").c_str(), 0700);
    GTEST_SKIP() << "cannot drop privileges here to check permissions";
  }
  int open_cause = CauseOf([&] { disk_file_c(Program("locked\\file.txt").c_str()); });
  int create_cause = CauseOf([&] { disk_file_c().Create(Program("locked\\new.txt").c_str()); });
  int remove_cause = CauseOf([&] { DeleteDirectory(Program("locked\\sub").c_str()); });
  if (privileged) {
    ASSERT_EQ(seteuid(0), 0);
  }
  chmod((folder.Path() / "locked").c_str(), 0700);
  EXPECT_EQ(open_cause, cause::cause_access_denied);
  EXPECT_EQ(create_cause, cause::cause_access_denied);
  EXPECT_EQ(remove_cause, cause::cause_access_denied);
}

TEST_F(DiskFileTest, ClosedFilesMoveNothingAndCopiesShareTheFile) {
  disk_file_c closed;
  char byte = 0;
  EXPECT_EQ(closed.Read(&byte, 1), 0);
  EXPECT_EQ(closed.Write(&byte, 1), 0);
  EXPECT_EQ(closed.Seek(5, 0), 0);
  EXPECT_EQ(closed.GetHandle(), -1);

  WriteFile(folder.Path() / "file.txt", "abcdef");
  disk_file_c file(Program("FILE.TXT").c_str());
  disk_file_c copy(file);
  EXPECT_NE(copy.GetHandle(), file.GetHandle());
  EXPECT_STREQ(copy.GetPath().GetData(), file.GetPath().GetData());
  copy.Seek(2, 0);
  EXPECT_EQ(file.Seek(0, 1), 2) << "a duplicate handle shares the file position";
  copy = copy;
  EXPECT_GE(copy.GetHandle(), 0);
  file.Close();
  EXPECT_STREQ(file.GetPath().GetData(), "");
}

TEST_F(DiskFileTest, TheDiskReaderMeasuresAndLoadsWholeFiles) {
  WriteFile(folder.Path() / "data/x.bin", "0123456789");
  ill_access_c disk;
  EXPECT_EQ(disk.Open(Program("DATA\\X.BIN").c_str())->GetSize(), 10u);

  try {
    disk.Open(Program("data\\missing.bin").c_str());
    ADD_FAILURE() << "a missing file must raise";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), cause::cause_does_not_exist);
    EXPECT_STREQ(error.path.GetData(), Program("data\\missing.bin").c_str());
  }

  std::vector<char> buffer(10);
  size_t handles = OpenHandleCount();
  try {
    disk.Open(Program("data\\x.bin").c_str())->Load(buffer.data(), 9);
    ADD_FAILURE() << "a small buffer must be refused";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "uint ill_access_c::Load(void* _buffer, uint _buffer_size)");
  }
  EXPECT_EQ(OpenHandleCount(), handles) << "the file is closed in every case";
  EXPECT_EQ(disk.Open(Program("data\\x.bin").c_str())->Load(buffer.data(), 10), 10u);
  EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");
}

TEST_F(DiskFileTest, TheDiskWriterMakesMissingFoldersOnTheWay) {
  fs::create_directories(folder.Path() / "out");
  oll_access_c disk;
  EXPECT_EQ(disk.Write(Program("OUT\\a\\b\\c.dat").c_str(), "data", 4), 4u);
  EXPECT_TRUE(fs::is_directory(folder.Path() / "out/a/b"));
  std::ifstream written(folder.Path() / "out/a/b/c.dat", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "data");
  EXPECT_EQ(disk.Write(Program("out\\empty.dat").c_str(), nullptr, 0), 0u);
  EXPECT_EQ(fs::file_size(folder.Path() / "out/empty.dat"), 0u);
}

TEST_F(DiskFileTest, MemoryFilesGoThroughTheDiskAtTheBottomOfTheStacks) {
  fs::create_directories(folder.Path() / "data/menu/scripts");
  {
    ofs_file_c file(Program("Data/Menu/Scripts/missions.bin").c_str());
    file << 'm' << uint(42) << "career";
  }
  ifs_file_c file(Program("DATA\\MENU\\SCRIPTS\\MISSIONS.BIN").c_str());
  char tag = 0;
  uint value = 0;
  string_c text;
  file >> tag >> value >> text;
  EXPECT_EQ(tag, 'm');
  EXPECT_EQ(value, 42u);
  EXPECT_STREQ(text.GetData(), "career");
  EXPECT_EQ(QueryFileSize(Program("data\\menu\\scripts\\missions.bin").c_str()), file.GetSize());
}

TEST_F(DiskFileTest, RelativeNamesReadFromTheWorkingDirectory) {
  WriteFile(folder.Path() / "data/x.txt", "relative");
  struct back_t {
    path_c folder = GetWorkingDirectory();
    ~back_t() { ChangeDirectory(folder.GetData()); }
  } back;
  ChangeDirectory(ProgramPath(folder.Path()).c_str());
  EXPECT_EQ(ifs_file_c("data\\x.txt").GetSize(), 8u);
}

// The game runs with "game" below the temporary folder as its working
// folder; beside it lie a file and a name that exists nowhere.
class GameTreeTest : public DiskFileTest {
protected:
  void SetUp() override {
    WriteFile(folder.Path() / "game/data/scenes/x.txt", "inside");
    WriteFile(folder.Path() / "outside.txt", "outside");
    // What a drive name means to the disk here: a folder "c:" of the working folder.
    WriteFile(folder.Path() / "game/c:/outside.txt", "outside");
    ChangeDirectory(ProgramPath(folder.Path() / "game").c_str());
  }
  void TearDown() override { ChangeDirectory(back.GetData()); }

  // The error of opening the name; none when it opened.
  static std::optional<file_error_c> OpenError(const std::string& _name) {
    try {
      ifs_file_c file(_name.c_str());
    } catch (const file_error_c& error) {
      return error;
    }
    return std::nullopt;
  }

  // The name fails exactly as a name of nothing does.
  static void ExpectAnsweredAsAbsent(const std::string& _name) {
    const std::optional<file_error_c> error = OpenError(_name);
    ASSERT_TRUE(error.has_value()) << _name << " opened";
    EXPECT_EQ(error->GetCause(), cause::cause_does_not_exist) << _name;
    EXPECT_STREQ(error->what(), "File does not exist") << _name;
    EXPECT_STREQ(error->path.GetData(), path_c(_name).GetData()) << _name;
  }

  path_c back = GetWorkingDirectory();
  std::optional<confined_file_names_c> game{std::in_place};
};

TEST_F(GameTreeTest, NamesOutsideTheTreeFailAsMissingFilesWhetherOrNotTheyExist) {
  const std::string outside = ProgramPath(folder.Path());
  const struct {
    std::string present;
    std::string missing;
  } ways_out[] = {
      {"..\\outside.txt", "..\\absent.txt"},
      {"data\\..\\..\\outside.txt", "data\\..\\..\\absent.txt"},
      {"data/scenes/../../../outside.txt", "data/scenes/../../../absent.txt"},
      {outside + "\\outside.txt", outside + "\\absent.txt"},
      {(folder.Path() / "outside.txt").string(), (folder.Path() / "absent.txt").string()},
      {"\\etc\\passwd", "\\etc\\absent"},
      {"/proc/self/environ", "/proc/self/absent"},
      {"\\root\\.bashrc", "\\root\\absent"},
      {"c:\\outside.txt", "c:\\absent.txt"},
  };
  for (const auto& names : ways_out) {
    for (const std::string& name : {names.present, names.missing}) {
      ExpectAnsweredAsAbsent(name);
      EXPECT_EQ(CauseOf([&] { QueryFileSize(name.c_str()); }), cause::cause_does_not_exist) << name;
    }
  }
  // Climbs that stay inside are ordinary names.
  EXPECT_EQ(ifs_file_c("data\\scenes\\..\\scenes\\x.txt").GetSize(), 6u);
  EXPECT_EQ(QueryFileSize("data/scenes/../scenes/x.txt"), 6u);
}

// Names inside a data file resolve next to it, and may not climb out from there.
TEST_F(GameTreeTest, NamesInsideADataFileStayInsideTheTree) {
  directory_cache_c scene(path_c("data\\scenes\\s.lws"));
  EXPECT_EQ(ifs_file_c("x.txt").GetSize(), 6u);
  EXPECT_EQ(ifs_file_c("..\\scenes\\x.txt").GetSize(), 6u);
  for (const char* name : {"..\\..\\..\\outside.txt", "...\\..\\outside.txt", "\\etc\\passwd"}) {
    const std::optional<file_error_c> error = OpenError(name);
    ASSERT_TRUE(error.has_value()) << name << " opened";
    EXPECT_EQ(error->GetCause(), cause::cause_does_not_exist) << name;
    EXPECT_STREQ(error->what(), "File does not exist") << name;
  }
}

// The working folder holds more than the data: the program's own files
// and whatever else lies beside the data folder answer as absent names do.
TEST_F(GameTreeTest, NamesBesideTheDataTreeFailAsMissingFilesWhetherOrNotTheyExist) {
  for (const char* name :
       {"README.md", "CMakeLists.txt", ".git/HEAD", ".git/config", "foundation/path.cpp", "quorvin.dbg", "actions.accfg"})
    WriteFile(folder.Path() / "game" / name, "beside");
  const struct {
    const char* present;
    const char* missing;
  } beside[] = {
      {"README.md", "NO_README.md"},
      {"readme.MD", "no_readme.md"},
      {".\\README.md", ".\\NO_README.md"},
      {"CMakeLists.txt", "NoLists.txt"},
      {".git\\HEAD", ".git\\NO_HEAD"},
      {".git\\config", ".git\\no_config"},
      {"foundation\\path.cpp", "foundation\\no_path.cpp"},
      {"quorvin.dbg", "no_quorvin.dbg"},
      {"actions.accfg", "no_actions.accfg"},
      {"data\\..\\README.md", "data\\..\\NO_README.md"},
      {"data\\scenes\\..\\..\\.git\\HEAD", "data\\scenes\\..\\..\\.git\\NO_HEAD"},
      {"data", "no_data"},
  };
  for (const auto& names : beside) {
    for (const std::string name : {names.present, names.missing}) {
      ExpectAnsweredAsAbsent(name);
      EXPECT_EQ(CauseOf([&] { QueryFileSize(name.c_str()); }), cause::cause_does_not_exist) << name;
    }
  }
  // A data file's own names reach no further.
  {
    directory_cache_c scene(path_c("data\\scenes\\s.lws"));
    EXPECT_EQ(CauseOf([] { ifs_file_c("..\\..\\README.md"); }), cause::cause_does_not_exist);
    EXPECT_EQ(ifs_file_c("..\\Scenes\\X.TXT").GetSize(), 6u);
  }
  EXPECT_EQ(ifs_file_c("DATA\\.\\scenes\\x.txt").GetSize(), 6u);
}

// A symbolic link inside the data tree is followed only where it really
// leads back inside; one leading out answers as an absent name does,
// whatever lies behind it.
TEST_F(GameTreeTest, LinksOutOfTheDataTreeFailAsMissingFiles) {
  const fs::path data = folder.Path() / "game" / "data";
  WriteFile(folder.Path() / "game" / "README.md", "beside");
  fs::create_directories(data / "mods");
  fs::create_directory_symlink(folder.Path(), data / "mods" / "evil");
  fs::create_directory_symlink("/", data / "mods" / "root");
  fs::create_directory_symlink("../..", data / "mods" / "up");
  fs::create_symlink(folder.Path() / "outside.txt", data / "leak.txt");
  fs::create_symlink("../../outside.txt", data / "relative_leak.txt");
  fs::create_symlink("../README.md", data / "readme.txt");

  const struct {
    const char* present;
    const char* missing;
  } through[] = {
      {"data\\mods\\evil\\outside.txt", "data\\mods\\evil\\absent.txt"},
      {"DATA\\MODS\\EVIL\\OUTSIDE.TXT", "DATA\\MODS\\EVIL\\ABSENT.TXT"},
      {"data\\mods\\root\\etc\\passwd", "data\\mods\\root\\etc\\absent"},
      {"data\\mods\\root\\proc\\self\\environ", "data\\mods\\root\\proc\\self\\absent"},
      {"data\\mods\\up\\README.md", "data\\mods\\up\\NO_README.md"},
      // Out and back in again is out all the same.
      {"data\\mods\\evil\\game\\data\\scenes\\x.txt", "data\\mods\\evil\\game\\data\\scenes\\absent.txt"},
      {"data\\leak.txt", "data\\no_leak.txt"},
      {"data\\relative_leak.txt", "data\\no_relative_leak.txt"},
      {"data\\README.txt", "data\\NO_README.txt"},
  };
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "the kernel's walk" : "the walk by hand");
    kernel_walk_c walk(kernel);
    for (const auto& names : through) {
      for (const std::string name : {names.present, names.missing})
        ExpectAnsweredAsAbsent(name);
    }
  }

  // Outside the game a link is followed as any program follows it.
  game.reset();
  EXPECT_EQ(ifs_file_c("data\\mods\\evil\\outside.txt").GetSize(), 7u);
}

// A data folder that is itself a link is where the data are.
TEST_F(GameTreeTest, ADataFolderThatIsALinkHoldsTheData) {
  fs::create_directories(folder.Path() / "linked");
  fs::create_directory_symlink(folder.Path() / "game" / "data", folder.Path() / "linked" / "Data");
  ChangeDirectory(ProgramPath(folder.Path() / "linked").c_str());
  EXPECT_EQ(ifs_file_c("data\\scenes\\x.txt").GetSize(), 6u);
  EXPECT_EQ(CauseOf([] { ifs_file_c("data\\..\\..\\outside.txt"); }), cause::cause_does_not_exist);
}

// The game reads its own bindings beside the data, and only while its own
// code says so: a script naming the file meanwhile never runs.
TEST_F(GameTreeTest, TheGamesOwnFilesBesideTheDataOpenOnlyWhileItReadsThem) {
  WriteFile(folder.Path() / "game" / "actions.accfg", "binds");
  EXPECT_EQ(CauseOf([] { ifs_file_c("actions.accfg"); }), cause::cause_does_not_exist);
  {
    game_own_file_c own("actions.accfg");
    EXPECT_EQ(ifs_file_c("actions.accfg").GetSize(), 5u);
    EXPECT_EQ(ifs_file_c(".\\ACTIONS.accfg").GetSize(), 5u);
    EXPECT_EQ(CauseOf([] { ifs_file_c("README.md"); }), cause::cause_does_not_exist);
    EXPECT_EQ(CauseOf([] { ifs_file_c("..\\outside.txt"); }), cause::cause_does_not_exist);
  }
  EXPECT_EQ(CauseOf([] { ifs_file_c("actions.accfg"); }), cause::cause_does_not_exist);
}

TEST_F(GameTreeTest, TheCommandLineScriptAndProgramsOtherThanTheGameOpenNamesAsGiven) {
  const std::string outside = ProgramPath(folder.Path() / "outside.txt");
  {
    game_own_file_c command_line_script(outside.c_str());
    EXPECT_EQ(ifs_file_c(outside.c_str()).GetSize(), 7u);
    EXPECT_EQ(CauseOf([] { ifs_file_c("..\\outside.txt"); }), cause::cause_does_not_exist) << "only the name itself";
    EXPECT_EQ(CauseOf([] { ifs_file_c("\\etc\\passwd"); }), cause::cause_does_not_exist);
  }
  EXPECT_EQ(CauseOf([&] { ifs_file_c(outside.c_str()); }), cause::cause_does_not_exist);

  game.reset();
  EXPECT_EQ(ifs_file_c("..\\outside.txt").GetSize(), 7u);
  EXPECT_EQ(QueryFileSize(outside.c_str()), 7u);
}

// Only a regular file is a file: a FIFO named like a texture (a mod can
// carry one) would hold the reader in open() until a writer came, and a
// socket or a folder holds no data. Each answers as an absent name does, in
// the game and outside it, and nothing waits.
TEST_F(GameTreeTest, WhatIsNoRegularFileAnswersAsAbsentAndNothingWaits) {
  const fs::path sky = folder.Path() / "game" / "data" / "sky";
  fs::create_directories(sky / "folder.dds");
  ASSERT_EQ(mkfifo((sky / "up.dds").c_str(), 0600), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (sky / "down.dds").string();
  if (socket_path.size() >= sizeof(address.sun_path))
    GTEST_SKIP() << "the temporary folder's name is too long for a socket";
  socket_path.copy(address.sun_path, socket_path.size());
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

  for (const bool confined : {true, false}) {
    if (!confined)
      game.reset();
    for (const bool kernel : {true, false}) {
      kernel_walk_c walk(kernel);
      for (const char* name : {"data\\sky\\up.dds", "DATA\\Sky\\UP.DDS", "data\\sky\\down.dds", "data\\sky\\folder.dds"}) {
        const int outcome = ExitOfChild([&] {
          const std::optional<file_error_c> error = OpenError(name);
          const bool absent = error && error->GetCause() == cause::cause_does_not_exist &&
                              std::string(error->what()) == "File does not exist";
          return absent && CauseOf([&] { QueryFileSize(name); }) == cause::cause_does_not_exist ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0) << name << (confined ? " in the game" : " outside the game")
                              << (kernel ? ", the kernel's walk" : ", the walk by hand")
                              << (outcome == velmora_test::child_overdue ? ": the open blocked" : "");
      }
    }
  }
  close(listening);
}

// Whichever component of a name is a link that leads out, the walk stops
// there, though the same name leads to a file out there.
TEST_F(GameTreeTest, ALinkThatLeadsOutAtAnyComponentIsNeverFollowed) {
  const fs::path data = folder.Path() / "game" / "data";
  const fs::path out = folder.Path() / "out";
  const char* const components[] = {"a", "b", "c", "x.txt"};
  fs::path inside = data;
  fs::path outside = out;
  for (const char* component : components) {
    inside /= component;
    outside /= component;
  }
  WriteFile(inside, "inside");
  WriteFile(outside, "outside");
  for (size_t linked = 0; linked < std::size(components); ++linked) {
    fs::path place = data;
    fs::path target = out;
    for (size_t i = 0; i <= linked; ++i) {
      place /= components[i];
      target /= components[i];
    }
    const fs::path aside = place.string() + ".aside";
    fs::rename(place, aside);
    fs::create_symlink(target, place);
    for (const bool kernel : {true, false}) {
      kernel_walk_c walk(kernel);
      SCOPED_TRACE(std::string("link at ") + components[linked] + (kernel ? ", the kernel's walk" : ", the walk by hand"));
      ExpectAnsweredAsAbsent("data\\a\\b\\c\\x.txt");
      ExpectAnsweredAsAbsent("DATA\\A\\B\\C\\X.TXT");
    }
    fs::remove(place);
    fs::rename(aside, place);
    EXPECT_EQ(ifs_file_c("data\\a\\b\\c\\x.txt").GetSize(), 6u);
  }
}

// A folder on the way swapped for a link that leads out, and back, while the
// game reads through it: every read gives the file inside or none, never the
// one the link leads to. The count of reads is fixed; nothing is timed.
TEST_F(GameTreeTest, AFolderSwappedForALinkWhileItIsReadIsNeverReadThrough) {
  const fs::path mods = folder.Path() / "game" / "data" / "mods";
  WriteFile(mods / "swap" / "x.txt", "inside");
  WriteFile(folder.Path() / "out" / "x.txt", "outside");
  fs::create_directory_symlink(folder.Path() / "out", mods / "link");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const std::string swap = (mods / "swap").string();
    const std::string folder_aside = (mods / "folder").string();
    const std::string link_aside = (mods / "link").string();
    while (!stop) {
      rename(swap.c_str(), folder_aside.c_str());
      rename(link_aside.c_str(), swap.c_str());
      rename(swap.c_str(), link_aside.c_str());
      rename(folder_aside.c_str(), swap.c_str());
    }
  });
  int leaks = 0;
  int reads = 0;
  for (const bool kernel : {true, false}) {
    kernel_walk_c walk(kernel);
    for (int i = 0; i < 3000; ++i) {
      try {
        ifs_file_c file("data\\mods\\swap\\x.txt");
        ++reads;
        leaks += std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()) != "inside" ? 1 : 0;
      } catch (const file_error_c& error) {
        EXPECT_EQ(error.GetCause(), cause::cause_does_not_exist);
      }
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaks, 0) << "of " << reads << " reads";
}

// Of names that differ only in case, at a file or at a folder on the way,
// each spelled exactly opens its own file, so each can be read; a spelling
// that matches none exactly opens the smallest in byte order, whichever
// asks first. One file is one key, two files two.
TEST_F(GameTreeTest, AnExactSpellingOpensItsOwnTwin) {
  const fs::path data = folder.Path() / "game" / "data";
  WriteFile(data / "twin" / "b.txt", "lower");
  WriteFile(data / "twin" / "B.TXT", "upper");
  WriteFile(data / "Dir" / "f.txt", "upper folder");
  WriteFile(data / "dir" / "f.txt", "lower folder");
  const struct {
    const char* name;
    const char* content;
  } cases[] = {
      {"data\\twin\\b.txt", "lower"},
      {"data\\twin\\B.TXT", "upper"},
      {"DATA\\TWIN\\b.txt", "lower"},
      {"data\\twin\\b.TXT", "upper"},
      {"data\\twin\\B.txt", "upper"},
      {"data\\dir\\f.txt", "lower folder"},
      {"data\\Dir\\f.txt", "upper folder"},
      {"data\\DIR\\F.TXT", "upper folder"},
      {"data\\.\\dir\\..\\dir\\f.txt", "lower folder"},
  };
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "the kernel's walk" : "the walk by hand");
    kernel_walk_c walk(kernel);
    for (const auto& test : cases) {
      ifs_file_c file(test.name);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), test.content) << test.name;
    }
    EXPECT_NE(FileKey("data\\twin\\b.txt"), FileKey("data\\twin\\B.TXT"));
    EXPECT_EQ(FileKey("data\\twin\\b.TXT"), FileKey("data\\twin\\B.TXT"));
    EXPECT_NE(FileKey("data\\dir\\f.txt"), FileKey("data\\Dir\\f.txt"));
  }
}

// A link inside the tree answers as an absent name in both walks, though it
// leads back inside (to a file, to a folder, to its own folder or the one
// above): a mod reads the same on every kernel and in a sandbox that
// refuses the kernel's walk. The same names without the links open.
TEST_F(GameTreeTest, ALinkInsideTheTreeAnswersAsAbsentInBothWalks) {
  const fs::path data = folder.Path() / "game" / "data";
  const fs::path scenes = data / "scenes";
  fs::create_directory_symlink("scenes", data / "alias");
  fs::create_symlink("scenes/x.txt", data / "alias.txt");
  fs::create_symlink("x.txt", scenes / "y.txt");
  fs::create_directory_symlink(".", scenes / "here");
  fs::create_directory_symlink("..", scenes / "up");
  const char* const through_links[] = {
      "data\\alias\\x.txt", "DATA\\ALIAS.txt",       "data\\Alias\\X.txt",
      "data\\scenes\\y.txt", "data\\scenes\\here\\x.txt", "data\\scenes\\up\\scenes\\x.txt",
  };
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "the kernel's walk" : "the walk by hand");
    kernel_walk_c walk(kernel);
    for (const char* name : through_links) {
      ExpectAnsweredAsAbsent(name);
      // Names that open nothing stay apart from every file.
      EXPECT_EQ(FileKey(name).rfind("name ", 0), 0u) << name;
    }
    EXPECT_EQ(ifs_file_c("data\\scenes\\x.txt").GetSize(), 6u);
  }
  for (const char* link : {"alias", "alias.txt"})
    fs::remove(data / link);
  fs::create_directories(data / "alias");
  WriteFile(data / "alias" / "x.txt", "folder");
  WriteFile(data / "alias.txt", "file");
  for (const bool kernel : {true, false}) {
    kernel_walk_c walk(kernel);
    EXPECT_EQ(QueryFileSize("data\\Alias\\X.txt"), 6u) << (kernel ? "the kernel's walk" : "the walk by hand");
    EXPECT_EQ(QueryFileSize("DATA\\ALIAS.txt"), 4u) << (kernel ? "the kernel's walk" : "the walk by hand");
  }
}

// A file far larger than any the game reads whole (a sparse one takes no
// room on the disk) is refused before anything is allocated for it; its
// size is told all the same.
TEST_F(GameTreeTest, AFileTooLargeToReadWholeIsRefusedUnread) {
  const fs::path huge = folder.Path() / "game" / "data" / "sky" / "huge.dds";
  WriteFile(huge, "");
  fs::resize_file(huge, uint64(most_whole_file_bytes) + 1);
  EXPECT_EQ(QueryFileSize("data\\sky\\huge.dds"), most_whole_file_bytes + 1);
  try {
    ifs_file_c file("data\\sky\\huge.dds");
    ADD_FAILURE() << "read whole";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), cause::cause_invalid_data);
    EXPECT_STREQ(error.what(), "File too large");
  }
}

// The reader opens a file once: what it measured is what it loads, though
// the name leads to another file by the time it loads.
TEST_F(DiskFileTest, TheDiskReaderLoadsTheFileItOpened) {
  WriteFile(folder.Path() / "data/x.bin", "0123456789");
  ill_access_c disk;
  std::unique_ptr<input_file_c> file = disk.Open(Program("data\\x.bin").c_str());
  WriteFile(folder.Path() / "data/y.bin", "another file, longer");
  fs::rename(folder.Path() / "data/y.bin", folder.Path() / "data/x.bin");
  std::vector<char> buffer(file->GetSize());
  ASSERT_EQ(buffer.size(), 10u);
  EXPECT_EQ(file->Load(buffer.data(), 10), 10u);
  EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");
  EXPECT_NE(disk.Open(Program("data\\x.bin").c_str())->GetIdentity(), file->GetIdentity());
}

} // namespace
