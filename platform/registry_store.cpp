#include "platform/registry_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/registry_disk.h"

namespace {

constexpr const char* store_file_name = "registry.txt";

std::unique_ptr<registry_store_c>& CurrentUserStore()
{
  static std::unique_ptr<registry_store_c> store;
  return store;
}

std::string JoinPath(const std::vector<std::string>& _components, size_t _depth)
{
  std::string path;
  for (size_t i = 0; i < _depth; ++i) {
    if (i > 0)
      path += '\\';
    path += _components[i];
  }
  return path;
}

// The bytes of the key's own line in the text: a key has one when it holds
// values, or when it is no root and holds nothing at all.
size_t KeyLineBytes(const registry_node_c& _node, const std::vector<std::string>& _path, size_t _depth)
{
  const bool has_line = !_node.GetValues().empty() || (_depth > 0 && _node.GetKeys().empty());
  return has_line ? RegistryKeyLineSize(JoinPath(_path, _depth)) : 0;
}

bool SamePath(const std::vector<std::string>& _a, const std::vector<std::string>& _b)
{
  if (_a.size() != _b.size())
    return false;
  for (size_t i = 0; i < _a.size(); ++i)
    if (!SameRegistryName(_a[i], _b[i]))
      return false;
  return true;
}

const std::string too_many_entries =
    "more than " + std::to_string(registry_max_entries) + " keys and values besides the game's own";
const std::string too_large = "the file would be larger than " + std::to_string(registry_max_file_size >> 20) + " MiB";

} // namespace

registry_store_c::registry_store_c(std::filesystem::path _folder)
    : file(std::move(_folder) / store_file_name), lock(std::make_unique<registry_lock_c>())
{
}

registry_store_c::~registry_store_c() = default;

registry_store_c::turn_c::turn_c(registry_store_c& _store, std::string& _reason) : store(_store)
{
  held = store.turn_depth > 0 || store.lock->Acquire(store.file, _reason);
  if (held)
    ++store.turn_depth;
}

registry_store_c::turn_c::~turn_c()
{
  if (held && --store.turn_depth == 0)
    store.lock->Release();
}

bool registry_store_c::value_place_less_t::operator()(const value_place_t& _a, const value_place_t& _b) const
{
  const registry_name_less_t less;
  if (less(_a.first, _b.first))
    return true;
  if (less(_b.first, _a.first))
    return false;
  return less(_a.second, _b.second);
}

registry_store_c& registry_store_c::CurrentUser()
{
  std::unique_ptr<registry_store_c>& store = CurrentUserStore();
  if (!store)
    store = std::make_unique<registry_store_c>(GetDefaultFolder());
  return *store;
}

void registry_store_c::SetCurrentUserFolder(const std::filesystem::path& _folder)
{
  CurrentUserStore() = std::make_unique<registry_store_c>(_folder.empty() ? GetDefaultFolder() : _folder);
}

std::filesystem::path registry_store_c::GetDefaultFolder()
{
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The base directory rules ignore a relative XDG_CONFIG_HOME.
  if (config && config[0] == '/')
    return std::filesystem::path(config) / "velmora";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/')
    return std::filesystem::path(home) / ".config" / "velmora";
  // No home at all: the working directory is the only place left.
  return std::filesystem::path(".config") / "velmora";
}

void registry_store_c::SetWarningAction(std::function<void(const std::string&)> _action)
{
  warn = std::move(_action);
}

void registry_store_c::SetOwnNames(const std::vector<registry_own_key_t>& _keys)
{
  own = registry_own_names_c(_keys);
  other_entries.reset();
  // Lines of the game's own set aside as too many come back.
  if (loaded && kept.empty())
    loaded = false;
}

void registry_store_c::Tell(const std::string& _text) const
{
  if (warn)
    warn(_text);
  else
    std::fprintf(stderr, "%s\n", _text.c_str());
}

std::string registry_store_c::Quoted(const std::filesystem::path& _path) const
{
  return '"' + _path.string() + '"';
}

void registry_store_c::Refresh()
{
  if (!temporaries_checked) {
    temporaries_checked = true;
    RemoveStaleRegistryTemporaries(file);
  }
  // A file that could not be opened is not read again in this run: what it
  // holds once it can be is unknown to the changes made meanwhile, which
  // would write over it.
  if (!unreadable.empty())
    return;
  const registry_file_identity_t found = IdentifyRegistryFile(file);
  if (loaded && found == known)
    return;
  // A file gone from under the game (deleted, its folder moved) holds
  // nothing to read: the game keeps what it has and writes it anew.
  if (loaded && !found.exists) {
    known = found;
    return;
  }
  ReadFile(found);
}

