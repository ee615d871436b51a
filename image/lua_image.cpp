#include "image/lua_image.h"

#include "foundation/file_error.h"
#include "foundation/lua_file_name.h"
#include "foundation/lua_math.h"
#include "foundation/lua_protected.h"
#include "foundation/string.h"
#include "image/image.h"
#include "image/sub_image.h"

#include <climits>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>

// Every function here is entered from Lua. Lua errors unwind with longjmp,
// which skips C++ destructors, so argument errors are raised before any
// object with a destructor exists, and C++ exceptions are caught at the
// border and raised again as Lua errors once their objects are gone.

namespace {

constexpr const char* format_names[format_count] = {
  "unspecified", "grayscale", "alpha",     "bgr",     "bgra", "bgr_565", "bgr_555",
  "bgra_5551",   "bgr_444",   "bgra_4444", "dxt1",    "dxt3", "dxt5",    "uv",
};

// The images a Lua state's scripts created, each with the image whose
// pixels it views (null for an image that owns its pixels). A view whose
// pixels went away is kept, marked orphaned, until it is deleted, so its
// address is not reused while a script still holds it.
class image_registry_c {
public:
  ~image_registry_c()
  {
    for (auto& [image, entry] : images)
      delete image;
  }

  struct entry_t {
    image_c* owner = nullptr;
    bool orphaned = false;
  };

  std::map<image_c*, entry_t> images;

