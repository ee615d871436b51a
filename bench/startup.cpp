// bench_startup: how long the game takes from its exec to the first frame
// that shows something, against a minimal SDL2 + OpenGL program that opens
// a window and presents one frame (bench_startup_peer). Three programs run
// in turn, each round in the same order, headless:
//   peer     bench_startup_peer, to its "presented" line;
//   menu     velmora with no argument, to the menu's first frame with content;
//   mission  velmora <mission script>, to the level's first frame with content.
// The game runs the real binary with an input script (platform/input/
// input_script.h) that, from the frame its state starts, captures each frame
// as a BMP file; the time of a run is when the game reported the first
// capture that is not one flat colour (so a blank first frame does not
// count, and the capture's own cost is counted against the game). The
// medians of the rounds give the ratios; the goals are the issue's: the
// menu at most 2 x the peer, a mission at most 2.5 x.
//
//   bench_startup [--rounds <n>] [--mission <script>] [--data <folder>]
//
// The data folder is the checkout's top unless --data names another; the
// game keeps its settings in a temporary config folder. Arguments of Google
// Benchmark (which scripts/bench passes to every benchmark) are ignored.
// The machine's load changes every figure: the report gives the load
// average before and after, and the CPU time each program used (all its
// threads) to its first frame and in all (to its exit, teardown included),
// which the load changes far less.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/headless_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr double menu_goal = 2.0;
constexpr double mission_goal = 2.5;
// Frames captured from the start of the awaited state; the first with
// content ends the measurement.
constexpr int captured_frames = 6;
constexpr int child_timeout_seconds = 600;

struct bench_options_t {
  int rounds = 5;
  std::string mission = "data\\missions\\mission01.lua";
  fs::path data = VELMORA_SOURCE_DIR;
};

[[noreturn]] void Usage(const char* _problem)
{
  std::fprintf(stderr,
               "bench_startup: %s\n"
               "usage: bench_startup [--rounds <n>] [--mission <script>] [--data <folder>]\n",
               _problem);
  std::exit(2);
}

bench_options_t ParseOptions(int _argc, char** _argv)
{
  bench_options_t options;
  for (int i = 1; i < _argc; ++i) {
    const std::string argument = _argv[i];
    if (argument.rfind("--benchmark_", 0) == 0)
      continue;
    if (i + 1 >= _argc)
      Usage(("unknown option or missing value: " + argument).c_str());
    const char* value = _argv[++i];
    if (argument == "--rounds") {
      options.rounds = std::atoi(value);
      if (options.rounds < 1 || options.rounds > 100)
        Usage("the rounds are a number from 1 to 100");
    } else if (argument == "--mission") {
      options.mission = value;
    } else if (argument == "--data") {
      options.data = fs::absolute(value);
    } else {
      Usage(("unknown option: " + argument).c_str());
    }
  }
  if (options.mission.empty() || options.mission.find_first_of(" \t/") != std::string::npos)
    Usage("the mission is one script path with backslashes");
  return options;
}

struct line_t {
  double seconds;     // from the spawn
  double cpu_seconds; // the child's, all threads, when the line was read
  std::string text;
};

struct child_run_t {
  std::vector<line_t> lines;
  int status = -1;
  double cpu_seconds = 0.0;
  bool timed_out = false;
};

