#pragma once

#include <ostream>
#include <stdexcept>

// The renderer's exception. The cause says which step failed; the message is
// the cause's fixed text.
class d3d_error_c : public std::runtime_error {
public:
  enum cause_e : int {
    unspecified = 0,
    display_mode = 1,   // "Could not change display mode"
    create_device = 2,
    create_geometry = 3,
    upload_geometry = 4,
    create_texture = 5,
    upload_texture = 6,
    create_font = 7,
    upload_font = 8,
  };

  // A cause outside 0..8 carries the unspecified message.
  explicit d3d_error_c(int _cause);
  d3d_error_c(const d3d_error_c& _other) = default;

  int GetCause() const { return cause; }

  static const char* GetMessage(int _cause);

private:
  int cause;
};

// "d3d_error_c: cause=<n> message=\"<text>\"\n"
std::ostream& operator<<(std::ostream& _stream, const d3d_error_c& _error);
