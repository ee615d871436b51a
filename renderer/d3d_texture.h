#pragma once

#include <memory>

#include "foundation/string.h"
#include "platform/graphics/device.h"
#include "scene/renderer.h"
#include "scene/texture_def.h"

class texture_image_c;

// A device texture made from a texture definition (or, for the renderer's
// own textures, from an image it painted): a plain or cube texture in the
// device format chosen for the image's pixel format, every level and face
// uploaded. Render targets keep their level-0 surface.
class d3d_texture_c : public texture_handle_c {
public:
  // Uploads _image, or the definition's built image when _image is null.
  // Throws d3d_error_c: cause 5 when the size is not above 0 or the device
  // refuses the texture, cause 6 when a level cannot be uploaded. A format of
  // unknown makes a record that binds no texture.
  d3d_texture_c(gfx_device_c* _device, const string_c& _key, const texture_def_c& _definition, bool _render_target,
                gfx_format_e _format, const texture_image_c* _image = nullptr);
  ~d3d_texture_c() override;
  d3d_texture_c(const d3d_texture_c&) = delete;
  d3d_texture_c& operator=(const d3d_texture_c&) = delete;

  // The cube texture when there is one, else the plain texture.
  std::shared_ptr<gfx_base_texture_c> GetBaseTexture() const;

  string_c key;
  int count = 0;
  gfx_device_c* device = nullptr;
  std::shared_ptr<gfx_texture_c> texture;
  std::shared_ptr<gfx_cube_texture_c> cube_texture;
  std::shared_ptr<gfx_surface_c> surface;
  texture_def_c definition;
  gfx_format_e format = gfx_format_e::unknown;
  int level_count = 1;
  int data_size = 0;
};

// Whether an image of the pixel format may be copied as it is into a device
// texture of the device format.
bool IsUploadableFormat(int _image_format, gfx_format_e _device_format);