void registry_store_c::ReadFile(const registry_file_identity_t& _found)
{
  std::string text;
  std::string reason;
  registry_read_e result = registry_read_e::missing;
  if (_found.exists) {
    ++reads;
    result = ReadRegistryFile(file, text, reason);
  }
  if (result == registry_read_e::unreadable) {
    // Nothing is known of what it holds: it is not written over, and the
    // game goes on with what it had (at the start, the defaults).
    Tell("the settings file " + Quoted(file) + " cannot be read (" + reason +
         "): it is left as it is and not written in this run; the game goes on from " +
         (loaded ? "what it read before" : "its defaults") + ", and what changes is kept until the game ends");
    unreadable = reason;
    loaded = true;
    return;
  }
  registry_node_c base;
  registry_damage_t damage;
  bool damaged = false;
  bool replaced = false;
  if (result == registry_read_e::not_a_store)
    replaced = !SetAside(reason, _found);
  else if (result == registry_read_e::read)
    damaged = !ReadRegistryText(text, base, damage, own);
  tree = std::move(base);
  text_size.reset();
  other_entries.reset();
  // What the game changed and the file does not hold yet goes on top of
  // what it holds now.
  for (const change_t& change : kept) {
    const char* refusal = nullptr;
    Apply(change, refusal);
  }
  loaded = true;
  // A file another writer put in its place meanwhile is unknown yet: the
  // next look reads it.
  known = result == registry_read_e::read ? _found
          : replaced                      ? registry_file_identity_t()
                                          : IdentifyRegistryFile(file);
  if (damaged)
    Mend(damage);
}

bool registry_store_c::SetAside(const std::string& _reason, const registry_file_identity_t& _found)
{
  // Under the writers' turn: another game's store file, renamed into its
  // place since this one was looked at, is no damage to move aside.
  std::string ignored;
  const turn_c turn(*this, ignored);
  if (turn.IsFirst() && IdentifyRegistryFile(file) != _found)
    return false;
  // The store goes on empty, which is what a first start looks like, and
  // the player's old file stays readable.
  std::filesystem::path backup;
  if (MoveRegistryFileAside(file, backup))
    Tell("the settings file " + Quoted(file) + " could not be read (" + _reason + "); kept as " + Quoted(backup) +
         ", starting from defaults");
  else
    Tell("the settings file " + Quoted(file) + " could not be read (" + _reason + "); starting from defaults");
  return true;
}

void registry_store_c::Mend(const registry_damage_t& _damage)
{
  std::string what;
  if (_damage.count == 1)
    what = "line " + std::to_string(_damage.first_line) + " could not be read (" + _damage.first_reason + ")";
  else if (_damage.count > 1)
    what = std::to_string(_damage.count) + " lines could not be read (the first, line " +
           std::to_string(_damage.first_line) + ": " + _damage.first_reason + ")";
  if (_damage.no_header)
    what += std::string(what.empty() ? "" : "; ") + "its first line is not the settings file's";
  if (_damage.no_end)
    what += std::string(what.empty() ? "" : "; ") + "it ends before its end line";
  const std::string told = "the settings file " + Quoted(file) + ": " + what;

  std::string reason;
  const turn_c turn(*this, reason);
  // Another game's file, renamed into its place since this one was read,
  // is read at the next look: it is not this damage's to mend.
  if (turn.IsFirst() && IdentifyRegistryFile(file) != known)
    return;

  // The damaged lines reach the disk before the file loses them; a file
  // whose lines cannot be kept is left as it is.
  std::filesystem::path backup;
  if (_damage.count > 0 && !WriteRegistryTextAside(file, _damage.lines, backup)) {
    Tell(told + "; they could not be set aside (" + std::strerror(errno) + "), every other line is read");
    return;
  }
  if (!turn.IsHeld() || !WriteTree(reason)) {
    // The file still holds the damaged lines: the copy would only be the
    // first of one more at every read.
    std::error_code ignored;
    if (_damage.count > 0)
      std::filesystem::remove(backup, ignored);
    Tell(told + "; it could not be written anew (" + reason + "), every other line is read");
  } else if (_damage.count > 0) {
    Tell(told + "; kept as " + Quoted(backup) + ", every other line is read");
  } else {
    Tell(told + "; what it holds is read");
  }
}

size_t registry_store_c::GetTextSize()
{
  if (!text_size)
    text_size = WriteRegistryText(tree).size();
  return *text_size;
}

size_t registry_store_c::GetOtherEntries()
{
  if (!other_entries) {
    std::vector<std::string> path;
    other_entries = own.CountOthers(tree, path);
  }
  return *other_entries;
}

