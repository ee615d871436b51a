#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

// What a mission's commands make or keep on its script's behalf (game
// objects, effects, visuals, scene documents, planet additions, messages,
// targets, ...), weighed in bytes against one bound for the whole mission.
// Each maker charges what it made as it makes it, so that one command that
// makes many things stops at the bound, not after; what ends before the
// mission (an effect whose life is over) is released.
//
// The error names what was charging: the mission sets the running
// command's name (charger_scope_c) around the commands that make things.
class footprint_c {
public:
  explicit footprint_c(size_t _bound) : bound(_bound) {}
  footprint_c(const footprint_c&) = delete;
  footprint_c& operator=(const footprint_c&) = delete;

  // Counts the bytes more. When the total would pass the bound it counts
  // nothing and throws footprint_error_c, naming the charger.
  void Charge(size_t _bytes);
  // Counts the bytes more without looking at the bound: for what is made
  // as part of something whose own Charge then decides (the parts and
  // weapons an object makes as it is made), so that no half-made thing is
  // refused.
  void ChargeUnchecked(size_t _bytes);
  // Gives back what an earlier Charge counted (never below 0).
  void Release(size_t _bytes);

  // Things kept one at a time, each replacing the last (a planet with
  // what was added to it): Replace releases what the account held and
  // charges the bytes to it; Add charges more to it.
  void Replace(const std::string& _account, size_t _bytes);
  void Add(const std::string& _account, size_t _bytes);

  size_t GetTotal() const { return total; }
  // The largest total so far.
  size_t GetPeak() const { return peak; }
  size_t GetBound() const { return bound; }
  const char* GetCharger() const { return charger; }

  // Names the charger while it lives; the one before comes back after it.
  class charger_scope_c {
  public:
    charger_scope_c(footprint_c& _footprint, const char* _charger);
    ~charger_scope_c();
    charger_scope_c(const charger_scope_c&) = delete;
    charger_scope_c& operator=(const charger_scope_c&) = delete;

  private:
    footprint_c& footprint;
    const char* previous;
  };

private:
  size_t bound;
  size_t total = 0;
  size_t peak = 0;
  const char* charger = "?";
  std::map<std::string, size_t> accounts;
};

// The bound of a footprint passed: "<charger>: the mission keeps too much
// (more than N MiB of objects, effects, visuals, scenes and what else its
// commands made)".
class footprint_error_c : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A charge held by something that may end before the mission or after it
// (an effect): released when it is dropped, into a footprint kept alive as
// long as any charge on it.
class footprint_charge_c {
public:
  footprint_charge_c() = default;
  // Charges the bytes (footprint_c::Charge, which may throw); nothing
  // without a footprint.
  footprint_charge_c(std::shared_ptr<footprint_c> _footprint, size_t _bytes);
  footprint_charge_c(footprint_charge_c&& _other) noexcept;
  footprint_charge_c& operator=(footprint_charge_c&& _other) noexcept;
  ~footprint_charge_c() { Drop(); }

  size_t GetBytes() const { return bytes; }
  // Releases the bytes now.
  void Drop();

private:
  std::shared_ptr<footprint_c> footprint;
  size_t bytes = 0;
};
