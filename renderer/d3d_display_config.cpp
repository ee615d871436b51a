/*
 * Keeps a display mode in the current user's registry store, pairing each field with its value
 * name by position.
 */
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
  // Must stay in the order of display_config_values, as must the array in Save; otherwise a number
  // lands under another field's name.
  int* const fields[] = {&width, &height, &bits, &frequency};
  for (size_t i = 0; i < std::size(fields); ++i) {
    int value = 0;
    if (key.ReadDword(display_config_values[i], value))
      *fields[i] = value;
  }
}

bool d3d_display_config_c::Save(const char* _company, const char* _product) const
{
  registry_store_c& store = registry_store_c::CurrentUser();
  registry_batch_c batch(store);
  registry_key_c key;
  const int fields[] = {width, height, bits, frequency};
  bool written = key.Create(store, GetRendererKeyPath(_company, _product).c_str());
  for (size_t i = 0; written && i < std::size(fields); ++i)
    written = key.WriteDword(display_config_values[i], fields[i]);
  // Commit stands first so that it runs even after a refused value, which still makes the result
  // false.
  return batch.Commit() && written;
}
