/*
 * Keeps named values of several kinds in a list and moves them between that list, plain fields and
 * chunk files. The Exchange...Parameter helpers all come down to ExchangeWith: with _apply set the
 * list's value goes into the field, otherwise the field's value goes into the list, which gains an
 * entry if the name is new. In a file the type number comes before the name and value, so that
 * CreateParameter can make the right class before the object reads itself. Cloning uses the same
 * factory, followed by CopyTo.
 */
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
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(_value))
    return 0;
  if (_value <= static_cast<double>(INT_MIN))
    return INT_MIN;
  if (_value >= static_cast<double>(INT_MAX))
    return INT_MAX;
  // Only values strictly between the two ends get here; 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int>(_value);
}

void PrintInto(char* _buffer, uint _buffer_size, const char* _format, auto... _values)
{
  if (_buffer == nullptr || _buffer_size == 0)
    return;
  // Text that does not fit is cut and still terminated: "True" in a buffer of 4 becomes "Tru".
  std::snprintf(_buffer, _buffer_size, _format, _values...);
}

void ExchangeFloats(CChunkSaver& _saver, const char* _tag, float* _values, int _count)
{
  // The values form one record without gaps, so three floats take 12 bytes.
  _saver.ExchangeData(_tag, _values, _count * static_cast<int>(sizeof(float)));
}

// Steps 1 to 4 of every helper. The parameter of the name, when it holds
// this kind of value, goes into the field (_to_field) or takes the field's
// value (_to_parameter); describing a name the list lacks appends a new
// created_t, prepared with its range and names, holding the field's value.
template <typename kind_t, typename created_t = kind_t, typename to_field_t, typename to_parameter_t,
          typename prepare_t>
void ExchangeWith(parameter_list_t& _list, const char* _name, bool _apply, to_field_t _to_field,
                  to_parameter_t _to_parameter, prepare_t _prepare)
{
  parameter_c* found = FindParameter(_list, _name);
  if (found == nullptr) {
    if (_apply)
      return;
    auto created = std::make_unique<created_t>();
    created->name = _name != nullptr ? _name : "";
    // Range and value names are given only to a new entry; describing a parameter that exists
    // changes its value and nothing else.
    _prepare(*created);
    _to_parameter(*created);
    _list.push_back(std::move(created));
    return;
  }
  // The cast also accepts classes derived from kind_t. A parameter of another kind leaves both the
  // field and the list untouched.
  if (auto* parameter = dynamic_cast<kind_t*>(found)) {
    if (_apply)
      _to_field(*parameter);
    else
      _to_parameter(*parameter);
  }
}

// For kinds whose one value has the field's type.
template <typename kind_t, typename created_t = kind_t, typename field_t, typename prepare_t>
void ExchangeValue(parameter_list_t& _list, const char* _name, field_t& _field, bool _apply, prepare_t _prepare)
{
  // The value is copied as it is: neither direction holds it to the parameter's range.
  ExchangeWith<kind_t, created_t>(
      _list, _name, _apply, [&](kind_t& _parameter) { _field = _parameter.value; },
      [&](kind_t& _parameter) { _parameter.value = _field; }, _prepare);
}

void NoRange(parameter_c&) {}

// A target of the same kind takes name, value and range (only the kind's
// own part: an enum target keeps its value names); another takes the name.
template <typename kind_t>
void CopyKind(const kind_t& _source, parameter_c& _target)
{
  if (auto* target = dynamic_cast<kind_t*>(&_target))
    *target = _source;
  else
    _target.name = _source.name;
}

} // namespace

void parameter_c::CopyTo(parameter_c& _target) const
{
  _target.name = name;
}

// Kinds that do not override this ignore a range.
void parameter_c::SetRange(double, double) {}

void parameter_c::Serialize(CChunkSaver& _saver)
{
  // The type number is not written here: SerializeParameterList has to read it before there is an
  // object to call.
  _saver.ExchangeString("name", name);
  SerializeValue(_saver);
}

void parameter_float_c::CopyTo(parameter_c& _target) const
{
  CopyKind(*this, _target);
}

void parameter_float_c::SetRange(double _min, double _max)
{
  min = static_cast<float>(_min);
  max = static_cast<float>(_max);
}

void parameter_float_c::ToString(char* _buffer, uint _buffer_size) const
{
  // Prints six decimals, so 0.5 becomes "0.500000".
  PrintInto(_buffer, _buffer_size, "%f", static_cast<double>(value));
}

