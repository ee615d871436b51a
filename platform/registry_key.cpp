/*
 * Reads and writes typed values of one registry key through a registry_store_c. Open and Create
 * record the store, path and access mode, and the value methods check that mode before they touch
 * the store pointer. The path is looked up again at each call, so the store must outlive the open
 * key.
 */
#include "platform/registry_key.h"

#include <cstring>

std::string GetProductKeyPath(const char* _company, const char* _product)
{
  // A null part counts as empty but keeps its separator: null and "Game" give two backslashes
  // before Game.
  return std::string("Software\\") + (_company ? _company : "") + '\\' + (_product ? _product : "");
}

bool registry_key_c::Open(registry_store_c& _root, const char* _path)
{
  Close();
  if (!_path || !_root.KeyExists(_path))
    return false;
  root = &_root;
  path = _path;
  access = read_access;
  return true;
}

bool registry_key_c::Create(registry_store_c& _root, const char* _path)
{
  Close();
  if (!_path)
    return false;
  // A key the file could not take yet is open all the same: the store keeps
  // it and its values, tells why, and writes them with the next change.
  _root.CreateKey(_path);
  if (!_root.KeyExists(_path))
    return false;
  root = &_root;
  path = _path;
  access = write_access;
  return true;
}

void registry_key_c::Close()
{
  root = nullptr;
  path.clear();
  access = closed_access;
}

bool registry_key_c::ReadDword(const char* _name, int& _value) const
{
  _value = 0;
  if (access != read_access || !_name)
    return false;
  const std::optional<registry_value_t> value = root->QueryValue(path, _name);
  if (!value || value->type != registry_type_e::dword || value->data.size() != 4)
    return false;
  // The conversion keeps the bits, so a stored 0xFFFFFFFF reads as -1, matching WriteDword.
  _value = static_cast<int>(value->GetDword());
  return true;
}

bool registry_key_c::WriteDword(const char* _name, int _value)
{
  if (access != write_access || !_name)
    return false;
  const std::vector<uint8> bytes = registry_value_t::DwordBytes(static_cast<uint32>(_value));
  return root->SetValue(path, _name, registry_type_e::dword, bytes.data(), bytes.size());
}

bool registry_key_c::ReadBinary(const char* _name, void* _buffer, uint _size) const
{
  // Must return before the zeroing at the end, which would write through the null buffer.
  if (_size > 0 && !_buffer)
    return false;
  bool ok = false;
  if (access == read_access && _name) {
    const std::optional<registry_value_t> value = root->QueryValue(path, _name);
    if (value && value->type == registry_type_e::binary && value->data.size() == _size) {
      // For an empty value _buffer may be null, which memcpy must not be given.
      if (_size > 0)
        std::memcpy(_buffer, value->data.data(), _size);
      ok = true;
    }
  }
  if (!ok && _size > 0)
    std::memset(_buffer, 0, _size);
  return ok;
}

bool registry_key_c::WriteBinary(const char* _name, const void* _data, uint _size)
{
  if (access != write_access || !_name)
    return false;
  return root->SetValue(path, _name, registry_type_e::binary, _data, _size);
}

bool registry_key_c::DeleteValue(const char* _name)
{
  if (access != write_access || !_name)
    return false;
  // False can also mean that the value left the store's tree but the file could not be written.
  return root->DeleteValue(path, _name);
}

bool registry_key_c::DeleteTree(registry_store_c& _root, const char* _path)
{
  // Needs no open key; a key object still open on this path stays open, but its reads then fail.
  return _path && _root.DeleteKeyTree(_path);
}
