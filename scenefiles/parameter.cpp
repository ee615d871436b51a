#include "scenefiles/parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scenefiles/chunk_saver.h"

namespace {

constexpr float degrees_per_radian = 57.295776f;
constexpr float radians_per_degree = 0.017453292f;

// Truncation towards zero that stays defined for every double: NaN gives 0,
// values beyond the int range give its ends.
int TruncateToInt(double _value)
{
  if (std::isnan(_value))
    return 0;
  if (_value <= static_cast<double>(INT_MIN))
    return INT_MIN;
  if (_value >= static_cast<double>(INT_MAX))
    return INT_MAX;
  return static_cast<int>(_value);
}

void PrintInto(char* _buffer, uint _buffer_size, const char* _format, auto... _values)
{
  if (_buffer == nullptr || _buffer_size == 0)
    return;
  std::snprintf(_buffer, _buffer_size, _format, _values...);
}

void ExchangeFloats(CChunkSaver& _saver, const char* _tag, float* _values, int _count)
{
  _saver.ExchangeData(_tag, _values, _count * static_cast<int>(sizeof(float)));
}

template <typename kind_t>
kind_t* FindKind(const parameter_list_t& _list, const char* _name)
{
  return dynamic_cast<kind_t*>(FindParameter(_list, _name));
}

// Steps 1 to 4 of every helper: the parameter of the name when it holds this
// kind of value, or a new one appended while describing.
template <typename kind_t, typename create_t>
kind_t* FindOrAppend(parameter_list_t& _list, const char* _name, bool _apply, create_t _create)
{
  parameter_c* found = FindParameter(_list, _name);
  if (found != nullptr || _apply)
    return dynamic_cast<kind_t*>(found);
  std::unique_ptr<kind_t> created = _create();
  created->name = _name != nullptr ? _name : "";
  kind_t* result = created.get();
  _list.push_back(std::move(created));
  return result;
}

} // namespace

void parameter_c::CopyTo(parameter_c& _target) const
{
  _target.name = name;
}

void parameter_c::SetRange(double, double) {}

void parameter_c::Serialize(CChunkSaver& _saver)
{
  _saver.ExchangeString("name", name);
  SerializeValue(_saver);
}

void parameter_float_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_float_c*>(&_target)) {
    target->value = value;
    target->min = min;
    target->max = max;
  }
}

void parameter_float_c::SetRange(double _min, double _max)
{
  min = static_cast<float>(_min);
  max = static_cast<float>(_max);
}

void parameter_float_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%f", static_cast<double>(value));
}

void parameter_float_c::SerializeValue(CChunkSaver& _saver)
{
  ExchangeFloats(_saver, "vale", &value, 1);
  ExchangeFloats(_saver, "rMin", &min, 1);
  ExchangeFloats(_saver, "rMax", &max, 1);
}

void parameter_bool_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_bool_c*>(&_target))
    target->value = value;
}

void parameter_bool_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%s", value ? "True" : "False");
}

void parameter_bool_c::SerializeValue(CChunkSaver& _saver)
{
  // Through a byte: a stored byte other than 0 or 1 must not land in a bool.
  uint8 byte = value ? 1 : 0;
  _saver.ExchangeData("vale", &byte, 1);
  value = byte != 0;
}

void parameter_int_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_int_c*>(&_target)) {
    target->value = value;
    target->min = min;
    target->max = max;
  }
}

void parameter_int_c::SetRange(double _min, double _max)
{
  min = TruncateToInt(_min);
  max = TruncateToInt(_max);
}

void parameter_int_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%d", value);
}

void parameter_int_c::SerializeValue(CChunkSaver& _saver)
{
  _saver.ExchangeData("vale", &value, 4);
  _saver.ExchangeData("rMin", &min, 4);
  _saver.ExchangeData("rMax", &max, 4);
}

void parameter_string_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_string_c*>(&_target))
    target->value = value;
}

void parameter_string_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%s", value.c_str());
}

void parameter_string_c::SerializeValue(CChunkSaver& _saver)
{
  _saver.ExchangeString("vale", value);
}

