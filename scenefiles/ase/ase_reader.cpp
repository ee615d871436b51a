/*
 * Splits an ASE text into words and builds the scene settings and materials from them. Read walks
 * the top level and hands each known block to its own method; the small readers for numbers,
 * vectors and quoted text serve those methods. They share one cursor and one current word, so
 * values must be read in the order of the text, and a word must be used or copied before the next
 * read. A material block is first gathered into plain values and applied at its end. Text that
 * ends where a word is required raises a file error.
 */
#include "scenefiles/ase/ase_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/file_error.h"
#include "foundation/file_name.h"
#include "scene/map.h"
#include "scene/scene.h"
#include "scenefiles/texture_transformation.h"

namespace {

constexpr char signature[] = "*3DSMAX_ASCIIEXPORT\t200";
constexpr size_t signature_length = sizeof(signature) - 1;

// How the scanner sees a byte.
enum char_kind_e : uint8 { char_word = 0, char_space = 1, char_absent = 2 };

struct char_kinds_t {
  uint8 kind[256] = {};
  constexpr char_kinds_t()
  {
    // Absent bytes neither belong to a word nor end it: "ab", a carriage return and "cd" read as
    // the one word "abcd".
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f'}) kind[c] = char_space;
    kind[0] = char_absent;
    kind[uint8('\r')] = char_absent;
  }
};
constexpr char_kinds_t char_kinds;

char_kind_e KindOf(char _c)
{
  // The cast keeps the index from going negative for bytes of 0x80 and above, which count as word
  // bytes.
  return char_kind_e(char_kinds.kind[uint8(_c)]);
}

// The first byte from _from on that is not a word byte, or _end. Every
// space and absent byte is at most 0x20, so sixteen bytes at a time are
// passed over until one of them may be; words of a few bytes would not pay
// for more.
const char* FindWordEnd(const char* _from, const char* _end)
{
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x20);
  // A load takes sixteen bytes, so a shorter rest is left to the loop at the end.
  while (_end - _from >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_from));
    // The unsigned minimum with 0x20 equals the byte itself just when the byte is at most 0x20, so
    // the mask has a bit for each possible end.
    const int low = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes));
    if (low == 0) {
      _from += 16;
      continue;
    }
    // The mask is not zero here, as __builtin_ctz requires.
    _from += __builtin_ctz(unsigned(low));
    // Some low bytes, such as 0x01, are word bytes after all; the scan then goes on behind them.
    if (KindOf(*_from) != char_word) return _from;
    ++_from;
  }
#endif
  while (_from != _end && KindOf(*_from) == char_word) ++_from;
  return _from;
}

bool SameNoCase(std::string_view _word, const char* _text)
{
  return string_c(std::string(_word)) == _text;
}

// Numbers of words by the standard's fast conversions; whatever they refuse
// or read differently from the C library (a leading '+', hexadecimal,
// values out of range) goes to the C library, so every word converts as
// strtof and strtol convert it.
bool IsHexadecimal(std::string_view _word)
{
  if (!_word.empty() && (_word[0] == '-' || _word[0] == '+')) _word.remove_prefix(1);
  return _word.size() >= 2 && _word[0] == '0' && (_word[1] == 'x' || _word[1] == 'X');
}

// The word with a terminating NUL, as the C library wants it.
struct terminated_word_t {
  explicit terminated_word_t(std::string_view _word)
  {
    // Nothing is checked here: the word may have at most 255 bytes, so the reader's
    // max_word_length must stay below 256.
    std::memcpy(text, _word.data(), _word.size());
    text[_word.size()] = 0;
  }
  char text[256];
};

float ToFloat(std::string_view _word)
{
  float value = 0.0f;
  const auto [end, error] = std::from_chars(_word.data(), _word.data() + _word.size(), value);
  // Hexadecimal needs its own test because from_chars reports no error for it: it reads "0x10" as
  // 0 and stops at the x, where strtof gives 16.
  if (error != std::errc() || IsHexadecimal(_word)) return std::strtof(terminated_word_t(_word).text, nullptr);
  return value;
}

int ToInt(std::string_view _word)
{
  long value = 0;
  const auto [end, error] = std::from_chars(_word.data(), _word.data() + _word.size(), value);
  // No test for hexadecimal is needed: in base 10 strtol also stops at the x. Text after the
  // digits is ignored, so "12:" gives 12, and a word without a number gives 0.
  if (error != std::errc()) value = std::strtol(terminated_word_t(_word).text, nullptr, 10);
  // Where long is wider than int, 3000000000 becomes INT_MAX instead of wrapping.
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : int(value);
}