// CPU time a running (or not yet reaped) process has used, all threads, user
// and system; 0 when it cannot be read.
double ProcessCpuSeconds(pid_t _process)
{
  std::ifstream file("/proc/" + std::to_string(_process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields are counted after its ')'.
  const size_t end = text.rfind(')');
  if (end == std::string::npos)
    return 0.0;
  std::vector<std::string> fields;
  size_t at = end + 1;
  while (fields.size() < 13) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos)
      return 0.0;
    const size_t next = text.find(' ', at);
    fields.push_back(text.substr(at, next - at));
    at = next;
  }
  // Fields 14 and 15 of the file (utime, stime) are the 12th and 13th here.
  const double ticks = double(std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10));
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// Runs the program with its standard output read line by line, each line
// timed from just before the spawn.
child_run_t RunChild(const std::vector<std::string>& _arguments, const fs::path& _folder)
{
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : _arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The working folder is the data folder: the child inherits it.
  const fs::path previous = fs::current_path();
  fs::current_path(_folder);
  const clock_type::time_point start = clock_type::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  fs::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    throw std::runtime_error("cannot start " + _arguments[0] + ": " + std::strerror(spawned));
  }

  child_run_t run;
  std::string pending;
  const clock_type::time_point deadline = start + std::chrono::seconds(child_timeout_seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    if (left <= 0) {
      run.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd poll_entry{pipe_ends[0], POLLIN, 0};
    if (poll(&poll_entry, 1, int(std::min<long long>(left, 1000))) <= 0)
      continue;
    char buffer[4096];
    const ssize_t count = read(pipe_ends[0], buffer, sizeof(buffer));
    if (count <= 0)
      break;
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    const double cpu_seconds = ProcessCpuSeconds(child);
    pending.append(buffer, size_t(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      run.lines.push_back({seconds, cpu_seconds, pending.substr(0, end)});
  }
  close(pipe_ends[0]);
  rusage usage{};
  wait4(child, &run.status, 0, &usage);
  auto seconds = [](const timeval& _time) { return double(_time.tv_sec) + double(_time.tv_usec) * 1e-6; };
  run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return run;
}

// Whether a BMP file holds more than one colour: a frame with content.
bool HasContent(const fs::path& _file)
{
  std::ifstream stream(_file, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
    return false;
  auto dword = [&](size_t _at) {
    return uint32_t(bytes[_at]) | uint32_t(bytes[_at + 1]) << 8 | uint32_t(bytes[_at + 2]) << 16 |
           uint32_t(bytes[_at + 3]) << 24;
  };
  const size_t offset = dword(10);
  const int width = int(dword(18));
  const int height = std::abs(int(dword(22)));
  const int bytes_per_pixel = int(bytes[28] | bytes[29] << 8) / 8;
  if (width <= 0 || height <= 0 || (bytes_per_pixel != 3 && bytes_per_pixel != 4))
    return false;
  const size_t row_bytes = (size_t(width) * bytes_per_pixel + 3) & ~size_t(3);
  if (offset + row_bytes * size_t(height) > bytes.size())
    return false;
  const unsigned char* first = &bytes[offset];
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = &bytes[offset + row_bytes * size_t(y)];
    for (int x = 0; x < width; ++x)
      if (std::memcmp(row + size_t(x) * bytes_per_pixel, first, 3) != 0)
        return true;
  }
  return false;
}

// When a program showed its frame: seconds from the spawn, and the CPU
// seconds it had used by then.
struct frame_time_t {
  double seconds;
  double cpu_seconds;
};

// The peer's presented frame.
std::optional<frame_time_t> RunPeer(const fs::path& _folder, double& _cpu)
{
  const child_run_t run = RunChild({VELMORA_STARTUP_PEER}, _folder);
  _cpu = run.cpu_seconds;
  for (const line_t& line : run.lines)
    if (line.text == "presented")
      return frame_time_t{line.seconds, line.cpu_seconds};
  return std::nullopt;
}

// The game's first frame with content in the state.
std::optional<frame_time_t> RunGame(const fs::path& _data, const fs::path& _scratch, const char* _state,
                              const std::string& _argument, double& _cpu)
{
  const fs::path script = _scratch / "startup.script";
  std::vector<fs::path> captures;
  {
    std::ofstream out(script);
    out << "0 wait state " << _state << "\n";
    for (int frame = 0; frame < captured_frames; ++frame) {
      captures.push_back(_scratch / ("frame" + std::to_string(frame) + ".bmp"));
      out << (frame == 0 ? 0 : 1) << " capture " << captures.back().string() << "\n";
    }
    out << "0 quit\n";
  }
  for (const fs::path& capture : captures)
    fs::remove(capture);
  setenv("VELMORA_INPUT_SCRIPT", script.c_str(), 1);
  std::vector<std::string> arguments{VELMORA_GAME};
  if (!_argument.empty())
    arguments.push_back(_argument);
  const child_run_t run = RunChild(arguments, _data);
  unsetenv("VELMORA_INPUT_SCRIPT");
  _cpu = run.cpu_seconds;
  for (const line_t& line : run.lines) {
    if (line.text.rfind("script: captured ", 0) != 0)
      continue;
    const fs::path file = line.text.substr(std::strlen("script: captured "));
    if (HasContent(file))
      return frame_time_t{line.seconds, line.cpu_seconds};
  }
  std::fprintf(stderr, "bench_startup: %s never showed a frame with content (exit status %d%s)\n",
               _argument.empty() ? "the menu" : _argument.c_str(), run.status, run.timed_out ? ", timed out" : "");
  return std::nullopt;
}

double Median(std::vector<double> _values)
{
  if (_values.empty())
    return 0.0;
  std::sort(_values.begin(), _values.end());
  const size_t middle = _values.size() / 2;
  return _values.size() % 2 ? _values[middle] : (_values[middle - 1] + _values[middle]) / 2.0;
}

struct series_t {
  explicit series_t(const char* _name) : name(_name) {}

  const char* name;
  std::vector<double> wall, cpu_to_frame, cpu_to_exit;
  int failures = 0;

  void Add(const std::optional<frame_time_t>& _frame, double _cpu_to_exit)
  {
    if (_frame) {
      wall.push_back(_frame->seconds);
      cpu_to_frame.push_back(_frame->cpu_seconds);
      cpu_to_exit.push_back(_cpu_to_exit);
    } else {
      ++failures;
    }
  }
};

void PrintSeries(const series_t& _series)
{
  std::printf("  %-8s %8.0f ms to the first frame (median of %zu", _series.name, Median(_series.wall) * 1000.0,
              _series.wall.size());
  if (_series.failures)
    std::printf(", %d failed", _series.failures);
  std::printf("; runs");
  for (double seconds : _series.wall)
    std::printf(" %.0f", seconds * 1000.0);
  std::printf("), %.0f ms CPU to it, %.0f ms CPU to exit\n", Median(_series.cpu_to_frame) * 1000.0,
              Median(_series.cpu_to_exit) * 1000.0);
}

void PrintRatio(const char* _name, const series_t& _ours, const series_t& _peer, double _goal)
{
  if (_ours.wall.empty() || _peer.wall.empty()) {
    std::printf("  %-8s no ratio: a program never showed its frame\n", _name);
    return;
  }
  const double ratio = Median(_ours.wall) / Median(_peer.wall);
  std::printf("  %-8s %.2f x the peer (ours %.0f ms, peer %.0f ms)   goal: <= %.1f x  %s\n", _name, ratio,
              Median(_ours.wall) * 1000.0, Median(_peer.wall) * 1000.0, _goal, ratio <= _goal ? "met" : "not met");
  // CPU time is the steadier figure on a loaded machine (the ratio of the
  // time is not the ratio of the work when the game's threads run at once).
  if (Median(_peer.cpu_to_frame) > 0.0)
    std::printf("  %-8s %.2f x the peer's CPU time to the frame (ours %.0f ms, peer %.0f ms)\n", _name,
                Median(_ours.cpu_to_frame) / Median(_peer.cpu_to_frame), Median(_ours.cpu_to_frame) * 1000.0,
                Median(_peer.cpu_to_frame) * 1000.0);
}

} // namespace

int main(int _argc, char** _argv)
{
  const bench_options_t options = ParseOptions(_argc, _argv);
  SetHeadlessEnvironment();
  try {
    // The game's settings and the captures.
    temporary_folder_c scratch("velmora_startup");
    setenv("XDG_CONFIG_HOME", scratch.path.c_str(), 1);
    const std::string load_before = ReadLoadAverage();
    series_t peer("peer"), menu("menu"), mission("mission");
    for (int round = 0; round < options.rounds; ++round) {
      double cpu = 0.0;
      std::optional<frame_time_t> seconds = RunPeer(scratch.path, cpu);
      peer.Add(seconds, cpu);
      seconds = RunGame(options.data, scratch.path, "menu", "", cpu);
      menu.Add(seconds, cpu);
      seconds = RunGame(options.data, scratch.path, "level", options.mission, cpu);
      mission.Add(seconds, cpu);
    }
    std::printf("start-up benchmark: %d round%s, headless (SDL offscreen, llvmpipe), mission %s\n", options.rounds,
                options.rounds == 1 ? "" : "s", options.mission.c_str());
    PrintSeries(peer);
    PrintSeries(menu);
    PrintSeries(mission);
    PrintRatio("menu", menu, peer, menu_goal);
    PrintRatio("mission", mission, peer, mission_goal);
    std::printf("  load average  before %s, after %s\n", load_before.c_str(), ReadLoadAverage().c_str());
    const bool complete = peer.failures == 0 && menu.failures == 0 && mission.failures == 0;
    return complete ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_startup: %s\n", failure.what());
    return 1;
  }
}
