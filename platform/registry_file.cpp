// The text form of the settings store:
//
//   velmora registry 1
//   key "Software\\Brimvale Digital\\Velmora"
//   dword "version" 10
//   binary "Options_buf" 0000803f...
//   string "name" "text"
//   end
//
// A key is one line with its full path, followed by its own values; keys
// follow their parents. A key with sub-keys and no values of its own has no
// line: the line of its first sub-key makes it (a chain of such keys, each
// written with its whole path, would take the square of its depth, many
// times the file it was read from). Names and texts are quoted: printable
// ASCII stands as it is, '"' and '\' are escaped with '\', every other byte
// is \xHH. The closing "end" line tells a complete file from a truncated one.
#include "platform/registry_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Turns a tree of registry_node_c into its line-based text and back, and holds the lookups and
// edits of that tree. Writing walks the tree from the root and appends a line for each key that
// needs one and for each value. Reading takes one line at a time, remembers the key the last key
// line named and puts the values that follow into it; a line that cannot be read is gathered as
// damage and the reading goes on. Names compare without regard to ASCII case throughout, in the
// indexes of a node as in the list of the game's own names, which is exempt from the limit on
// entries.
constexpr std::string_view header_line = "velmora registry 1";
constexpr std::string_view end_line = "end";

const char hex_digits[] = "0123456789abcdef";

// Since a line feed comes out as \x0a, no quoted text can break its line, and ReadRegistryText may
// split at line feeds before it looks at quotes. A space stays as it is, so a reader has to look
// for the closing quote and not for the next space.
void AppendQuoted(std::string& _out, std::string_view _text)
{
  _out += '"';
  for (char c : _text) {
    // The shift below needs an unsigned byte: a plain char of 0x80 or more may be negative and
    // would index outside hex_digits.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      _out += '\\';
      _out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      _out += c;
    } else {
      _out += "\\x";
      _out += hex_digits[byte >> 4];
      _out += hex_digits[byte & 15];
    }
  }
  _out += '"';
}

void AppendHex(std::string& _out, const std::vector<uint8>& _data)
{
  for (uint8 byte : _data) {
    _out += hex_digits[byte >> 4];
    _out += hex_digits[byte & 15];
  }
}

void AppendKeyLine(std::string& _out, std::string_view _path)
{
  _out += "key ";
  AppendQuoted(_out, _path);
  _out += '\n';
}

void AppendValueLine(std::string& _out, const registry_value_t& _value)
{
  switch (_value.type) {
  case registry_type_e::dword:
    _out += "dword ";
    AppendQuoted(_out, _value.name);
    _out += ' ';
    _out += std::to_string(_value.GetDword());
    break;
  case registry_type_e::binary:
    _out += "binary ";
    AppendQuoted(_out, _value.name);
    // This space is written even when there is no data: ReadValueLine asks for it after every
    // name, so an empty binary value is a line that ends in a space.
    _out += ' ';
    AppendHex(_out, _value.data);
    break;
  case registry_type_e::string:
    _out += "string ";
    AppendQuoted(_out, _value.name);
    _out += ' ';
    // The length comes from the data, so a zero byte inside the text does not end it but is
    // written as \x00.
    AppendQuoted(_out, std::string_view(reinterpret_cast<const char*>(_value.data.data()), _value.data.size()));
    break;
  }
  _out += '\n';
}

void WriteNode(std::string& _out, const registry_node_c& _node, const std::string& _path, bool _is_root)
{
  // A key with neither values nor sub-keys needs a line, or it would be lost on the next read. The
  // root gets one only for values of its own: its path is empty, and key "" reads back as the
  // root.
  if (!_node.GetValues().empty() || (!_is_root && _node.GetKeys().empty()))
    AppendKeyLine(_out, _path);
  for (const registry_value_t& value : _node.GetValues())
    AppendValueLine(_out, value);
  // Children of the root start the path without a backslash; deeper ones are joined to their
  // parent's path. The recursion goes as deep as the tree.
  for (const registry_node_c& key : _node.GetKeys())
    WriteNode(_out, key, _is_root ? key.GetName() : _path + '\\' + key.GetName(), false);
}

