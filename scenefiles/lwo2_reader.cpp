/*
 * Walks the chunks of an LWO2 form once, gathers what one layer needs in the reader's own lists,
 * and then hands those lists on to be made into meshes. The chunks after a LAYR chunk belong to
 * that layer, so current_layer and polygon_type carry state from one chunk to the next. Face tags
 * join faces to surfaces by index, so the faces and the tag strings have to be read before the
 * PTAG chunks that use them. The lists last for one Read: Reset empties them before it starts and
 * again when it ends or throws.
 */
#include "scenefiles/lwo2_reader.h"

#include <algorithm>

#include "scene/geom_object.h"
#include "scene/renderer.h"

path_c FolderOf(const ifs_file_c& _file)
{
  path_c path(_file.GetPath());
  path.Split(true, true, false, false);
  return path;
}

namespace {

constexpr uint32 form_tag = IffTag("FORM");
constexpr uint32 lwo2_tag = IffTag("LWO2");
constexpr uint32 face_tag = IffTag("FACE");

// The end of the _count indices of a face from _at, or null when the body
// (up to _end) ends inside them. Indices are mostly of 2 bytes: when none
// of the first bytes where they would start marks a 4-byte one, they are
// passed over at once instead of one after the other.
const uint8* SkipIndices(const uint8* _at, const uint8* _end, uint _count)
{
  // Triangles, the usual faces, without a loop.
  if (_count == 3 && _end - _at >= 6 && _at[0] != 0xFF && _at[2] != 0xFF && _at[4] != 0xFF) return _at + 6;
  // If a 4-byte index is present, the first one has only 2-byte indices before it and so starts at
  // an even offset, where this test sees its 0xFF. A second half of a wide index may also show
  // 0xFF there, which does no harm: it only sends the face to the slow loop below.
  if (size_t(_end - _at) >= 2 * size_t(_count)) {
    bool wide = false;
    for (uint i = 0; i < _count; ++i) wide |= _at[2 * i] == 0xFF;
    if (!wide) return _at + 2 * size_t(_count);
  }
  for (uint i = 0; i < _count; ++i) {
    if (_end - _at < 2) return nullptr;
    const uint width = iff_chunk_c::GetVXSize(_at);
    if (uint(_end - _at) < width) return nullptr;
    _at += width;
  }
  return _at;
}

} // namespace

// The cache makes the folder of the path it is given current (as FolderOf
// gives it), so it takes the file's own path.
lwo2_reader_c::lwo2_reader_c(const ifs_file_c& _file) : directory(_file.GetPath())
{
  chunk.Open(_file.GetPath(), _file.GetCurrent(), _file.GetRemaining(), nullptr, 4);
}

bool lwo2_reader_c::CanRead()
{
  chunk.Rewind();
  // The size is tested before the type is read, because a read past the end raises an error where
  // a plain false is wanted.
  return chunk.tag == form_tag && chunk.remaining >= 4 && chunk.ReadID4() == lwo2_tag;
}

// The reads must follow the stored order: number, a 2-byte value that is not kept, pivot, name.
// The name points into the chunk's bytes and is not a copy.
void lwo2_reader_c::ReadLayer(iff_chunk_c& _chunk, int& _number, vector3_c& _pivot, const char*& _name)
{
  const uint number = _chunk.ReadU2();
  _chunk.ReadU2();
  _pivot = _chunk.ReadVec12();
  _name = _chunk.ReadString();
  _number = static_cast<int>(number);
}

string_c lwo2_reader_c::MakeLayerName(const char* _name, int _number)
{
  // Layer numbers count from 0 and the made-up names from 1, so an unnamed layer 0 becomes
  // "Layer1".
  return *_name != '\0' ? string_c(_name) : Format("Layer%u", uint(_number) + 1);
}