void parameter_color_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_color_c*>(&_target)) {
    target->red = red;
    target->green = green;
    target->blue = blue;
  }
}

void parameter_color_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%3d, %3d, %3d", TruncateToInt(red * 256.0), TruncateToInt(green * 256.0),
            TruncateToInt(blue * 256.0));
}

void parameter_color_c::SerializeValue(CChunkSaver& _saver)
{
  float components[3] = {red, green, blue};
  ExchangeFloats(_saver, "vale", components, 3);
  red = components[0];
  green = components[1];
  blue = components[2];
}

void parameter_vector_c::CopyTo(parameter_c& _target) const
{
  parameter_c::CopyTo(_target);
  if (auto* target = dynamic_cast<parameter_vector_c*>(&_target)) {
    target->x = x;
    target->y = y;
    target->z = z;
  }
}

void parameter_vector_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%f, %f, %f", static_cast<double>(x), static_cast<double>(y),
            static_cast<double>(z));
}

void parameter_vector_c::SerializeValue(CChunkSaver& _saver)
{
  float components[3] = {x, y, z};
  ExchangeFloats(_saver, "vale", components, 3);
  x = components[0];
  y = components[1];
  z = components[2];
}

void parameter_enum_c::ToString(char* _buffer, uint _buffer_size) const
{
  if (value < 0 || static_cast<size_t>(value) >= value_names.size())
    PrintInto(_buffer, _buffer_size, "%s", "<bad_enum_definition>");
  else
    PrintInto(_buffer, _buffer_size, "%s", value_names[static_cast<size_t>(value)].GetData());
}

std::unique_ptr<parameter_c> CreateParameter(int _type)
{
  switch (_type) {
  case parameter_type_float:
    return std::make_unique<parameter_float_c>();
  case parameter_type_bool:
    return std::make_unique<parameter_bool_c>();
  case parameter_type_int:
    return std::make_unique<parameter_int_c>();
  case parameter_type_string:
    return std::make_unique<parameter_string_c>();
  case parameter_type_color:
    return std::make_unique<parameter_color_c>();
  case parameter_type_file:
    return std::make_unique<parameter_file_c>();
  case parameter_type_vector:
    return std::make_unique<parameter_vector_c>();
  case parameter_type_enum:
    return std::make_unique<parameter_enum_c>();
  default:
    return nullptr;
  }
}

std::unique_ptr<parameter_c> CloneParameter(const parameter_c& _parameter)
{
  std::unique_ptr<parameter_c> clone = CreateParameter(_parameter.GetType());
  if (clone != nullptr)
    _parameter.CopyTo(*clone);
  return clone;
}

void CopyParameterList(const parameter_list_t& _source, parameter_list_t& _target)
{
  if (&_source == &_target)
    return;
  ClearParameterList(_target);
  for (const std::unique_ptr<parameter_c>& parameter : _source)
    if (parameter != nullptr)
      _target.push_back(CloneParameter(*parameter));
}

void ClearParameterList(parameter_list_t& _list)
{
  _list.clear();
}

parameter_c* FindParameter(const parameter_list_t& _list, const char* _name)
{
  const string_c name(_name);
  for (const std::unique_ptr<parameter_c>& parameter : _list)
    if (parameter != nullptr && name == parameter->name)
      return parameter.get();
  return nullptr;
}

void SerializeParameterList(parameter_list_t& _list, CChunkSaver& _saver)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  int count = static_cast<int>(_list.size());
  _saver.ExchangeData("nuop", &count, 4);
  if (loading) {
    // The lookup finds the first "parm" again when a count claims more
    // records than the chunk holds; every record takes at least its 8-byte
    // header, so a count beyond that is a damaged one and is cut there.
    const int most = static_cast<int>(_saver.GetChunkSize() / 8);
    count = std::clamp(count, 0, most);
  }
  for (int i = 0; i < count; ++i) {
    _saver.BeginChunk("parm");
    int type = loading ? 0 : _list[static_cast<size_t>(i)]->GetType();
    _saver.ExchangeData("ptyp", &type, 4);
    parameter_c* parameter = nullptr;
    if (loading) {
      std::unique_ptr<parameter_c> created = CreateParameter(type);
      parameter = created.get();
      if (created != nullptr)
        _list.push_back(std::move(created));
    } else {
      parameter = _list[static_cast<size_t>(i)].get();
    }
    if (parameter != nullptr)
      parameter->Serialize(_saver);
    _saver.EndChunk();
  }
}