// Capitals are taken too, though the writer makes only small letters; -1 marks a character that is
// no hex digit.
int HexValue(char _c)
{
  if (_c >= '0' && _c <= '9')
    return _c - '0';
  if (_c >= 'a' && _c <= 'f')
    return _c - 'a' + 10;
  if (_c >= 'A' && _c <= 'F')
    return _c - 'A' + 10;
  return -1;
}

// Reads a quoted text at the start of `_line` and moves past it.
bool ReadQuoted(std::string_view& _line, std::string& _text)
{
  _text.clear();
  if (_line.empty() || _line.front() != '"')
    return false;
  // Works on an index and leaves _line alone until the closing quote is found, so a failed read
  // does not move it. _text may then hold a part of the text.
  size_t i = 1;
  while (i < _line.size() && _line[i] != '"') {
    char c = _line[i++];
    if (c == '\\') {
      if (i >= _line.size())
        return false;
      const char escape = _line[i++];
      if (escape == '"' || escape == '\\') {
        c = escape;
      } else if (escape == 'x') {
        // Both digits must lie within the line. For \x0a, i stands at the 0, and the byte is 0 *
        // 16 + 10 = 10.
        if (i + 2 > _line.size())
          return false;
        const int high = HexValue(_line[i]);
        const int low = HexValue(_line[i + 1]);
        if (high < 0 || low < 0)
          return false;
        c = static_cast<char>(high * 16 + low);
        i += 2;
      } else {
        return false;
      }
    }
    _text += c;
  }
  // The loop also ends when the line runs out; only a closing quote makes the text whole.
  if (i >= _line.size())
    return false;
  _line.remove_prefix(i + 1);
  return true;
}

// Two digits make a byte: "3f" gives 3 * 16 + 15 = 63. Empty text is valid and gives no data.
// After a false, _data may be partly filled and is not to be used.
bool ReadHex(std::string_view _text, std::vector<uint8>& _data)
{
  if (_text.size() % 2 != 0)
    return false;
  _data.resize(_text.size() / 2);
  for (size_t i = 0; i < _data.size(); ++i) {
    const int high = HexValue(_text[2 * i]);
    const int low = HexValue(_text[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    _data[i] = static_cast<uint8>(high * 16 + low);
  }
  return true;
}

bool ReadValueLine(std::string_view _line, registry_value_t& _value)
{
  if (_line.starts_with("dword "))
    _value.type = registry_type_e::dword;
  else if (_line.starts_with("binary "))
    _value.type = registry_type_e::binary;
  else if (_line.starts_with("string "))
    _value.type = registry_type_e::string;
  else
    return false;
  // Each accepted prefix holds a space, so find always has a place to return here.
  _line.remove_prefix(_line.find(' ') + 1);
  if (!ReadQuoted(_line, _value.name) || _value.name.size() > registry_max_value_name)
    return false;
  if (!_line.starts_with(' '))
    return false;
  _line.remove_prefix(1);
  switch (_value.type) {
  case registry_type_e::dword: {
    uint32 number = 0;
    const auto [end, error] = std::from_chars(_line.data(), _line.data() + _line.size(), number);
    // from_chars fails on a number past 32 bits, such as 4294967296, and takes no sign or leading
    // space. It stops quietly at the first character that is no digit, so the check of the end is
    // what refuses "10x".
    if (error != std::errc() || end != _line.data() + _line.size() || _line.empty())
      return false;
    _value.data = registry_value_t::DwordBytes(number);
    break;
  }
  case registry_type_e::binary:
    // Hex data has no closing mark: the whole rest of the line belongs to it, and a stray space at
    // its end makes the value unreadable.
    if (!ReadHex(_line, _value.data))
      return false;
    break;
  case registry_type_e::string: {
    std::string text;
    if (!ReadQuoted(_line, text) || !_line.empty())
      return false;
    _value.data.assign(text.begin(), text.end());
    break;
  }
  }
  return true;
}

} // namespace

// Orders names as the indexes need it: only A to Z are folded, independent of the locale, and
// other bytes compare by their unsigned value. "Name" and "NAME" are equal, and "ab" comes before
// "abc". A change here changes which names are the same key or value.
bool registry_name_less_t::operator()(std::string_view _a, std::string_view _b) const
{
  const size_t length = std::min(_a.size(), _b.size());
  for (size_t i = 0; i < length; ++i) {
    unsigned char a = static_cast<unsigned char>(_a[i]);
    unsigned char b = static_cast<unsigned char>(_b[i]);
    if (a >= 'A' && a <= 'Z')
      a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
      b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b)
      return a < b;
  }
  return _a.size() < _b.size();
}

