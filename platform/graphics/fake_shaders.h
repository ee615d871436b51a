#pragma once

// Shader objects of the fake device. Each keeps the version and text of the
// program it was made from, so tests can tell which program is set.

#include "platform/graphics/shader_code.h"

#include <string>

template <class interface_t>
class fake_shader_c final : public interface_t {
public:
  explicit fake_shader_c(const gfx_shader_code_t& _code) : version(_code.version), source(_code.source) {}
  uint GetVersion() const { return version; }
  const std::string& GetSource() const { return source; }

private:
  uint version;
  std::string source;
};
using fake_vertex_shader_c = fake_shader_c<gfx_vertex_shader_c>;
using fake_pixel_shader_c = fake_shader_c<gfx_pixel_shader_c>;
