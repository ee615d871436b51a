#pragma once

// Drawing through the fixed-function stages on the test device: an
// orthographic projection that puts camera-space (x, y) at pixel
// (8 + x, 8 - y) and depth z / 100, and single points whose one vertex
// colours the whole point, so a pixel shows exactly what the vertex stage
// computed.

#include "gl_device_fixture.h"

#include <initializer_list>
#include <utility>
#include <vector>

class ff_pipeline_test : public gl_device_test {
protected:
  void SetUp() override;

  // The vertex layout of the next draws (stream 0 unless the element says).
  void Declare(std::initializer_list<gfx_vertex_element_t> _elements);
  // One point of this size from user memory in the declared layout.
  void DrawPoint(const void* _vertex, uint _stride, float _size = 16.0f);
  // Clears to black, draws the point over the whole target and reads the
  // centre pixel.
  uint32 DrawPointAtCentre(const void* _vertex, uint _stride);
  // Stage 0 shows its texture (colour and alpha).
  void ShowTexture(std::shared_ptr<gfx_base_texture_c> _texture);
  // A 1x1 cube texture with one colour per face, in face order.
  std::shared_ptr<gfx_cube_texture_c> MakeCubeTexture(const uint32 (&_faces)[6]);

  static uint32 At(const std::vector<uint32>& _pixels, int _x, int _y) { return _pixels[uint(_y) * size + uint(_x)]; }
  // Pixels that differ from the black clear colour.
  static std::vector<std::pair<int, int>> LitPixels(const std::vector<uint32>& _pixels);
};

gfx_matrix_t TranslationMatrix(float _x, float _y, float _z);
gfx_matrix_t ScaleMatrix(float _x, float _y, float _z);

// A vertex element in stream 0 (or _stream).
gfx_vertex_element_t Element(uint16 _offset, gfx_decl_type_e _type, gfx_decl_usage_e _usage, uint8 _index = 0, uint16 _stream = 0);