// Two names are the same when neither comes before the other, which keeps this in step with the
// indexes.
bool SameRegistryName(std::string_view _a, std::string_view _b)
{
  const registry_name_less_t less;
  return !less(_a, _b) && !less(_b, _a);
}

// Splits each path once, here, for the comparisons by component later. A key whose path is not
// valid is left out.
registry_own_names_c::registry_own_names_c(const std::vector<registry_own_key_t>& _keys)
{
  for (const registry_own_key_t& key : _keys) {
    bool valid = false;
    std::vector<std::string> path = SplitRegistryPath(key.path, valid);
    if (valid)
      keys.push_back({std::move(path), key.values});
  }
}

namespace {

// Whether the first `_depth` components of the path are those of `_own`.
bool StartsAs(const std::vector<std::string>& _own, const std::vector<std::string>& _path, size_t _depth)
{
  // Checked first so that the loop below stays inside both paths.
  if (_own.size() < _depth || _path.size() < _depth)
    return false;
  for (size_t i = 0; i < _depth; ++i)
    if (!SameRegistryName(_own[i], _path[i]))
      return false;
  return true;
}

} // namespace

// The parents of an own key are own too: with A\B\C in the list, A at depth 1 and A\B at depth 2
// also match. A key below A\B\C does not.
bool registry_own_names_c::IsOwnKey(const std::vector<std::string>& _path, size_t _depth) const
{
  for (const own_key_t& key : keys)
    if (StartsAs(key.path, _path, _depth))
      return true;
  return false;
}

// Here the whole path must match, not just its start: a value in a parent of an own key is not the
// game's unless that parent is listed with it.
bool registry_own_names_c::IsOwnValue(const std::vector<std::string>& _key, std::string_view _name) const
{
  for (const own_key_t& key : keys) {
    if (key.path.size() != _key.size() || !StartsAs(key.path, _key, _key.size()))
      continue;
    for (const std::string& value : key.values)
      if (SameRegistryName(value, _name))
        return true;
  }
  return false;
}

// Counts the values of _node and all keys and values below it that are not the game's own; _node
// itself is not counted. _path must be the path of _node on entry, and is the same again on
// return.
size_t registry_own_names_c::CountOthers(const registry_node_c& _node, std::vector<std::string>& _path) const
{
  size_t count = 0;
  for (const registry_value_t& value : _node.GetValues())
    count += IsOwnValue(_path, value.name) ? 0 : 1;
  for (const registry_node_c& key : _node.GetKeys()) {
    _path.push_back(key.GetName());
    count += (IsOwnKey(_path, _path.size()) ? 0 : 1) + CountOthers(key, _path);
    _path.pop_back();
  }
  return count;
}

// The pointer leads into a vector: adding or erasing a key of this node may leave it dangling.
registry_node_c* registry_node_c::FindKey(std::string_view _name)
{
  const auto found = key_index.find(_name);
  return found == key_index.end() ? nullptr : &keys[found->second];
}

const registry_node_c* registry_node_c::FindKey(std::string_view _name) const
{
  const auto found = key_index.find(_name);
  return found == key_index.end() ? nullptr : &keys[found->second];
}

const registry_value_t* registry_node_c::FindValue(std::string_view _name) const
{
  const auto found = value_index.find(_name);
  return found == value_index.end() ? nullptr : &values[found->second];
}

