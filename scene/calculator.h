#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "scene/channel.h"
#include "scene/lua_limits.h"

struct lua_State;

// The controller whose values come from a Lua expression of the local time
// instead of keys. "return " and the expression are compiled once into a
// function of the calculator's own Lua state, which holds nothing but the
// engine's math functions; every evaluation sets the global `t` and calls
// it. The expression comes from a model file: its state has a memory limit,
// and each run an instruction budget and a time limit (calculator_limits). The numbers it returns fill the bound member and the members after it
// in the owner's channel table, as far as the owner has floats there.
//
// Lua stack between calls: empty without a compiled function, else exactly
// the function.
// What one expression's state may take: expressions of the time need a few
// kilobytes and a few dozen instructions.
struct calculator_limits {
  static constexpr size_t memory = size_t(4) << 20;
  static constexpr int instructions = 1000000;
  static constexpr double seconds = 1.0;
};

class calculator_c : public channel_controller_c {
public:
  explicit calculator_c(const char* _name);
  // A state of its own, then the expression compiled anew (a syntax error
  // raises std::runtime_error as UpdateFunction does).
  calculator_c(const calculator_c& _other);
  calculator_c& operator=(const calculator_c& _other);
  ~calculator_c() override;

  channel_controller_c* Clone() const override;
  // Chunk "CALC".
  void Write(ofs_file_c& _file) const override;
  // Zeroes as many floats as the last evaluation returned numbers.
  void Reset(const channel_targets_c& _targets) override;
  // Without a function: Reset. Otherwise t := _time and the function runs
  // protected; a Lua error, or a result that is not a number (a text Lua
  // converts counts as one), raises std::runtime_error. The results before
  // a failing one are written, the members from it on keep their last
  // values; a Lua error writes nothing. A run that goes past a limit
  // stops the channel instead: the members keep their last values and the
  // expression is not run again until it is compiled anew.
  void Evaluate(const channel_targets_c& _targets, float _time) override;

  // The expression := the text in lower case; then UpdateFunction.
  void SetFunction(const char* _text);
  // Compiles the expression, when there is one, and evaluates it once at
  // time 0 without a target to learn the channel count. A syntax error
  // raises std::runtime_error with Lua's message and leaves no function;
  // so does a first run that goes past a limit.
  void UpdateFunction();

  const string_c& GetExpression() const { return expression; }
  // How many numbers the last successful evaluation returned.
  uint GetResultCount() const { return channel_count; }
  // Whether a run went past a limit, which stopped the channel.
  bool IsStopped() const { return stopped; }

  // A "CALC" chunk of version 1 (named "(Unnamed)" until its own name is
  // read; compiled as UpdateFunction does); a chunk of another version gives
  // null with the chunk consumed; other data give null, consuming nothing.
  static calculator_c* Read(ifs_file_c& _file);
  // Read over a whole file; null becomes file_error_c cause 11.
  static calculator_c* Load(const char* _path);

private:
  struct state_closer_t {
    void operator()(lua_State* _state) const;
  };
  using state_t = std::unique_ptr<lua_State, state_closer_t>;
  static std::unique_ptr<lua_limits_c> MakeLimits();
  state_t OpenState();
  // One protected run of the function; false when it went past a limit
  // (the run's error is popped then). Other failures raise.
  bool Run(const channel_targets_c& _targets, float _time);

  // The limits before the state: the state is closed first.
  std::unique_ptr<lua_limits_c> limits;
  state_t state;
  string_c expression;
  uint channel_count = 0;
  bool stopped = false;
};