bool lwo2_reader_c::FindLayer(string_c& _name, int _layer)
{
  chunk.Rewind();
  _name = "";
  if (chunk.remaining < 4) return false;
  chunk.ReadID4();
  // Starting at -1 makes a form without LAYR chunks answer false even for layer 0. With layers 0
  // and 2, asking for 1 gives an empty name but true, and asking for 3 gives false, so a caller
  // counting upward gets past gaps in the numbers.
  int highest = -1;
  for (iff_chunk_c sub = chunk.OpenSubChunk(4); sub.remaining > 0; sub = chunk.OpenSubChunk(4)) {
    if (sub.tag != IffTag("LAYR")) continue;
    int number = 0;
    vector3_c pivot;
    const char* name = "";
    ReadLayer(sub, number, pivot, name);
    if (number == _layer) _name = MakeLayerName(name, number);
    highest = std::max(highest, number);
  }
  return highest >= _layer;
}

// The lists refer to each other: tags and faces point at surfaces, morph targets at morph maps,
// and the name and number tables at places in the lists. They are therefore emptied together.
// Setting current_layer to 0 makes chunks that come before any LAYR chunk count as layer 0.
void lwo2_reader_c::Reset()
{
  tags.clear();
  // The working records give their memory back, not just their elements.
  std::vector<vector3_c>().swap(points);
  std::vector<lwo2_polygon_t>().swap(polygons);
  morph_targets.clear();
  surfaces.clear();
  surface_names.Clear();
  uv_maps.clear();
  weight_maps.clear();
  morph_maps.clear();
  color_maps.clear();
  uv_names.Clear();
  weight_names.Clear();
  morph_names.Clear();
  color_names.Clear();
  envelopes.clear();
  clips.clear();
  envelope_numbers.clear();
  clip_numbers.clear();
  layer_name = "";
  current_layer = 0;
  polygon_type = 0;
  point_bound = 0;
}

void lwo2_reader_c::Log(const warning_t& _warning)
{
  if (renderer == nullptr || _warning.empty()) return;
  renderer->Log(Format("[%s] %s", chunk.path, _warning.c_str()).GetData());
}

void lwo2_reader_c::Read(geom_object_c* _object, int _layer, renderer_c* _renderer)
{
  // The working records go whether the read ends or throws.
  struct cleanup_t {
    lwo2_reader_c& reader;
    ~cleanup_t() { reader.Reset(); }
  } cleanup{*this};

  Reset();
  renderer = _renderer;
  chunk.Rewind();
  if (chunk.remaining < 4) return;
  chunk.ReadID4();

  for (iff_chunk_c sub = chunk.OpenSubChunk(4); sub.remaining > 0; sub = chunk.OpenSubChunk(4)) {
    // Taken before the chunk is handled, so it tells which layer the chunk lies in. The LAYR case
    // changes current_layer and has to compare again itself. Tags, surfaces, envelopes and clips
    // are read whatever the layer, as they serve the whole file.
    const bool chosen = current_layer == _layer;
    warning_t warning;
    switch (sub.tag) {
    case IffTag("LAYR"): {
      vector3_c pivot;
      const char* name = "";
      ReadLayer(sub, current_layer, pivot, name);
      if (current_layer == _layer) {
        _object->SetPivotPosition(pivot);
        layer_name = MakeLayerName(name, current_layer);
      }
      break;
    }
    case IffTag("PNTS"):
      if (!chosen) break;
      ReadPoints(sub);
      break;
    case IffTag("POLS"):
      if (chosen) warning = ReadPolygons(sub);
      break;
    case IffTag("PTAG"):
      // Polygon indices refer to the POLS chunk read last. When that one was not of type FACE its
      // polygons were not stored, and its tags would land on the wrong faces.
      if (chosen && polygon_type == face_tag) warning = ReadPolygonTags(sub);
      break;
    case IffTag("VMAP"):
      if (chosen) warning = ReadVertexMap(sub, false);
      break;
    case IffTag("VMAD"):
      if (chosen && polygon_type == face_tag) warning = ReadVertexMap(sub, true);
      break;
    case IffTag("TAGS"):
      ReadTags(sub);
      break;
    case IffTag("SURF"):
      warning = ReadSurface(sub);
      break;
    case IffTag("ENVL"):
      warning = ReadEnvelope(sub);
      break;
    case IffTag("CLIP"):
      warning = ReadClip(sub);
      break;
    default:
      break;
    }
    Log(warning);
  }

  const bool has_points = !points.empty();
  const bool has_polygons = !polygons.empty();
  if (!has_points && has_polygons) Log("List of points not found!");
  if (has_points && !has_polygons) Log("List of polygons not found!");
  if (!has_points || !has_polygons) return;

  Log(MakeMorphTargets());
  Log(ComputeNormals());
  Log(BuildMeshes(_object, _renderer));
}