registry_node_c& registry_node_c::AddKey(std::string_view _name, bool& _created)
{
  // emplace changes nothing when the name is there, in whatever case, so the first spelling stays.
  // The place is keys.size() because a new key goes to the end just below. The reference returned
  // holds until this node's keys change again.
  const auto [found, added] = key_index.emplace(std::string(_name), keys.size());
  _created = added;
  if (added)
    keys.emplace_back(std::string(_name));
  return keys[found->second];
}

// Tells whether anything changed: writing the same type and data again gives false.
bool registry_node_c::SetValue(registry_value_t _value)
{
  const auto [found, added] = value_index.emplace(_value.name, values.size());
  if (added) {
    values.push_back(std::move(_value));
    return true;
  }
  registry_value_t& existing = values[found->second];
  if (existing.type == _value.type && existing.data == _value.data)
    return false;
  // The name is left as first stored, so it keeps the spelling its index entry has.
  existing.type = _value.type;
  existing.data = std::move(_value.data);
  return true;
}

namespace {

const std::string& NameOf(const registry_node_c& _key) { return _key.GetName(); }
const std::string& NameOf(const registry_value_t& _value) { return _value.name; }

// Erases the entry of that name from a list and from its index, whose
// places after it move down.
template <typename entry_t>
bool EraseNamed(std::vector<entry_t>& _entries, std::map<std::string, size_t, registry_name_less_t>& _index,
                std::string_view _name)
{
  const auto found = _index.find(_name);
  if (found == _index.end())
    return false;
  _entries.erase(_entries.begin() + std::ptrdiff_t(found->second));
  // Places are positions in the list, so an erase shifts all later ones: with place 1 of four
  // gone, 2 and 3 become 1 and 2. The index is rebuilt whole, which makes an erase cost time with
  // the size of the list.
  _index.clear();
  for (size_t i = 0; i < _entries.size(); ++i)
    _index.emplace(NameOf(_entries[i]), i);
  return true;
}

} // namespace

bool registry_node_c::EraseKey(std::string_view _name)
{
  return EraseNamed(keys, key_index, _name);
}

bool registry_node_c::EraseValue(std::string_view _name)
{
  return EraseNamed(values, value_index, _name);
}

// An empty path gives this node itself.
const registry_node_c* registry_node_c::FindPath(const std::vector<std::string>& _components) const
{
  const registry_node_c* node = this;
  for (const std::string& component : _components)
    if (!(node = node->FindKey(component)))
      return nullptr;
  return node;
}

registry_node_c* registry_node_c::FindPath(const std::vector<std::string>& _components)
{
  return const_cast<registry_node_c*>(static_cast<const registry_node_c*>(this)->FindPath(_components));
}

// Makes whatever keys of the path are missing; _created is true when at least one was. Adding to a
// node moves only that node's own children, so the step down from it stays good.
registry_node_c& registry_node_c::MakePath(const std::vector<std::string>& _components, bool& _created)
{
  _created = false;
  registry_node_c* node = this;
  for (const std::string& component : _components) {
    bool added = false;
    node = &node->AddKey(component, added);
    _created = _created || added;
  }
  return *node;
}

std::vector<std::string> SplitRegistryPath(std::string_view _path, bool& _valid)
{
  std::vector<std::string> components;
  _valid = false;
  size_t start = 0;
  while (start <= _path.size()) {
    size_t end = _path.find('\\', start);
    if (end == std::string_view::npos)
      end = _path.size();
    if (end > start) {
      if (end - start > registry_max_key_name || components.size() >= registry_max_depth)
        return {};
      components.emplace_back(_path.substr(start, end - start));
    }
    start = end + 1;
  }
  _valid = true;
  return components;
}

std::string WriteRegistryText(const registry_node_c& _root)
{
  std::string text(header_line);
  text += '\n';
  WriteNode(text, _root, std::string(), true);
  text += end_line;
  text += '\n';
  return text;
}

// Formats the line and measures it, so that escapes count as written: the path A takes 8 bytes
// with its line feed, and a quote in a name takes two.
size_t RegistryKeyLineSize(std::string_view _path)
{
  std::string line;
  AppendKeyLine(line, _path);
  return line.size();
}

size_t RegistryValueLineSize(const registry_value_t& _value)
{
  std::string line;
  AppendValueLine(line, _value);
  return line.size();
}

