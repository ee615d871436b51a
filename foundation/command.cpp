/*
 * Splits a line into positional words and name=value pairs and converts them when asked. Tokenize
 * fills the three vectors; names and values run in parallel, entry i of one belonging to entry i
 * of the other. The getters look texts up through FindParameter or FindValue, which give null for
 * what is missing: the strict ones then raise command_error_c through ThrowMissing, the others
 * return their default. Conversions are not kept, so each call parses the text again. Returned
 * texts come from the stored strings, so do not hold them across Tokenize or Clear.
 */
#include "foundation/command.h"

#include <cstdlib>
#include <locale>
#include <sstream>
#include <utility>

namespace {

const char* const missing_message = "Parameter not found!";

// Reads the leading number and ignores the rest: "12abc" gives 12, and a text without a number
// gives 0 and no error.
int ToInt(const char* _text) { return std::atoi(_text); }
float ToFloat(const char* _text) { return float(std::atof(_text)); }

// Only a null text selects the default. A parameter that is present but malformed still goes
// through the conversion, so "abc" read as an integer gives 0, not the default.
template <typename value_t>
value_t ConvertOr(const char* _text, value_t (*_convert)(const char*), const value_t& _default) {
  return _text ? _convert(_text) : _default;
}

bool IsWhiteSpace(char _c) { return _c == ' ' || _c == '\t' || _c == '\r' || _c == '\n'; }

// Copies the characters up to the closing delimiter into the word; an
// unclosed run takes the rest of the text.
const char* TakeQuoted(const char* _p, char _close, std::string& _word) {
  while (*_p && *_p != _close) _word += *_p++;
  // Steps over the closing delimiter, but stays on the terminator when the run was unclosed, so
  // that the caller's loop ends there.
  return *_p ? _p + 1 : _p;
}

// Inside braces every run of white space becomes one space, except the run
// right after the opening brace.
const char* TakeBraced(const char* _p, std::string& _word) {
  while (IsWhiteSpace(*_p)) ++_p;
  while (*_p && *_p != '}') {
    if (IsWhiteSpace(*_p)) {
      while (IsWhiteSpace(*_p)) ++_p;
      // A run before the closing brace also leaves its space: "{ 1   2 }" becomes "1 2 ".
      _word += ' ';
    } else {
      _word += *_p++;
    }
  }
  return *_p ? _p + 1 : _p;
}

// Reads up to _count floats with C-locale stream extraction; components the
// text does not supply stay 0.
void ReadFloats(const char* _text, float* _out, int _count) {
  // Cleared first, because the loop below leaves at the first component it cannot read.
  for (int i = 0; i < _count; ++i) _out[i] = 0.0f;
  std::istringstream stream(_text ? _text : "");
  // The classic locale keeps '.' as the decimal point whatever the global locale is.
  stream.imbue(std::locale::classic());
  for (int i = 0; i < _count; ++i) {
    float value = 0.0f;
    // Only white space separates components: "1,2" gives 1, then stops at the comma.
    if (!(stream >> value)) break;
    _out[i] = value;
  }
}

} // namespace

// std::runtime_error must not be built from a null pointer, so a null message becomes an empty
// one.
command_error_c::command_error_c(const char* _command, const char* _parameter, const char* _message)
    : std::runtime_error(_message ? _message : ""), command(_command), parameter(_parameter) {}

command_c::command_c() = default;

command_c::command_c(const char* _line) { Tokenize(_line); }

command_c::~command_c() = default;

void command_c::Clear() {
  words.clear();
  names.clear();
  values.clear();
}

// Delimiters may open anywhere in a word, and what they enclose joins the characters around it:
// pos={1  2 3} is one word, split into the name "pos" and the value "1 2 3". A pair of empty
// quotes makes an empty word that still counts as positional. A null line empties the command.
const char* command_c::Tokenize(const char* _line) {
  // Built aside and swapped in: the line may be one of this command's own words.
  std::vector<string_c> new_words, new_names, new_values;
  const char* p = _line ? _line : "";
  std::string word;
  for (;;) {
    while (IsWhiteSpace(*p)) ++p;
    if (!*p) break;
    word.clear();
    while (*p && !IsWhiteSpace(*p)) {
      const char c = *p++;
      if (c == '"') p = TakeQuoted(p, '"', word);
      else if (c == '<') p = TakeQuoted(p, '>', word);
      else if (c == '{') p = TakeBraced(p, word);
      else word += c;
    }
    // The split is made on the finished word, at its first '=': x=a=b gives the name "x" and the
    // value "a=b". An '=' that stood inside quotes counts too.
    const std::string::size_type equals = word.find('=');
    if (equals == std::string::npos) {
      // Pairs take no positional index: in "light x=1 red", "red" is word 1.
      new_words.emplace_back(word.c_str());
    } else {
      new_names.emplace_back(word.substr(0, equals).c_str());
      new_values.emplace_back(word.substr(equals + 1).c_str());
    }
  }
  // Swapped only once the whole line is read, so an exception while building leaves the old
  // command whole.
  words.swap(new_words);
  names.swap(new_names);
  values.swap(new_values);
  return GetCommand();
}