void lwo2_reader_c::ReadPoints(iff_chunk_c& _chunk)
{
  // A point is three 4-byte floats. Bytes that do not make up a whole point are left unread: a
  // chunk of 30 bytes gives 2 points.
  const uint count = _chunk.remaining / 12;
  const size_t first = points.size();
  memory_ceiling_c::AskFor(count, sizeof(vector3_c));
  points.resize(first + count);
  const uint8* bytes = _chunk.Take(count * 12);
  for (uint i = 0; i < count; ++i, bytes += 12)
    points[first + i] = vector3_c(iff_chunk_c::DecodeF4(bytes), iff_chunk_c::DecodeF4(bytes + 4),
                                  iff_chunk_c::DecodeF4(bytes + 8));
}

lwo2_reader_c::warning_t lwo2_reader_c::ReadPolygons(iff_chunk_c& _chunk)
{
  polygon_type = _chunk.ReadID4();
  // The type is stored even when the polygons are dropped, since Read checks it before it accepts
  // the tags and discontinuous maps that follow.
  if (polygon_type != face_tag) return {};

  // One pass counts the faces that fit whole, so the records are made at
  // their final size; a face cut short by the chunk's end still raises, once
  // the faces before it are stored.
  const uint8* const begin = _chunk.cursor;
  const uint8* const end = begin + _chunk.remaining;
  size_t faces = 0;
  const uint8* at = begin;
  while (end - at >= 2) {
    // The low 10 bits are the number of indices and the upper 6 are masked off: bytes 04 03 give
    // 0x0403, which is a face of 3.
    const uint8* next = SkipIndices(at + 2, end, (uint(at[0]) << 8 | at[1]) & 0x03FF);
    if (next == nullptr) break;
    at = next;
    ++faces;
  }

  warning_t warning;
  const size_t first = polygons.size();
  memory_ceiling_c::AskFor(faces, sizeof(lwo2_polygon_t));
  polygons.resize(first + faces);
  size_t bound = point_bound;
  at = begin;
  for (size_t f = first; f < polygons.size(); ++f) {
    const uint count = (uint(at[0]) << 8 | at[1]) & 0x03FF;
    at += 2;
    lwo2_polygon_t& polygon = polygons[f];
    // The face is whole (counted above), so it holds at least two bytes
    // per index.
    if (count == 3 && at[0] != 0xFF && at[2] != 0xFF && at[4] != 0xFF) {
      polygon.vertices[0] = uint(at[0]) << 8 | at[1];
      polygon.vertices[1] = uint(at[2]) << 8 | at[3];
      polygon.vertices[2] = uint(at[4]) << 8 | at[5];
      polygon.count = 3;
      bound = std::max<size_t>({bound, size_t(polygon.vertices[0]) + 1, size_t(polygon.vertices[1]) + 1,
                                size_t(polygon.vertices[2]) + 1});
      at += 6;
      continue;
    }
    bool wide = false;
    // Looking at three indices is enough, because larger faces take the decoding branch anyway.
    // There they are walked index by index only to find where the next face begins.
    for (uint i = 0; i < count && i < 3; ++i) wide |= at[2 * i] == 0xFF;
    if (count <= 3 && !wide) {
      for (uint i = 0; i < count; ++i) polygon.vertices[i] = uint(at[2 * i]) << 8 | at[2 * i + 1];
      at += 2 * count;
    } else {
      for (uint i = 0; i < count; ++i) {
        const uint index = iff_chunk_c::DecodeVX(at);
        at += iff_chunk_c::GetVXSize(at);
        if (count <= 3) polygon.vertices[i] = index;
      }
    }
    if (count >= 1 && count <= 3) {
      polygon.count = static_cast<int>(count);
      // The bound is one past the largest index, so a face with points 2, 7 and 5 raises it to at
      // least 8. Faces that are passed over do not count towards it.
      for (uint i = 0; i < count; ++i) bound = std::max<size_t>(bound, size_t(polygon.vertices[i]) + 1);
    } else {
      warning = "All polygons passed over!";
    }
  }
  point_bound = bound;
  // The faces were decoded through a pointer of their own, so the chunk is moved on here by the
  // same number of bytes. What remains after that is a face cut short.
  _chunk.Take(uint(at - begin));
  // A face cut short: its index reads raise the end-of-file error.
  if (_chunk.remaining > 0) {
    const uint count = _chunk.ReadU2() & 0x03FF;
    for (uint i = 0; i < count; ++i) _chunk.ReadVX();
  }
  return warning;
}

