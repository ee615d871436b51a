#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"

class CChunkSaver;

enum parameter_type_e : int {
  parameter_type_float = 1,
  parameter_type_bool = 2,
  parameter_type_int = 3,
  parameter_type_string = 4,
  parameter_type_color = 5,
  parameter_type_file = 6,
  parameter_type_vector = 7,
  parameter_type_enum = 8,
};

// A named, typed editor value with an optional range. Names are display
// names and may end in a presentation marker after '#' ("Rotation#R" shown
// in degrees, "Texture#multi" a sequence of files); the marker is part of
// the name.
class parameter_c {
public:
  virtual ~parameter_c() = default;

  // Copies the name, and value and range when the target is of this kind
  // (an enum copies as an int: its value names stay behind).
  virtual void CopyTo(parameter_c& _target) const;
  // Float kinds store both as float, int kinds truncated to int (clamped to
  // the int range); the others ignore it.
  virtual void SetRange(double _min, double _max);
  virtual int GetType() const = 0;
  // The value as text, cut to fit the buffer (which always ends in a zero
  // when its size is above 0).
  virtual void ToString(char* _buffer, uint _buffer_size) const = 0;
  // The value's records inside an open chunk, after the "name" record.
  virtual void Serialize(CChunkSaver& _saver);

  std::string name;

protected:
  parameter_c() = default;
  parameter_c(const parameter_c&) = default;
  parameter_c& operator=(const parameter_c&) = default;
  virtual void SerializeValue(CChunkSaver& _saver) = 0;
};

class parameter_float_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  void SetRange(double _min, double _max) override;
  int GetType() const override { return parameter_type_float; }
  void ToString(char* _buffer, uint _buffer_size) const override;

  float value = 0.0f;
  float min = -2147483648.0f;
  float max = 2147483648.0f;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

class parameter_bool_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  int GetType() const override { return parameter_type_bool; }
  // "True" or "False".
  void ToString(char* _buffer, uint _buffer_size) const override;

  bool value = false;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

class parameter_int_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  void SetRange(double _min, double _max) override;
  int GetType() const override { return parameter_type_int; }
  void ToString(char* _buffer, uint _buffer_size) const override;

  int value = 0;
  int min = INT_MIN;
  int max = INT_MAX;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

class parameter_string_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  int GetType() const override { return parameter_type_string; }
  void ToString(char* _buffer, uint _buffer_size) const override;

  std::string value;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

// Components nominally 0 to 1; shown as each component × 256 ("%3d, %3d, %3d").
class parameter_color_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  int GetType() const override { return parameter_type_color; }
  void ToString(char* _buffer, uint _buffer_size) const override;

  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

// A file name.
class parameter_file_c : public parameter_string_c {
public:
  int GetType() const override { return parameter_type_file; }
};

class parameter_vector_c : public parameter_c {
public:
  void CopyTo(parameter_c& _target) const override;
  int GetType() const override { return parameter_type_vector; }
  void ToString(char* _buffer, uint _buffer_size) const override;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

protected:
  void SerializeValue(CChunkSaver& _saver) override;
};

// An int whose values have names; the names are neither stored nor copied.
class parameter_enum_c : public parameter_int_c {
public:
  int GetType() const override { return parameter_type_enum; }
  // The name at the value's index, "<bad_enum_definition>" when there is none.
  void ToString(char* _buffer, uint _buffer_size) const override;

  std::vector<string_c> value_names;
};

// The paths of a "#multi" file value, which joins them with "|"; an empty
// piece gives an empty path.
std::vector<string_c> SplitFileSequence(const string_c& _text);

// Owned parameters in insertion order; names are looked up ignoring case,
// the first match winning.
using parameter_list_t = std::vector<std::unique_ptr<parameter_c>>;

// A new parameter of type 1 to 8 with its defaults; null for another type.
std::unique_ptr<parameter_c> CreateParameter(int _type);
// CreateParameter of the same type, then CopyTo.
std::unique_ptr<parameter_c> CloneParameter(const parameter_c& _parameter);
// The target becomes clones of the source's parameters, in order.
void CopyParameterList(const parameter_list_t& _source, parameter_list_t& _target);
void ClearParameterList(parameter_list_t& _list);
// The first parameter whose name equals the text ignoring case, or null.
parameter_c* FindParameter(const parameter_list_t& _list, const char* _name);

// Saves the list into the open chunk ("nuop" count, one "parm" chunk per
// parameter with its "ptyp" and its records), or loads it by appending to
// the list. An entry of no known type is passed over.
void SerializeParameterList(parameter_list_t& _list, CChunkSaver& _saver);

// Property-sheet helpers. Applying copies the value of the parameter of that
// name into the field (nothing when there is none, or when it holds another
// kind of value); describing copies the field into it, keeping its range and
// value names, or appends a new parameter with the field's value and the
// range given.
void ExchangeFloatParameter(parameter_list_t& _list, const char* _name, float& _field, bool _apply, float _min,
                            float _max);
void ExchangeIntParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply, int _min, int _max);
void ExchangeBoolParameter(parameter_list_t& _list, const char* _name, bool& _field, bool _apply);
void ExchangeFileParameter(parameter_list_t& _list, const char* _name, string_c& _field, bool _apply);
// _color points at three floats: red, green, blue.
void ExchangeColorParameter(parameter_list_t& _list, const char* _name, float* _color, bool _apply);
void ExchangeVectorParameter(parameter_list_t& _list, const char* _name, vector3_c& _field, bool _apply);
// _value_names is a null-terminated array; a new parameter has range 0 to
// INT_MAX and a copy of the names.
void ExchangeEnumParameter(parameter_list_t& _list, const char* _name, int& _field, bool _apply,
                           const char* const* _value_names);
// The field in radians, the parameter a vector in degrees.
void ExchangeRotationParameter(parameter_list_t& _list, const char* _name, euler_c& _field, bool _apply);
