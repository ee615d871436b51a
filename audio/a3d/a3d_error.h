#pragma once

#include <exception>

// The A3D back end's exception: no message of its own. The engine services
// catch it and run without sound.
class a3d_error_c : public std::exception {
public:
  const char* what() const noexcept override { return "Unknown exception"; }
};