registry_store_c::applied_e registry_store_c::Apply(const change_t& _change, const char*& _refusal)
{
  const std::vector<std::string>& key = _change.key;
  switch (_change.kind) {
  case change_t::create_key: {
    registry_node_c* parent = &tree;
    size_t depth = 0;
    for (; depth < key.size(); ++depth) {
      registry_node_c* next = parent->FindKey(key[depth]);
      if (!next)
        break;
      parent = next;
    }
    if (depth == key.size())
      return applied_e::unchanged;
    size_t others = 0;
    for (size_t i = depth; i < key.size(); ++i)
      others += own.IsOwnKey(key, i + 1) ? 0 : 1;
    if (others > 0 && GetOtherEntries() + others > registry_max_entries) {
      _refusal = too_many_entries.c_str();
      return applied_e::refused;
    }
    // The parent keeps a line only for its values; the new key at the end
    // of the path has one, the keys between have none.
    const size_t before = KeyLineBytes(*parent, key, depth);
    const size_t after = parent->GetValues().empty() ? 0 : RegistryKeyLineSize(JoinPath(key, depth));
    const size_t size = GetTextSize() - before + after + RegistryKeyLineSize(JoinPath(key, key.size()));
    if (size > registry_max_file_size) {
      _refusal = too_large.c_str();
      return applied_e::refused;
    }
    bool created = false;
    parent->MakePath(std::vector<std::string>(key.begin() + std::ptrdiff_t(depth), key.end()), created);
    text_size = size;
    other_entries = GetOtherEntries() + others;
    return applied_e::changed;
  }
  case change_t::set_value: {
    registry_node_c* node = tree.FindPath(key);
    if (!node)
      return applied_e::missing;
    const registry_value_t* old = node->FindValue(_change.value.name);
    if (old && old->type == _change.value.type && old->data == _change.value.data)
      return applied_e::unchanged;
    const bool other = !old && !own.IsOwnValue(key, _change.value.name);
    if (other && GetOtherEntries() >= registry_max_entries) {
      _refusal = too_many_entries.c_str();
      return applied_e::refused;
    }
    const size_t before = KeyLineBytes(*node, key, key.size()) + (old ? RegistryValueLineSize(*old) : 0);
    const size_t after = RegistryKeyLineSize(JoinPath(key, key.size())) + RegistryValueLineSize(_change.value);
    const size_t size = GetTextSize() - before + after;
    if (size > registry_max_file_size) {
      _refusal = too_large.c_str();
      return applied_e::refused;
    }
    if (other)
      other_entries = GetOtherEntries() + 1;
    node->SetValue(_change.value);
    text_size = size;
    return applied_e::changed;
  }
  case change_t::delete_value: {
    registry_node_c* node = tree.FindPath(key);
    if (!node || !node->EraseValue(_change.value.name))
      return applied_e::missing;
    break;
  }
  case change_t::delete_tree: {
    if (key.empty())
      return applied_e::missing;
    registry_node_c* parent = tree.FindPath(std::vector<std::string>(key.begin(), key.end() - 1));
    if (!parent || !parent->EraseKey(key.back()))
      return applied_e::missing;
    break;
  }
  }
  // A deletion only makes the file smaller: it is measured again when a
  // later change needs it.
  text_size.reset();
  other_entries.reset();
  return applied_e::changed;
}

void registry_store_c::Keep(change_t _change)
{
  if (_change.kind == change_t::set_value)
    std::erase_if(kept, [&_change](const change_t& _earlier) {
      return _earlier.kind == change_t::set_value && SamePath(_earlier.key, _change.key) &&
             SameRegistryName(_earlier.value.name, _change.value.name);
    });
  kept.push_back(std::move(_change));
}

bool registry_store_c::Change(change_t _change)
{
  const value_place_t place(JoinPath(_change.key, _change.key.size()), _change.value.name);
  if (_change.kind == change_t::set_value) {
    // The value as this run last read or wrote it changes nothing of this
    // run's: what another program wrote since stays.
    const auto found = seen.find(place);
    if (found != seen.end() && found->second.type == _change.value.type && found->second.data == _change.value.data)
      return batch_depth > 0 || Commit();
  }
  Refresh();
  const char* refusal = nullptr;
  const applied_e applied = Apply(_change, refusal);
  if (applied != applied_e::refused) {
    if (_change.kind == change_t::set_value && applied != applied_e::missing)
      seen.insert_or_assign(place, _change.value);
    else if (_change.kind == change_t::delete_value)
      seen.erase(place);
    else if (_change.kind == change_t::delete_tree)
      std::erase_if(seen, [&place](const auto& _entry) {
        const std::string& path = _entry.first.first;
        return path.size() >= place.first.size() && SameRegistryName(path.substr(0, place.first.size()), place.first) &&
               (path.size() == place.first.size() || path[place.first.size()] == '\\');
      });
  }
  switch (applied) {
  case applied_e::missing:
    return false;
  case applied_e::refused:
    if (!refusal_told) {
      refusal_told = true;
      const std::string name = _change.kind == change_t::set_value
                                   ? JoinPath(_change.key, _change.key.size()) + "\\" + _change.value.name
                                   : JoinPath(_change.key, _change.key.size());
      Tell("the settings file " + Quoted(file) + " cannot take \"" + name + "\" (" + refusal + "): it is not kept");
    }
    return false;
  case applied_e::unchanged:
    break;
  case applied_e::changed:
    Keep(std::move(_change));
    break;
  }
  return batch_depth > 0 || Commit();
}

