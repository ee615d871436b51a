#pragma once

#include <exception>

// The DirectSound back end's exception: no text of its own. The engine
// services catch it and run without sound.
class dsound_error_c : public std::exception {
public:
  const char* what() const noexcept override { return "Unknown exception"; }
};
