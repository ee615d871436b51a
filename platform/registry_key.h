#pragma once

#include <string>

#include "foundation/types.h"
#include "platform/registry_store.h"

// The key path of a product's settings: "Software\<company>\<product>".
std::string GetProductKeyPath(const char* _company, const char* _product);

// One open registry key, the way every registry user of the program reads and
// writes its values. A key opened for reading only reads, one created for
// writing only writes. No failure is raised: reads report false and clear
// their output, writes report false. A write that the file cannot take is
// kept by the store all the same, told there, and written with the next
// change; a batch of the store (registry_batch_c) makes many writes one.
class registry_key_c {
public:
  enum access_e { closed_access = 0, read_access = 1, write_access = 2 };

  registry_key_c() = default;
  registry_key_c(const registry_key_c&) = delete;
  registry_key_c& operator=(const registry_key_c&) = delete;
  ~registry_key_c() { Close(); }

  // Closes any open key, then opens an existing key for reading; on failure
  // the key stays closed and every read fails.
  bool Open(registry_store_c& _root, const char* _path);
  // Closes any open key, then opens the key for writing, creating it (and
  // the keys above it) when missing; false only when it cannot be made.
  bool Create(registry_store_c& _root, const char* _path);
  void Close();

  bool IsOpen() const { return root != nullptr; }
  access_e GetAccess() const { return access; }

  // True only for a 4-byte DWORD value; `_value` is 0 on every failure.
  bool ReadDword(const char* _name, int& _value) const;
  bool WriteDword(const char* _name, int _value);
  // True only for a binary value of exactly `_size` bytes; on every failure
  // the whole buffer is zeroed.
  bool ReadBinary(const char* _name, void* _buffer, uint _size) const;
  bool WriteBinary(const char* _name, const void* _data, uint _size);
  // Removes a value of a key opened for writing; false when there is none.
  bool DeleteValue(const char* _name);

  // Deletes a key with all its values and sub-keys.
  static bool DeleteTree(registry_store_c& _root, const char* _path);

private:
  registry_store_c* root = nullptr;
  std::string path;
  access_e access = closed_access;
};