// What a material block states before it becomes a material_c.
struct material_values_t {
  vector3_c diffuse;
  vector3_c specular;
  float shine = 0.0f;
  float shine_strength = 0.0f;
  float transparency = 0.0f;
  float self_illumination = 0.0f;
  bool smoothing = false;
  bool double_sided = false;
  bool filter = false;
  bool additive = false;
  ase_map_t diffuse_map;
  ase_map_t bump_map;
  ase_map_t reflection_map;
};

// The maps of a material block sorted into the roles they play.
struct map_roles_t {
  const ase_map_t* color[2] = {nullptr, nullptr};
  const ase_map_t* reflection = nullptr;
  const ase_map_t* bump = nullptr;
  // A "Reflect/Refract" map: reflectivity without a reflection map.
  const ase_map_t* reflectivity = nullptr;
  bool vertex_colors = false;
};

bool Takes(const ase_map_t& _map, const char* _class)
{
  // A map with no positive amount counts as not there, whatever its class.
  return _map.amount > 0.0f && _map.map_class == _class;
}

// The result points into the given values, so they must outlive it.
map_roles_t SortMaps(const material_values_t& _values)
{
  map_roles_t roles;
  const ase_map_t& diffuse = _values.diffuse_map;
  if (Takes(diffuse, "Bitmap")) {
    roles.color[0] = &diffuse;
  } else if (Takes(diffuse, "Vertex Color")) {
    roles.vertex_colors = true;
  } else if (Takes(diffuse, "RGB Multiply")) {
    // Counts the sub-maps in use, of whatever class, and stops after two. Given an unused one,
    // then "Vertex Color", "Bitmap", "Bitmap", the first is passed over, the next two are taken
    // and the last is not looked at.
    int sorted = 0;
    for (const ase_map_t& sub_map : diffuse.sub_maps) {
      if (sorted == 2) break;
      if (sub_map.amount <= 0.0f) continue;
      ++sorted;
      if (sub_map.map_class == "Bitmap")
        roles.color[roles.color[0] == nullptr ? 0 : 1] = &sub_map;
      else if (sub_map.map_class == "Vertex Color")
        roles.vertex_colors = true;
    }
  }
  if (Takes(_values.reflection_map, "Bitmap"))
    roles.reflection = &_values.reflection_map;
  else if (Takes(_values.reflection_map, "Reflect/Refract"))
    roles.reflectivity = &_values.reflection_map;
  if (Takes(_values.bump_map, "Bitmap")) roles.bump = &_values.bump_map;
  return roles;
}

void PlaceMap(map_c* _map, const ase_map_t& _source, bool _transformed)
{
  // Setting a map by name may leave the material without one.
  if (_map == nullptr) return;
  _map->filtering = _source.filtering;
  matrix34_c transformation;
  const texture_placement_t placement{_source.u_offset, _source.v_offset, _source.angle, _source.u_tiling,
                                      _source.v_tiling};
  // If no transformation is made, the map keeps the one it has.
  if (_transformed && MakeTextureTransformation(placement, transformation)) _map->SetTransformation(transformation);
}

void ApplyMaterial(material_c& _material, const material_values_t& _values)
{
  const map_roles_t roles = SortMaps(_values);
  _material.color = _values.diffuse;
  _material.luminosity = _values.self_illumination;
  _material.diffusion = 1.0f;
  _material.shine_color = _values.specular;
  // Turns a fraction into a percentage: 0.25 becomes 25.
  _material.shininess = _values.shine * 100.0f;
  _material.specularity = _values.shine_strength;
  _material.SetFlag(material_double_sided, _values.double_sided);
  _material.SetFlag(material_smoothing, _values.smoothing);
  // The additive type takes effect only with some transparency. The transparency value itself is
  // taken over only for the filter type, below.
  _material.SetFlag(material_additive, _values.additive && _values.transparency > 0.0f);
  _material.SetFlag(material_vertex_color, roles.vertex_colors);
  if (_values.filter) _material.transparency = _values.transparency;

  // Emptied first, so that the material ends up with just the maps that were given a role.
  _material.SetColorMap(0, nullptr);
  _material.SetColorMap(1, nullptr);
  _material.SetReflectionMap(nullptr);
  _material.SetBumpMap(nullptr);
  if (roles.color[0] != nullptr) {
    _material.SetColorMap(0, roles.color[0]->bitmap.GetData());
    PlaceMap(_material.GetColorMap(0), *roles.color[0], true);
  }
  if (roles.color[1] != nullptr) {
    _material.SetColorMap(1, roles.color[1]->bitmap.GetData());
    if (map_c* map = _material.GetColorMap(1)) map->blending = 1;
    PlaceMap(_material.GetColorMap(1), *roles.color[1], true);
  }
  if (roles.reflection != nullptr) {
    _material.reflectivity = roles.reflection->amount;
    _material.SetReflectionMap(roles.reflection->bitmap.GetData());
    // The placement of a reflection map is not applied, only its filtering.
    PlaceMap(_material.GetReflectionMap(), *roles.reflection, false);
  } else if (roles.reflectivity != nullptr) {
    _material.reflectivity = roles.reflectivity->amount;
  }
  if (roles.bump != nullptr) {
    _material.bumpiness = -roles.bump->amount;
    _material.SetBumpMap(roles.bump->bitmap.GetData());
    PlaceMap(_material.GetBumpMap(), *roles.bump, true);
  }
}

} // namespace

