#pragma once

#include "scene/map.h"

namespace velmora_test {

// A map that shows one texture record the test made.
class fixed_map_c : public map_c {
public:
  explicit fixed_map_c(texture_handle_c* _texture) : texture(_texture) {}
  map_c* Clone() const override { return new fixed_map_c(texture); }
  void Write(ofs_file_c&) const override {}
  const texture_def_c* GetTextureDef(float) const override { return nullptr; }
  texture_handle_c* GetTexture(float) const override { return texture; }
  int GetFrameCount() const override { return 1; }
  void SetRenderer(renderer_c*) override {}

private:
  texture_handle_c* texture;
};

} // namespace velmora_test
