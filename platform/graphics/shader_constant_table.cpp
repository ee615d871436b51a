/*
 * Copies a program's constant and sampler names into strings of its own, so lookups do not depend
 * on the code record's text. Both lookups are linear searches that leave the output untouched when
 * nothing matches.
 */
#include "platform/graphics/shader_constant_table.h"

#include <algorithm>

gfx_shader_constant_table_c::gfx_shader_constant_table_c(const gfx_shader_code_t& _code)
{
  names.reserve(_code.constants.size());
  for (const gfx_shader_constant_t& constant : _code.constants)
    names.emplace_back(constant.name);
  // The names are in place before any view is taken of them.
  constants.reserve(_code.constants.size());
  for (size_t i = 0; i < names.size(); ++i)
    constants.push_back({names[i], _code.constants[i].register_index, _code.constants[i].register_count});
  for (const gfx_shader_sampler_t& sampler : _code.samplers) {
    // Samplers may come in any register order. Register 3 arriving first makes four entries, with
    // 0 to 2 empty until named.
    if (sampler.register_index >= sampler_names.size())
      sampler_names.resize(sampler.register_index + 1);
    sampler_names[sampler.register_index] = std::string(sampler.name);
  }
}

bool gfx_shader_constant_table_c::FindConstant(std::string_view _name, gfx_shader_constant_t& _constant) const
{
  const auto found = std::find_if(constants.begin(), constants.end(), [&](const gfx_shader_constant_t& _c) { return _c.name == _name; });
  if (found == constants.end())
    return false;
  // The copied record's name still views this table's strings, so it must not outlive the table.
  _constant = *found;
  return true;
}

bool gfx_shader_constant_table_c::FindSampler(std::string_view _name, uint& _register) const
{
  // Empty entries are unused registers; skipping them keeps an empty search name from matching
  // one.
  for (size_t i = 0; i < sampler_names.size(); ++i)
    if (!sampler_names[i].empty() && sampler_names[i] == _name) {
      _register = uint(i);
      return true;
    }
  return false;
}