  // Marks every view of the owner's pixels.
  void Orphan(image_c* _owner)
  {
    for (auto& [image, entry] : images)
      if (entry.owner == _owner)
        entry.orphaned = true;
  }
};

char registry_key;

image_registry_c& GetRegistry(lua_State* _state)
{
  lua_pushlightuserdata(_state, &registry_key);
  lua_rawget(_state, LUA_REGISTRYINDEX);
  auto* registry = static_cast<image_registry_c*>(lua_touserdata(_state, -1));
  lua_pop(_state, 1);
  return *registry;
}

int CollectRegistry(lua_State* _state)
{
  static_cast<image_registry_c*>(lua_touserdata(_state, 1))->~image_registry_c();
  return 0;
}

// The image of the object at the index; a Lua error when there is none.
image_c* CheckImage(lua_State* _state, int _index)
{
  if (!lua_istable(_state, _index))
    luaL_error(_state, "image object expected as argument %d", _index);
  lua_getfield(_state, _index, "this");
  void* pointer = lua_touserdata(_state, -1);
  lua_pop(_state, 1);
  image_registry_c& registry = GetRegistry(_state);
  const auto entry = registry.images.find(static_cast<image_c*>(pointer));
  if (entry == registry.images.end())
    luaL_error(_state, "image object expected as argument %d (a deleted image?)", _index);
  if (entry->second.orphaned)
    luaL_error(_state, "the image viewed by argument %d was deleted or reallocated", _index);
  return entry->first;
}

int CheckInt(lua_State* _state, int _index)
{
  const double value = luaL_checknumber(_state, _index);
  if (!(value == value))
    return 0;
  if (value <= double(INT_MIN))
    return INT_MIN;
  if (value >= double(INT_MAX))
    return INT_MAX;
  return static_cast<int>(value);
}

// The format of the name; anything else (also "unspecified") gives 0.
format_e ToFormat(lua_State* _state, int _index)
{
  const char* name = lua_tostring(_state, _index);
  if (!name)
    return format_e::unspecified;
  for (int value = 1; value < format_count; ++value)
    if (string_c(name) == format_names[value])
      return static_cast<format_e>(value);
  return format_e::unspecified;
}

uint8 ToColorByte(float _component)
{
  const float value = _component * 255.0f;
  if (!(value > 0.0f))
    return 0;
  return value >= 255.0f ? 255 : static_cast<uint8>(value);
}

int PushNumber(lua_State* _state, double _value)
{
  lua_pushnumber(_state, _value);
  return 1;
}

int PushBoolean(lua_State* _state, bool _value)
{
  lua_pushboolean(_state, _value);
  return 1;
}

// Watches an image that owns its pixels through an operation that may
// reallocate them; views of the old pixels are orphaned afterwards, also
// when the operation throws.
class reallocation_guard_c {
public:
  reallocation_guard_c(image_registry_c& _registry, image_c* _image)
    : registry(_registry), image(_image), data(_image->GetData()), width(_image->GetWidth()),
      height(_image->GetHeight()), modulo(_image->GetModulo()), format(_image->GetFormat())
  {
  }
  ~reallocation_guard_c()
  {
    if (image->GetData() != data || image->GetWidth() != width || image->GetHeight() != height ||
        image->GetModulo() != modulo || image->GetFormat() != format)
      registry.Orphan(image);
  }

private:
  image_registry_c& registry;
  image_c* image;
  const uint8* data;
  int width, height, modulo;
  format_e format;
};

int Width(lua_State* _state) { return PushNumber(_state, CheckImage(_state, 1)->GetWidth()); }
int Height(lua_State* _state) { return PushNumber(_state, CheckImage(_state, 1)->GetHeight()); }
int Modulo(lua_State* _state) { return PushNumber(_state, CheckImage(_state, 1)->GetModulo()); }
int ColorChannels(lua_State* _state) { return PushNumber(_state, CheckImage(_state, 1)->GetColorChannels()); }
int BitsPerPixel(lua_State* _state) { return PushNumber(_state, CheckImage(_state, 1)->GetBitsPerPixel()); }
int AlphaChannel(lua_State* _state) { return PushBoolean(_state, CheckImage(_state, 1)->HasAlphaChannel()); }
int Compressed(lua_State* _state) { return PushBoolean(_state, CheckImage(_state, 1)->IsCompressed()); }

int Format(lua_State* _state)
{
  const int value = static_cast<int>(CheckImage(_state, 1)->GetFormat());
  if (value < 0 || value >= format_count)
    lua_pushnil(_state);
  else
    lua_pushstring(_state, format_names[value]);
  return 1;
}

int Fill(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  luaL_checktype(_state, 2, LUA_TTABLE);
  const vector3_c color = ToVector3(_state, 2);
  image->Fill(bgra_c(ToColorByte(color.x), ToColorByte(color.y), ToColorByte(color.z), 0));
  return 0;
}

int DiffuseError(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  image->DiffuseError(ToFormat(_state, 2));
  return 0;
}

int ChangeFormat(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  const format_e format = ToFormat(_state, 2);
  image_registry_c& registry = GetRegistry(_state);
  reallocation_guard_c guard(registry, image);
  image->ChangeFormat(format);
  return 0;
}

int Scale(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  const int width = CheckInt(_state, 2);
  const int height = CheckInt(_state, 3);
  resample_e resample = resample_e::point;
  if (const char* name = lua_tostring(_state, 4)) {
    if (string_c(name) == "bicubic")
      resample = resample_e::bicubic;
    else if (string_c(name) == "bilinear")
      resample = resample_e::bilinear;
  }
  image_registry_c& registry = GetRegistry(_state);
  reallocation_guard_c guard(registry, image);
  image->Scale(width, height, resample);
  return 0;
}

int GaussianBlur(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  const float sigma = static_cast<float>(luaL_checknumber(_state, 2));
  const bool wrap = lua_gettop(_state) >= 3 && lua_toboolean(_state, 3);
  image->GaussianBlur(sigma, wrap);
  return 0;
}

struct method_t {
  const char* name;
  lua_CFunction function;
};

constexpr method_t methods[] = {
  {"width", LuaProtected<Width>},
  {"height", LuaProtected<Height>},
  {"modulo", LuaProtected<Modulo>},
  {"format", LuaProtected<Format>},
  {"color_channels", LuaProtected<ColorChannels>},
  {"alpha_channel", LuaProtected<AlphaChannel>},
  {"compressed", LuaProtected<Compressed>},
  {"bpp", LuaProtected<BitsPerPixel>},
  {"fill", LuaProtected<Fill>},
  {"diffuse_error", LuaProtected<DiffuseError>},
  {"change_format", LuaProtected<ChangeFormat>},
  {"scale", LuaProtected<Scale>},
  {"gaussian_blur", LuaProtected<GaussianBlur>},
};

// Hands a new image to the registry and pushes its object table. The
// registry owns the image from here on, also when pushing fails.
int PushImageObject(lua_State* _state, std::unique_ptr<image_c> _image, image_c* _owner)
{
  image_c* image = _image.get();
  GetRegistry(_state).images[image] = {_owner, false};
  _image.release();
  lua_newtable(_state);
  lua_pushlightuserdata(_state, image);
  lua_setfield(_state, -2, "this");
  lua_pushstring(_state, dynamic_cast<sub_image_c*>(image) ? "sub_image" : "image");
  lua_setfield(_state, -2, "class");
  for (const method_t& method : methods) {
    lua_pushcfunction(_state, method.function);
    lua_setfield(_state, -2, method.name);
  }
  return 1;
}

int New(lua_State* _state)
{
  if (lua_istable(_state, 1)) {
    image_c* source = CheckImage(_state, 1);
    const int x = CheckInt(_state, 2);
    const int y = CheckInt(_state, 3);
    const int width = CheckInt(_state, 4);
    const int height = CheckInt(_state, 5);
    const auto& entries = GetRegistry(_state).images;
    // A view of a view shares the first view's owner: the pixels are its.
    image_c* owner = entries.at(source).owner ? entries.at(source).owner : source;
    return PushImageObject(_state, std::make_unique<sub_image_c>(*source, x, y, width, height), owner);
  }
  const int width = CheckInt(_state, 1);
  const int height = CheckInt(_state, 2);
  const format_e format = ToFormat(_state, 3);
  return PushImageObject(_state, std::make_unique<image_c>(width, height, format), nullptr);
}

// An orphaned view can still be deleted: it is the one thing left to do
// with it. The object's "this" is cleared, so a second delete or any later
// call on the object raises a Lua error.
int Delete(lua_State* _state)
{
  luaL_checktype(_state, 1, LUA_TTABLE);
  lua_getfield(_state, 1, "this");
  auto* image = static_cast<image_c*>(lua_touserdata(_state, -1));
  lua_pop(_state, 1);
  image_registry_c& registry = GetRegistry(_state);
  const auto entry = registry.images.find(image);
  if (entry == registry.images.end())
    luaL_error(_state, "image object expected as argument 1 (a deleted image?)");
  if (!entry->second.owner)
    registry.Orphan(image);
  registry.images.erase(entry);
  delete image;
  lua_pushnil(_state);
  lua_setfield(_state, 1, "this");
  return 0;
}

int Clone(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  return PushImageObject(_state, std::make_unique<image_c>(*image), nullptr);
}

int Load(lua_State* _state)
{
  luaL_checkstring(_state, 1);
  const char* path = ToFileName(_state, 1);
  auto image = std::make_unique<image_c>();
  image->Load(path);
  return PushImageObject(_state, std::move(image), nullptr);
}

int Save(lua_State* _state)
{
  image_c* image = CheckImage(_state, 1);
  luaL_checkstring(_state, 2);
  const char* path = ToFileName(_state, 2);
  const string_c ending = string_c(path).Right(4);
  if (ending == ".bmp")
    image->Save(path, image_base_c::type_e::bmp);
  else if (ending == ".psd")
    image->Save(path, image_base_c::type_e::psd);
  else if (ending == ".png")
    image->Save(path, image_base_c::type_e::png);
  else if (ending == ".jpg")
    image->Save(path, image_base_c::type_e::jpeg);
  else if (ending == ".dds")
    image->Save(path, image_base_c::type_e::dds);
  return 0;
}

constexpr method_t functions[] = {
  {"new", LuaProtected<New>},   {"delete", LuaProtected<Delete>}, {"clone", LuaProtected<Clone>},
  {"load", LuaProtected<Load>}, {"save", LuaProtected<Save>},
};

void CreateRegistry(lua_State* _state)
{
  lua_pushlightuserdata(_state, &registry_key);
  lua_rawget(_state, LUA_REGISTRYINDEX);
  const bool exists = lua_touserdata(_state, -1) != nullptr;
  lua_pop(_state, 1);
  if (exists)
    return;
  lua_pushlightuserdata(_state, &registry_key);
  void* memory = lua_newuserdata(_state, sizeof(image_registry_c));
  new (memory) image_registry_c();
  lua_newtable(_state);
  lua_pushcfunction(_state, CollectRegistry);
  lua_setfield(_state, -2, "__gc");
  lua_setmetatable(_state, -2);
  lua_rawset(_state, LUA_REGISTRYINDEX);
}

} // namespace

void RegisterImageLibrary(lua_State* _state)
{
  CreateRegistry(_state);
  lua_newtable(_state);
  for (const method_t& function : functions) {
    lua_pushcfunction(_state, function.function);
    lua_setfield(_state, -2, function.name);
  }
  lua_setfield(_state, LUA_GLOBALSINDEX, "image");
}
