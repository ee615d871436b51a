#include "renderer/d3d_display_config.h"

#include "platform/registry_key.h"

std::string GetRendererKeyPath(const char* _company, const char* _product)
{
  return GetProductKeyPath(_company, _product) + "\\K7R Direct3D Renderer";
}

void d3d_display_config_c::Load(const char* _company, const char* _product)
{
  registry_key_c key;
  if (!key.Open(registry_store_c::CurrentUser(), GetRendererKeyPath(_company, _product).c_str()))
    return;
  int* const fields[] = {&width, &height, &bits, &frequency};
  const char* const names[] = {"Width", "Height", "ColorBits", "Frequency"};
  for (int i = 0; i < 4; ++i) {
    int value = 0;
    if (key.ReadDword(names[i], value))
      *fields[i] = value;
  }
}

bool d3d_display_config_c::Save(const char* _company, const char* _product) const
{
  registry_key_c key;
  if (!key.Create(registry_store_c::CurrentUser(), GetRendererKeyPath(_company, _product).c_str()))
    return false;
  return key.WriteDword("Width", width) && key.WriteDword("Height", height) && key.WriteDword("ColorBits", bits) &&
         key.WriteDword("Frequency", frequency);
}
