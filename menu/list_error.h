#pragma once

#include <stdexcept>

#include "foundation/string.h"

// A menu name that the menu manager does not hold; the text is "Could not
// find item!" and the name is kept beside it.
class list_error_c : public std::runtime_error {
public:
  explicit list_error_c(const char* _name) : std::runtime_error("Could not find item!"), name(_name) {}

  string_c name;
};
