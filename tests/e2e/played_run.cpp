#include "played_run.h"

#include "app/player.h"
#include "app/settings.h"
#include "platform/registry_key.h"
#include "platform/registry_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace velmora_test {

namespace {

constexpr const char* log_prefix = "script: ";

// Points this process's settings store at the run's for the object's life.
class run_settings_c {
public:
  explicit run_settings_c(const std::filesystem::path& _folder) { registry_store_c::SetCurrentUserFolder(_folder); }
  ~run_settings_c() { registry_store_c::SetCurrentUserFolder({}); }
  run_settings_c(const run_settings_c&) = delete;
  run_settings_c& operator=(const run_settings_c&) = delete;
};

} // namespace

played_run_c::played_run_c(data_e _data)
{
  std::filesystem::create_directories(folder.Path() / "config" / "velmora");
  std::filesystem::create_directory(folder.Path() / "home");
  // The intro movies lie beside the data, never in the archives: the movie
  // player reads them from the disk.
  const std::filesystem::path movies =
      (_data == data_e::packs ? std::filesystem::path(VELMORA_PACK_FOLDER) : CheckoutFolder()) / "movies";
  if (std::filesystem::is_directory(movies))
    std::filesystem::create_directory_symlink(movies, folder.Path() / "movies");
  if (_data == data_e::packs) {
    // Nothing else loose: every other file the game reads comes out of the
    // archives.
    for (const char* pack : {"data.zrp", "data2.zrp"})
      std::filesystem::create_symlink(std::filesystem::path(VELMORA_PACK_FOLDER) / pack, folder.Path() / pack);
    return;
  }
  // The data tree is the one the build wrote the generated files into.
  const std::filesystem::path checkout = CheckoutFolder();
  std::filesystem::create_directory_symlink(checkout / "data", folder.Path() / "data");
  std::filesystem::create_symlink(checkout / "actions.accfg", folder.Path() / "actions.accfg");
}

void played_run_c::StoreSettings(int _width, int _height, float _detail, std::optional<int> _progress)
{
  run_settings_c settings_folder(folder.Path() / "config" / "velmora");
  settings_c settings;
  settings.options.width = _width;
  settings.options.height = _height;
  settings.options.graphic_detail = _detail;
  settings.Save();
  if (_progress) {
    player_c player;
    player.progress = *_progress;
    player.Save();
  }
}

void played_run_c::Run(const std::string& _script, std::chrono::seconds _limit)
{
  const std::filesystem::path script = folder.Path() / "script.txt";
  std::ofstream(script) << _script;
  const auto start = std::chrono::steady_clock::now();
  std::vector<char*> argv{const_cast<char*>(VELMORA_PROGRAM)};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The child would write out again whatever this process still buffers.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.Path().c_str()) != 0)
      _exit(120);
    if (!freopen("log.txt", "w", stdout) || !freopen("terminal.txt", "w", stderr))
      _exit(122);
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
    setenv("HOME", (folder.Path() / "home").c_str(), 1);
    setenv("VELMORA_INPUT_SCRIPT", script.c_str(), 1);
    setenv("VELMORA_USAGE_REPORT", (folder.Path() / "usage.txt").c_str(), 1);
    // Leaks of the real program are looked for by the program's own tests;
    // the played runs go without the leak checker, so that llvmpipe may use
    // its rendering threads and a run of minutes stays short.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("LP_NUM_THREADS");
    if (!display.empty()) {
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("DISPLAY", display.c_str(), 1);
    }
    if (!preload.empty())
      setenv("LD_PRELOAD", preload.c_str(), 1);
    execv(VELMORA_PROGRAM, argv.data());
    _exit(121);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() - start < _limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the program still ran after " << _limit.count() << " s";
  }
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  exit_status = ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  events.clear();
  std::ifstream log(folder.Path() / "log.txt");
  std::string line;
  while (std::getline(log, line))
    if (line.rfind(log_prefix, 0) == 0)
      events.push_back(line.substr(std::string(log_prefix).size()));
}

::testing::AssertionResult played_run_c::HasEventsInOrder(const std::vector<std::string>& _expected) const
{
  auto event = events.begin();
  for (const std::string& expected : _expected) {
    while (event != events.end() && event->rfind(expected, 0) != 0)
      ++event;
    if (event == events.end()) {
      std::string all;
      for (const std::string& seen : events)
        all += "\n  " + seen;
      return ::testing::AssertionFailure() << "no \"" << expected << "\" in its place among the events:" << all;
    }
    ++event;
  }
  return ::testing::AssertionSuccess();
}

std::string played_run_c::ReadText(const std::filesystem::path& _path) const
{
  std::ifstream file(_path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string played_run_c::ReadDebugFile() const
{
  return ReadText(folder.Path() / "quorvin.dbg");
}

std::string played_run_c::ReadTerminal() const
{
  return ReadText(folder.Path() / "terminal.txt");
}

std::map<std::string, long> played_run_c::ReadUsage() const
{
  std::map<std::string, long> usage;
  std::ifstream file(folder.Path() / "usage.txt");
  std::string line;
  while (std::getline(file, line)) {
    const size_t count = line.rfind(' ');
    if (count != std::string::npos)
      usage[line.substr(0, count)] = std::stol(line.substr(count + 1));
  }
  return usage;
}

std::optional<int> played_run_c::ReadStoredProgress() const
{
  run_settings_c settings_folder(folder.Path() / "config" / "velmora");
  registry_key_c key;
  key.Open(registry_store_c::CurrentUser(), GetProductKeyPath(settings_company, settings_product).c_str());
  int progress = 0;
  if (!key.ReadDword("current player", progress))
    return std::nullopt;
  return progress;
}

void ExpectCleanEnd(const played_run_c& _run)
{
  const std::string terminal = _run.ReadTerminal();
  EXPECT_EQ(_run.GetExitStatus(), 0) << terminal;
  EXPECT_EQ(_run.ReadDebugFile(), "");
  // A file the data names and the game cannot find: the scene records'
  // message box, and a file error written out as it stands. The game goes
  // on without the file, so only its terminal tells.
  for (const char* missing : {"nie mógł znaleźć pliku", "File does not exist"})
    EXPECT_EQ(terminal.find(missing), std::string::npos) << terminal;
  for (const std::string& event : _run.GetEvents()) {
    EXPECT_EQ(event.rfind("gave up", 0), std::string::npos) << event;
    EXPECT_EQ(event.rfind("capture failed", 0), std::string::npos) << event;
  }
}

void RunMission(played_run_c& _run, int _progress, const char* _mission, const std::string& _steps)
{
  _run.StoreSettings(800, 600, 0.7f, _progress);
  _run.SetArguments({_mission});
  _run.Run(std::string(run_settings) + _steps, run_limit);
}

} // namespace velmora_test
