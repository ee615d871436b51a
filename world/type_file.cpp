// The reader of type-definition files: param_registry_c::LoadTypes.
#include "world/parameter_registry.h"

#include <strings.h>

#include <memory>

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/script_loader.h"
#include "scene/null_object.h"
#include "scenefiles/object_document.h"
#include "scenefiles/parameter.h"
#include "world/engine_services.h"
#include "world/resource_cache.h"

namespace {

// What the reader keeps while it walks a file.
struct type_file_state_t {
  // Zero means no type has been named yet; "param_defaults" and "param" raise a syntax error while
  // it is still zero.
  class_id_t type_id = 0;
  class_id_t param_id = 0;
  // True while the open set is the type's defaults. param_id is then 0, and "op" leaves it out of
  // the cache name.
  bool defaults = false;
  // Borrowed from the registry, never freed here. It is null until "param_defaults" or "param"
  // opens a set, and null again after each "type".
  param_set_c* set = nullptr;
};

[[noreturn]] void ThrowSyntaxError()
{
  throw std::runtime_error("Syntax error");
}

// Commands that store a value call this before they read their arguments or load anything, so a
// value outside a set ends in a syntax error with no side effects.
param_set_c& OpenSet(const type_file_state_t& _state)
{
  if (_state.set == nullptr)
    ThrowSyntaxError();
  return *_state.set;
}

// Reached only from "geom" and "op", so a file that uses neither can be read before the engine
// services are installed.
engine_services_c& GetServices()
{
  engine_services_c* services = GetEngineServices();
  if (services == nullptr)
    throw std::logic_error("type files load models through the engine services, which are not installed");
  return *services;
}

// "op": the document's visual goes into the cache under the type's and the
// set's four characters; the first group's parameters into the open set.
void AddObjectDocument(param_set_c& _set, const type_file_state_t& _state, const char* _path)
{
  engine_services_c& services = GetServices();
  object_document_c document;
  null_object_c* visual = document.Load(_path, services.GetRenderer());
  // A document without a visual still contributes its parameters below; it just adds no cache
  // entry and no geom string.
  if (visual != nullptr) {
    char type[5];
    char param[5];
    ClassIdToText(_state.type_id, type);
    // With type "abcd" and param "efgh" the name is "abcdefgh"; for the type's defaults it is
    // "abcd" alone. Each buffer holds four characters and the terminator.
    std::string cache_name = type;
    if (!_state.defaults)
      cache_name += ClassIdToText(_state.param_id, param);
    // The document owns its visual; the cache gets a copy of its own.
    std::unique_ptr<null_object_c> copy(visual->Clone());
    // The unique_ptr keeps hold of the copy during the call, so it is freed if AddResource throws.
    // Only after a normal return is it released to the cache.
    services.GetResourceCache().AddResource(cache_name.c_str(), copy.get());
    copy.release();
    _set.AddString(param_id_geom, cache_name.c_str());
  }
  // front() on an empty list is undefined, so this check must stay ahead of the loop. A visual
  // added above remains registered.
  if (document.groups.empty())
    return;
  for (const std::unique_ptr<parameter_c>& parameter : document.groups.front()->parameters) {
    const class_id_t id = MakeClassId(parameter->name.c_str());
    // The type tag decides which derived class the static_cast below may name, so a new case must
    // pair the tag with its matching class.
    switch (parameter->GetType()) {
    case parameter_type_float:
      _set.AddFloat(id, static_cast<const parameter_float_c&>(*parameter).value);
      break;
    case parameter_type_bool:
      // Booleans are stored as integers, 1 for true and 0 for false.
      _set.AddInt(id, static_cast<const parameter_bool_c&>(*parameter).value ? 1 : 0);
      break;
    case parameter_type_int:
      _set.AddInt(id, static_cast<const parameter_int_c&>(*parameter).value);
      break;
    case parameter_type_string:
    case parameter_type_file:
      _set.AddString(id, static_cast<const parameter_string_c&>(*parameter).value.c_str());
      break;
    case parameter_type_color: {
      const parameter_color_c& color = static_cast<const parameter_color_c&>(*parameter);
      _set.AddColor(id, vector3_c(color.red, color.green, color.blue));
      break;
    }
    case parameter_type_vector: {
      const parameter_vector_c& vector = static_cast<const parameter_vector_c&>(*parameter);
      _set.AddVector(id, vector3_c(vector.x, vector.y, vector.z));
      break;
    }
    default:
      break;  // enums have no registry type
    }
  }
}

bool Is(const char* _command, const char* _name)
{
  // Case is ignored, so "Param" and "PARAM" both match "param".
  return strcasecmp(_command, _name) == 0;
}

// One command of the file; unknown commands are ignored.
void RunCommand(param_registry_c& _registry, type_file_state_t& _state, const char* _command,
                const command_c& _line)
{
  if (Is(_command, "type")) {
    _state.type_id = MakeClassId(_line.GetParameter(1u));
    _state.param_id = 0;
    _state.defaults = false;
    // Closing the set keeps values that follow a new "type" from landing in the previous type's
    // set.
    _state.set = nullptr;
  } else if (Is(_command, "param_defaults")) {
    if (_state.type_id == 0)
      ThrowSyntaxError();
    _state.param_id = 0;
    _state.defaults = true;
    _state.set = &_registry.GetDefaults(_state.type_id);
  } else if (Is(_command, "param")) {
    if (_state.type_id == 0)
      ThrowSyntaxError();
    const class_id_t param_id = MakeClassId(_line.GetParameter(1u));
    // Kept because "op" later builds its cache name from it.
    _state.param_id = param_id;
    _state.defaults = false;
    _state.set = &_registry.GetParamSet(_state.type_id, param_id);
  } else if (Is(_command, "string")) {
    param_set_c& set = OpenSet(_state);
    set.AddString(MakeClassId(_line.GetParameter(1u)), _line.GetParameter(2u));
  } else if (Is(_command, "int")) {
    param_set_c& set = OpenSet(_state);
    set.AddInt(MakeClassId(_line.GetParameter(1u)), _line.GetInt(2u));
  } else if (Is(_command, "float")) {
    param_set_c& set = OpenSet(_state);
    set.AddFloat(MakeClassId(_line.GetParameter(1u)), _line.GetFloat(2u));
  } else if (Is(_command, "vector")) {
    param_set_c& set = OpenSet(_state);
    set.AddVector(MakeClassId(_line.GetParameter(1u)), _line.GetVector(2u));
  } else if (Is(_command, "euler")) {
    param_set_c& set = OpenSet(_state);
    // The three numbers are read as a vector and handed on in the same order as the angles.
    const vector3_c angles = _line.GetVector(2u);
    set.AddEuler(MakeClassId(_line.GetParameter(1u)), euler_c(angles.x, angles.y, angles.z));
  } else if (Is(_command, "color")) {
    param_set_c& set = OpenSet(_state);
    set.AddColor(MakeClassId(_line.GetParameter(1u)), _line.GetColor(2u));
  } else if (Is(_command, "dist")) {
    param_set_c& set = OpenSet(_state);
    // The key is fixed here, so the value is the first argument, not the second as in "float".
    set.AddFloat(param_id_dist, _line.GetFloat(1u));
  } else if (Is(_command, "geom")) {
    param_set_c& set = OpenSet(_state);
    const char* file = _line.GetParameter(1u);
    engine_services_c& services = GetServices();
    // The preload comes first, so if it throws, the set does not receive the file name.
    services.GetResourceCache().PreloadObject(file, services.GetRenderer(), 1);
    set.AddString(param_id_geom, file);
  } else if (Is(_command, "op")) {
    param_set_c& set = OpenSet(_state);
    AddObjectDocument(set, _state, _line.GetParameter(1u));
  } else if (Is(_command, "scr")) {
    param_set_c& set = OpenSet(_state);
    set.AddString(param_id_scr, _line.GetParameter(1u));
  }
}

} // namespace

void param_registry_c::LoadTypes(const char* _path)
{
  script_loader_c loader(_path);
  // Lives outside the loop because each command depends on the ones before it; being local, it
  // makes every file start with no type and no open set.
  type_file_state_t state;
  ReadNamingFile(_path, [&] {
    // A null command ends the loop. Each command runs inside the loader's own RunCommand, which
    // receives the work as a callable.
    while (const char* command = loader.GetNextCommand())
      loader.RunCommand([&] { RunCommand(*this, state, command, loader); });
  });
}
