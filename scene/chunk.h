#pragma once

#include <array>
#include <exception>
#include <new>
#include <utility>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "scene/lua_limits.h"

class renderer_c;
class scene_c;

// The engine's own chunk format, in which every scene object saves itself
// (scene files ".k7s", stand-alone objects, and the maps, materials and
// controllers inside the objects that own them).
//
// Values are those of the memory files: little-endian, aligned to the
// smaller of their size and 4 from the start of their block; a block is a
// u32 byte count and exactly that many bytes, with offsets of its own.
//
// A chunk is {tag, version, body block} and starts 4-aligned in its
// container. A body holds the base class's body as a block of its own (no
// tag, no version), then the class's fields, then embedded members as
// sub-chunks {lower-case tag, block holding the member's chunk or value};
// children of a group follow as plain chunks. Each reader accepts exactly
// one version of its tag.
//
// Bad data: a block or chunk header that runs past its container raises
// file_error_c cause 10; a value a block no longer holds keeps its default.

// Four ASCII characters as a u32, the first in the lowest byte, so files
// show the letters in reading order.
consteval uint32 ChunkTag(const char (&_letters)[5])
{
  return static_cast<uint32>(static_cast<uint8>(_letters[0])) |
         static_cast<uint32>(static_cast<uint8>(_letters[1])) << 8 |
         static_cast<uint32>(static_cast<uint8>(_letters[2])) << 16 |
         static_cast<uint32>(static_cast<uint8>(_letters[3])) << 24;
}

// Class chunks carry four upper-case letters; sub-chunks lower-case letters
// or digits.
bool IsClassChunkTag(uint32 _tag);
// The tag's four characters, for messages.
string_c GetChunkTagText(uint32 _tag);

// One row of the tag table.
struct chunk_type_t {
  uint32 tag;
  uint32 version;
  const char* class_name;
  // The sub-chunk tags its body may hold, 0 after the last.
  std::array<uint32, 6> sub_chunks;
};

inline constexpr chunk_type_t null_object_chunk{ChunkTag("NULL"), 4, "null_object_c", {}};
inline constexpr chunk_type_t light_chunk{ChunkTag("LGHT"), 5, "light_c", {}};
inline constexpr chunk_type_t camera_chunk{ChunkTag("CMRA"), 3, "camera_c", {}};
inline constexpr chunk_type_t aggregate_chunk{
    ChunkTag("AGGR"), 5, "aggregate_c", {ChunkTag("prnt"), ChunkTag("trgt")}};
inline constexpr chunk_type_t scene_chunk{
    ChunkTag("SCNE"), 8, "scene_c",
    {ChunkTag("lumi"), ChunkTag("refl"), ChunkTag("back"), ChunkTag("fore"), ChunkTag("cmra")}};
inline constexpr chunk_type_t geom_object_chunk{
    ChunkTag("GEOM"), 6, "geom_object_c", {ChunkTag("mtrl"), ChunkTag("prnt")}};
inline constexpr chunk_type_t mesh_chunk{ChunkTag("MESH"), 3, "mesh_c", {ChunkTag("wmap")}};
inline constexpr chunk_type_t bone_chunk{ChunkTag("BONE"), 3, "bone_c", {}};
inline constexpr chunk_type_t envelope_chunk{ChunkTag("ENVL"), 1, "envelope_c", {}};
inline constexpr chunk_type_t calculator_chunk{ChunkTag("CALC"), 1, "calculator_c", {}};
inline constexpr chunk_type_t material_chunk{
    ChunkTag("MTRL"), 7, "material_c",
    {ChunkTag("col0"), ChunkTag("col1"), ChunkTag("refl"), ChunkTag("bump")}};
