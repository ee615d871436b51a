#pragma once

// The constant table of a program: its named constants with their
// registers, and its sampler names in register order. Names compare exactly.

#include "platform/graphics/shader_code.h"

#include <string>
#include <vector>

class gfx_shader_constant_table_c {
public:
  explicit gfx_shader_constant_table_c(const gfx_shader_code_t& _code);

  // The constant of this name; false when the program has none.
  bool FindConstant(std::string_view _name, gfx_shader_constant_t& _constant) const;
  const std::vector<gfx_shader_constant_t>& GetConstants() const { return constants; }

  // Names of the samplers, indexed by sampler register; an unused register
  // has an empty name.
  const std::vector<std::string>& GetSamplerNames() const { return sampler_names; }
  // The register of the sampler of this name; false when there is none.
  bool FindSampler(std::string_view _name, uint& _register) const;

private:
  std::vector<std::string> names;  // own copies the constants point into
  std::vector<gfx_shader_constant_t> constants;
  std::vector<std::string> sampler_names;
};
