#pragma once

#include <new>

// The out-of-memory error the program raises itself: std::bad_alloc with the
// text "bad allocation", which every out-of-memory path gives (the
// new-handler too), so the critical-error line reads the same whichever
// allocation failed.
class bad_allocation_c : public std::bad_alloc {
public:
  const char* what() const noexcept override { return "bad allocation"; }
};
