#pragma once

#include <stdexcept>
#include <vector>

#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"

// Raised by the strict getters of command_c when a parameter is missing.
// what() is the message alone; the command and the parameter asked for are
// kept apart so that a handler can report them.
class command_error_c : public std::runtime_error {
public:
  command_error_c(const char* _command, const char* _parameter, const char* _message);
  command_error_c(const command_error_c& _other) = default;

  string_c command;   // empty when the command has no name
  string_c parameter; // "%u" of an index, a name, or "name | alt"
};

// One command of a command file: the positional words (word 0 is the
// command name) and the named parameters "name=value". Names of commands and
// parameters compare case-insensitively; the first matching entry wins.
class command_c {
public:
  command_c();
  explicit command_c(const char* _line);
  virtual ~command_c();

  // Splits a line into words and named parameters; returns word 0 or null.
  const char* Tokenize(const char* _line);

  const char* GetCommand() const;
  int GetParameterCount() const;
  const char* FindParameter(uint _index) const;
  const char* FindValue(const char* _name) const;
  const char* FindValue(const string_c& _name) const;
  const char* FindValue(const char* _name, const char* _alt) const;

  // Strict getters: a missing parameter raises command_error_c.
  const char* GetParameter(uint _index) const;
  const char* GetParameter(const char* _name) const;
  const char* GetParameter(const char* _name, const char* _alt) const;
  const char* GetParameter(const string_c& _name) const;
  int GetInt(uint _index) const;
  int GetInt(const char* _name) const;
  int GetInt(const char* _name, const char* _alt) const;
  int GetInt(const string_c& _name) const;
  float GetFloat(uint _index) const;
  float GetFloat(const char* _name) const;
  float GetFloat(const char* _name, const char* _alt) const;
  float GetFloat(const string_c& _name) const;
  vector3_c GetColor(uint _index) const;
  vector3_c GetColor(const char* _name) const;
  vector3_c GetColor(const char* _name, const char* _alt) const;
  vector3_c GetColor(const string_c& _name) const;
  vector2_c GetVector2(uint _index) const;
  vector2_c GetVector2(const char* _name) const;
  vector2_c GetVector2(const char* _name, const char* _alt) const;
  vector2_c GetVector2(const string_c& _name) const;
  vector3_c GetVector(uint _index) const;
  vector3_c GetVector(const char* _name) const;
  vector3_c GetVector(const char* _name, const char* _alt) const;
  vector3_c GetVector(const string_c& _name) const;

  // Getters with a default, returned unchanged (a default colour is not
  // scaled) when the parameter is missing. A string by name alone is FindValue.
  const char* GetString(uint _index, const char* _default) const;
  const char* GetString(const char* _name, const char* _alt, const char* _default) const;
  int GetInt(uint _index, int _default) const;
  int GetInt(const char* _name, int _default) const;
  int GetInt(const char* _name, const char* _alt, int _default) const;
  float GetFloat(uint _index, float _default) const;
  float GetFloat(const char* _name, float _default) const;
  float GetFloat(const char* _name, const char* _alt, float _default) const;
  vector3_c GetColor(uint _index, const vector3_c& _default) const;
  vector3_c GetColor(const char* _name, const vector3_c& _default) const;
  vector3_c GetColor(const char* _name, const char* _alt, const vector3_c& _default) const;
  vector2_c GetVector2(uint _index, const vector2_c& _default) const;
  vector2_c GetVector2(const char* _name, const vector2_c& _default) const;
  vector2_c GetVector2(const char* _name, const char* _alt, const vector2_c& _default) const;
  vector3_c GetVector(uint _index, const vector3_c& _default) const;
  vector3_c GetVector(const char* _name, const vector3_c& _default) const;
  vector3_c GetVector(const char* _name, const char* _alt, const vector3_c& _default) const;

  // The conversions of the vector and colour getters. Components the text
  // does not supply are 0. A colour with any component above 1 is taken as
  // written in 0..255 and scaled by 1/255.
  static vector2_c ParseVector2(const char* _text);
  static vector3_c ParseVector(const char* _text);
  static vector3_c ParseColor(const char* _text);

protected:
  void Clear();

private:
  [[noreturn]] void ThrowMissing(uint _index) const;
  [[noreturn]] void ThrowMissing(const char* _name, const char* _alt = nullptr) const;

  std::vector<string_c> words;
  std::vector<string_c> names;
  std::vector<string_c> values;
};
