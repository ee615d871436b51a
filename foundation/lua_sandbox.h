#pragma once

// The limits under which the game runs Lua that comes with its data (a
// mission script, the expressions and comment scripts of model and scene
// files): text written by anyone, which must not take the machine's memory,
// freeze the game or flood the terminal. One sandbox serves one family of
// Lua states that share its limits:
// - memory: the states allocate through the sandbox, which refuses to grow
//   them past the limit while the limit applies (Lua reports out of
//   memory); their owner lifts it for its own bounded bookkeeping;
// - a budget of VM instructions and wall time for each run, counted by a
//   hook every slice of instructions. Coroutine starts and resumes are
//   charged a slice each (a coroutine counts its own instructions toward
//   the hook), and so may be any call the owner makes. Once the budget is
//   spent it stays spent until the next run begins, and every further
//   instruction of the state fails: code that catches the error has nothing
//   left to run;
// - a share of the wall time over a run of runs, beyond a margin, so that
//   runs that each stay within their own budget cannot take most of the
//   game's time;
// - text-only loading: a precompiled chunk is refused;
// - bounded output (print) and bounded error texts.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/lua_bridge.h"
#include "foundation/bound_text.h"
#include "foundation/types.h"

class clock_c;

class lua_sandbox_c {
public:
  // _runner names the code in the sandbox's own texts ("the mission
  // script", "expression"). The clock is the system's when none is given.
  lua_sandbox_c(std::string _runner, size_t _memory_limit, int _instruction_slice, clock_c* _clock = nullptr);
  lua_sandbox_c(const lua_sandbox_c&) = delete;
  lua_sandbox_c& operator=(const lua_sandbox_c&) = delete;
  // Every state of the sandbox must be closed first.
  ~lua_sandbox_c() = default;

  // --- States.
  // A new state of the family, allocating through the sandbox and watched
  // by its hook; null when even an empty state does not fit.
  lua_State* OpenState();
  // The scripts' base library (OpenScriptBaseLibrary) with the coroutine
  // functions charged to the budget and a bounded print (WriteOutput).
  void OpenScriptLibraries(lua_State* _state);

  // --- Memory.
  void LimitMemory(bool _limited) { memory_limited = _limited; }
  bool IsMemoryLimited() const { return memory_limited; }
  size_t GetMemoryInUse() const { return memory_used; }

  // --- The budget.
  // The texts of a spent budget: its instructions, its wall time. By
  // default "<runner> ran past its instruction budget" and "... time limit".
  void SetBudgetMessages(std::string _instructions, std::string _time);
  // A fresh budget: the instructions, and the wall seconds from now.
  void BeginRun(long _instructions, double _seconds);
  // The run's wall time ends _seconds after _now, with the text of the
  // time limit, or with _message where given.
  void SetDeadline(double _now, double _seconds, const char* _message = nullptr);
  // Whether wall time counts for the code that runs now: outside a run the
  // hook counts only instructions (a call from elsewhere between runs).
  void SetRunning(bool _running) { running = _running; }
  bool IsRunning() const { return running; }
  // Asked with the time at each look at the wall time while a run runs
  // (every slice, and wherever the owner looks); once it answers true the
  // run's budget is spent with _message. Its owner ends a run so for what
  // no budget measures: the program asked to stop. An empty check: none.
  void SetStopCheck(std::function<bool(double)> _check, std::string _message);
  // Whether the budget is spent; marks it spent once it runs out.
  bool IsOverBudget();
  bool IsSpent() const { return spent; }
  const char* GetSpentMessage() const { return spent_message; }
  // Where the code that ran when the run's budget was first found spent
  // was (WhereInLua of that thread, a coroutine the code resumed perhaps):
  // a thread the error ends unwinds nothing, but one that resumed it may
  // go on and end by itself. Empty when no Lua code was seen running then.
  const std::string& GetSpentPlace() const { return spent_place; }
  // Instructions the run has taken so far, in whole slices.
  long GetInstructionsSpent() const { return instructions_spent; }
  // lua_pcall under the running budget with the memory limit on; false in
  // Overran when it failed by itself rather than by a limit.
  lua_status_e Call(lua_State* _state, int _arguments, int _results, int _error_handler = 0);
  // Whether the last Call failed by a limit (budget or memory).
  bool Overran() const { return overran; }

