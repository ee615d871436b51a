/*
 * Turns one surface chunk of an LWO2 object into a material. ReadSurface walks the sub-chunks and
 * writes plain values straight into the material, but holds back whatever depends on several
 * sub-chunks, such as textures, reflection and highlight colour, until the loop is done. Image
 * blocks pass through ReadTextureBlock into three slots, and ApplyTexture then gives each slot
 * that resolves the next free coordinate set. BindEnvelope links animated values to the material's
 * own fields. A comment runner has to be set before surfaces are read, or their comments do
 * nothing.
 */
#include <cmath>

#include "scenefiles/lua_scene.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwo_geometry.h"

namespace {

// One pointer serves the whole process; it stays null until SetSurfaceCommentRunner stores a
// runner.
surface_comment_runner_t& CommentRunner()
{
  static surface_comment_runner_t runner = nullptr;
  return runner;
}

// Map roles of a texture slot.
constexpr int role_color0 = 0;
constexpr int role_color1 = 1;
constexpr int role_bump = 3;

} // namespace

void SetSurfaceCommentRunner(surface_comment_runner_t _runner)
{
  CommentRunner() = _runner;
}

// With no runner set the result is empty, which ReadSurface takes for success, so the comment is
// passed over silently.
std::string lwo2_reader_c::RunSurfaceComment(const char* _text, material_c* _material)
{
  const surface_comment_runner_t runner = CommentRunner();
  if (runner == nullptr) return {};
  return runner(MakeCommentScript(_text).c_str(), _material);
}

// Index 0 means no envelope. With two or more keys a clone becomes a controller of the value, and
// the record keeps its own envelope; a single key is a constant and simply replaces the value. An
// unknown index or an envelope without keys leaves the value as the caller set it, so callers
// assign the value first.
void lwo2_reader_c::BindEnvelope(uint _index, float& _value, material_c& _material)
{
  if (_index == 0) return;
  const lwo2_envelope_t* record = FindEnvelope(static_cast<int>(_index));
  if (record == nullptr || record->envelope == nullptr) return;
  const envelope_c& envelope = *record->envelope;
  if (envelope.keys.size() >= 2) {
    _material.AddController(envelope.Clone(), _value);
  } else if (envelope.keys.size() == 1) {
    _value = envelope.keys.front().value;
  }
}