bool ReadRegistryText(std::string_view _text, registry_node_c& _root, registry_damage_t& _damage,
                      const registry_own_names_c& _own)
{
  constexpr const char* too_many = "more keys and values than a settings file holds";
  // The tree and the damage start afresh; what could be read stays in _root even when the result
  // is false.
  _root = {};
  _damage = {};
  // Only the first damaged line gives its number and reason, while the text of all of them is
  // kept, line ends included.
  const auto set_aside = [&_damage](std::string_view _line, size_t _number, const char* _reason) {
    if (_damage.count++ == 0) {
      _damage.first_line = _number;
      _damage.first_reason = _reason;
    }
    _damage.lines += _line;
  };
  // Null after a key line that could not be read: its values have no key
  // to go to.
  registry_node_c* current = &_root;
  std::vector<std::string> current_path;
  // Of the keys and values other than the game's own.
  size_t entries = 0;
  bool ended = false;
  for (size_t number = 1; !_text.empty(); ++number) {
    const size_t newline = _text.find('\n');
    const size_t length = newline == std::string_view::npos ? _text.size() : newline + 1;
    const std::string_view whole = _text.substr(0, length);
    _text.remove_prefix(length);
    if (newline == std::string_view::npos) {
      // Every line, the last one too, ends with a line feed: without it the
      // line may have lost its end.
      set_aside(whole, number, "cut short");
      break;
    }
    std::string_view line = whole.substr(0, newline);
    // A file that went through another system's editor ends its lines with
    // CR LF. No line of ours holds a CR of its own: names and texts escape
    // it.
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (number == 1) {
      if (line == header_line)
        continue;
      // A wrong first line is noted and then read like any other, so a text that lacks only its
      // header still gives its keys.
      _damage.no_header = true;
    }
    if (ended) {
      set_aside(whole, number, "after the end line");
    } else if (line == end_line) {
      ended = true;
    } else if (line.starts_with("key ")) {
      std::string_view rest = line.substr(4);
      std::string path;
      bool valid = false;
      std::vector<std::string> components;
      if (ReadQuoted(rest, path) && rest.empty())
        components = SplitRegistryPath(path, valid);
      if (!valid) {
        // The values that follow must not land in the key before this one; they are set aside
        // until a key line can be read.
        current = nullptr;
        set_aside(whole, number, "not a key's path");
        continue;
      }
      // The keys of the path that are not there yet count, unless they
      // are the game's.
      size_t depth = 0;
      // Stops at the first component that is missing, so depth is then the number of keys already
      // there. With A present and the path A\B\C, depth is 1 and B and C are left to count: two,
      // or one if B is the game's own.
      for (const registry_node_c* node = &_root; depth < components.size(); ++depth)
        if (!(node = node->FindKey(components[depth])))
          break;
      size_t added = 0;
      for (; depth < components.size(); ++depth)
        added += _own.IsOwnKey(components, depth + 1) ? 0 : 1;
      // Checked before MakePath, so a refused key leaves none of its parents in the tree.
      if (entries + added > registry_max_entries) {
        current = nullptr;
        set_aside(whole, number, too_many);
        continue;
      }
      entries += added;
      bool created = false;
      // The pointer stays good until the next key line, since only values are added in between.
      current = &_root.MakePath(components, created);
      current_path = std::move(components);
    } else if (!current) {
      set_aside(whole, number, "a value of a damaged key");
    } else {
      registry_value_t value;
      const bool read = ReadValueLine(line, value);
      // Only a new name that is not the game's own takes up an entry. A value that replaces one
      // already there is accepted even when the limit is reached.
      const bool adds = read && !current->FindValue(value.name) && !_own.IsOwnValue(current_path, value.name);
      if (!read) {
        set_aside(whole, number, "not a key, a value or the end");
      } else if (adds && entries >= registry_max_entries) {
        set_aside(whole, number, too_many);
      } else {
        entries += adds ? 1 : 0;
        // A name stored twice keeps its last value, as a second write would.
        current->SetValue(std::move(value));
      }
    }
  }
  _damage.no_end = !ended;
  return _damage.IsEmpty();
}