bool registry_store_c::WriteTree(std::string& _reason)
{
  // Nothing is written that could not be read back whole.
  const std::string text = WriteRegistryText(tree);
  text_size = text.size();
  if (text.size() > registry_max_file_size) {
    _reason = too_large;
    return false;
  }
  ++writes;
  registry_file_identity_t written;
  if (!WriteRegistryFile(file, text, written, _reason))
    return false;
  known = written;
  kept.clear();
  return true;
}

bool registry_store_c::Commit()
{
  if (kept.empty())
    return true;
  if (!unreadable.empty())
    return false; // told when it could not be read
  std::string reason;
  bool written = false;
  {
    const turn_c turn(*this, reason);
    if (turn.IsHeld()) {
      // A file that changed on the disk is read first, under the turn, so
      // that what another program wrote there stays and only this run's
      // changes go on top.
      Refresh();
      if (!unreadable.empty())
        return false;
      written = kept.empty() || WriteTree(reason);
    }
  }
  if (!written) {
    if (!failing)
      Tell("the settings file " + Quoted(file) + " cannot be written (" + reason +
           "): the settings, the career progress and the key bindings are kept until the game ends, and every "
           "change tries again");
    failing = true;
    return false;
  }
  if (failing)
    Tell("the settings file " + Quoted(file) + " is written again: what was kept is saved");
  failing = false;
  return true;
}

bool registry_store_c::Flush()
{
  return batch_depth > 0 || Commit();
}

registry_node_c registry_store_c::Load()
{
  Refresh();
  return tree;
}

bool registry_store_c::KeyExists(std::string_view _path)
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid)
    return false;
  Refresh();
  return tree.FindPath(components) != nullptr;
}

bool registry_store_c::CreateKey(std::string_view _path)
{
  bool valid = false;
  std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid)
    return false;
  return Change({change_t::create_key, std::move(components), {}});
}

bool registry_store_c::SetValue(std::string_view _key, std::string_view _name, registry_type_e _type, const void* _data, size_t _size)
{
  bool valid = false;
  std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid || _name.size() > registry_max_value_name || (_size > 0 && !_data))
    return false;
  if (_type == registry_type_e::dword && _size != 4)
    return false;
  const uint8* bytes = static_cast<const uint8*>(_data);
  return Change({change_t::set_value, std::move(components),
                 {std::string(_name), _type, std::vector<uint8>(bytes, bytes + _size)}});
}

std::optional<registry_value_t> registry_store_c::QueryValue(std::string_view _key, std::string_view _name)
{
  bool valid = false;
  const std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid)
    return std::nullopt;
  Refresh();
  const registry_node_c* node = tree.FindPath(components);
  const registry_value_t* value = node ? node->FindValue(_name) : nullptr;
  const value_place_t place(JoinPath(components, components.size()), std::string(_name));
  if (!value) {
    seen.erase(place);
    return std::nullopt;
  }
  seen.insert_or_assign(place, *value);
  return *value;
}

bool registry_store_c::DeleteValue(std::string_view _key, std::string_view _name)
{
  bool valid = false;
  std::vector<std::string> components = SplitRegistryPath(_key, valid);
  if (!valid)
    return false;
  return Change({change_t::delete_value, std::move(components), {std::string(_name), registry_type_e::binary, {}}});
}

bool registry_store_c::DeleteKeyTree(std::string_view _path)
{
  bool valid = false;
  std::vector<std::string> components = SplitRegistryPath(_path, valid);
  if (!valid || components.empty())
    return false;
  return Change({change_t::delete_tree, std::move(components), {}});
}

registry_batch_c::registry_batch_c(registry_store_c& _store) : store(_store)
{
  ++store.batch_depth;
}

registry_batch_c::~registry_batch_c()
{
  if (!open)
    return;
  // A batch left by an error still writes what it gathered; a failure to
  // write is told by the store and kept there, and an error raised here
  // (no memory left) must not end the program while another unwinds.
  try {
    Commit();
  } catch (...) {
  }
}

bool registry_batch_c::Commit()
{
  if (!open)
    return true;
  open = false;
  if (--store.batch_depth > 0)
    return true;
  return store.Commit();
}