// Returns at once for a surface that is unknown or not in use. Only one warning is kept: a later
// one replaces an earlier one, and none of them stops the reading.
lwo2_reader_c::warning_t lwo2_reader_c::ReadSurface(iff_chunk_c& _chunk)
{
  lwo2_surface_t* surface = FindSurface(_chunk.ReadString());
  if (surface == nullptr || !surface->IsUsed()) return {};
  warning_t warning;
  if (*_chunk.ReadString() != '\0') warning = "Source surface ignored!";

  material_c& material = surface->material;
  ResetSurfaceMaterial(material);
  material.ClearFlags(material_vertex_color | material_glow);
  // Envelopes bound by an earlier chunk of the same surface would go on
  // driving the values this one sets.
  while (!material.GetControllers().empty()) material.DeleteController(material.GetControllers().back());
  lwo2_texture_t slots[3];  // colour 0, colour 1, bump
  // Starts at an accepted option, so a surface with an RIMG but no RFOP still gets its reflection
  // map.
  int reflection_options = 3;
  int reflection_clip = 0;
  bool color_highlights = false;

  // A value with an envelope index that this reader does not animate.
  auto value_without_envelope = [&](iff_chunk_c& _sub, const char* _ignored) {
    const float value = _sub.ReadF4();
    if (_sub.ReadVX() != 0) warning = _ignored;
    return value;
  };

  for (iff_chunk_c sub = _chunk.OpenSubChunk(2); sub.remaining > 0; sub = _chunk.OpenSubChunk(2)) {
    switch (sub.tag) {
    case IffTag("COLR"): {
      material.color = sub.ReadVec12();
      const uint envelope = sub.ReadVX();
      // The three channels use consecutive envelopes: index 5 drives x with 5, y with 6 and z with
      // 7. Without this test, index 0 would bind y and z to envelopes 1 and 2, which belong to
      // something else.
      if (envelope != 0) {
        BindEnvelope(envelope, material.color.x, material);
        BindEnvelope(envelope + 1, material.color.y, material);
        BindEnvelope(envelope + 2, material.color.z, material);
      }
      break;
    }
    case IffTag("LUMI"):
    case IffTag("DIFF"):
    case IffTag("TRAN"): {
      // A reference, so that BindEnvelope works on the material's field itself and not on a local
      // copy.
      float& value = sub.tag == IffTag("LUMI")   ? material.luminosity
                     : sub.tag == IffTag("DIFF") ? material.diffusion
                                                 : material.transparency;
      value = sub.ReadF4();
      BindEnvelope(sub.ReadVX(), value, material);
      break;
    }
    case IffTag("SPEC"):
      material.specularity = value_without_envelope(sub, "Specularity envelope ignored!");
      break;
    case IffTag("REFL"):
      material.reflectivity = value_without_envelope(sub, "Reflection envelope ignored!");
      break;
    case IffTag("BUMP"):
      material.bumpiness = value_without_envelope(sub, "Bump envelope ignored!");
      break;
    case IffTag("GLOS"):
      // Maps glossiness to an exponent on a power-of-two scale: 0 gives 4, 0.5 gives 128 and 1
      // gives 4096.
      material.shininess = std::pow(2.0f, 10.0f * value_without_envelope(sub, "Glossiness envelope ignored!") + 2.0f);
      break;
    case IffTag("GLOW"):
      // GLOW has two more bytes in front; once they are skipped, the rest reads like GVAL.
      sub.ReadU2();
      [[fallthrough]];
    case IffTag("GVAL"):
      if (value_without_envelope(sub, "Glow intensity envelope ignored!") >= 0.5f) material.SetFlags(material_glow);
      break;
    case IffTag("ADTR"):
      if (value_without_envelope(sub, "Additive transparency envelope ignored!") >= 0.5f)
        material.SetFlags(material_additive);
      break;
    case IffTag("CLRH"):
      if (value_without_envelope(sub, "Color highlights envelope ignored!") >= 0.5f) color_highlights = true;
      break;
    case IffTag("SIDE"):
      if (sub.ReadU2() == 3) material.SetFlags(material_double_sided);
      break;
    case IffTag("SMAN"): {
      const float angle = sub.ReadF4();
      // The angle is in radians and is kept as its cosine, so 1.0472 is stored as about 0.5. Zero
      // or less leaves smoothing unset here.
      if (angle > 0.0f) {
        material.SetFlags(material_smoothing);
        surface->smoothing_cosine = std::cos(angle);
      }
      break;
    }
    case IffTag("RFOP"):
      reflection_options = sub.ReadU2();
      break;
    case IffTag("RIMG"):
      reflection_clip = static_cast<int>(sub.ReadVX());
      break;
    case IffTag("VCOL"): {
      const float intensity = value_without_envelope(sub, "Vertex coloring envelope ignored!");
      // The map type and name are read only when the colouring is strong enough to count. An
      // unsupported type warns, but its name is still stored.
      if (intensity >= 0.5f) {
        material.SetFlags(material_vertex_color);
        const uint32 type = sub.ReadID4();
        if (type != IffTag("RGB ") && type != IffTag("RGBA")) warning = "Unsupported vertex color map type!";
        surface->vertex_color_map = sub.ReadString();
      }
      break;
    }
    case IffTag("CMNT"): {
      // The script works on the material as filled so far; sub-chunks that come after the comment
      // can still overwrite what it sets.
      const std::string error = RunSurfaceComment(sub.ReadString(), &material);
      if (!error.empty()) warning = error;
      break;
    }
    case IffTag("BLOK"): {
      lwo2_texture_t texture;
      uint32 channel = 0;
      const warning_t found = ReadTextureBlock(sub, texture, channel);
      if (!found.empty()) warning = found;
      // A slot with clip 0 is free. The first colour texture takes slot 0; a further one takes
      // slot 1 only if it has a blend mode other than 0, and the rest are dropped.
      if (channel == IffTag("COLR")) {
        if (slots[0].clip == 0) slots[0] = texture;
        else if (slots[1].clip == 0 && texture.blend_mode != 0) slots[1] = texture;
      } else if (channel == IffTag("BUMP")) {
        if (slots[2].clip == 0) slots[2] = texture;
      }
      break;
    }
    default:
      break;
    }
  }

  // Counts only textures that were applied, so the sets have no gaps: if colour 0 fails while
  // colour 1 and bump succeed, these get sets 0 and 1 and the count is 2.
  int set = 0;
  // Done after the loop because COLR may come after CLRH.
  if (color_highlights) material.shine_color = material.color;
  if (ApplyTexture(*surface, slots[0], role_color0, set)) ++set;
  if (ApplyTexture(*surface, slots[1], role_color1, set)) ++set;
  lwo2_clip_t reflection;
  if (ResolveClip(reflection_clip, reflection) && reflection.still.GetLength() != 0 &&
      (reflection_options == 2 || reflection_options == 3))
    material.SetReflectionMap(LastPathComponent(reflection.still.GetData()));
  // BUMP and the bump texture's block can come in either order, so the two factors are multiplied
  // only here.
  material.bumpiness *= slots[2].amplitude;
  if (ApplyTexture(*surface, slots[2], role_bump, set)) ++set;
  surface->coordinate_set_count = set;
  return warning;
}