// The reader keeps pointers into the file's memory, which must stay valid as long as it reads. The
// two text bounds are computed from cursor, so cursor has to be declared before them in the class.
ase_reader_c::ase_reader_c(const ifs_file_c& _file)
    : cursor(reinterpret_cast<const char*>(_file.GetCurrent())), text_end(cursor + _file.GetRemaining()),
      text_start(cursor), path(_file.GetPath()), directory(path_c(_file.GetPath()))
{
}

ase_reader_c::~ase_reader_c() = default;

bool ase_reader_c::CanRead(const ifs_file_c& _file)
{
  // The length is tested first, so that a short file is not read past its end.
  return _file.GetRemaining() >= signature_length &&
         std::memcmp(_file.GetCurrent(), signature, signature_length) == 0;
}

void ase_reader_c::ThrowEnd() const
{
  throw file_error_c(path, file_error_c::cause_unexpected_end_of_file);
}

bool ase_reader_c::TryReadWord()
{
  // Every record is read word by word: a text of millions of them ends at
  // the memory ceiling as they are built.
  memory_ceiling_c::CheckBuilding();
  // The word's start and length still describe it, so it is handed out again without scanning. One
  // flag means that a single word can be put back.
  if (put_back) {
    put_back = false;
    return true;
  }
  const char* next = cursor;
  while (next != text_end && KindOf(*next) != char_word) ++next;
  word_length = 0;
  if (next == text_end) {
    cursor = next;
    return false;
  }
  // Nearly every word is a short run of word bytes ended by white space.
  const char* const start = next;
  next = FindWordEnd(next, text_end);
  const size_t run = size_t(next - start);
  // The usual case views the text in place and copies nothing. A word that is too long, or is
  // interrupted by an absent byte, is gathered below instead.
  if (run <= max_word_length && (next == text_end || KindOf(*next) == char_space)) {
    word_start = start;
    word_length = run;
    cursor = next;
    return true;
  }
  next = start;
  // Copies the word without its absent bytes. One that reaches max_word_length is cut there, and
  // its rest is read as the next word.
  while (next != text_end && word_length < max_word_length) {
    const char c = *next;
    const char_kind_e kind = KindOf(c);
    if (kind == char_space) break;
    if (kind == char_word) gathered[word_length++] = c;
    ++next;
  }
  word_start = gathered;
  cursor = next;
  return true;
}

std::string_view ase_reader_c::ReadWord()
{
  if (!TryReadWord()) ThrowEnd();
  return Word();
}

int ase_reader_c::ReadInt()
{
  ReadWord();
  return WordAsInt();
}

int ase_reader_c::WordAsInt() const
{
  return ToInt(Word());
}

float ase_reader_c::ReadFloat()
{
  ReadWord();
  return ToFloat(Word());
}

vector3_c ase_reader_c::ReadColor()
{
  // Read into variables one by one, because C++ does not fix the order in which the arguments of a
  // call are evaluated.
  const float red = ReadFloat();
  const float green = ReadFloat();
  const float blue = ReadFloat();
  return vector3_c(red, green, blue);
}

vector3_c ase_reader_c::ReadVector()
{
  const float x = ReadFloat();
  const float y = ReadFloat();
  const float z = ReadFloat();
  // The file has z pointing up, the scene y: 1 2 3 becomes (1, 3, 2). This mirrors the points,
  // which is why the face lists store their corners in reverse.
  return vector3_c(x, z, y);
}

