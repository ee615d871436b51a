// bench_dogfight: plays a mission in the real program, in this process, for
// a span of level time, headless at 800 x 600, and reports the frame rate
// (average, 1 % low and worst frame against their goals, the slowest frames
// with the main thread's CPU time in each), the CPU time of a frame and the memory
// (peak resident set, and the resident set every 10 s, so that growth
// shows). The peak is held against a plain SDL2 + GL program
// (bench_dogfight_peer) that replays one frame of the run, recorded from
// the game's GL device: the same programs, textures, buffers and draws.
// A mission that ends sooner (the unpiloted player is shot down) is
// started again, and the level time of its plays adds up.
//
//   bench_dogfight [--mission <script>] [--seconds <level s>]
//                  [--capture <png>] [--capture-at <level s>] [--data <folder>]
//                  [--restarts <n>] [--recording <file>]
//
// --restarts is the soak: the mission is started again n times, after a
// few seconds of each play, and the resident set at the start and at the
// end of every play shows whether a restart leaves memory behind. The
// start still holds what loading freed; the end is the level at play.
//
// --recording keeps the frame the peer replays in that file (otherwise it
// goes to a temporary one), so the peer can be run on it alone.
//
// The mission is a script path as the game's command line takes it
// (backslashes), read from the working folder: the checkout's top unless
// --data names another. Settings go to a temporary config folder, so the
// player's own are never touched. Arguments of Google Benchmark (which
// scripts/bench passes to every benchmark) are ignored.
//
// Rendering is Mesa's llvmpipe, with 8 threads where the machine has them;
// the environment can override each of the variables set here.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "bench/support/headless_run.h"
#include "bench/support/mission_plays.h"
#include "app/entry.h"
#include "app/settings.h"
#include "app/state_game.h"
#include "image/image.h"
#include "platform/graphics/gl_frame_recorder.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_renderer.h"
#include "scene/renderer.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr int width = 800, height = 600;
constexpr int wanted_threads = 8;
constexpr double goal_fps = 60.0;
// Stalls: no frame may take longer than this, and the slowest frame in a
// hundred must still make this rate.
constexpr double goal_worst_ms = 50.0;
constexpr double goal_low_fps = 30.0;
// Ours may hold this many times the peer's peak resident set.
constexpr double goal_peak_ratio = 1.2;
// The frame the peer replays: at this level time, or half-way through a
// shorter run; and the peer draws it this many times.
constexpr double record_at = 10.0;
constexpr int peer_frames = 30;
// Level time of each play of the soak.
constexpr double soak_play_seconds = 2.0;
// Memory is sampled every this many seconds of level time and at the end;
// the growth is the difference between the first sample and the end.
constexpr double sample_interval = 10.0;

struct bench_options_t {
  std::string mission = "data\\missions\\mission02.lua";
  double seconds = 60.0;
  std::string capture;
  double capture_at = 10.0;
  fs::path data;
  int restarts = 0;
  fs::path recording;
};

[[noreturn]] void Usage(const char* _problem)
{
  std::fprintf(stderr,
               "bench_dogfight: %s\n"
               "usage: bench_dogfight [--mission <script>] [--seconds <level s>] [--capture <png>]\n"
               "                      [--capture-at <level s>] [--data <folder>] [--restarts <n>]\n"
               "                      [--recording <file>]\n",
               _problem);
  std::exit(2);
}

double ParseSeconds(const char* _text)
{
  char* end = nullptr;
  const double value = std::strtod(_text, &end);
  if (end == _text || *end != '\0' || !(value > 0.0) || value > 3600.0)
    Usage("a time must be a number of seconds above 0 and at most 3600");
  return value;
}

bench_options_t ParseOptions(int _argc, char** _argv)
{
  bench_options_t options;
  options.data = VELMORA_SOURCE_DIR;
  for (int i = 1; i < _argc; ++i) {
    const std::string argument = _argv[i];
    if (argument.rfind("--benchmark_", 0) == 0)
      continue;
    if (i + 1 >= _argc)
      Usage(("unknown option or missing value: " + argument).c_str());
    const char* value = _argv[++i];
    if (argument == "--mission")
      options.mission = value;
    else if (argument == "--seconds")
      options.seconds = ParseSeconds(value);
    else if (argument == "--capture")
      options.capture = fs::absolute(value).string();
    else if (argument == "--capture-at")
      options.capture_at = ParseSeconds(value);
    else if (argument == "--data")
      options.data = fs::absolute(value);
    else if (argument == "--restarts")
      options.restarts = std::max(0, std::atoi(value));
    else if (argument == "--recording")
      options.recording = fs::absolute(value);
    else
      Usage(("unknown option: " + argument).c_str());
  }
  // A blank would split the game's command line in two.
  if (options.mission.empty() || options.mission.find_first_of(" \t/") != std::string::npos)
    Usage("the mission is one script path with backslashes");
  return options;
}

