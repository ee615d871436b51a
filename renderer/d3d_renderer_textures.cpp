#include "renderer/d3d_renderer.h"

#include "foundation/file_access.h"
#include "foundation/memory_ceiling.h"
#include "image/texture_image.h"
#include "renderer/d3d_texture.h"
#include "renderer/resource_list.h"

#include <utility>

namespace {

// The definition's key with the image named by the file it opens
// (FileKey): every name of one file ("data\.\sky\.\up.dds",
// "DATA\SKY\up.dds", a link to it) shares one device texture, and two
// files never do.
string_c SharingKey(const texture_def_c& _definition)
{
  if (_definition.image_path.GetLength() == 0 || _definition.type == texture_type_flare)
    return _definition.GetKey();
  texture_def_c keyed = _definition;
  keyed.image_path = FileKey(_definition.image_path.GetData());
  return keyed.GetKey();
}

// Runs _make, which decodes the definition's image and hands it to the
// device: a memory refusal on the way (the pixels, the decoder's tables,
// the driver's copy) names the image, whatever command or model asked.
template <typename make_t>
d3d_texture_c* ReadNamingImage(const texture_def_c& _definition, make_t&& _make)
{
  return ReadNamingFile(_definition.image_path.GetData(), std::forward<make_t>(_make));
}

} // namespace

texture_handle_c* d3d_renderer_c::AcquireTexture(const texture_def_c& _definition)
{
  string_c key = SharingKey(_definition);
  if (d3d_texture_c* shared = FindSharedRecord(textures, key))
    return shared;
  // The definition is the caller's; build the image in a copy so that an
  // image made only for this upload goes with it.
  texture_def_c definition = _definition;
  auto* texture = ReadNamingImage(definition, [&] {
    if (!definition.GetImage())
      definition.CreateImage();
    const texture_image_c* image = definition.GetImage();
    gfx_format_e format = image ? GetTextureFormat(int(image->GetFormat()), image->IsCubic()) : gfx_format_e::unknown;
    return new d3d_texture_c(device.get(), key, definition, false, format);
  });
  textures.push_back(texture);
  texture->count = 1;
  return texture;
}

void d3d_renderer_c::ReleaseTexture(texture_handle_c* _texture)
{
  if (auto* texture = dynamic_cast<d3d_texture_c*>(_texture))
    --texture->count;
}

void d3d_renderer_c::RebuildTexture(texture_handle_c* _texture)
{
  auto* texture = dynamic_cast<d3d_texture_c*>(_texture);
  if (!texture)
    return;
  texture_def_c definition = texture->definition;
  auto* fresh = ReadNamingImage(definition, [&] {
    definition.CreateImage();
    return new d3d_texture_c(device.get(), texture->key, definition, false, texture->format);
  });
  std::swap(texture->texture, fresh->texture);
  std::swap(texture->cube_texture, fresh->cube_texture);
  std::swap(texture->surface, fresh->surface);
  texture->definition = fresh->definition;
  texture->level_count = fresh->level_count;
  texture->data_size = fresh->data_size;
  delete fresh;
}

void d3d_renderer_c::PurgeTextures() { PurgeUnreferencedRecords(textures); }
