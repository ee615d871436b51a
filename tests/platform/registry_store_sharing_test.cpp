// Copies of the game on one settings folder, each through its own store:
// writers at once lose nothing of each other's, a value one did not change
// stays as another wrote it, a writer that cannot have its turn is told,
// and a starting game leaves a running one's temporary alone.

#include "platform/disk.h"
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/disk_tree.h"
#include "support/test_data.h"

namespace {

constexpr const char* game_key = "Software\\Brimvale Digital\\Velmora";

bool SetDword(registry_store_c& _store, const std::string& _name, uint32 _number)
{
  const std::vector<uint8> bytes = registry_value_t::DwordBytes(_number);
  return _store.SetValue(game_key, _name, registry_type_e::dword, bytes.data(), bytes.size());
}

std::optional<uint32> GetDword(registry_store_c& _store, const std::string& _name)
{
  const std::optional<registry_value_t> value = _store.QueryValue(game_key, _name);
  if (!value)
    return std::nullopt;
  return value->GetDword();
}

// Runs the work in that many processes, started together; each one's exit
// code is what its work answers.
std::vector<int> RunAtOnce(int _processes, const std::function<int(int)>& _work)
{
  int start[2];
  if (pipe(start) != 0)
    return {};
  std::vector<pid_t> children;
  for (int process = 0; process < _processes; ++process) {
    const pid_t child = fork();
    if (child == 0) {
      // The start is the end of the pipe: every process waits for it.
      close(start[1]);
      char ignored = 0;
      while (read(start[0], &ignored, 1) > 0) {
      }
      _exit(_work(process));
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  std::vector<int> ended;
  for (pid_t child : children)
    ended.push_back(velmora_test::WaitForChild(child, std::chrono::seconds(120)));
  return ended;
}

TEST(RegistryStoreSharing, WritersAtOnceLoseNothingOfEachOthers)
{
  constexpr int values = 50;
  for (int writers : {2, 3}) {
    SCOPED_TRACE(writers);
    velmora_test::temp_folder_c folder;
    {
      registry_store_c first(folder.Path());
      ASSERT_TRUE(first.CreateKey(game_key));
    }
    // Each changes its own values one at a time, every change a write;
    // the answer is how many failed or were told.
    const std::vector<int> ended = RunAtOnce(writers, [&folder](int _writer) {
      registry_store_c game(folder.Path());
      int failed = 0;
      game.SetWarningAction([&failed](const std::string&) { ++failed; });
      for (int value = 0; value < values; ++value)
        if (!SetDword(game, "writer " + std::to_string(_writer) + " value " + std::to_string(value), uint32(value)))
          ++failed;
      return std::min(failed, 100);
    });
    EXPECT_EQ(std::vector<int>(size_t(writers), 0), ended);
    registry_store_c after(folder.Path());
    std::vector<int> missing(size_t(writers), 0);
    for (int writer = 0; writer < writers; ++writer)
      for (int value = 0; value < values; ++value)
        if (GetDword(after, "writer " + std::to_string(writer) + " value " + std::to_string(value)) != uint32(value))
          ++missing[size_t(writer)];
    EXPECT_EQ(std::vector<int>(size_t(writers), 0), missing);
  }
}

TEST(RegistryStoreSharing, AValueAGameDidNotChangeStaysAsAnotherWroteIt)
{
  enum learnt_e { wrote, read, read_missing };
  const struct {
    const char* what;
    learnt_e learnt; // how the game came to know the value
    bool reads_again; // after the other game wrote it
    uint32 set;       // what the game sets then (its save of everything)
    uint32 stored;    // what the file holds afterwards
  } cases[] = {
      {"written, set as written", wrote, false, 1, 2},
      {"read, set as read", read, false, 1, 2},
      {"read, changed", read, false, 3, 3},
      {"read again, set to what it was", read, true, 1, 1},
      {"read missing, set", read_missing, false, 1, 1},
  };
  velmora_test::temp_folder_c folder;
  registry_store_c game(folder.Path());
  registry_store_c other_game(folder.Path());
  ASSERT_TRUE(game.CreateKey(game_key));
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string name = test.what;
    if (test.learnt == wrote) {
      ASSERT_TRUE(SetDword(game, name, 1));
    } else {
      if (test.learnt == read) {
        ASSERT_TRUE(SetDword(other_game, name, 1));
      }
      EXPECT_EQ(test.learnt == read ? std::optional<uint32>(1) : std::nullopt, GetDword(game, name));
    }
    ASSERT_TRUE(SetDword(other_game, name, 2));
    if (test.reads_again) {
      EXPECT_EQ(2u, GetDword(game, name));
    }
    // In a batch of many, as the game's savers write.
    registry_batch_c batch(game);
    EXPECT_TRUE(SetDword(game, name, test.set));
    EXPECT_TRUE(SetDword(game, "others of the batch", test.set + 10));
    EXPECT_TRUE(batch.Commit());
    registry_store_c next_start(folder.Path());
    EXPECT_EQ(test.stored, GetDword(next_start, name));
    EXPECT_EQ(test.set + 10, GetDword(next_start, "others of the batch"));
    EXPECT_EQ(test.stored, GetDword(game, name));
  }
}

TEST(RegistryStoreSharing, AWriterThatCannotHaveItsTurnIsToldAndKeepsTheChange)
{
  velmora_test::temp_folder_c folder;
  registry_store_c game(folder.Path());
  std::vector<std::string> told;
  game.SetWarningAction([&told](const std::string& _text) { told.push_back(_text); });
  ASSERT_TRUE(game.CreateKey(game_key));
  // Another program holds the turn and never ends it.
  const int holder = open((folder.Path() / "registry.txt.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(0, flock(holder, LOCK_EX));
  EXPECT_FALSE(SetDword(game, "current player", 4));
  close(holder);
  ASSERT_EQ(1u, told.size());
  EXPECT_NE(std::string::npos, told[0].find("cannot be written (another program has held \"registry.txt.lock\""))
      << told[0];
  EXPECT_EQ(4u, GetDword(game, "current player"));
  EXPECT_TRUE(SetDword(game, "bits", 16));
  registry_store_c next_start(folder.Path());
  EXPECT_EQ(4u, GetDword(next_start, "current player"));
  EXPECT_EQ(16u, GetDword(next_start, "bits"));
}

TEST(RegistryStoreSharing, AStartingGameLeavesARunningGamesTemporary)
{
  constexpr int writes = 300;
  velmora_test::temp_folder_c folder;
  {
    registry_store_c first(folder.Path());
    ASSERT_TRUE(first.CreateKey(game_key));
  }
  int finished[2];
  ASSERT_EQ(0, pipe(finished));
  const pid_t writer = fork();
  if (writer == 0) {
    close(finished[0]);
    registry_store_c game(folder.Path());
    int failed = 0;
    game.SetWarningAction([&failed](const std::string&) { ++failed; });
    for (int write = 0; write < writes; ++write)
      failed += SetDword(game, "current player", uint32(write)) ? 0 : 1;
    _exit(std::min(failed, 100));
  }
  close(finished[1]);
  // Games start, each sweeping the folder at its first look, until the
  // writer is done (the pipe's end).
  fcntl(finished[0], F_SETFL, O_NONBLOCK);
  char ignored = 0;
  int starts = 0;
  while (read(finished[0], &ignored, 1) < 0 && errno == EAGAIN) {
    registry_store_c starting(folder.Path());
    starting.KeyExists(game_key);
    ++starts;
  }
  close(finished[0]);
  EXPECT_EQ(0, velmora_test::WaitForChild(writer, std::chrono::seconds(120))) << starts << " starts";
  registry_store_c after(folder.Path());
  EXPECT_EQ(uint32(writes - 1), GetDword(after, "current player"));
}

// A temporary is closed, and its lock let go, only under the store's name:
// a sweep never finds it free under its own.
TEST(RegistryStoreSharing, AWriterHoldsItsTemporaryUntilItIsRenamed)
{
  velmora_test::temp_folder_c folder;
  registry_store_c game(folder.Path());
  ASSERT_TRUE(game.CreateKey(game_key));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.Path().c_str(), IN_CLOSE_WRITE | IN_MOVED_FROM), 0);
  ASSERT_TRUE(SetDword(game, "current player", 1));
  std::vector<std::string> events;
  char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;) {
    for (size_t at = 0; at + sizeof(inotify_event) <= size_t(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof(event));
      const std::string name(event.len > 0 ? buffer + at + sizeof(event) : "");
      if (name != "registry.txt.lock")
        events.push_back(std::string(event.mask & IN_MOVED_FROM ? "renamed " : "closed ") + name);
      at += sizeof(event) + event.len;
    }
  }
  close(watch);
  ASSERT_FALSE(events.empty());
  const std::string temporary = events[0].substr(events[0].find(' ') + 1);
  EXPECT_EQ((std::vector<std::string>{"renamed " + temporary, "closed registry.txt"}), events);
}

TEST(RegistryStoreSharing, AWritePastTheFileSizeLimitIsTold)
{
  velmora_test::temp_folder_c folder;
  const pid_t child = fork();
  if (child == 0) {
    // As the program starts, under a limit its file cannot stay within.
    signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    const rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      _exit(50);
    registry_store_c game(folder.Path());
    std::vector<std::string> told;
    game.SetWarningAction([&told](const std::string& _text) { told.push_back(_text); });
    const bool written = game.CreateKey(game_key);
    const bool told_too_large =
        told.size() == 1 && told[0].find("cannot be written (" + std::string(std::strerror(EFBIG)) + ")") !=
                                std::string::npos;
    _exit(!written && told_too_large && game.KeyExists(game_key) ? 0 : 1);
  }
  EXPECT_EQ(0, velmora_test::WaitForChild(child, std::chrono::seconds(60)));
}

} // namespace