// Null also for a line that holds nothing but pairs.
const char* command_c::GetCommand() const { return words.empty() ? nullptr : words[0].GetData(); }

// The empty case is split off because size() - 1 would wrap around in the unsigned type.
int command_c::GetParameterCount() const { return words.empty() ? 0 : int(words.size() - 1); }

// Index 0 is the command name, so the parameters are 1 to GetParameterCount().
const char* command_c::FindParameter(uint _index) const {
  return _index < words.size() ? words[_index].GetData() : nullptr;
}

const char* command_c::FindValue(const char* _name) const { return FindValue(_name, nullptr); }

const char* command_c::FindValue(const string_c& _name) const { return FindValue(_name.GetData(), nullptr); }

// Line order decides, not the order of the two names: with "b=2 a=1", asking for "a" with the
// alternative "b" gives "2". A null _alt leaves only _name to match, and later duplicates are not
// reached.
const char* command_c::FindValue(const char* _name, const char* _alt) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == _name || (_alt && names[i] == _alt)) return values[i].GetData();
  }
  return nullptr;
}

void command_c::ThrowMissing(uint _index) const {
  throw command_error_c(GetCommand(), Format("%u", _index).GetData(), missing_message);
}

// Reports both accepted names, as "a | b", when there was an alternative.
void command_c::ThrowMissing(const char* _name, const char* _alt) const {
  const string_c parameter = _alt ? Format("%s | %s", _name ? _name : "", _alt) : string_c(_name);
  throw command_error_c(GetCommand(), parameter.GetData(), missing_message);
}

// Strict getters.

const char* command_c::GetParameter(uint _index) const {
  const char* text = FindParameter(_index);
  if (!text) ThrowMissing(_index);
  return text;
}

const char* command_c::GetParameter(const char* _name) const {
  const char* text = FindValue(_name);
  if (!text) ThrowMissing(_name);
  return text;
}

const char* command_c::GetParameter(const char* _name, const char* _alt) const {
  const char* text = FindValue(_name, _alt);
  if (!text) ThrowMissing(_name, _alt);
  return text;
}

const char* command_c::GetParameter(const string_c& _name) const { return GetParameter(_name.GetData()); }

// The strict getters raise only for absence; a text that is there but holds no number converts to
// 0.
int command_c::GetInt(uint _index) const { return ToInt(GetParameter(_index)); }
int command_c::GetInt(const char* _name) const { return ToInt(GetParameter(_name)); }
int command_c::GetInt(const char* _name, const char* _alt) const { return ToInt(GetParameter(_name, _alt)); }
int command_c::GetInt(const string_c& _name) const { return ToInt(GetParameter(_name)); }

float command_c::GetFloat(uint _index) const { return ToFloat(GetParameter(_index)); }
float command_c::GetFloat(const char* _name) const { return ToFloat(GetParameter(_name)); }
float command_c::GetFloat(const char* _name, const char* _alt) const {
  return ToFloat(GetParameter(_name, _alt));
}
float command_c::GetFloat(const string_c& _name) const { return ToFloat(GetParameter(_name)); }

vector3_c command_c::GetColor(uint _index) const { return ParseColor(GetParameter(_index)); }
vector3_c command_c::GetColor(const char* _name) const { return ParseColor(GetParameter(_name)); }
vector3_c command_c::GetColor(const char* _name, const char* _alt) const {
  return ParseColor(GetParameter(_name, _alt));
}
vector3_c command_c::GetColor(const string_c& _name) const { return ParseColor(GetParameter(_name)); }

