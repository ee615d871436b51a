#include "foundation/lua_sandbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/memory_ceiling.h"
#include "platform/c_heap.h"
#include "platform/clock.h"

namespace {


// Far beyond any run; keeps the sums in range.
constexpr double longest_seconds = 1e6;

} // namespace

lua_sandbox_c::lua_sandbox_c(std::string _runner, size_t _memory_limit, int _instruction_slice, clock_c* _clock)
    : runner(std::move(_runner)), memory_limit(_memory_limit), instruction_slice(std::max(1, _instruction_slice)),
      clock(_clock != nullptr ? _clock : &clock_c::System()),
      instruction_message(runner + " ran past its instruction budget"),
      time_message(runner + " ran past its time limit")
{
  spent_message = instruction_message.c_str();
}

lua_State* lua_sandbox_c::OpenState()
{
  lua_State* state = lua_newstate(Allocate, this);
  if (state != nullptr)
    lua_sethook(state, CountInstructions, LUA_MASKCOUNT, instruction_slice);
  return state;
}

lua_sandbox_c& lua_sandbox_c::FromState(lua_State* _state)
{
  void* data = nullptr;
  lua_getallocf(_state, &data);
  return *static_cast<lua_sandbox_c*>(data);
}

void* lua_sandbox_c::Allocate(void* _sandbox, void* _block, size_t _old_size, size_t _new_size)
{
  auto& sandbox = *static_cast<lua_sandbox_c*>(_sandbox);
  if (_new_size == 0) {
    CHeapGiveUncounted(_block);
    sandbox.memory_used -= _old_size;
    memory_ceiling_c::CountLua(_old_size, 0);
    return nullptr;
  }
  // A state whose memory is limited fails cleanly where an allocation is
  // refused: the game's ceiling holds it as its own limit does.
  if (sandbox.memory_limited && _new_size > _old_size &&
      (_new_size - _old_size > sandbox.memory_limit - std::min(sandbox.memory_used, sandbox.memory_limit) ||
       !memory_ceiling_c::AdmitLua(_new_size - _old_size))) {
    sandbox.memory_refused = true;
    return nullptr;
  }
  // Counted here as the Lua state's, not again as the C allocator's.
  void* block = CHeapResizeUncounted(_block, _new_size);
  if (block != nullptr) {
    sandbox.memory_used = sandbox.memory_used - _old_size + _new_size;
    memory_ceiling_c::CountLua(_old_size, _new_size);
  }
  return block;
}

double lua_sandbox_c::Now() const
{
  return clock->ReadSeconds();
}

void lua_sandbox_c::SetBudgetMessages(std::string _instructions, std::string _time)
{
  instruction_message = std::move(_instructions);
  time_message = std::move(_time);
  spent_message = instruction_message.c_str();
}

void lua_sandbox_c::BeginRun(long _instructions, double _seconds)
{
  slices_left = _instructions / instruction_slice;
  instructions_spent = 0;
  spent = false;
  memory_refused = false;
  overran = false;
  spent_message = instruction_message.c_str();
  spent_place.clear();
  SetDeadline(Now(), _seconds);
}

void lua_sandbox_c::SetDeadline(double _now, double _seconds, const char* _message)
{
  deadline = _now + std::clamp(_seconds, 0.0, longest_seconds);
  deadline_message = _message;
}

void lua_sandbox_c::SetStopCheck(std::function<bool(double)> _check, std::string _message)
{
  stop_check = std::move(_check);
  stop_message = std::move(_message);
}

bool lua_sandbox_c::IsOverBudget()
{
  if (spent)
    return true;
  if (slices_left < 0) {
    spent = true;
    spent_message = instruction_message.c_str();
    return true;
  }
  const double now = Now();
  if (now > deadline) {
    spent = true;
    spent_message = deadline_message != nullptr ? deadline_message : time_message.c_str();
  } else if (stop_check && stop_check(now)) {
    spent = true;
    spent_message = stop_message.c_str();
  }
  return spent;
}

bool lua_sandbox_c::SpendSlice()
{
  --slices_left;
  instructions_spent += instruction_slice;
  // Outside a run only the instructions count: the wall time then is not
  // the code's.
  if (running)
    return IsOverBudget();
  if (slices_left < 0 && !spent) {
    spent = true;
    spent_message = instruction_message.c_str();
  }
  return spent;
}