lwo2_reader_c::warning_t lwo2_reader_c::ReadPolygonTags(iff_chunk_c& _chunk)
{
  const uint32 type = _chunk.ReadID4();
  const bool surface = type == IffTag("SURF");
  if (!surface && type != IffTag("SMGP")) return {};
  warning_t warning;
  while (_chunk.remaining > 0) {
    uint index, tag;
    if (_chunk.remaining >= 4 && _chunk.cursor[0] != 0xFF) {
      // A short index and its tag, whole: read straight from the bytes.
      const uint8* bytes = _chunk.Take(4);
      index = uint(bytes[0]) << 8 | bytes[1];
      tag = uint(bytes[2]) << 8 | bytes[3];
    } else {
      index = _chunk.ReadVX();
      tag = _chunk.ReadU2();
    }
    // Both numbers come from the file and are checked before they index a list. A bad pair is
    // skipped with a warning and the pairs after it are still read.
    if (index >= polygons.size()) {
      warning = "Polygon not found!";
      continue;
    }
    if (tag >= tags.size()) {
      warning = "Tag not found!";
      continue;
    }
    lwo2_polygon_t& polygon = polygons[index];
    if (!surface) {
      // The tag's index itself serves as the group number and its string is not looked at. Faces
      // without such a tag keep -1.
      polygon.smoothing_group = static_cast<int32>(tag);
      continue;
    }
    lwo2_tag_t& entry = tags[tag];
    // The surface found is kept in the tag entry, so further faces with the same tag need no
    // search by name.
    if (entry.surface == nullptr) entry.surface = FindSurface(entry.name);
    if (entry.surface == nullptr) {
      // A face may name a surface that is not known yet, and then gets a plain one made here.
      // Surfaces live in a std::list because tags, faces and the name table hold their addresses,
      // which must not move when more are added.
      lwo2_surface_t& made = surfaces.emplace_back(entry.name, renderer);
      surface_names.Add(entry.name, &made);
      made.material.color = vector3_c(0.78431f, 0.78431f, 0.78431f);
      made.material.diffusion = 1.0f;
      entry.surface = &made;
    }
    polygon.surface = entry.surface;
    // These counts decide whether the surface is used at all. A face that was passed over has
    // count 0 and adds to none of them.
    if (polygon.count == 1) ++entry.surface->point_count;
    else if (polygon.count == 2) ++entry.surface->line_count;
    else if (polygon.count == 3) ++entry.surface->triangle_count;
  }
  return warning;
}

void lwo2_reader_c::ReadTags(iff_chunk_c& _chunk)
{
  // Counted first, so that the list is asked for and made at its size.
  size_t count = 0;
  // The count runs on a copy of the chunk, so the cursor of _chunk still stands at the first
  // string for the pass that stores them.
  for (iff_chunk_c counting = _chunk; counting.remaining > 0; ++count) counting.ReadString();
  memory_ceiling_c::AskFor(tags.size() + count, sizeof(lwo2_tag_t));
  tags.reserve(tags.size() + count);
  while (_chunk.remaining > 0) tags.push_back({_chunk.ReadString(), nullptr});
}

// The table holds pointers, so a hit is a pointer to a pointer. Null means no surface of that name
// so far, which ReadPolygonTags takes as the sign to make one.
lwo2_surface_t* lwo2_reader_c::FindSurface(const char* _name)
{
  lwo2_surface_t* const* found = surface_names.Find(_name);
  return found != nullptr ? *found : nullptr;
}
