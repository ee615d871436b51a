#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "scene/channel.h"
#include "scene/lua_limits.h"
#include "foundation/lua_bridge.h"

struct lua_State;

// The controller whose values come from a Lua expression of the local time
// instead of keys. "return " and the expression are compiled once into a
// function of the Lua of its model (model_lua_c: the state of the model's
// expressions, holding nothing but the engine's math functions); every
// evaluation sets the global `t` and calls it. The expression comes from a
// model file: the model's Lua has a budget for each load, the Lua of all
// the level's models a memory total and a budget for each frame, and each
// run of the expression an instruction budget and a time limit
// (calculator_limits). The numbers it returns fill the bound member and the
// members after it in the owner's channel table, as far as the owner has
// floats there. A calculator made while a file is read shares that file's
// Lua (every load of the file in the level the same); a copy shares the Lua
// of its original.
//
// What one run of an expression may take: expressions of the time need a
// few dozen instructions.
struct calculator_limits {
  static constexpr int instructions = 1000000;
  static constexpr double seconds = 1.0;
};

class calculator_c : public channel_controller_c {
public:
  explicit calculator_c(const char* _name);
  // A calculator of the given Lua (a model's).
  calculator_c(const char* _name, std::shared_ptr<model_lua_c> _lua);
  // The original's Lua, its compiled function and its count of results,
  // without a run; an expression the original has no function for is
  // compiled anew.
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
  // converts counts as one), raises std::runtime_error, with Lua's text or
  // a text that names the expression and says what it gave. The results before
  // a failing one are written, the members from it on keep their last
  // values; a Lua error writes nothing. A run that goes past a limit
  // stops the model instead (model_lua_c::Stop): the members of all its
  // channels keep their last values. Once the level's budget of the frame
  // is spent nothing runs until the next frame.
  void Evaluate(const channel_targets_c& _targets, float _time) override;
  // Evaluate, where a failure stops the model as an overrun does, with the
  // error on the terminal's line: a fault of a model file ends that model's
  // animation, not the game.
  void Play(const channel_targets_c& _targets, float _time) override;

  // The expression := the text in lower case; then UpdateFunction.
  void SetFunction(const char* _text);
  // Compiles the expression, when there is one, and evaluates it once at
  // time 0 without a target to learn the channel count. A syntax error
  // raises std::runtime_error with Lua's message and leaves no function;
  // so does a first run that fails. A first run that goes past a limit
  // leaves no function and stops the model, as a run in play does. The
  // first runs of a load share the load's budget. A stopped model compiles
  // but runs nothing.
  void UpdateFunction();

  const string_c& GetExpression() const { return expression; }
  // How many numbers the last successful evaluation returned.
  uint GetResultCount() const { return channel_count; }
  // Whether a run went past a limit, which stopped the model.
  bool IsStopped() const { return lua->IsStopped(); }
  const std::shared_ptr<model_lua_c>& GetLua() const { return lua; }

  // A "CALC" chunk of version 1 (named "(Unnamed)" until its own name is
  // read; compiled as UpdateFunction does); a chunk of another version gives
  // null with the chunk consumed; other data give null, consuming nothing.
  static calculator_c* Read(ifs_file_c& _file);
  // Read over a whole file; null becomes file_error_c cause 11.
  static calculator_c* Load(const char* _path);

private:
  // Drops the compiled function.
  void ReleaseFunction();
  // The run at time 0 after a compile, charged to the load's budget: one
  // that fails or goes past a limit drops the function and raises.
  void FirstRun();
  // One protected run of the function; false when it went past a limit
  // (the run's error is left on the stack then). Other failures raise.
  bool Run(const channel_targets_c& _targets, float _time, model_lua_c::budget_e _budget);
  // "the expression \"<its text>\" <_what>".
  std::string Fault(const char* _what) const;

  std::shared_ptr<model_lua_c> lua;
  // The function's reference in the registry of the model's state.
  int function = LUA_NOREF;
  string_c expression;
  uint channel_count = 0;
};