void parameter_float_c::SerializeValue(CChunkSaver& _saver)
{
  // The range is stored with the value, so a loaded parameter has its limits without a call of
  // SetRange.
  ExchangeFloats(_saver, "vale", &value, 1);
  ExchangeFloats(_saver, "rMin", &min, 1);
  ExchangeFloats(_saver, "rMax", &max, 1);
}

void parameter_bool_c::CopyTo(parameter_c& _target) const
{
  CopyKind(*this, _target);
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
  CopyKind(*this, _target);
}

void parameter_int_c::SetRange(double _min, double _max)
{
  // Limits beyond the int range are cut to its ends: a maximum of 1e10 becomes INT_MAX.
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
  CopyKind(*this, _target);
}

void parameter_string_c::ToString(char* _buffer, uint _buffer_size) const
{
  PrintInto(_buffer, _buffer_size, "%s", value.c_str());
}

void parameter_string_c::SerializeValue(CChunkSaver& _saver)
{
  // A file parameter is read from a string one as well
  // (ExchangeFileParameter): either may name a file.
  _saver.ExchangeFileName("vale", value);
}

void parameter_color_c::CopyTo(parameter_c& _target) const
{
  CopyKind(*this, _target);
}

void parameter_color_c::ToString(char* _buffer, uint _buffer_size) const
{
  // Components are scaled and padded to three places: 0.5, 0.25 and 0 print as "128,  64,   0".
  PrintInto(_buffer, _buffer_size, "%3d, %3d, %3d", TruncateToInt(red * 256.0), TruncateToInt(green * 256.0),
            TruncateToInt(blue * 256.0));
}

void parameter_color_c::SerializeValue(CChunkSaver& _saver)
{
  // One record holds all three components, so they pass through an array. When saving, copying
  // them back changes nothing.
  float components[3] = {red, green, blue};
  ExchangeFloats(_saver, "vale", components, 3);
  red = components[0];
  green = components[1];
  blue = components[2];
}

void parameter_vector_c::CopyTo(parameter_c& _target) const
{
  CopyKind(*this, _target);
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
  // With three names the values 0 to 2 print a name, while -1 and 3 print the placeholder. So does
  // every value of an enum without names.
  if (value < 0 || static_cast<size_t>(value) >= value_names.size())
    PrintInto(_buffer, _buffer_size, "%s", "<bad_enum_definition>");
  else
    PrintInto(_buffer, _buffer_size, "%s", value_names[static_cast<size_t>(value)].GetData());
}

// The numbers are those GetType returns and "ptyp" records hold, so a new kind needs a case here
// before it can be loaded or cloned.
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
    // Callers must expect null for an unknown number.
    return nullptr;
  }
}

std::unique_ptr<parameter_c> CloneParameter(const parameter_c& _parameter)
{
  std::unique_ptr<parameter_c> clone = CreateParameter(_parameter.GetType());
  // The clone has the class that belongs to the source's type number, and CopyTo then fills it.
  if (clone != nullptr)
    _parameter.CopyTo(*clone);
  return clone;
}

void CopyParameterList(const parameter_list_t& _source, parameter_list_t& _target)
{
  // Copying a list onto itself must stop here, since clearing the target would empty the source.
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

// The first entry of the name wins, so a later duplicate cannot be reached by name. The result
// belongs to the list and is valid only while its entry exists.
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
  // Loading appends what the file holds: without a "nuop" record that is
  // nothing, whatever the list held before.
  const int count = ExchangeCount(_saver, "nuop", static_cast<int>(_list.size()));
  for (int i = 0; i < count; ++i) {
    _saver.BeginChunk("parm");
    // When loading, i only counts records: new entries go behind those already in the list, so i
    // is not their position.
    int type = loading ? 0 : _list[static_cast<size_t>(i)]->GetType();
    _saver.ExchangeData("ptyp", &type, 4);
    parameter_c* parameter = nullptr;
    if (loading) {
      std::unique_ptr<parameter_c> created = CreateParameter(type);
      // The plain pointer is kept because created is empty after the move; the object itself stays
      // where it is.
      parameter = created.get();
      if (created != nullptr)
        _list.push_back(std::move(created));
    } else {
      parameter = _list[static_cast<size_t>(i)].get();
    }
    // A parameter of unknown type is neither read nor listed, and the loop goes on. Three records
    // with one unknown type add two entries.
    if (parameter != nullptr)
      parameter->Serialize(_saver);
    _saver.EndChunk();
  }
}

