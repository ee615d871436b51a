#pragma once

#include <ostream>

#include "platform/graphics/device_caps.h"

// The capabilities of the renderer's device and how it processes vertices.
class d3d_info_c {
public:
  enum vertex_processing_e : int { software_processing = 0, mixed_processing = 1, hardware_processing = 2 };

  const gfx_caps_t& GetCaps() const { return caps; }
  int GetVertexProcessing() const { return vertex_processing_mode; }
  // The capability report (see PrintDeviceCaps below).
  void PrintDeviceCaps(std::ostream& _stream) const;

protected:
  gfx_caps_t caps{};
  int vertex_processing_mode = software_processing;
};

// Point size, texture limits, stages, anisotropy and the vertex processing,
// one line each.
std::ostream& PrintDeviceCaps(std::ostream& _stream, const d3d_info_c& _info);