// Returns false, using up no coordinate set, when the clip does not resolve or has no image usable
// for the role.
bool lwo2_reader_c::ApplyTexture(lwo2_surface_t& _surface, const lwo2_texture_t& _texture, int _role, int _set)
{
  material_c& material = _surface.material;
  lwo2_clip_t clip;
  if (!ResolveClip(_texture.clip, clip)) return false;
  map_c* map = nullptr;
  if (clip.still.GetLength() != 0) {
    const char* name = LastPathComponent(clip.still.GetData());
    if (_role == role_bump) {
      material.SetBumpMap(name);
      map = material.GetBumpMap();
    } else {
      material.SetColorMap(uint(_role), name);
      map = material.GetColorMap(uint(_role));
    }
  } else if (_role != role_bump && (clip.prefix.GetLength() != 0 || clip.suffix.GetLength() != 0)) {
    // Image sequences are taken for colour roles only; a bump texture with a sequence ends in the
    // false branch below.
    std::vector<string_c> names;
    MakeSequenceNames(clip, names);
    material.SetColorSequence(uint(_role), names, clip.offset, clip.frame_rate, clip.looping != 0, false);
    map = material.GetColorMap(uint(_role));
  } else {
    return false;
  }
  if (map != nullptr) {
    map->SetTextureSet(uint(_set));
    map->blending = _texture.blend_mode;
    map->filtering = _texture.filtering;
    map->wrap = !_texture.clamping;
  }
  // Stored under the set number, not the role, to match the number given to the map above.
  _surface.projections[_set] = _texture.projection;
  _surface.uv_map_names[_set] = _texture.uv_map_name;
  return true;
}

