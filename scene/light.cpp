/*
 * Implements a scene light whose type, fall-off and shading options share one flag word. The flag
 * setters, except the one for fall-off, pass their result through one rule keeper, and so does a
 * chunk once it is read. Colours, distances and angles are also reachable by channel index, with
 * other indices left to the entity. Writing nests the entity part and the light's values in one
 * chunk; reading first offers the file to a process-wide foreign reader, if one is set, and
 * otherwise takes the values back in the order they were written.
 */
#include "scene/light.h"

#include <memory>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/null_object.h"

namespace {

const foreign_light_reader_c*& ForeignLightReader()
{
  // Returned by reference, so that SetForeignReader can assign through the call.
  static const foreign_light_reader_c* reader = nullptr;
  return reader;
}

float* Component(vector3_c& _vector, uint _component)
{
  // Steps from x, so _index must be 0 to 2 and the vector's floats must lie in a row.
  return &(&_vector.x)[_component];
}

} // namespace

light_c::light_c(const char* _name) : entity_c(_name)
{
  view_transformation.SetIdentity();
}

void light_c::KeepFlagsSound()
{
  // The order of these tests decides which type wins: 0x07 becomes 0x01, and 0x06 becomes 0x02.
  if ((flags & light_distant) != 0) flags &= ~(light_point | light_spot);
  if ((flags & light_point) != 0) flags &= ~(light_distant | light_spot);
  if ((flags & light_types) == 0) flags |= light_distant;
  if ((flags & light_linear_falloff) != 0) flags &= ~light_squared_falloff;
}

void light_c::SetFlags(uint _mask)
{
  // Adding a type bit does not replace a stronger one: light_point on flags 0x19 gives 0x1B, which
  // settles back to 0x19. SetType does switch.
  flags |= _mask;
  KeepFlagsSound();
}

void light_c::ClearFlags(uint _mask)
{
  flags &= ~_mask;
  KeepFlagsSound();
}

void light_c::SetFlag(uint _mask, bool _on)
{
  if (_on)
    SetFlags(_mask);
  else
    ClearFlags(_mask);
}

void light_c::SetType(uint _type)
{
  flags = (flags & ~light_types) | (_type & light_types);
  KeepFlagsSound();
}

void light_c::SetFalloff(bool _on, bool _squared)
{
  flags &= ~(light_linear_falloff | light_squared_falloff);
  // The old bits are gone by now, so a distant light ends without fall-off; set the type first.
  if ((flags & light_distant) != 0 || !_on) return;
  flags |= _squared ? light_squared_falloff : light_linear_falloff;
}

bool light_c::HasFalloff() const
{
  // The type is tested too, because SetType and SetFlags can leave fall-off bits on a distant
  // light.
  return (flags & light_distant) == 0 && (flags & (light_linear_falloff | light_squared_falloff)) != 0;
}

bool light_c::HasLinearFalloff() const
{
  return (flags & light_distant) == 0 && (flags & light_linear_falloff) != 0;
}

bool light_c::HasSquaredFalloff() const
{
  return (flags & light_distant) == 0 && (flags & light_squared_falloff) != 0;
}

vector3_c light_c::GetEffectiveColor() const
{
  return color * intensity;
}

void light_c::CalculateViewTransformation(const camera_c& _camera)
{
  UpdateViewTransformation(view_transformation, *this, _camera);
}

float* light_c::GetChannel(uint _index)
{
  // Index 77 gives the address of color.y; writes through it change the light directly.
  if (_index >= color_channel && _index < color_channel + 3) return Component(color, _index - color_channel);
  if (_index >= shadow_color_channel && _index < shadow_color_channel + 3)
    return Component(shadow_color, _index - shadow_color_channel);
  switch (_index) {
  case intensity_channel: return &intensity;
  case falloff_distance_channel: return &falloff_distance;
  case cone_angle_channel: return &cone_angle;
  case cone_edge_angle_channel: return &cone_edge_angle;
  case shadow_intensity_channel: return &shadow_intensity;
  default: return entity_c::GetChannel(_index);
  }
}

void light_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteEntityPart(body);
  body << color.x << color.y << color.z << intensity << falloff_distance << cone_angle << cone_edge_angle
       << shadow_color.x << shadow_color.y << shadow_color.z << shadow_intensity << flags;
  WriteChunk(_file, light_chunk, body);
}

void light_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

light_c* light_c::Read(ifs_file_c& _file)
{
  if (const foreign_light_reader_c* reader = ForeignLightReader(); reader != nullptr && reader->Probe(_file)) {
    // The unique_ptr frees the light if reading throws; release then hands ownership to the
    // caller.
    auto light = std::make_unique<light_c>(GetSceneFileTitle(_file.GetPath()).GetData());
    reader->Read(_file, *light);
    return light.release();
  }

  ifs_file_c body;
  if (OpenChunk(_file, light_chunk, body) != chunk_open_e::opened) return nullptr;
  auto light = std::make_unique<light_c>(unnamed_object_name);
  light->ReadEntityPart(body);
  body >> light->color.x >> light->color.y >> light->color.z >> light->intensity >> light->falloff_distance >>
      light->cone_angle >> light->cone_edge_angle >> light->shadow_color.x >> light->shadow_color.y >>
      light->shadow_color.z >> light->shadow_intensity >> light->flags;
  // A stored word that breaks the type and fall-off rules would leave the
  // renderer two light types to choose from.
  light->KeepFlagsSound();
  return light.release();
}

light_c* light_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}

void light_c::SetForeignReader(const foreign_light_reader_c* _reader)
{
  ForeignLightReader() = _reader;
}