vector2_c ase_reader_c::ReadUV()
{
  const float u = ReadFloat();
  const float v = ReadFloat();
  // The third coordinate is unused but must be consumed, or it would be taken for the next value.
  ReadFloat();
  // The vertical direction is turned over: 0.25 becomes 0.75.
  return vector2_c(u, 1.0f - v);
}

std::string_view ase_reader_c::ReadQuotedBytes()
{
  // A quoted text is read by characters: a word read before it may not
  // reach into it.
  put_back = false;
  const char* next = cursor;
  while (next != text_end && *next != '"') ++next;
  if (next == text_end) ThrowEnd();
  // The text runs to the next quote, across line breaks if need be; there is no escape for a quote
  // inside it.
  const char* const start = ++next;
  while (next != text_end && *next != '"') ++next;
  if (next == text_end) ThrowEnd();
  cursor = next + 1;
  // Points into the text itself, so unlike a word it stays valid while reading goes on.
  return std::string_view(start, size_t(next - start));
}

string_c ase_reader_c::KeptText(std::string_view _bytes)
{
  std::string kept;
  for (const char c : _bytes) {
    // Tested before adding, so the result has at most max_word_length bytes.
    if (kept.size() == max_word_length) break;
    if (KindOf(c) != char_absent) kept.push_back(c);
  }
  return string_c(kept);
}

string_c ase_reader_c::ReadQuoted()
{
  return KeptText(ReadQuotedBytes());
}

string_c ase_reader_c::ReadQuotedFileName()
{
  const std::string_view bytes = ReadQuotedBytes();
  // KeptText would silently drop a NUL and yield a different name, so the name goes to
  // CheckFileName with the NUL still in it.
  if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
    std::string name;
    for (const char c : bytes)
      if (c != '\r') name.push_back(c);
    const int line = 1 + static_cast<int>(std::count(text_start, bytes.data(), '\n'));
    CheckFileName(name, path.GetData(), line);
  }
  return KeptText(bytes);
}

void ase_reader_c::Read(scene_c* _scene, renderer_c* _renderer)
{
  // Counts the braces of blocks with no method here; inside them nothing is recognized, not even a
  // known keyword. A stray closing brace is ignored, so the depth never goes below 0.
  int depth = 0;
  while (TryReadWord()) {
    const std::string_view keyword = Word();
    if (keyword == "{") {
      ++depth;
    } else if (keyword == "}") {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (keyword == "*SCENE")
        ReadScene(_scene);
      else if (keyword == "*MATERIAL_LIST")
        ReadMaterialList(_renderer);
      else if (keyword == "*GEOMOBJECT")
        ReadGeomObject(_scene, _renderer);
      else if (keyword == "*CAMERAOBJECT")
        ReadCameraObject(_scene);
      else if (keyword == "*LIGHTOBJECT")
        ReadLightObject(_scene);
    }
  }
}

void ase_reader_c::ReadScene(scene_c* _scene)
{
  ase_map_t environment;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*SCENE_ENVMAP")
      ReadMap(environment);
    else if (_keyword == "*SCENE_BACKGROUND_STATIC")
      _scene->background_color = ReadColor();
    else if (_keyword == "*SCENE_AMBIENT_STATIC")
      _scene->ambient_color = ReadColor();
  });
  // Decided after the block, since class and amount may come in either order.
  if (environment.map_class == "Bitmap" && environment.amount > 0.0f) {
    _scene->SetGlobalReflectionMap(environment.bitmap.GetData());
    if (map_c* map = _scene->GetGlobalReflectionMap()) map->filtering = environment.filtering;
  }
}