// The texture is built in a local and copied out only at the end, so a disabled or imageless block
// leaves _texture untouched. _channel is written while the header is read and may be set even
// then.
lwo2_reader_c::warning_t lwo2_reader_c::ReadTextureBlock(iff_chunk_c& _chunk, lwo2_texture_t& _texture,
                                                         uint32& _channel)
{
  warning_t warning;
  iff_chunk_c header = _chunk.OpenSubChunk(2);
  if (header.remaining == 0) return {};
  bool enabled = true;
  uint opacity_type = 0;
  header.ReadString();
  for (iff_chunk_c sub = header.OpenSubChunk(2); sub.remaining > 0; sub = header.OpenSubChunk(2)) {
    if (sub.tag == IffTag("ENAB")) enabled = sub.ReadU2() != 0;
    else if (sub.tag == IffTag("OPAC")) opacity_type = sub.ReadU2();
    else if (sub.tag == IffTag("CHAN")) _channel = sub.ReadID4();
  }
  if (header.tag != IffTag("IMAP") || !enabled) return {};

  lwo2_texture_t texture;
  uint wrap_width = 1;
  uint wrap_height = 1;
  for (iff_chunk_c sub = _chunk.OpenSubChunk(2); sub.remaining > 0; sub = _chunk.OpenSubChunk(2)) {
    switch (sub.tag) {
    case IffTag("TMAP"):
      for (iff_chunk_c part = sub.OpenSubChunk(2); part.remaining > 0; part = sub.OpenSubChunk(2)) {
        if (part.tag == IffTag("CNTR")) {
          texture.projection.center = part.ReadVec12();
        } else if (part.tag == IffTag("SIZE")) {
          texture.projection.size = part.ReadVec12();
        } else if (part.tag == IffTag("ROTA")) {
          const vector3_c rotation = part.ReadVec12();
          texture.projection.rotation[0] = rotation.x;
          texture.projection.rotation[1] = rotation.y;
          texture.projection.rotation[2] = rotation.z;
        } else if (part.tag == IffTag("OREF")) {
          const char* name = part.ReadString();
          if (strcasecmp(name, "(none)") != 0) texture.reference_object = name;
        }
      }
      break;
    case IffTag("PROJ"):
      switch (sub.ReadU2()) {
      case 0: texture.projection.mode = uv_projection_planar; break;
      case 1: texture.projection.mode = uv_projection_cylindrical; break;
      case 2: texture.projection.mode = uv_projection_spherical; break;
      case 3: texture.projection.mode = uv_projection_cubic; break;
      case 5: texture.projection.mode = uv_projection_none; break;
      default:
        // Mode 4 and those above 5 fall back to planar with a warning; the texture is still used.
        texture.projection.mode = uv_projection_planar;
        warning = "Unsupported projection mode!";
        break;
      }
      break;
    case IffTag("AXIS"): {
      const uint axis = sub.ReadU2();
      if (axis <= 2) {
        texture.projection.axis = axis;
      } else {
        texture.projection.axis = 2;
        warning = "Invalid axis!";
      }
      break;
    }
    case IffTag("IMAG"):
      texture.clip = static_cast<int>(sub.ReadVX());
      break;
    case IffTag("WRAP"):
      wrap_width = sub.ReadU2();
      wrap_height = sub.ReadU2();
      break;
    case IffTag("WRPW"):
      texture.projection.wrap_width = sub.ReadF4();
      break;
    case IffTag("WRPH"):
      texture.projection.wrap_height = sub.ReadF4();
      break;
    case IffTag("VMAP"):
      texture.uv_map_name = sub.ReadString();
      break;
    case IffTag("AAST"):
    case IffTag("PIXB"):
      if (sub.ReadU2() != 0) texture.filtering = true;
      break;
    case IffTag("TAMP"): {
      texture.amplitude = sub.ReadF4();
      if (sub.ReadVX() != 0) warning = "Texture amplitude envelope ignored!";
      break;
    }
    default:
      break;
    }
  }
  if (texture.clip == 0) return warning;
  // There is one clamping flag for both directions, so both must clamp: width 0 with height 1
  // still repeats, as do the defaults of 1 and 1.
  auto clamps = [](uint _mode) { return _mode == 0 || _mode == 3; };
  texture.clamping = clamps(wrap_width) && clamps(wrap_height);
  // Other opacity types, and a header without OPAC, give 0, which keeps ReadSurface from using the
  // texture as the second colour layer.
  switch (opacity_type) {
  case 3: texture.blend_mode = 1; break;
  case 4: texture.blend_mode = 2; break;
  case 7: texture.blend_mode = 3; break;
  case 5: texture.blend_mode = 4; break;
  default: texture.blend_mode = 0; break;
  }
  _texture = texture;
  return warning;
}