void ExchangeFloatParameter(parameter_list_t& _list, const char* _name, float& _field, bool _apply, float _min,
                            float _max)
{
  ExchangeValue<parameter_float_c>(_list, _name, _field, _apply,
                                   [&](parameter_float_c& _created) { _created.SetRange(_min, _max); });
}

void ExchangeIntParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply, int _min, int _max)
{
  ExchangeValue<parameter_int_c>(_list, _name, _field, _apply,
                                 [&](parameter_int_c& _created) { _created.SetRange(_min, _max); });
}

void ExchangeBoolParameter(parameter_list_t& _list, const char* _name, bool& _field, bool _apply)
{
  ExchangeValue<parameter_bool_c>(_list, _name, _field, _apply, NoRange);
}

void ExchangeFileParameter(parameter_list_t& _list, const char* _name, string_c& _field, bool _apply)
{
  // Looks for a string parameter, which a file parameter is too, but adds a file parameter when
  // the name is new.
  ExchangeWith<parameter_string_c, parameter_file_c>(
      _list, _name, _apply, [&](parameter_string_c& _parameter) { _field = _parameter.value; },
      [&](parameter_string_c& _parameter) { _parameter.value = _field.GetStdString(); }, NoRange);
}

// _color must point to three floats, in the order red, green, blue.
void ExchangeColorParameter(parameter_list_t& _list, const char* _name, float* _color, bool _apply)
{
  ExchangeWith<parameter_color_c>(
      _list, _name, _apply,
      [&](parameter_color_c& _parameter) {
        _color[0] = _parameter.red;
        _color[1] = _parameter.green;
        _color[2] = _parameter.blue;
      },
      [&](parameter_color_c& _parameter) {
        _parameter.red = _color[0];
        _parameter.green = _color[1];
        _parameter.blue = _color[2];
      },
      NoRange);
}

void ExchangeVectorParameter(parameter_list_t& _list, const char* _name, vector3_c& _field, bool _apply)
{
  ExchangeWith<parameter_vector_c>(
      _list, _name, _apply,
      [&](parameter_vector_c& _parameter) { _field = vector3_c(_parameter.x, _parameter.y, _parameter.z); },
      [&](parameter_vector_c& _parameter) {
        _parameter.x = _field.x;
        _parameter.y = _field.y;
        _parameter.z = _field.z;
      },
      NoRange);
}

void ExchangeEnumParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply,
                           const char* const* _value_names)
{
  // An int parameter of the name serves too: a loaded enum is one without names.
  ExchangeValue<parameter_int_c, parameter_enum_c>(_list, _name, _field, _apply, [&](parameter_enum_c& _created) {
    // The range is not narrowed to the number of names; ToString deals with values that have none.
    _created.SetRange(0, INT_MAX);
    // The array of names ends with a null pointer. A null array is allowed and gives no names.
    for (const char* const* name = _value_names; name != nullptr && *name != nullptr; ++name)
      _created.value_names.emplace_back(*name);
  });
}

void ExchangeRotationParameter(parameter_list_t& _list, const char* _name, euler_c& _field, bool _apply)
{
  // The list holds angles in degrees, with heading as x, pitch as y and bank as z: a heading of
  // 1.5707964 radians is listed as about 90.
  vector3_c degrees(_field.heading * degrees_per_radian, _field.pitch * degrees_per_radian,
                    _field.bank * degrees_per_radian);
  // Converting back and forth is not exact, so a field whose name the list
  // lacks is left as it is rather than rewritten from its own round trip.
  if (_apply && dynamic_cast<parameter_vector_c*>(FindParameter(_list, _name)) == nullptr)
    return;
  // When applying, this replaces degrees with the listed values, which are then turned back to
  // radians. Otherwise it only fills the list and the field stays unchanged.
  ExchangeVectorParameter(_list, _name, degrees, _apply);
  if (_apply)
    _field = euler_c(degrees.x * radians_per_degree, degrees.y * radians_per_degree, degrees.z * radians_per_degree);
}

// Every bar separates two parts and empty parts are kept: "a|b" gives "a" and "b", "a|" gives "a"
// and an empty path, and an empty text gives one empty path.
std::vector<string_c> SplitFileSequence(const string_c& _text)
{
  std::vector<string_c> paths;
  // The null test is needed because building a std::string from a null pointer is undefined.
  const std::string text = _text.GetData() != nullptr ? _text.GetData() : "";
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    paths.emplace_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start).c_str());
    if (bar == std::string::npos)
      return paths;
    start = bar + 1;
  }
}
