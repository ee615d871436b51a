/*
 * Keeps a running byte total against a fixed bound, with named accounts for things that replace
 * one another and a movable charge that releases itself. Charges raise the total and the peak,
 * releases lower the total alone. Charge tests the bound before it changes anything, and the
 * callers here record what they hold after it has returned, so a throw leaves the books matching.
 */
#include "world/footprint.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

void footprint_c::Charge(size_t _bytes)
{
  // Compares with the room left, because total + _bytes could wrap around. ChargeUnchecked can
  // push the total past the bound; the min then makes the room 0: with bound 100 and total 120,
  // even 1 byte throws.
  if (_bytes > bound - std::min(total, bound)) {
    throw footprint_error_c(std::string(charger) + ": the mission keeps too much (more than " +
                            std::to_string(bound >> 20) +
                            " MiB of objects, effects, visuals, scenes and what else its commands made)");
  }
  total += _bytes;
  peak = std::max(peak, total);
}

void footprint_c::ChargeUnchecked(size_t _bytes)
{
  // Stops at SIZE_MAX where the sum would wrap to a small number.
  total = _bytes > SIZE_MAX - total ? SIZE_MAX : total + _bytes;
  peak = std::max(peak, total);
}

void footprint_c::Release(size_t _bytes)
{
  total -= std::min(total, _bytes);
}

void footprint_c::Replace(const std::string& _account, size_t _bytes)
{
  size_t& held = accounts[_account];
  Release(held);
  // The old bytes go first, so at bound 100 an account can go from 60 to 70. It reads 0 while
  // Charge may throw, or the next Replace would release the 60 twice.
  held = 0;
  Charge(_bytes);
  held = _bytes;
}

void footprint_c::Add(const std::string& _account, size_t _bytes)
{
  Charge(_bytes);
  accounts[_account] += _bytes;
}

footprint_c::charger_scope_c::charger_scope_c(footprint_c& _footprint, const char* _charger)
    : footprint(_footprint), previous(_footprint.charger)
{
  // The name is kept as a pointer, not copied, so it must outlive the scope.
  footprint.charger = _charger != nullptr ? _charger : "?";
}

footprint_c::charger_scope_c::~charger_scope_c()
{
  footprint.charger = previous;
}

footprint_charge_c::footprint_charge_c(std::shared_ptr<footprint_c> _footprint, size_t _bytes)
{
  if (!_footprint)
    return;
  _footprint->Charge(_bytes);
  footprint = std::move(_footprint);
  bytes = _bytes;
}

footprint_charge_c::footprint_charge_c(footprint_charge_c&& _other) noexcept
    : footprint(std::move(_other.footprint)), bytes(std::exchange(_other.bytes, 0))
{
}

footprint_charge_c& footprint_charge_c::operator=(footprint_charge_c&& _other) noexcept
{
  if (this != &_other) {
    // Our own charge is released before the other's is taken over; overwriting it would leave its
    // bytes counted for good.
    Drop();
    footprint = std::move(_other.footprint);
    bytes = std::exchange(_other.bytes, 0);
  }
  return *this;
}

void footprint_charge_c::Drop()
{
  if (footprint)
    footprint->Release(bytes);
  footprint.reset();
  bytes = 0;
}