void ExchangeFloatParameter(parameter_list_t& _list, const char* _name, float& _field, bool _apply, float _min,
                            float _max)
{
  auto* parameter = FindOrAppend<parameter_float_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_float_c>();
    created->value = _field;
    created->SetRange(_min, _max);
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply)
    _field = parameter->value;
  else
    parameter->value = _field;
}

void ExchangeIntParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply, int _min, int _max)
{
  auto* parameter = FindOrAppend<parameter_int_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_int_c>();
    created->value = _field;
    created->SetRange(_min, _max);
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply)
    _field = parameter->value;
  else
    parameter->value = _field;
}

void ExchangeBoolParameter(parameter_list_t& _list, const char* _name, bool& _field, bool _apply)
{
  auto* parameter = FindOrAppend<parameter_bool_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_bool_c>();
    created->value = _field;
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply)
    _field = parameter->value;
  else
    parameter->value = _field;
}

void ExchangeFileParameter(parameter_list_t& _list, const char* _name, string_c& _field, bool _apply)
{
  auto* parameter = FindOrAppend<parameter_string_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_file_c>();
    created->value = _field.GetStdString();
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply)
    _field = parameter->value;
  else
    parameter->value = _field.GetStdString();
}

void ExchangeColorParameter(parameter_list_t& _list, const char* _name, float* _color, bool _apply)
{
  auto* parameter = FindOrAppend<parameter_color_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_color_c>();
    created->red = _color[0];
    created->green = _color[1];
    created->blue = _color[2];
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply) {
    _color[0] = parameter->red;
    _color[1] = parameter->green;
    _color[2] = parameter->blue;
  } else {
    parameter->red = _color[0];
    parameter->green = _color[1];
    parameter->blue = _color[2];
  }
}

void ExchangeVectorParameter(parameter_list_t& _list, const char* _name, vector3_c& _field, bool _apply)
{
  auto* parameter = FindOrAppend<parameter_vector_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_vector_c>();
    created->x = _field.x;
    created->y = _field.y;
    created->z = _field.z;
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply) {
    _field = vector3_c(parameter->x, parameter->y, parameter->z);
  } else {
    parameter->x = _field.x;
    parameter->y = _field.y;
    parameter->z = _field.z;
  }
}

void ExchangeEnumParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply,
                           const char* const* _value_names)
{
  // An int parameter of the name serves too: a loaded enum is one without names.
  auto* parameter = FindOrAppend<parameter_int_c>(_list, _name, _apply, [&] {
    auto created = std::make_unique<parameter_enum_c>();
    created->value = _field;
    created->SetRange(0, INT_MAX);
    for (const char* const* value_name = _value_names; value_name != nullptr && *value_name != nullptr; ++value_name)
      created->value_names.emplace_back(*value_name);
    return created;
  });
  if (parameter == nullptr)
    return;
  if (_apply)
    _field = parameter->value;
  else
    parameter->value = _field;
}

void ExchangeRotationParameter(parameter_list_t& _list, const char* _name, euler_c& _field, bool _apply)
{
  vector3_c degrees(_field.heading * degrees_per_radian, _field.pitch * degrees_per_radian,
                    _field.bank * degrees_per_radian);
  // Converting back and forth is not exact, so a field whose name the list
  // lacks is left as it is rather than rewritten from its own round trip.
  if (_apply && FindKind<parameter_vector_c>(_list, _name) == nullptr)
    return;
  ExchangeVectorParameter(_list, _name, degrees, _apply);
  if (_apply)
    _field = euler_c(degrees.x * radians_per_degree, degrees.y * radians_per_degree, degrees.z * radians_per_degree);
}