void lua_sandbox_c::NoteSpentPlace(lua_State* _state)
{
  if (!spent_place.empty())
    return;
  try {
    spent_place = WhereInLua(_state);
  } catch (...) {
    // Without memory for the text the error goes without its place.
  }
}

void lua_sandbox_c::RaiseOverBudget(lua_State* _state)
{
  NoteSpentPlace(_state);
  // From now on every instruction of this thread fails: an error caught by
  // pcall leaves the code nothing to run.
  lua_sethook(_state, CountInstructions, LUA_MASKCOUNT, 1);
  luaL_error(_state, "%s", spent_message);
  std::abort(); // luaL_error does not return.
}

void lua_sandbox_c::CountInstructions(lua_State* _state, lua_Debug*)
{
  lua_sandbox_c& sandbox = FromState(_state);
  if (sandbox.SpendSlice())
    sandbox.RaiseOverBudget(_state);
  if (lua_gethookcount(_state) != sandbox.instruction_slice)
    lua_sethook(_state, CountInstructions, LUA_MASKCOUNT, sandbox.instruction_slice);
}

lua_status_e lua_sandbox_c::Call(lua_State* _state, int _arguments, int _results, int _error_handler)
{
  const bool was_running = running;
  const bool was_limited = memory_limited;
  running = true;
  memory_limited = true;
  int status = 0;
  // A call too short for the hook to look is still charged: many short
  // calls make a long frame.
  if (SpendSlice()) {
    lua_settop(_state, lua_gettop(_state) - _arguments - 1);
    lua_pushstring(_state, spent_message);
    status = LUA_ERRRUN;
  } else {
    lua_sethook(_state, CountInstructions, LUA_MASKCOUNT, instruction_slice);
    status = lua_pcall(_state, _arguments, _results, _error_handler);
    // A run too short for the hook to look (a few instructions around a
    // slow call) is measured as it ends.
    if (status == 0)
      IsOverBudget();
  }
  memory_limited = was_limited;
  running = was_running;
  overran = status != 0 && (spent || memory_refused);
  return ToLuaStatus(status);
}

void lua_sandbox_c::SetShare(double _share, double _margin_seconds)
{
  share = _share;
  share_margin = _margin_seconds;
}

void lua_sandbox_c::StartShare()
{
  share_debt = 0.0;
  share_mark = Now();
}

double lua_sandbox_c::GetShareAllowance(double _now)
{
  if (share >= 1.0)
    return HUGE_VAL;
  // While the code ran nothing was taken off: ChargeShare took off its
  // share of that time already.
  share_debt = std::max(0.0, share_debt - share * (_now - share_mark));
  share_mark = _now;
  return std::max(0.0, share_margin - share_debt) / (1.0 - share);
}

void lua_sandbox_c::ChargeShare(double _start)
{
  if (share >= 1.0)
    return;
  const double now = Now();
  share_debt += (1.0 - share) * (now - _start);
  share_mark = now;
}

namespace {

// lua_load's reader over one block of text.
struct text_block_t {
  const char* text;
  size_t size;
};

const char* ReadTextBlock(lua_State*, void* _data, size_t* _size)
{
  auto& block = *static_cast<text_block_t*>(_data);
  *_size = block.size;
  block.size = 0;
  return *_size > 0 ? block.text : nullptr;
}

} // namespace

lua_status_e lua_sandbox_c::LoadText(lua_State* _state, lua_Reader _reader, void* _data, const char* _chunk_name)
{
  const bool was_limited = memory_limited;
  memory_limited = true;
  const lua_status_e status = LoadTextChunk(_state, _reader, _data, _chunk_name);
  memory_limited = was_limited;
  return status;
}

lua_status_e lua_sandbox_c::LoadText(lua_State* _state, const char* _text, size_t _size, const char* _chunk_name)
{
  text_block_t block{_text, _size};
  return LoadText(_state, ReadTextBlock, &block, _chunk_name);
}

// --- The scripts' libraries.

namespace {

// Calls the function of upvalue 1 with the arguments and returns all its
// results.
int CallUpvalue(lua_State* _state)
{
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, LUA_MULTRET);
  return lua_gettop(_state);
}

} // namespace

int lua_sandbox_c::ResumeCharged(lua_State* _state)
{
  lua_sandbox_c& sandbox = FromState(_state);
  if (sandbox.SpendSlice())
    sandbox.RaiseOverBudget(_state);
  return CallUpvalue(_state);
}

