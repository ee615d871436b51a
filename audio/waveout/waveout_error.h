#pragma once

#include "foundation/types.h"

#include <cstdio>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

class wave_out_c;

// The wave-out back end's exception; its message is the device's error text,
// empty when there is none (a stream that finds the device lent to another,
// a refill thread that cannot be created).
class waveout_error_c : public std::runtime_error {
public:
  explicit waveout_error_c(const char* _message = "");
};

// waveout_error_c: message="..." and a line feed; "waveout_error_c" and a
// line feed when the message is empty.
std::ostream& operator<<(std::ostream& _stream, const waveout_error_c& _error);

// Does nothing for 0 (success). Otherwise asks the device for the result's
// text (256 characters): waveout_error_c with it; std::bad_alloc when the
// device is out of memory for it; waveout_error_c without a message for any
// other failure.
void CheckWaveOutResult(wave_out_c& _device, uint32 _result);

// The terminal's notes of streams the device refused (a talk while the
// music holds it): each file once, a bounded number of files, then one
// line that the rest are not told. A mission that talks in a loop must not
// flood the terminal.
class refused_stream_notes_c {
public:
  // The line for the refused stream of the kind ("talk", "music").
  void Tell(std::FILE* _stream, const char* _kind, const char* _file);

  // The notes of the running program, written to the standard error.
  static void TellRefused(const char* _kind, const char* _file);

private:
  std::vector<std::string> told;
  bool silent = false;
};
