#pragma once

#include "foundation/lua_bridge.h"

// The optional Lua image binding. RegisterImageLibrary stores the global
// table "image" with the functions new, delete, clone, load and save; each
// returns image objects: tables holding the image ("this", a light
// userdata), its "class" ("image" or "sub_image") and the methods width,
// height, modulo, format, color_channels, alpha_channel, compressed, bpp,
// fill, diffuse_error, change_format, scale and gaussian_blur, called as
// object:method(...). Formats are named as format_e's enumerators, compared
// without case.
//
// An image lives until image.delete; the images still alive when the Lua
// state is closed are deleted with it. A deleted object, a view whose image
// was deleted or reallocated (change_format, scale), or an argument that is
// no image object raises a Lua error instead of touching the pixels. Errors
// of the image operations and loaders (std::exception, file_error_c with
// its path) become Lua errors carrying their text, so the code that runs
// the script receives them from lua_pcall with its state intact.
//
// The vector helpers PushVector3 and ToVector3 that the scene scripting
// uses beside it are those of foundation/lua_math.h.
void RegisterImageLibrary(lua_State* _state);
