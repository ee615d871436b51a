/*
 * Keeps typed values in sets by type id and parameter id, and checks both presence and type on
 * each read. Adders build a tagged value and store it if its id is free; getters go through Find
 * and unpack what it returns. The registry makes sets on demand through GetOrMakeSet, while
 * FindParamSet and HoldsParamSet look without making any. Sets live in maps, so a reference to one
 * survives later additions and ends with Clear.
 */
#include "world/parameter_registry.h"

#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void ThrowWithId(const char* _text, class_id_t _id)
{
  char id_text[5];
  std::string message(_text);
  message += ClassIdToText(_id, id_text);
  throw std::runtime_error(message);
}

} // namespace

void param_set_c::CheckUnique(class_id_t _id) const
{
  if (values.contains(_id)) ThrowWithId("Can't register parameter. ID is not unique: ", _id);
}

void param_set_c::Add(class_id_t _id, const param_value_t& _value)
{
  // Without this check emplace would silently keep the old value and drop the new one.
  CheckUnique(_id);
  values.emplace(_id, _value);
}

void param_set_c::AddString(class_id_t _id, const char* _text)
{
  CheckUnique(_id);
  // The text goes into the list first because the value points at the stored copy. If storing the
  // value then fails, the text is taken out again, so the set is as it was.
  texts.emplace_front(_text);
  try {
    param_value_t value;
    value.type = param_string;
    value.string = texts.front().GetData();
    values.emplace(_id, value);
  } catch (...) {
    texts.pop_front();
    throw;
  }
}

void param_set_c::AddInt(class_id_t _id, int _value)
{
  param_value_t value;
  value.type = param_int;
  value.integer = _value;
  Add(_id, value);
}

void param_set_c::AddFloat(class_id_t _id, float _value)
{
  param_value_t value;
  value.type = param_float;
  value.real = _value;
  Add(_id, value);
}

// Vectors, angles and colours share this layout and differ just by the type tag, which is why a
// colour can't be read back with GetVector.
void param_set_c::AddTriple(class_id_t _id, param_type_e _type, float _a, float _b, float _c)
{
  param_value_t value;
  value.type = _type;
  value.triple[0] = _a;
  value.triple[1] = _b;
  value.triple[2] = _c;
  Add(_id, value);
}

void param_set_c::AddVector(class_id_t _id, const vector3_c& _value)
{
  AddTriple(_id, param_vector, _value.x, _value.y, _value.z);
}

void param_set_c::AddEuler(class_id_t _id, const euler_c& _value)
{
  AddTriple(_id, param_euler, _value.heading, _value.pitch, _value.bank);
}

void param_set_c::AddColor(class_id_t _id, const vector3_c& _value)
{
  AddTriple(_id, param_color, _value.x, _value.y, _value.z);
}

// An absent id and a wrong type give the same error; call Has first where a value is optional.
const param_value_t& param_set_c::Find(class_id_t _id, param_type_e _type) const
{
  const auto found = values.find(_id);
  if (found == values.end() || found->second.type != _type)
    ThrowWithId("Can't find parameter or parameter type imcompatible, ID: ", _id);
  return found->second;
}

bool param_set_c::Has(class_id_t _id, param_type_e _type) const
{
  const auto found = values.find(_id);
  return found != values.end() && found->second.type == _type;
}

const char* param_set_c::GetString(class_id_t _id) const
{
  return Find(_id, param_string).string;
}

int param_set_c::GetInt(class_id_t _id) const
{
  return Find(_id, param_int).integer;
}

float param_set_c::GetFloat(class_id_t _id) const
{
  return Find(_id, param_float).real;
}

vector3_c param_set_c::GetVector(class_id_t _id) const
{
  const float* v = Find(_id, param_vector).triple;
  return {v[0], v[1], v[2]};
}

euler_c param_set_c::GetEuler(class_id_t _id) const
{
  const float* v = Find(_id, param_euler).triple;
  return {v[0], v[1], v[2]};
}

vector3_c param_set_c::GetColor(class_id_t _id) const
{
  const float* v = Find(_id, param_color).triple;
  return {v[0], v[1], v[2]};
}

param_registry_c& param_registry_c::GetInstance()
{
  static param_registry_c instance;
  return instance;
}

param_set_c& param_registry_c::GetOrMakeSet(class_id_t _type_id, class_id_t _param_id)
{
  auto [type, made] = types.try_emplace(_type_id);
  if (made) type->second.type_id = _type_id;
  // A type entry made by this call is removed again if its set can't be made. Otherwise
  // FindParamSet would know the type and complain about the parameter instead.
  try {
    return type->second.sets.try_emplace(_param_id).first->second;
  } catch (...) {
    if (made) types.erase(type);
    throw;
  }
}

param_set_c& param_registry_c::GetParamSet(class_id_t _type_id, class_id_t _param_id)
{
  if (_type_id == 0 || _param_id == 0)
    throw std::runtime_error("Proba dostepu do typu 0 lub parametru 0");
  return GetOrMakeSet(_type_id, _param_id);
}

param_set_c& param_registry_c::GetDefaults(class_id_t _type_id)
{
  if (_type_id == 0) throw std::runtime_error("Proba dostepu do typu 0");
  // Parameter id 0 is reserved for the defaults, which is why GetParamSet and FindParamSet refuse
  // it.
  return GetOrMakeSet(_type_id, 0);
}

param_set_c& param_registry_c::FindParamSet(class_id_t _type_id, class_id_t _param_id)
{
  if (_type_id == 0 || _param_id == 0)
    throw std::runtime_error("Proba dostepu do typu 0 lub parametru 0");
  const auto type = types.find(_type_id);
  if (type == types.end()) throw std::runtime_error("W ogole nie ma tu takiego typu");
  const auto set = type->second.sets.find(_param_id);
  if (set == type->second.sets.end()) throw std::runtime_error("Nie ma takiego parametru");
  return set->second;
}

// Zero ids are not refused here: parameter id 0 asks about the type's defaults set.
bool param_registry_c::HoldsParamSet(class_id_t _type_id, class_id_t _param_id) const
{
  const auto type = types.find(_type_id);
  if (type == types.end())
    return false;
  const auto set = type->second.sets.find(_param_id);
  return set != type->second.sets.end() && !set->second.IsEmpty();
}

// References to sets and pointers from GetString dangle after this, so callers must fetch them
// anew.
void param_registry_c::Clear()
{
  types.clear();
}