// Headless, software-rendered, silent; whatever the caller set stays.
void SetEnvironment()
{
  SetHeadlessEnvironment();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  setenv("LP_NUM_THREADS", std::to_string(std::min<unsigned>(cores, wanted_threads)).c_str(), 0);
}

// The program's own back ends, but the renderer draws into the main window
// at the benchmark's size instead of taking the display over: a headless
// display offers no mode but its desktop's.
engine_backends_t MakeBackends()
{
  engine_backends_t backends = engine_backends_t::Standard();
  backends.create_renderer = [](window_t _window, const d3d_render_config_c& _config,
                                const d3d_display_config_c&) -> renderer_c* {
    MoveWindow(_window, 0, 0, width, height);
    auto renderer = std::make_unique<d3d_renderer_c>(_config);
    if (!renderer->CreateDevice(GetSdlWindow(_window), true))
      throw d3d_error_c(d3d_error_c::create_device);
    return renderer.release();
  };
  return backends;
}

// A config folder of the run's own, holding settings for the benchmark's
// display mode; removed with the object.
class config_folder_c {
public:
  config_folder_c() : folder("velmora_bench")
  {
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    settings_c settings;
    settings.Load();
    settings.options.width = width;
    settings.options.height = height;
    settings.Save();
  }

private:
  temporary_folder_c folder;
};

// The value of a "Name:  1234 kB" line of /proc/self/status, in MiB.
double ReadStatusMiB(const char* _name)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(_name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0)
      return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
  return 0.0;
}

