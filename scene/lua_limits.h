#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "foundation/lua_sandbox.h"
#include "foundation/types.h"

class clock_c;
struct lua_State;

// The Lua of one model or scene file: the expressions of all its channels
// and the comment scripts its load runs. Whatever the file holds (one
// expression or ten thousand), its Lua shares one sandbox: one memory
// total, one budget for the whole load and one for each frame, on top of
// each call's own limits. The expressions live in one Lua state of the
// file's, holding the engine's math functions; each comment script has a
// state of its own (nothing survives from one comment to the next) within
// the same memory total.
//
// A copy of a model (the resource cache hands out copies) shares the Lua
// of the model it was copied from: a thousand copies cost what one does.
//
// A model whose expressions run past a budget in play stops animating: its
// channels keep their last values, the game goes on, and one line on the
// terminal says which model stopped and why.
class model_lua_c {
public:
  struct limits_t {
    // What the file's Lua may hold in all.
    size_t memory;
    // What its load may take (compiling and first runs, comment scripts).
    long load_instructions;
    double load_seconds;
    // What its expressions may take in a frame.
    long frame_instructions;
    double frame_seconds;
  };
  // Expressions of the time need a few kilobytes and a few dozen
  // instructions; comment scripts a few more. A frame of a model that
  // animates hundreds of channels takes far below these.
  static constexpr limits_t default_limits{size_t(64) << 20, 20'000'000, 5.0, 2'000'000, 0.5};

  // _name names the file in the terminal's line ("data\\ship.k7s").
  explicit model_lua_c(std::string _name, const limits_t& _limits = default_limits, clock_c* _clock = nullptr);
  ~model_lua_c();
  model_lua_c(const model_lua_c&) = delete;
  model_lua_c& operator=(const model_lua_c&) = delete;

  // The Lua of the file being read (see load_scope_c), made at the first
  // request of the read; outside a read, a new one named "model" of the
  // caller's own.
  static std::shared_ptr<model_lua_c> ForNewCode();

  // The state of the expressions, opened at the first request with the
  // math functions; bad_allocation_c when it does not fit.
  lua_State* GetState();
  lua_sandbox_c& GetSandbox() { return sandbox; }
  const std::string& GetName() const { return name; }

  // The two budgets the file's code is charged to.
  enum class budget_e { load, frame };
  // lua_pcall of the function below the arguments under the call's own
  // limits and what the budget has left; _runner names the code in the
  // errors of the limits ("expression ran past its time limit").
  lua_status_e Call(lua_State* _state, int _arguments, int _results, budget_e _budget, const std::string& _runner,
                    long _call_instructions, double _call_seconds);
  // Whether the last Call was stopped by a limit rather than failing by
  // itself.
  bool Overran() const { return sandbox.Overran(); }

  // The model stops animating for good; the first stop writes one line to
  // the terminal with the reason.
  void Stop(const std::string& _reason);
  bool IsStopped() const { return stopped; }

  // A failed comment script, told on the terminal: the first few of a file
  // each on a line of their own, then one line that the rest are not told.
  void TellCommentFailure(const std::string& _object, const std::string& _error);

  // A new frame of the game (once per frame, whatever the number of scenes
  // it advances): every model's frame budget is renewed at its next call.
  // Until the first frame (a tool that animates on its own) it is renewed
  // each second.
  static void BeginFrame();

  // The file a load reads, for as long as the scope lives: the code made
  // while it lives (in this read and the reads nested in it) shares the
  // file's Lua.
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
  void RenewFrameBudget();

  std::string name;
  limits_t limits;
  lua_sandbox_c sandbox;
  lua_State* state = nullptr;
  long load_instructions_left;
  double load_seconds_left;
  long frame_instructions_left = 0;
  double frame_seconds_left = 0.0;
  uint64 frame_seen = 0;
  double frame_began = 0.0;
  bool frame_open = false;
  bool stopped = false;
  int comment_failures_told = 0;
  // What the budget's messages were last made of: every expression of a
  // model calls each frame, and the texts matter only once one overruns.
  std::string messages_runner;
  int messages_shape = -1;
};
