#pragma once

#include <list>
#include <map>
#include <stdexcept>

#include "foundation/command.h"
#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "world/class_id.h"

// Parameter ids that the game world itself reads.
constexpr class_id_t param_id_dist = MakeClassId("dist"); // float: generation distance
constexpr class_id_t param_id_geom = MakeClassId("geom"); // string: model file or cached model
constexpr class_id_t param_id_scr = MakeClassId("scr");   // string: object parameter file ("scr ")

enum param_type_e {
  param_string = 0,
  param_int = 1, // also booleans, 0 or 1
  param_float = 2,
  param_vector = 3,
  param_euler = 4, // three floats as written, no unit conversion
  param_color = 5, // r, g, b
};

// One typed value. A string points into the texts its set owns; vectors,
// angles and colours use all three floats.
struct param_value_t {
  param_type_e type = param_int;
  union {
    const char* string;
    int32 integer;
    float real;
    float triple[3];
  };
};

// The named values of one parameter set, at most one value per id whatever
// its type. Adders and getters throw std::runtime_error and leave the set as
// it was:
//   an id already held: "Can't register parameter. ID is not unique: " and
//     the id's four characters;
//   an id absent or holding another type: "Can't find parameter or parameter
//     type imcompatible, ID: " and the id's four characters.
// A getter finds only what this set holds, with exactly the type asked for:
// no defaults set, no int read as float.
class param_set_c {
public:
  param_set_c() = default;
  // String values point into the set's own texts.
  param_set_c(const param_set_c&) = delete;
  param_set_c& operator=(const param_set_c&) = delete;

  // Copies the text; a null text is stored as the empty text.
  void AddString(class_id_t _id, const char* _text);
  void AddInt(class_id_t _id, int _value);
  void AddFloat(class_id_t _id, float _value);
  void AddVector(class_id_t _id, const vector3_c& _value);
  void AddEuler(class_id_t _id, const euler_c& _value);
  void AddColor(class_id_t _id, const vector3_c& _value);

  void CheckUnique(class_id_t _id) const;
  const param_value_t& Find(class_id_t _id, param_type_e _type) const;
  // Whether Find would succeed: for the optional values of a set.
  bool Has(class_id_t _id, param_type_e _type) const;

  // Valid until the registry is cleared.
  const char* GetString(class_id_t _id) const;
  int GetInt(class_id_t _id) const;
  float GetFloat(class_id_t _id) const;
  vector3_c GetVector(class_id_t _id) const;
  euler_c GetEuler(class_id_t _id) const;
  vector3_c GetColor(class_id_t _id) const;

  bool IsEmpty() const { return values.empty(); }

private:
  void AddTriple(class_id_t _id, param_type_e _type, float _a, float _b, float _c);
  void Add(class_id_t _id, const param_value_t& _value);

  // A list, so that a text never moves once its value points at it.
  std::list<string_c> texts;
  std::map<class_id_t, param_value_t> values;
};

// The process-wide registry of parameter sets by (type id, parameter id);
// the set under parameter id 0 is the type's defaults set. Failures throw
// std::runtime_error and change nothing:
//   a zero type or parameter id for GetParamSet or FindParamSet: "Proba
//     dostepu do typu 0 lub parametru 0";
//   a zero type id for GetDefaults: "Proba dostepu do typu 0";
//   FindParamSet of an unknown type: "W ogole nie ma tu takiego typu";
//   FindParamSet of a parameter id the type lacks: "Nie ma takiego parametru".
class param_registry_c {
public:
  static param_registry_c& GetInstance();

  param_registry_c(const param_registry_c&) = delete;
  param_registry_c& operator=(const param_registry_c&) = delete;

  // The set, made empty when nobody filled it yet.
  param_set_c& GetParamSet(class_id_t _type_id, class_id_t _param_id);
  param_set_c& GetDefaults(class_id_t _type_id);
  // The set, made by nobody: what is absent throws.
  param_set_c& FindParamSet(class_id_t _type_id, class_id_t _param_id);
  // Whether the set holds a value: GetParamSet makes an empty set of a pair
  // nobody filled, whose first getter then fails with the parameter's id.
  bool HoldsParamSet(class_id_t _type_id, class_id_t _param_id) const;

  // Reads a type-definition file and adds its types and values. Values
  // added before an error stay. Errors: the file shell's for the file; each
  // error of a command names the file and the line (RunCommand of the
  // command reader): a "geom" model's or an "op" document's file error, a
  // command without a parameter it needs, anything else the file says
  // wrongly ("Syntax error" for a set command before any "type" or a value
  // while no set is open, "Can't register parameter. ID is not unique: …",
  // "there is resource with this name" for an "op" model cached already).
  // "geom" and "op" need the engine services (their renderer and resource
  // cache).
  void LoadTypes(const char* _path);

  // Deletes every set of every type; string values read before are gone.
  void Clear();

private:
  param_registry_c() = default;

  struct type_entry_t {
    class_id_t type_id = 0;
    std::map<class_id_t, param_set_c> sets;
  };

  param_set_c& GetOrMakeSet(class_id_t _type_id, class_id_t _param_id);

  std::map<class_id_t, type_entry_t> types;
};