vector2_c command_c::GetVector2(uint _index) const { return ParseVector2(GetParameter(_index)); }
vector2_c command_c::GetVector2(const char* _name) const { return ParseVector2(GetParameter(_name)); }
vector2_c command_c::GetVector2(const char* _name, const char* _alt) const {
  return ParseVector2(GetParameter(_name, _alt));
}
vector2_c command_c::GetVector2(const string_c& _name) const { return ParseVector2(GetParameter(_name)); }

vector3_c command_c::GetVector(uint _index) const { return ParseVector(GetParameter(_index)); }
vector3_c command_c::GetVector(const char* _name) const { return ParseVector(GetParameter(_name)); }
vector3_c command_c::GetVector(const char* _name, const char* _alt) const {
  return ParseVector(GetParameter(_name, _alt));
}
vector3_c command_c::GetVector(const string_c& _name) const { return ParseVector(GetParameter(_name)); }

// Getters with a default.

const char* command_c::GetString(uint _index, const char* _default) const {
  // The default is handed back as the caller's own pointer, so it must live as long as the result
  // is used.
  const char* text = FindParameter(_index);
  return text ? text : _default;
}
const char* command_c::GetString(const char* _name, const char* _alt, const char* _default) const {
  const char* text = FindValue(_name, _alt);
  return text ? text : _default;
}

int command_c::GetInt(uint _index, int _default) const { return ConvertOr(FindParameter(_index), ToInt, _default); }
// The null alternative makes this a search for one name; the other two-argument defaults by name
// forward the same way.
int command_c::GetInt(const char* _name, int _default) const { return GetInt(_name, nullptr, _default); }
int command_c::GetInt(const char* _name, const char* _alt, int _default) const {
  return ConvertOr(FindValue(_name, _alt), ToInt, _default);
}

float command_c::GetFloat(uint _index, float _default) const {
  return ConvertOr(FindParameter(_index), ToFloat, _default);
}
float command_c::GetFloat(const char* _name, float _default) const { return GetFloat(_name, nullptr, _default); }
float command_c::GetFloat(const char* _name, const char* _alt, float _default) const {
  return ConvertOr(FindValue(_name, _alt), ToFloat, _default);
}

vector3_c command_c::GetColor(uint _index, const vector3_c& _default) const {
  return ConvertOr(FindParameter(_index), ParseColor, _default);
}
vector3_c command_c::GetColor(const char* _name, const vector3_c& _default) const {
  return GetColor(_name, nullptr, _default);
}
vector3_c command_c::GetColor(const char* _name, const char* _alt, const vector3_c& _default) const {
  return ConvertOr(FindValue(_name, _alt), ParseColor, _default);
}

vector2_c command_c::GetVector2(uint _index, const vector2_c& _default) const {
  return ConvertOr(FindParameter(_index), ParseVector2, _default);
}
vector2_c command_c::GetVector2(const char* _name, const vector2_c& _default) const {
  return GetVector2(_name, nullptr, _default);
}
vector2_c command_c::GetVector2(const char* _name, const char* _alt, const vector2_c& _default) const {
  return ConvertOr(FindValue(_name, _alt), ParseVector2, _default);
}

vector3_c command_c::GetVector(uint _index, const vector3_c& _default) const {
  return ConvertOr(FindParameter(_index), ParseVector, _default);
}
vector3_c command_c::GetVector(const char* _name, const vector3_c& _default) const {
  return GetVector(_name, nullptr, _default);
}
vector3_c command_c::GetVector(const char* _name, const char* _alt, const vector3_c& _default) const {
  return ConvertOr(FindValue(_name, _alt), ParseVector, _default);
}

// Conversions.

vector2_c command_c::ParseVector2(const char* _text) {
  float c[2];
  ReadFloats(_text, c, 2);
  return vector2_c(c[0], c[1]);
}

// Missing components are 0 and extra ones are ignored: "5" gives (5, 0, 0), "1 2 3 4" gives (1, 2,
// 3).
vector3_c command_c::ParseVector(const char* _text) {
  float c[3];
  ReadFloats(_text, c, 3);
  return vector3_c(c[0], c[1], c[2]);
}

vector3_c command_c::ParseColor(const char* _text) {
  float c[3];
  ReadFloats(_text, c, 3);
  // One component above 1 scales all three: "255 128 0" becomes about (1, 0.502, 0), while "1 1 1"
  // stays as it is.
  if (c[0] > 1.0f || c[1] > 1.0f || c[2] > 1.0f) {
    const float scale = 1.0f / 255.0f;
    for (float& component : c) component *= scale;
  }
  return vector3_c(c[0], c[1], c[2]);
}
