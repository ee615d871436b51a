#include "foundation/random.h"

#include <cmath>

namespace {

constexpr uint32 state_mask = 0x075BD924;
constexpr int64 modulus = 2147483647;

uint32 global_state = 123456789;

uint32 Step(uint32& _state)
{
  const int64 x = _state ^ state_mask;
  const uint32 next = static_cast<uint32>(16807 * x % modulus);
  _state = next ^ state_mask;
  return next;
}

// The quotient can round up to 1.0f for the top 64 true values; those are
// kept just below 1 so that the result stays a valid fraction (an index
// scaled by it stays inside its range).
float Fraction(uint32& _state)
{
  const float r = static_cast<float>(Step(_state) * 4.656612875245797e-10);
  return r < 1.0f ? r : 0.99999994f;
}

float FloatInRange(uint32& _state, float _a, float _b)
{
  if (!(_a < _b)) return _a;
  return _a + Fraction(_state) * (_b - _a);
}

// The difference is taken in 64 bits: a 32-bit one wraps for ranges wider
// than INT_MAX and would put the result outside [_a, _b].
int IntInRange(uint32& _state, int _a, int _b)
{
  if (!(_a < _b)) return _a;
  const int64 span = static_cast<int64>(_b) - _a;
  const long double r = Fraction(_state);
  return static_cast<int>(_a + static_cast<int64>(r * span + 0.5L));
}

uint UIntInRange(uint32& _state, uint _a, uint _b)
{
  if (!(_a < _b)) return _a;
  const long double r = Fraction(_state);
  return _a + static_cast<uint>(static_cast<uint64>(r * (_b - _a) + 0.5L));
}

} // namespace

float RandomFloat() { return Fraction(global_state); }
float RandomFloat(float _a, float _b) { return FloatInRange(global_state, _a, _b); }
int RandomInt(int _a, int _b) { return IntInRange(global_state, _a, _b); }
uint RandomUInt(uint _a, uint _b) { return UIntInRange(global_state, _a, _b); }
void SetRandomSeed(int _seed) { global_state = static_cast<uint32>(_seed) & 0x7FFFFFFF; }

random_c::random_c() : state(static_cast<uint32>(static_cast<double>(RandomFloat()) * 2147483648.0 + 0.5)) {}

random_c::random_c(int _seed) : state(static_cast<uint32>(_seed) & 0x7FFFFFFF) {}

float random_c::GetFloat() { return Fraction(state); }
float random_c::GetFloat(float _a, float _b) { return FloatInRange(state, _a, _b); }
int random_c::GetInt(int _a, int _b) { return IntInRange(state, _a, _b); }
uint random_c::GetUInt(uint _a, uint _b) { return UIntInRange(state, _a, _b); }
