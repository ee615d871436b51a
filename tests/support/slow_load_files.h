#pragma once

#include <cstdio>
#include <string>

#include "scenefiles/lwo_builder.h"

// Files that are small for what they make a reader do: each has many items
// of one kind that a reader could match or compare pair by pair. Tests
// load them at small sizes, the benchmarks at sizes where pair-by-pair work
// would show.
namespace velmora_test {

// A LightWave object (LWO2) of _triangles smoothed triangles all on the
// same three points, their windings alternating, so that the face normals
// at every point point both ways and no point's triangles share one sum.
inline std::string AlternatingFanObject(int _triangles)
{
  using namespace lwo_bytes;
  std::string faces = "FACE";
  std::string tags = "SURF";
  for (int t = 0; t < _triangles; ++t) {
    faces += U2(3) + (t % 2 == 0 ? VX(0) + VX(1) + VX(2) : VX(0) + VX(2) + VX(1));
    tags += VX(uint32(t)) + U2(0);
  }
  return Form("LWO2", Tags({"skin"}) + Layer(0, "") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                          Chunk("POLS", faces) + Chunk("PTAG", tags) + Surface("skin", Sub("SMAN", F4(1.5f))));
}

// The name of tag _t of TaggedTrianglesObject: a long shared beginning,
// then the number.
inline std::string LongTagName(int _t, size_t _shared)
{
  char number[16];
  std::snprintf(number, sizeof(number), "%d", _t);
  return std::string(_shared, 'x').append(number);
}

// An LWO2 object of _triangles triangles on three points, each tagged with
// a surface of its own whose name begins with _shared bytes that all
// names share.
inline std::string TaggedTrianglesObject(int _triangles, size_t _shared)
{
  using namespace lwo_bytes;
  std::string names;
  std::string faces = "FACE";
  std::string tags = "SURF";
  for (int t = 0; t < _triangles; ++t) {
    names += S0(LongTagName(t, _shared));
    faces += U2(3) + VX(0) + VX(1) + VX(2);
    tags += VX(uint32(t)) + U2(uint16(t));
  }
  return Form("LWO2", Chunk("TAGS", names) + Layer(0, "") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                          Chunk("POLS", faces) + Chunk("PTAG", tags));
}

// A LightWave object of the older LWOB format: _surfaces surfaces (at most
// 32767), one triangle each, every surface described by a SURF chunk. The
// names are _name_length bytes long (the number, padded with 'x'); at one
// byte they repeat every 255 surfaces, and a SURF chunk describes the first
// surface of its name.
inline std::string LwobSurfacePerTriangle(int _surfaces, size_t _name_length, const std::string& _image = "")
{
  using namespace lwo_bytes;
  auto name_of = [&](int _s) {
    if (_name_length <= 1) return std::string(1, char(1 + _s % 255));
    std::string name = std::to_string(_s);
    if (name.size() < _name_length) name += std::string(_name_length - name.size(), 'x');
    return name;
  };
  std::string names;
  std::string faces;
  std::string surfaces;
  for (int s = 0; s < _surfaces; ++s) {
    names += S0(name_of(s));
    faces += U2(3) + U2(0) + U2(1) + U2(2) + U2(uint16(s + 1));
    surfaces += Chunk("SURF", S0(name_of(s)) + Sub("COLR", U1(uint8(s)) + U1(128) + U1(64) + U1(0)) +
                                  Sub("FLAG", U2(0x104)) + Sub("DIFF", U2(200)) + Sub("SPEC", U2(50)) +
                                  Sub("GLOS", U2(64)) +
                                  (_image.empty() ? std::string()
                                                  : Sub("CTEX", S0("Planar Image Map")) + Sub("TIMG", S0(_image)) +
                                                        Sub("TFLG", U2(0x2))));
  }
  return Form("LWOB", Chunk("SRFS", names) + Chunk("PNTS", Vec(0, 0, 0) + Vec(1, 0, 0) + Vec(0, 1, 0)) +
                          Chunk("POLS", faces) + surfaces);
}

// A LightWave scene (version 3) of _objects null objects, each the parent
// of the one added before it.
inline std::string ParentChainScene(int _objects)
{
  std::string text = "LWSC\n3\n\n";
  char line[64];
  for (int i = 0; i < _objects; ++i) {
    std::snprintf(line, sizeof(line), "AddNullObject chain%d\n", i);
    text += line;
    if (i + 1 < _objects) {
      std::snprintf(line, sizeof(line), "ParentItem 1%07X\n", unsigned(i + 1));
      text += line;
    }
  }
  return text;
}

} // namespace velmora_test
