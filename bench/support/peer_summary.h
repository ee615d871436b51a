#pragma once

// A closing table for the benchmarks that hold the engine against another
// library: one line per compared row with our figure, the peer's, their
// ratio (above 1 when ours is better: the peer's time over ours, or the
// peer's bytes over ours) and the goal on that ratio. Times are the
// calling thread's processor time unless a benchmark asks for the wall
// clock. Google Benchmark runs
// a function several times while it finds its iteration count; only the
// runs of the largest count are kept, and with repetitions the line shows
// their median. Printed to standard output when the program ends.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <time.h>

namespace peer_summary {

enum class side_e { ours, peer };

class table_c {
public:
  // _unit names the figures ("ms", "us", "B"); a goal of 0 prints none.
  void Describe(const std::string& _row, const char* _unit, double _goal)
  {
    row_t& row = rows[_row];
    row.unit = _unit;
    row.goal = _goal;
  }
  // A remark printed after the goal (once, however often it is made).
  void Note(const std::string& _row, const std::string& _text)
  {
    std::string& notes = rows[_row].notes;
    if (notes.find(_text) != std::string::npos) return;
    notes += notes.empty() ? _text : "; " + _text;
  }
  // _weight ranks the runs: only those of the largest weight count.
  void Record(const std::string& _row, side_e _side, double _value, double _weight = 1.0)
  {
    figures_t& figures = _side == side_e::ours ? rows[_row].ours : rows[_row].peer;
    if (_weight > figures.weight) {
      figures.weight = _weight;
      figures.values.clear();
    }
    if (_weight == figures.weight) figures.values.push_back(_value);
  }

  ~table_c()
  {
    if (rows.empty()) return;
    std::printf("\n%-64s %12s %12s %8s %8s\n", "ours against the peer", "ours", "peer", "ratio", "goal");
    for (const auto& [name, row] : rows) {
      const double ours = Median(row.ours.values);
      const double peer = Median(row.peer.values);
      if (ours <= 0.0 || peer <= 0.0) continue;
      const double ratio = peer / ours;
      char goal[32] = "-";
      if (row.goal > 0.0)
        std::snprintf(goal, sizeof(goal), ">= %.2f%s", row.goal, ratio >= row.goal ? "" : " (not met)");
      std::printf("%-64s %10.4g%-2s %10.4g%-2s %8.3f %s%s%s\n", name.c_str(), ours, row.unit.c_str(), peer,
                  row.unit.c_str(), ratio, goal, row.notes.empty() ? "" : "  ", row.notes.c_str());
    }
  }

private:
  struct figures_t {
    double weight = 0.0;
    std::vector<double> values;
  };
  struct row_t {
    std::string unit = "ms";
    double goal = 0.0;
    std::string notes;
    figures_t ours;
    figures_t peer;
  };

  static double Median(std::vector<double> _values)
  {
    if (_values.empty()) return 0.0;
    std::nth_element(_values.begin(), _values.begin() + _values.size() / 2, _values.end());
    return _values[_values.size() / 2];
  }

  std::map<std::string, row_t> rows;
};

inline table_c& Table()
{
  static table_c table;
  return table;
}

// Which time a loop is held to: the processor time of the calling thread
// (what a single-threaded load costs, the waits of a loaded machine left
// out) or the wall clock (for work spread over threads).
enum class clock_e { thread, wall };

inline double Seconds(clock_e _clock)
{
  if (_clock == clock_e::wall)
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The time per iteration of a benchmark's loop, for each of its rows: made
// just before the loop, it records as the function returns. _scale turns
// seconds into the rows' unit.
class loop_timer_c {
public:
  loop_timer_c(benchmark::State& _state, std::vector<std::string> _rows, side_e _side, double _scale = 1e3,
               clock_e _clock = clock_e::thread)
      : state(_state), rows(std::move(_rows)), side(_side), scale(_scale), clock(_clock), start(Seconds(_clock))
  {
  }
  ~loop_timer_c()
  {
    const double seconds = Seconds(clock) - start;
    if (state.iterations() > 0)
      for (const std::string& row : rows)
        Table().Record(row, side, seconds * scale / double(state.iterations()), double(state.iterations()));
  }

private:
  benchmark::State& state;
  std::vector<std::string> rows;
  side_e side;
  double scale;
  clock_e clock;
  double start;
};

} // namespace peer_summary
