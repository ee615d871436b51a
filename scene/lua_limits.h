#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/lua_sandbox.h"
#include "foundation/types.h"

class clock_c;
class model_lua_c;
class own_time_clock_c;
struct lua_State;

// The Lua of all the models and scene files of one level: their states
// allocate through one sandbox, so they hold one memory total, and their
// expressions share one budget for each frame of the game. However many
// models the level loads, their Lua costs the level at most what one
// frame's budget allows; a model whose code runs past it stops animating
// (model_lua_c::Stop), and once the budget of a frame is spent the models
// that come after skip that frame (their channels keep their values).
//
// Each level starts totals of its own (Begin); the Lua of a model made for
// an earlier level stays charged to that level's totals. Time is the
// game's own (own_time_clock_c of the thread that made the level, the
// game's main thread, which runs the models): a machine that other
// programs keep busy stops no model.
class model_lua_level_c {
public:
  struct limits_t {
    // What the Lua of all the level's models may hold in all.
    size_t memory;
    // What all their expressions may take in a frame.
    long frame_instructions;
    double frame_seconds;
  };
  // Expressions of the time need a few kilobytes and a few dozen
  // instructions; a frame of a level that animates thousands of channels
  // takes far below these.
  static constexpr limits_t default_limits{size_t(64) << 20, 2'000'000, 0.5};

  // The clock is the game's own time of the calling thread when none is
  // given.
  explicit model_lua_level_c(const limits_t& _limits = default_limits, clock_c* _clock = nullptr);
  ~model_lua_level_c();
  model_lua_level_c(const model_lua_level_c&) = delete;
  model_lua_level_c& operator=(const model_lua_level_c&) = delete;

  // The level the models made now are charged to: one of the default
  // limits until the first Begin.
  static const std::shared_ptr<model_lua_level_c>& Current();
  // A new level: the models made from now on share new totals, and no
  // file shares the Lua it had in the level before.
  static void Begin(const limits_t& _limits = default_limits, clock_c* _clock = nullptr);

  lua_sandbox_c& GetSandbox() { return sandbox; }
  const limits_t& GetLimits() const { return limits; }

  // Whether the expressions may still run in this frame.
  bool HasFrameBudget();

private:
  friend class model_lua_c;

  // The instructions and seconds of the frame, renewed by a new frame.
  void RenewFrameBudget();
  // Sets the sandbox's texts of a spent budget unless they are those
  // already: every expression calls each frame, and the texts matter only
  // once one overruns.
  void SetBudgetMessages(const std::string& _runner, const std::string& _budget, bool _instructions, bool _seconds);

  limits_t limits;
  // The clock made when none was given.
  std::unique_ptr<own_time_clock_c> own_time;
  lua_sandbox_c sandbox;
  long frame_instructions_left = 0;
  double frame_seconds_left = 0.0;
  uint64 frame_seen = 0;
  double frame_began = 0.0;
  bool frame_open = false;
  std::string messages_runner;
  std::string messages_budget;
  int messages_shape = -1;
  // The Lua of each file loaded in this level, by the file's key
  // (FileKey of foundation/file_access.h: the file itself, whatever
  // name or link reached it); it lives while the objects of its loads do.
  std::unordered_map<std::string, std::weak_ptr<model_lua_c>> files;
};

// The Lua of one model or scene file: the expressions of all its channels
// and the comment scripts its loads run. Whatever the file holds (one
// expression or ten thousand), and however many times the level loads it,
// its Lua is one: one budget for each load, on top of each call's own
// limits, charged to its level's memory total and frame budget
// (model_lua_level_c). The expressions live in one Lua state of the
// file's, holding the engine's math functions; each comment script has a
// state of its own (nothing survives from one comment to the next).
//
// A copy of a model (the resource cache hands out copies) shares the Lua
// of the model it was copied from: a thousand copies cost what one does.
//
// A model whose expressions run past a budget or fail in play stops
// animating: its channels keep their last values, the game goes on, and
// one line on the terminal says which file stopped and why.
class model_lua_c {
public:
  struct limits_t {
    // What each load of the file may take (compiling and first runs,
    // comment scripts).
    long load_instructions;
    double load_seconds;
  };
  static constexpr limits_t default_limits{20'000'000, 5.0};

  // _name names the file in the terminal's line ("data\\ship.k7s").
  explicit model_lua_c(std::string _name, std::shared_ptr<model_lua_level_c> _level = model_lua_level_c::Current(),
                       const limits_t& _limits = default_limits);
  ~model_lua_c();
  model_lua_c(const model_lua_c&) = delete;
  model_lua_c& operator=(const model_lua_c&) = delete;

  // The Lua of the file being read (see load_scope_c): the one the current
  // level has for that file, or a new one at the first request. Outside a
  // read, a new one named "model" of the caller's own, with a level of its
  // own.
  static std::shared_ptr<model_lua_c> ForNewCode();

  // The state of the expressions, opened at the first request with the
  // math functions; bad_allocation_c when it does not fit.
  lua_State* GetState();
  lua_sandbox_c& GetSandbox() { return level->GetSandbox(); }
  const std::string& GetName() const { return name; }
  const std::shared_ptr<model_lua_level_c>& GetLevel() const { return level; }

  // The two budgets the file's code is charged to.
  enum class budget_e { load, frame };
  // lua_pcall of the function below the arguments under the call's own
  // limits and what the budget has left; _runner names the code in the
  // errors of the limits ("expression ran past its time limit"). A call
  // made while another Lua call of the level runs (a comment script that
  // advances a scene) runs within that call's budget. A run of the frame
  // that leaves the level's budget of the frame spent stops the model,
  // though it finished.
  lua_status_e Call(lua_State* _state, int _arguments, int _results, budget_e _budget, const std::string& _runner,
                    long _call_instructions, double _call_seconds);
  // Whether the last Call was stopped by a limit rather than failing by
  // itself.
  bool Overran() const { return level->GetSandbox().Overran(); }
  // Whether the level's budget of this frame has anything left.
  bool HasFrameBudget() { return level->HasFrameBudget(); }

  // The model stops animating for good; the first stop writes one line to
  // the terminal with the file's name and the reason.
  void Stop(const std::string& _reason);
  bool IsStopped() const { return stopped; }

  // A failed comment script, told on the terminal: the first few of a file
  // each on a line of their own, then one line that the rest are not told.
  void TellCommentFailure(const std::string& _object, const std::string& _error);

  // A new frame of the game (once per frame, whatever the number of scenes
  // it advances): every level's frame budget is renewed at its next call.
  // Until the first frame (a tool that animates on its own) it is renewed
  // each second.
  static void BeginFrame();

  // The file a load reads, for as long as the scope lives: the code made
  // while it lives (in this read and the reads nested in it) shares the
  // file's Lua, with a new load budget.
  class load_scope_c {
  public:
    explicit load_scope_c(const char* _path, const limits_t& _limits = default_limits);
    ~load_scope_c();
    load_scope_c(const load_scope_c&) = delete;
    load_scope_c& operator=(const load_scope_c&) = delete;

  private:
    bool outermost = false;
  };

private:
  // A new load of the file: its budget is whole again.
  void BeginLoad(const limits_t& _limits);

  std::string name;
  std::shared_ptr<model_lua_level_c> level;
  limits_t limits;
  lua_State* state = nullptr;
  long load_instructions_left;
  double load_seconds_left;
  bool stopped = false;
  int comment_failures_told = 0;
};