// CPU time of the calling thread: the game's own work of the frames, as
// opposed to the wait for the software rasteriser's threads.
double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU time of every thread of the process (the rasteriser's too): the
// frame's cost in a measure that the machine's other work changes little.
double ProcessCpuSeconds()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& _time) { return double(_time.tv_sec) + double(_time.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct sample_t {
  double level_time = -1.0;
  double resident = 0.0;
};

// What the after-frame hook gathers over the run.
struct run_t {
  bool started = false;
  bool finished = false;
  bool left_level = false;
  // Plays of the mission so far; one that ends before the time is up is
  // started again, its level time added to the earlier plays'.
  play_tally_c plays;
  // Set when a play went on from the last one's clock instead of starting
  // over: the run's level time would be wrong, and it stops.
  bool not_restarted = false;
  // The next frame is the first of a play: loading, no frame of play.
  bool skip_frame = true;
  // Wall and CPU clocks as the last hook left them; each frame of play
  // adds what passed since.
  clock_type::time_point last;
  double cpu_last = 0.0, process_cpu_last = 0.0;
  double cpu_total = 0.0, process_cpu_total = 0.0;
  std::vector<double> frame_seconds;
  // The level time at the end of each frame, so the slowest one is found.
  std::vector<double> frame_level_times;
  // The main thread's CPU time of each frame: a slow frame that used little
  // of it waited (for the rasteriser, mostly).
  std::vector<double> frame_main_cpu;
  sample_t at_start, at_end;
  std::vector<sample_t> samples;
  // The soak: the resident set at the first and at the last frame of
  // every play.
  std::vector<double> play_starts, play_ends;
  bool captured = false;
  std::string capture_error;
  std::string adapter;
  int window_width = 0, window_height = 0;
  gl_frame_recorder_c* recorder = nullptr;
  double recorded_at = -1.0;
  // The recorded frame reads textures and buffers back: the peak before it,
  // and whether the kernel's peak was set back to the resident set after it.
  double peak_before_recording = 0.0;
  bool peak_reset = false;
  // Ours when the frame was recorded: what the peer's peak stands beside
  // for that frame alone, before the later play loaded and built more.
  double resident_at_recording = 0.0;
};

// What the peer printed about its replay of the recorded frame.
struct peer_t {
  bool ran = false;
  std::string problem;
  std::string replay;
  double peak = 0.0;
};

void Capture(run_t& _run, const std::string& _path)
{
  _run.captured = true;
  image_c image;
  application_c::GetInstance()->GetRenderer()->CaptureFrame(image);
  if (!image.IsValid()) {
    _run.capture_error = "the renderer gave no frame";
    return;
  }
  try {
    image.Save(_path.c_str(), image_c::type_e::png);
  } catch (const std::exception& error) {
    _run.capture_error = error.what();
  }
}

void DescribeAdapter(run_t& _run, window_t _window)
{
  GetClientSize(_window, _run.window_width, _run.window_height);
  if (auto* renderer = dynamic_cast<d3d_renderer_c*>(application_c::GetInstance()->GetRenderer())) {
    string_c driver, description, version;
    if (renderer->GetAdapterInfo(driver, description, version))
      _run.adapter = description.GetData();
  }
}

// Starts the mission again after a play that ended early; false when the
// play was too short to go on with (a mission that ends at once).
bool StartNextPlay(run_t& _run, const bench_options_t& _options)
{
  constexpr double shortest_play = 1.0;
  if (_run.plays.PlayTime() < shortest_play)
    return false;
  _run.skip_frame = true;
  RestartMission(*application_c::GetInstance(), _options.mission.c_str());
  return true;
}

void RecordFrame(run_t& _run, const bench_options_t& _options, clock_type::time_point _now, double _time)
{
  const double cpu = ThreadCpuSeconds(), process_cpu = ProcessCpuSeconds();
  _run.frame_seconds.push_back(std::chrono::duration<double>(_now - _run.last).count());
  _run.frame_level_times.push_back(_time);
  _run.cpu_total += cpu - _run.cpu_last;
  _run.frame_main_cpu.push_back(cpu - _run.cpu_last);
  _run.process_cpu_total += process_cpu - _run.process_cpu_last;
  if (_time >= sample_interval * double(_run.samples.size() + 1) && _time < _options.seconds)
    _run.samples.push_back({_time, ReadStatusMiB("VmRSS")});
  if (!_options.capture.empty() && !_run.captured && (_time >= _options.capture_at || _time >= _options.seconds))
    Capture(_run, _options.capture);
  const double record_time = _options.restarts > 0 ? soak_play_seconds / 2.0 : std::min(record_at, _options.seconds / 2.0);
  if (_run.recorder && _run.recorded_at < 0.0 && _time >= record_time) {
    _run.peak_before_recording = ReadStatusMiB("VmHWM");
    _run.resident_at_recording = ReadStatusMiB("VmRSS");
    _run.recorder->RecordNextFrame();
    _run.recorded_at = _time;
  } else if (_run.recorder && _run.recorder->Done() && !_run.peak_reset) {
    // What the recording took is no part of the game's peak.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    _run.peak_reset = bool(clear);
  }
}

void AfterFrame(run_t& _run, const bench_options_t& _options, window_t _window)
{
  if (_run.finished)
    return;
  const clock_type::time_point now = clock_type::now();
  application_c* application = application_c::GetInstance();
  state_game_c* level = state_game_c::GetInstance();
  if (application == nullptr || level == nullptr || application->GetCurrentState() != level) {
    // The mission ended (or failed) before the time was up.
    if (_run.started && !StartNextPlay(_run, _options)) {
      _run.left_level = true;
      _run.finished = true;
      PostMessage(_window, wm_close, 0, 0);
    }
  } else if (_run.skip_frame) {
    _run.skip_frame = false;
    _run.plays.StartPlay();
    if (_options.restarts > 0)
      _run.play_starts.push_back(ReadStatusMiB("VmRSS"));
    if (!_run.started) {
      _run.started = true;
      _run.at_start = {level->GetLevelTime(), ReadStatusMiB("VmRSS")};
      DescribeAdapter(_run, _window);
    }
  } else {
    if (!_run.plays.Frame(level->GetLevelTime())) {
      _run.not_restarted = true;
      _run.finished = true;
      PostMessage(_window, wm_close, 0, 0);
      return;
    }
    const double time = _run.plays.Total();
    RecordFrame(_run, _options, now, time);
    const bool soak = _options.restarts > 0;
    const bool play_over = soak && _run.plays.PlayTime() >= soak_play_seconds;
    if (play_over)
      _run.play_ends.push_back(ReadStatusMiB("VmRSS"));
    if (play_over && int(_run.play_starts.size()) <= _options.restarts) {
      StartNextPlay(_run, _options);
    } else if (soak ? play_over : time >= _options.seconds) {
      _run.at_end = {time, ReadStatusMiB("VmRSS")};
      _run.finished = true;
      PostMessage(_window, wm_close, 0, 0);
    }
  }
  // Measured from after the hook's own work, so neither a capture nor a
  // restart counts as a frame.
  _run.last = clock_type::now();
  _run.cpu_last = ThreadCpuSeconds();
  _run.process_cpu_last = ProcessCpuSeconds();
}

double Percentile(std::vector<double> _values, double _share)
{
  if (_values.empty())
    return 0.0;
  std::sort(_values.begin(), _values.end());
  const size_t index = std::min(_values.size() - 1, size_t(_share * double(_values.size())));
  return _values[index];
}

// The slowest frames, each with its level time and the main thread's CPU
// time in it.
void PrintSlowestFrames(const run_t& _run)
{
  constexpr size_t shown = 5;
  std::vector<size_t> order(_run.frame_seconds.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  const size_t count = std::min(shown, order.size());
  std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(count), order.end(),
                    [&](size_t _a, size_t _b) { return _run.frame_seconds[_a] > _run.frame_seconds[_b]; });
  std::printf("  slowest       ");
  for (size_t k = 0; k < count; ++k)
    std::printf("%s%.0f ms at %.1f s (main thread %.1f ms)", k ? ", " : "", _run.frame_seconds[order[k]] * 1000.0,
                _run.frame_level_times[order[k]], _run.frame_main_cpu[order[k]] * 1000.0);
  std::printf("\n");
}

// Runs the peer on the recorded frame, in this run's environment.
peer_t RunPeer(const run_t& _run, const fs::path& _recording)
{
  peer_t peer;
  if (!_run.recorder || !_run.recorder->Done()) {
    peer.problem = "no frame was recorded";
    return peer;
  }
  const std::string command = std::string("'") + VELMORA_DOGFIGHT_PEER + "' '" + _recording.string() + "' " +
                              std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(peer_frames);
  std::FILE* output = popen(command.c_str(), "r");
  if (!output) {
    peer.problem = "the peer did not start";
    return peer;
  }
  char line[256];
  while (std::fgets(line, sizeof(line), output)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    if (text.rfind("peak ", 0) == 0)
      peer.peak = std::strtod(text.c_str() + 5, nullptr);
    else if (text.rfind("draws ", 0) == 0)
      peer.replay = text;
  }
  const int status = pclose(output);
  peer.ran = status == 0 && peer.peak > 0.0;
  if (!peer.ran)
    peer.problem = "the peer failed (status " + std::to_string(status) + ")";
  return peer;
}

void Report(const run_t& _run, const bench_options_t& _options, const peer_t& _peer, int _exit_code)
{
  std::printf("dogfight benchmark: %s, %d x %d window, %s, LP_NUM_THREADS=%s\n", _options.mission.c_str(),
              _run.window_width, _run.window_height, _run.adapter.empty() ? "unknown adapter" : _run.adapter.c_str(),
              std::getenv("LP_NUM_THREADS"));
  if (!_run.started || _run.frame_seconds.empty()) {
    std::printf("  the level never ran (exit status %d; see quorvin.dbg in %s)\n", _exit_code,
                _options.data.string().c_str());
    return;
  }
  double total = 0.0, worst = 0.0;
  size_t worst_index = 0;
  for (size_t i = 0; i < _run.frame_seconds.size(); ++i) {
    total += _run.frame_seconds[i];
    if (_run.frame_seconds[i] > worst) {
      worst = _run.frame_seconds[i];
      worst_index = i;
    }
  }
  const double frames = double(_run.frame_seconds.size());
  const double slow = Percentile(_run.frame_seconds, 0.99);
  std::printf("  level time    %.1f s in %.1f s of wall time, %zu frames, %d play%s of the mission%s\n",
              _run.plays.Total(), total, _run.frame_seconds.size(), _run.plays.Plays(), _run.plays.Plays() == 1 ? "" : "s",
              _run.left_level ? " (the last ended at once: the run stopped)" : "");
  if (_run.not_restarted)
    std::printf("  restart       failed: play %d went on from the last play's level time instead of starting over\n",
                _run.plays.Plays());
  std::printf("  frame rate    %.1f fps average   goal: %.0f fps\n", frames / total, goal_fps);
  // The peer program presents a single frame: it has no frame rate to set
  // beside ours.
  std::printf("  1 %% low       %.1f fps (99th percentile frame %.1f ms)   goal: at least %.0f fps   peer: none\n", 1.0 / slow,
              slow * 1000.0, goal_low_fps);
  std::printf("  worst frame   %.1f ms at %.1f s   goal: at most %.0f ms   peer: none\n", worst * 1000.0,
              _run.frame_level_times[worst_index], goal_worst_ms);
  const double cpu = _run.cpu_total / frames;
  const double process_cpu = _run.process_cpu_total / frames;
  PrintSlowestFrames(_run);
  std::printf("  CPU per frame %.1f ms in all threads, %.1f ms in the main thread; a frame took %.1f ms\n",
              process_cpu * 1000.0, cpu * 1000.0, total / frames * 1000.0);
  // The kernel updates the high-water mark lazily: a later sample can stand
  // above it.
  double peak = std::max({ReadStatusMiB("VmHWM"), _run.at_end.resident, _run.peak_before_recording});
  for (const sample_t& sample : _run.samples)
    peak = std::max(peak, sample.resident);
  std::printf("  memory        peak %.1f MiB; resident %.1f MiB at level start", peak, _run.at_start.resident);
  for (const sample_t& sample : _run.samples)
    std::printf(", %.1f at %.0f s", sample.resident, sample.level_time);
  if (_run.at_end.level_time >= 0.0)
    std::printf(", %.1f at %.0f s", _run.at_end.resident, _run.at_end.level_time);
  if (!_run.samples.empty() && _run.at_end.level_time >= 0.0)
    std::printf(" (growth after %.0f s: %+.1f MiB)", _run.samples.front().level_time,
                _run.at_end.resident - _run.samples.front().resident);
  std::printf("   goal: no growth\n");
  if (_run.recorded_at >= 0.0 && !_run.peak_reset)
    std::printf("  (the peak includes the recording of the peer's frame: the kernel's peak could not be set back)\n");
  if (_peer.ran)
    std::printf("  memory goal   peak %.1f MiB against the peer's %.1f MiB (%.2f x)   goal: at most %.1f x (%.1f MiB)\n"
                "  peer          replayed the frame at %.1f s %d times: %s; ours held %.1f MiB then (%.2f x)\n",
                peak, _peer.peak, peak / _peer.peak, goal_peak_ratio, goal_peak_ratio * _peer.peak, _run.recorded_at,
                peer_frames, _peer.replay.c_str(), _run.resident_at_recording, _run.resident_at_recording / _peer.peak);
  else
    std::printf("  memory goal   peak %.1f MiB; peer: none (%s)   goal: at most %.1f x the peer's\n", peak,
                _peer.problem.c_str(), goal_peak_ratio);
  auto soak = [](const char* _when, const std::vector<double>& _resident) {
    if (_resident.empty())
      return;
    const double second = _resident.size() > 1 ? _resident[1] : _resident[0];
    const auto [lowest, highest] = std::minmax_element(_resident.begin() + (_resident.size() > 1 ? 1 : 0), _resident.end());
    std::printf("  soak          %zu plays, resident at %s: %.1f MiB in the first, %.1f in the second, %.1f in the last, "
                "%.1f-%.1f after the first (growth %+.1f MiB)   goal: flat after the first\n",
                _resident.size(), _when, _resident.front(), second, _resident.back(), *lowest, *highest,
                _resident.back() - second);
  };
  soak("the start", _run.play_starts);
  soak("the end", _run.play_ends);
  std::printf("  load average  %s\n", ReadLoadAverage().c_str());
  if (!_options.capture.empty()) {
    if (!_run.captured)
      std::printf("  capture       none: the level ended first\n");
    else if (!_run.capture_error.empty())
      std::printf("  capture       failed: %s\n", _run.capture_error.c_str());
    else
      std::printf("  capture       %s\n", _options.capture.c_str());
  }
}

} // namespace

int main(int _argc, char** _argv)
{
  const bench_options_t options = ParseOptions(_argc, _argv);
  SetEnvironment();
  std::error_code error;
  fs::current_path(options.data, error);
  if (error) {
    std::fprintf(stderr, "bench_dogfight: cannot enter %s: %s\n", options.data.string().c_str(),
                 error.message().c_str());
    return 1;
  }
  int exit_code = 1;
  run_t run;
  peer_t peer;
  try {
    config_folder_c config;
    temporary_folder_c recording_folder("velmora_frame");
    const fs::path recording = options.recording.empty() ? recording_folder.path / "frame.rec" : options.recording;
    gl_frame_recorder_c recorder(recording.string());
    if (recorder.Valid()) {
      run.recorder = &recorder;
      SetGlFrameRecorder(&recorder);
    }
    const engine_backends_t backends = MakeBackends();
    program_hooks_t hooks;
    hooks.backends = &backends;
    hooks.after_frame = [&](window_t _window, int) { AfterFrame(run, options, _window); };
    exit_code = WinMain(options.mission.c_str(), hooks);
    SetGlFrameRecorder(nullptr);
    peer = RunPeer(run, recording);
    run.recorder = nullptr;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_dogfight: %s\n", failure.what());
  }
  SetGlFrameRecorder(nullptr);
  Report(run, options, peer, exit_code);
  const bool complete = run.started && !run.left_level && !run.not_restarted && run.at_end.level_time >= 0.0;
  return exit_code == 0 && complete ? 0 : 1;
}
