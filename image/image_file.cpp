#include "image/image.h"

#include <stdexcept>

// Loading and saving wait for the file shell.
image_base_c::type_e image_c::Load(const char*)
{
  throw std::logic_error("image_base_c::type_e image_c::Load(const char* _path)");
}

image_base_c::type_e image_c::Load(ifs_file_c&)
{
  throw std::logic_error("image_base_c::type_e image_c::Load(ifs_file_c& _file)");
}