void ase_reader_c::ReadMap(ase_map_t& _map)
{
  // Maps can contain maps, so the depth is limited to keep a file from exhausting the stack.
  // Skipping the block leaves the caller at the word behind it. Materials and maps share the
  // count.
  if (nesting >= max_nesting) {
    SkipBlock();
    return;
  }
  const nesting_guard_t guard(nesting);
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MAP_CLASS") {
      _map.map_class = ReadQuoted();
    } else if (_keyword == "*MAP_AMOUNT") {
      _map.amount = ReadFloat();
    } else if (_keyword == "*BITMAP") {
      const string_c bitmap = ReadQuotedFileName();
      // Keeps what follows the last backslash: "maps\wood.tga" becomes "wood.tga". Forward slashes
      // are left in the name.
      const char* slash = std::strrchr(bitmap.GetData(), '\\');
      _map.bitmap = slash != nullptr ? string_c(slash + 1) : bitmap;
    } else if (_keyword == "*UVW_U_OFFSET") {
      _map.u_offset = ReadFloat();
    } else if (_keyword == "*UVW_V_OFFSET") {
      _map.v_offset = ReadFloat();
    } else if (_keyword == "*UVW_U_TILING") {
      _map.u_tiling = ReadFloat();
    } else if (_keyword == "*UVW_V_TILING") {
      _map.v_tiling = ReadFloat();
    } else if (_keyword == "*UVW_ANGLE") {
      _map.angle = ReadFloat();
    } else if (_keyword == "*BITMAP_FILTER") {
      _map.filtering = !SameNoCase(ReadWord(), "None");
    } else if (_keyword == "*MAP_GENERIC") {
      _map.sub_maps.emplace_back();
      // The reference stays good during the call, because nested maps are added to the sub-map's
      // own list and not to this one.
      ReadMap(_map.sub_maps.back());
    }
  });
}

void ase_reader_c::ReadMaterialList(renderer_c* _renderer)
{
  // Zero until *MATERIAL_COUNT is read, so materials stated before it are refused.
  int expected = 0;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MATERIAL_COUNT") {
      expected = ReadInt();
    } else if (_keyword == "*MATERIAL") {
      const int index = ReadInt();
      // Materials must arrive in order, which makes the place in the list equal to the index a
      // *MATERIAL_REF looks up. With a count of 2, the numbers 0, 1, 2 keep the first two.
      if (index >= 0 && size_t(index) == materials.size() && index < expected) {
        materials.emplace_back(_renderer);
        ReadMaterial(materials.back(), _renderer);
      }
      // Otherwise its block is skipped as deeper words.
    }
  });
}

void ase_reader_c::ReadMaterial(ase_material_t& _material, renderer_c* _renderer)
{
  if (nesting >= max_nesting) {
    SkipBlock();
    return;
  }
  const nesting_guard_t guard(nesting);
  material_values_t values;
  // A bump map that states no amount then still counts as in use, and ends as a bumpiness of -0.3.
  values.bump_map.amount = 0.3f;
  int expected_sub_materials = 0;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MATERIAL_NAME") {
      _material.material.name = ReadQuoted();
    } else if (_keyword == "*MATERIAL_DIFFUSE") {
      values.diffuse = ReadColor();
    } else if (_keyword == "*MATERIAL_SPECULAR") {
      values.specular = ReadColor();
    } else if (_keyword == "*MATERIAL_SHINE") {
      values.shine = ReadFloat();
    } else if (_keyword == "*MATERIAL_SHINESTRENGTH") {
      values.shine_strength = ReadFloat();
    } else if (_keyword == "*MATERIAL_TRANSPARENCY") {
      values.transparency = ReadFloat();
    } else if (_keyword == "*MATERIAL_SHADING") {
      values.smoothing = !SameNoCase(ReadWord(), "Constant");
    } else if (_keyword == "*MATERIAL_SELFILLUM") {
      values.self_illumination = ReadFloat();
    } else if (_keyword == "*MATERIAL_TWOSIDED") {
      // The keyword alone switches this on; no value follows it.
      values.double_sided = true;
    } else if (_keyword == "*MATERIAL_XP_TYPE") {
      const std::string_view type = ReadWord();
      if (SameNoCase(type, "Filter"))
        values.filter = true;
      else if (SameNoCase(type, "Additive"))
        values.additive = true;
    } else if (_keyword == "*MAP_DIFFUSE") {
      ReadMap(values.diffuse_map);
    } else if (_keyword == "*MAP_BUMP") {
      ReadMap(values.bump_map);
    } else if (_keyword == "*MAP_REFLECT") {
      ReadMap(values.reflection_map);
    } else if (_keyword == "*NUMSUBMTLS") {
      expected_sub_materials = ReadInt();
    } else if (_keyword == "*SUBMATERIAL") {
      const int index = ReadInt();
      // The same rule as for the main list, here because the material ids of faces are places in
      // sub_materials.
      if (index >= 0 && size_t(index) == _material.sub_materials.size() && index < expected_sub_materials) {
        _material.sub_materials.emplace_back(_renderer);
        ReadMaterial(_material.sub_materials.back(), _renderer);
      }
    }
  });
  // Applied at the end because the values depend on each other, such as additive on transparency,
  // and may come in any order. Sub-materials have by then been applied by their own calls.
  ApplyMaterial(_material.material, values);
}