inline constexpr chunk_type_t still_map_chunk{ChunkTag("STIL"), 4, "still_map_c", {}};
inline constexpr chunk_type_t sequent_map_chunk{ChunkTag("SQNT"), 3, "sequent_map_c", {}};
inline constexpr chunk_type_t sprite_chunk{ChunkTag("SPRT"), 6, "sprite_c", {ChunkTag("colr")}};
inline constexpr chunk_type_t anim_sprite_chunk{ChunkTag("ANIM"), 5, "anim_sprite_c", {ChunkTag("colr")}};
inline constexpr chunk_type_t flare_chunk{ChunkTag("FLRE"), 6, "flare_c", {ChunkTag("colr")}};
// One sub-chunk per face that has a map; the last character is the face.
inline constexpr chunk_type_t sky_box_chunk{
    ChunkTag("SBOX"), 5, "sky_box_c",
    {ChunkTag("col0"), ChunkTag("col1"), ChunkTag("col2"), ChunkTag("col3"), ChunkTag("col4"),
     ChunkTag("col5")}};
inline constexpr chunk_type_t forest_chunk{
    ChunkTag("FRST"), 6, "forest_c", {ChunkTag("dens"), ChunkTag("colr")}};
inline constexpr chunk_type_t water_chunk{
    ChunkTag("WATR"), 9, "water_c", {ChunkTag("geog"), ChunkTag("refl"), ChunkTag("caus")}};
inline constexpr chunk_type_t terrain_chunk{
    ChunkTag("TERN"), 4, "terrain_c", {ChunkTag("col0"), ChunkTag("col1")}};
inline constexpr chunk_type_t trail_chunk{ChunkTag("TRAL"), 8, "trail_c", {ChunkTag("colr")}};
inline constexpr chunk_type_t emitter_chunk{ChunkTag("EMIT"), 8, "emitter_c", {ChunkTag("colr")}};

inline constexpr std::array chunk_types{
    null_object_chunk, light_chunk,  camera_chunk,   aggregate_chunk,    scene_chunk,
    geom_object_chunk, mesh_chunk,   bone_chunk,     envelope_chunk,     calculator_chunk,
    material_chunk,    still_map_chunk, sequent_map_chunk, sprite_chunk, anim_sprite_chunk,
    flare_chunk,       sky_box_chunk, forest_chunk,  water_chunk,        terrain_chunk,
    trail_chunk,       emitter_chunk};

// The row of a class tag, or null.
const chunk_type_t* FindChunkType(uint32 _tag);

// The special drawables that null_object_c::Read tries after geometry
// objects, aggregates and scenes, in this order; a plain "NULL" comes last.
inline constexpr std::array drawable_read_order{sprite_chunk,  anim_sprite_chunk, flare_chunk,
                                                emitter_chunk, trail_chunk,       sky_box_chunk,
                                                terrain_chunk, water_chunk,       forest_chunk};

// --- Writing.

// Pads the container with zeros to a 4-aligned offset, then writes the tag,
// the version and the body as a block.
void WriteChunk(ofs_file_c& _file, const chunk_type_t& _type, const ofs_file_c& _body);
// A member as the lower-case tag and a block of its chunk or value.
void WriteSubChunk(ofs_file_c& _file, uint32 _tag, const ofs_file_c& _content);

// --- Reading.

// The class tag of the next chunk (at the position raised to a multiple of
// 4); false, reading nothing, when fewer than four bytes remain there.
bool PeekChunkTag(const ifs_file_c& _file, uint32& _tag);

enum class chunk_open_e {
  absent,   // the next item is not this tag; nothing was consumed
  refused,  // this tag in another version; the whole chunk was skipped
  opened,   // the body is in the block and the chunk was consumed
};

// Opens the next chunk when it carries the type's tag. A chunk of another
// version is stepped over whole, so the reader after it starts at the next
// item rather than inside this one.
chunk_open_e OpenChunk(ifs_file_c& _file, const chunk_type_t& _type, ifs_file_c& _body);

// A block (the base-class part, a field block): the block becomes a view of
// its bytes. False, with an empty block, when not even its length word is
// left (the value then keeps its default).
bool ReadBlock(ifs_file_c& _file, ifs_file_c& _block);

// The next item of a body after the fields: false when fewer than four bytes
// remain. A sub-chunk gives its tag and its block. A class chunk that no
// reader took is stepped over whole (tag, version and body) and gives its
// tag with an empty block, so an unknown item never misframes what follows.
bool ReadSubChunk(ifs_file_c& _file, uint32& _tag, ifs_file_c& _block);