int lua_sandbox_c::WrapCharged(lua_State* _state)
{
  // Lua's wrap makes the function that resumes; it resumes charged.
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, 1);
  lua_pushcclosure(_state, ResumeCharged, 1);
  return 1;
}

void lua_sandbox_c::OpenScriptLibraries(lua_State* _state)
{
  OpenScriptBaseLibrary(_state);
  lua_pushcfunction(_state, Print);
  lua_setfield(_state, LUA_GLOBALSINDEX, "print");
  lua_getfield(_state, LUA_GLOBALSINDEX, "coroutine");
  const std::pair<const char*, lua_CFunction> charged[] = {{"resume", ResumeCharged}, {"wrap", WrapCharged}};
  for (const auto& [name, function] : charged) {
    lua_getfield(_state, -1, name);
    lua_pushcclosure(_state, function, 1);
    lua_setfield(_state, -2, name);
  }
  lua_pop(_state, 1);
}

// --- Output.

void lua_sandbox_c::SetOutput(std::FILE* _stream, size_t _line_bytes, size_t _total_bytes)
{
  output = _stream;
  most_line_bytes = _line_bytes;
  most_output_bytes = _total_bytes;
}

int lua_sandbox_c::Print(lua_State* _state)
{
  lua_sandbox_c& sandbox = FromState(_state);
  const int count = lua_gettop(_state);
  // As Lua's own print: each value through the global tostring.
  lua_getfield(_state, LUA_GLOBALSINDEX, "tostring");
  size_t line_left = sandbox.most_line_bytes;
  bool cut = false;
  for (int k = 1; k <= count; ++k) {
    lua_pushvalue(_state, -1);
    lua_pushvalue(_state, k);
    lua_call(_state, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(_state, -1, &length);
    if (text == nullptr)
      return luaL_error(_state, "'tostring' must return a string to 'print'");
    if (k > 1 && !cut) {
      if (line_left > 0) {
        sandbox.WriteOutput("\t", 1);
        --line_left;
      } else {
        cut = true;
      }
    }
    if (!cut)
      cut = !sandbox.WritePrintable(std::string_view(text, length), line_left);
    lua_pop(_state, 1);
  }
  if (cut)
    sandbox.WriteOutput(text_cut_mark, sizeof(text_cut_mark) - 1);
  sandbox.WriteOutput("\n", 1);
  return 0;
}

bool lua_sandbox_c::WritePrintable(std::string_view _text, size_t& _room)
{
  // Runs of printable characters go out whole, each other byte as its
  // escape; nothing is allocated (a long jump of Lua's may follow).
  size_t run = 0;
  size_t at = 0;
  bool whole = true;
  while (at < _text.size()) {
    const size_t length = PrintableCharacterLength(_text, at);
    if (length > 0 && length <= _room - run) {
      run += length;
      at += length;
      continue;
    }
    WriteOutput(_text.data() + at - run, run);
    _room -= run;
    run = 0;
    char escaped[5];
    if (length > 0 || _room < sizeof escaped - 1) {
      whole = false;
      break;
    }
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(_text[at]));
    WriteOutput(escaped, sizeof escaped - 1);
    _room -= sizeof escaped - 1;
    ++at;
  }
  WriteOutput(_text.data() + at - run, run);
  _room -= run;
  return whole;
}

void lua_sandbox_c::WriteOutput(const char* _text, size_t _length)
{
  if (output_stopped)
    return;
  const size_t room = most_output_bytes - output_bytes;
  std::fwrite(_text, 1, std::min(_length, room), output);
  if (_length <= room) {
    output_bytes += _length;
    return;
  }
  output_bytes = most_output_bytes;
  output_stopped = true;
  const std::string note = "\n[" + runner + " printed more than " +
                           (most_output_bytes % (size_t(1) << 20) == 0
                                ? std::to_string(most_output_bytes >> 20) + " MiB"
                                : std::to_string(most_output_bytes) + " bytes") +
                           ": the rest of its output is dropped]\n";
  std::fputs(note.c_str(), output);
  std::fflush(output);
}

std::string lua_sandbox_c::PopErrorText(lua_State* _state, const char* _fallback)
{
  size_t length = 0;
  const char* message = lua_tolstring(_state, -1, &length);
  std::string text =
      message != nullptr ? BoundText(std::string_view(message, length), most_error_text_bytes) : std::string(_fallback);
  lua_pop(_state, 1);
  return text;
}


