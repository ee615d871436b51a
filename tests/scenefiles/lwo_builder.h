#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "foundation/types.h"

// Big-endian bytes of LightWave object files, spelled out value by value.
namespace lwo_bytes {

inline std::string U1(uint8 _value)
{
  return std::string(1, static_cast<char>(_value));
}

inline std::string U2(uint16 _value)
{
  return std::string{static_cast<char>(_value >> 8), static_cast<char>(_value)};
}

inline std::string U4(uint32 _value)
{
  return std::string{static_cast<char>(_value >> 24), static_cast<char>(_value >> 16), static_cast<char>(_value >> 8),
                     static_cast<char>(_value)};
}

inline std::string F4(float _value)
{
  uint32 bits;
  std::memcpy(&bits, &_value, sizeof(bits));
  return U4(bits);
}

inline std::string Vec(float _x, float _y, float _z)
{
  return F4(_x) + F4(_y) + F4(_z);
}

// An index of 2 bytes, or of 4 bytes (0xFF first) from 0xFF00 up.
inline std::string VX(uint32 _index)
{
  return _index < 0xFF00 ? U2(static_cast<uint16>(_index)) : U4(_index | 0xFF000000u);
}

// Text, NUL and the pad byte that makes the count even.
inline std::string S0(const std::string& _text)
{
  std::string bytes = _text + '\0';
  if (bytes.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// A chunk with a 4-byte length and its pad byte.
inline std::string Chunk(const std::string& _tag, const std::string& _body)
{
  std::string bytes = _tag + U4(static_cast<uint32>(_body.size())) + _body;
  if (_body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// A sub-chunk with a 2-byte length and its pad byte.
inline std::string Sub(const std::string& _tag, const std::string& _body)
{
  std::string bytes = _tag + U2(static_cast<uint16>(_body.size())) + _body;
  if (_body.size() % 2 == 1) bytes += '\0';
  return bytes;
}

// A "FORM" of the type around the chunks.
inline std::string Form(const std::string& _type, const std::string& _chunks)
{
  return Chunk("FORM", _type + _chunks);
}

inline std::string Layer(uint16 _number, const std::string& _name, float _px = 0, float _py = 0, float _pz = 0)
{
  return Chunk("LAYR", U2(_number) + U2(0) + Vec(_px, _py, _pz) + S0(_name));
}

inline std::string Points(std::initializer_list<std::initializer_list<float>> _points)
{
  std::string body;
  for (const auto& point : _points)
    for (float value : point) body += F4(value);
  return Chunk("PNTS", body);
}

// A "FACE" polygon chunk; each face is its list of point indices.
inline std::string Faces(std::initializer_list<std::initializer_list<uint32>> _faces)
{
  std::string body = "FACE";
  for (const auto& face : _faces) {
    body += U2(static_cast<uint16>(face.size()));
    for (uint32 index : face) body += VX(index);
  }
  return Chunk("POLS", body);
}

inline std::string Tags(std::initializer_list<std::string> _names)
{
  std::string body;
  for (const std::string& name : _names) body += S0(name);
  return Chunk("TAGS", body);
}

// A "PTAG" chunk of the type with (polygon, tag) pairs.
inline std::string PolygonTags(const std::string& _type, std::initializer_list<std::pair<uint32, uint16>> _pairs)
{
  std::string body = _type;
  for (const auto& pair : _pairs) body += VX(pair.first) + U2(pair.second);
  return Chunk("PTAG", body);
}

// Every face of the range tagged with surface tag _tag.
inline std::string SurfaceTags(uint32 _first, uint32 _count, uint16 _tag)
{
  std::string body = "SURF";
  for (uint32 i = 0; i < _count; ++i) body += VX(_first + i) + U2(_tag);
  return Chunk("PTAG", body);
}

// A "SURF" chunk of the name with its sub-chunks.
inline std::string Surface(const std::string& _name, const std::string& _subs, const std::string& _source = "")
{
  return Chunk("SURF", S0(_name) + S0(_source) + _subs);
}

} // namespace lwo_bytes

namespace lwo_bytes {

// An image-map texture block of the channel with the header's opacity
// type, followed by its own sub-chunks.
inline std::string ImageBlock(const std::string& _channel, uint16 _opacity_type, const std::string& _subs,
                              const std::string& _type = "IMAP", bool _enabled = true)
{
  const std::string header = S0("\x80") + Sub("CHAN", _channel) + Sub("ENAB", U2(_enabled ? 1 : 0)) +
                             Sub("OPAC", U2(_opacity_type) + F4(1) + VX(0));
  return Sub("BLOK", Sub(_type, header) + _subs);
}

// A clip of a still image.
inline std::string StillClip(uint32 _index, const std::string& _file)
{
  return Chunk("CLIP", U4(_index) + Sub("STIL", S0(_file)));
}

// A clip of numbered images, _prefix + number + _suffix, looping.
inline std::string SequenceClip(uint32 _index, uint8 _digits, int16 _start, int16 _end, const std::string& _prefix,
                                const std::string& _suffix, const std::string& _more = "")
{
  return Chunk("CLIP", U4(_index) +
                           Sub("ISEQ", U1(_digits) + U1(1) + U2(0) + U2(0) + U2(uint16(_start)) + U2(uint16(_end)) +
                                           S0(_prefix) + S0(_suffix)) +
                           _more);
}

// A continuous ("VMAP") or discontinuous ("VMAD") map chunk.
inline std::string VertexMap(const std::string& _chunk, const std::string& _type, uint16 _dimension,
                             const std::string& _name, const std::string& _entries)
{
  return Chunk(_chunk, _type + U2(_dimension) + S0(_name) + _entries);
}

} // namespace lwo_bytes