// Tries the readers in order on the next item and returns the first object
// one yields. A reader that consumed the item without yielding an object (a
// refused version) ends the search: the item is gone, and the next readers
// must not take what follows it for this item. A caller tells a refused
// item from one no reader knows by whether the position moved.
template <typename object_t, typename... readers_t>
object_t* ReadFirstAccepted(ifs_file_c& _file, readers_t&&... _readers)
{
  const uint start = _file.GetPosition();
  object_t* result = nullptr;
  (void)(... || ((result = std::forward<readers_t>(_readers)(_file)) != nullptr ||
                 _file.GetPosition() != start));
  return result;
}

// Records a chunk file read whole and made into its object (the usage
// record's "reader k7s").
void CountChunkFileRead();

// Runs _read, which reads the file at _path, and gives its result. Damaged
// data can make a reader, or the objects it builds, fail with an error that
// names no file (a standard error whose text names the routine or the
// fault); that becomes the file's error: file_error_c cause 12 with the
// path and the error's text. A file error keeps the file it names (a file
// named inside this one may be at fault) and so does a lack of memory; the
// memory ceiling's error names the file unless it names one already.
template <typename read_t>
auto ReadAsFile(const char* _path, read_t&& _read)
{
  // The Lua of the file (expressions, comment scripts) shares one budget.
  const model_lua_c::load_scope_c lua_scope(_path);
  try {
    return ReadNamingFile(_path, std::forward<read_t>(_read));
  } catch (const file_error_c&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    throw file_error_c(_path, file_error_c::cause_invalid_data, error.what());
  }
}

// Loads a whole file through the reader stack and reads one object from it;
// a file the reader does not recognise raises file_error_c cause 11
// "Unknown file format" with the path, other failures of its data
// file_error_c cause 12 (ReadAsFile).
template <typename reader_t>
auto LoadChunkFile(const char* _path, reader_t&& _reader)
{
  ifs_file_c file(_path);
  // Scene files of other formats come through here too; only a file that
  // opens with one of the engine's own class chunks is one of its files.
  uint32 tag = 0;
  const bool own_format = PeekChunkTag(file, tag) && FindChunkType(tag) != nullptr;
  auto* object = ReadAsFile(_path, [&] { return std::forward<reader_t>(_reader)(file); });
  if (object == nullptr) throw file_error_c(_path, file_error_c::cause_unknown_format);
  if (own_format) CountChunkFileRead();
  return object;
}

// --- Scene files of other formats.

// A reader of a scene format that another library understands. Registered
// readers are tried before the engine's own "SCNE" chunk, in the order of
// their formats.
class foreign_scene_reader_c {
public:
  virtual ~foreign_scene_reader_c() = default;
  // Recognises the format by the first bytes from the file's position;
  // consumes nothing. scene_c::Read asks only about files with bytes left.
  virtual bool Probe(const ifs_file_c& _file) const = 0;
  // Fills a new scene named after the file's title.
  virtual void Read(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer) const = 0;
};

// The recognition order of scene files.
enum foreign_scene_format_e {
  foreign_scene_lightwave = 0,      // LightWave scene, newer text version
  foreign_scene_lightwave_old = 1,  // LightWave scene, older version
  foreign_scene_ase = 2,
  foreign_scene_3ds = 3,
  foreign_scene_format_count = 4,
};

// Installs the reader of a format (not owned; null removes it). A format
// outside the table is ignored.
void RegisterForeignSceneReader(foreign_scene_format_e _format, const foreign_scene_reader_c* _reader);
const foreign_scene_reader_c* GetForeignSceneReader(foreign_scene_format_e _format);
// The first registered reader, in format order, whose probe accepts the
// file; null when none does (the file is then read as a "SCNE" chunk).
const foreign_scene_reader_c* FindForeignSceneReader(const ifs_file_c& _file);

// The name a scene read from a foreign file takes: the path without folders
// (everything after the last backslash or slash) and without the extension
// (everything from the last dot).
string_c GetSceneFileTitle(const char* _path);