  // --- The share of wall time over many runs. The runs may take _share of
  // the wall time, and _margin_seconds more than that; a share of 1 or
  // more sets no bound.
  void SetShare(double _share, double _margin_seconds);
  // Counting starts now.
  void StartShare();
  // The wall seconds the code may still take in a row now before its share
  // is spent.
  double GetShareAllowance(double _now);
  // The code ran from _start until now.
  void ChargeShare(double _start);

  // --- Time, in seconds of the sandbox's clock.
  double Now() const;

  // --- Loading: text only.
  lua_status_e LoadText(lua_State* _state, lua_Reader _reader, void* _data, const char* _chunk_name);
  lua_status_e LoadText(lua_State* _state, const char* _text, size_t _size, const char* _chunk_name);

  // --- Output. print writes a line of at most _line_bytes (longer ones end
  // with " [...]") and _total_bytes in all to the stream, its bytes
  // printable (PrintableText: no script steers the terminal); past that the
  // sandbox notes once that the output stops, and the code plays on.
  void SetOutput(std::FILE* _stream, size_t _line_bytes, size_t _total_bytes);
  // The text as it stands when it has at most _most bytes, else its first
  // _most bytes and " [...]".
  static std::string BoundText(std::string_view _text, size_t _most) { return ::BoundText(_text, _most); }
  // What an error of Lua code may say (as any text from outside).
  static constexpr size_t most_error_text_bytes = most_told_text_bytes;
  // The error on top of the state's stack (popped) as a text of at most
  // most_error_text_bytes (and " [...]"); _fallback when it is neither a
  // text nor a number.
  static std::string PopErrorText(lua_State* _state, const char* _fallback);

private:
  // The sandbox of a state it opened (its allocator's data).
  static lua_sandbox_c& FromState(lua_State* _state);
  // One slice of the budget taken by the running code; true once spent.
  bool SpendSlice();
  // Keeps where the thread is, unless a place is kept already.
  void NoteSpentPlace(lua_State* _state);
  // Raises the spent budget's error in the state; from now on every
  // instruction of the state raises it again.
  [[noreturn]] void RaiseOverBudget(lua_State* _state);
  // As much of the text as _room bytes hold, printable (PrintableText),
  // less the bytes written from _room; false when it did not all fit.
  bool WritePrintable(std::string_view _text, size_t& _room);
  // What the total still lets through.
  void WriteOutput(const char* _text, size_t _length);
  static void* Allocate(void* _sandbox, void* _block, size_t _old_size, size_t _new_size);
  static void CountInstructions(lua_State* _state, struct lua_Debug* _debug);
  static int ResumeCharged(lua_State* _state);
  static int WrapCharged(lua_State* _state);
  static int Print(lua_State* _state);

  std::string runner;
  size_t memory_limit;
  int instruction_slice;
  clock_c* clock;
  size_t memory_used = 0;
  bool memory_limited = false;
  bool memory_refused = false;

  std::string instruction_message;
  std::string time_message;
  long slices_left = 0;
  long instructions_spent = 0;
  double deadline = 0.0;
  bool spent = false;
  bool running = false;
  bool overran = false;
  const char* deadline_message = nullptr;
  const char* spent_message = nullptr;
  std::function<bool(double)> stop_check;
  std::string stop_message;
  std::string spent_place;

  double share = 1.0;
  double share_margin = 0.0;
  // Seconds taken beyond the share, and when that was brought up to date.
  double share_debt = 0.0;
  double share_mark = 0.0;

  std::FILE* output = stdout;
  size_t most_line_bytes = 4096;
  size_t most_output_bytes = size_t(1) << 20;
  size_t output_bytes = 0;
  bool output_stopped = false;
};
