// The stored bindings of the action map: the "acac" chunk of the tagged
// chunk format, in a file or as a registry blob.

#include "app/input/controllers.h"

#include "foundation/bound_text.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/reading_place.h"
#include "platform/registry_key.h"
#include "scenefiles/chunk_saver.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

static_assert(std::endian::native == std::endian::little, "bindings are exchanged as little-endian memory");

namespace {

// Every stored action takes six records, each at least its 8-byte header,
// and its name at least the terminating zero: a count beyond what the chunk
// holds so is damage, not a list to allocate.
constexpr int smallest_action_size = 6 * 8 + 1;
// A binding blob is a few kilobytes; a larger stored size is not believed.
constexpr int largest_registry_blob = 1 << 20;

float FiniteOrZero(float _value) { return std::isfinite(_value) ? _value : 0.0f; }

// Why bindings that could be read (a file, a blob) gave none.
std::string WhatIsWrong(const uint8* _data, uint _size)
{
  if (_size < 4 || std::memcmp(_data, "acac", 4) != 0)
    return "is not a bindings file";
  int32 stored = -1;
  if (_size >= 8)
    std::memcpy(&stored, _data + 4, 4);
  if (stored >= 0 && uint(stored) > _size - 8)
    return "is cut short (" + std::to_string(_size) + " of " + std::to_string(uint64(stored) + 8) + " bytes)";
  if (_size < 8)
    return "is cut short";
  return "is damaged";
}

} // namespace

bool controllers_c::Serialize(CChunkSaver& _saver)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  if (!_saver.BeginChunk("acac")) {
    _saver.EndChunk();
    return false;
  }
  const int chunk_size = _saver.GetFoundSize();

  float divisor = mouse_divisor;
  int count = loading ? -1 : int(actions.size());
  _saver.ExchangeData("musS", &divisor, sizeof(divisor));
  _saver.ExchangeData("nuac", &count, sizeof(count));
  if (loading && (count < 0 || count > most_actions || count > chunk_size / smallest_action_size)) {
    _saver.EndChunk();
    return false;
  }

  // Loading fills a copy, so a refused blob leaves the bindings untouched.
  std::vector<controller_action_t> list = actions;
  list.resize(size_t(count));
  // An action the blob does not hold whole is damage: the game writes
  // every record of every action.
  bool whole = true;
  for (controller_action_t& action : list) {
    whole = whole && _saver.ExchangeString("name", action.name);
    whole = whole && _saver.ExchangeData("devg", &action.device_instance, sizeof(action.device_instance));
    int offset = action.object_offset;
    whole = whole && _saver.ExchangeData("objn", &offset, sizeof(offset));
    if (!whole)
      break;
    if (loading) {
      action.object_offset = offset;
      action.device = device_list->FindDevice(action.device_instance);
      action.object_name.Clear();
      if (action.device != nullptr && action.device->GetObjectCount() > 0) {
        const int object = action.device->FindObject(offset);
        action.object_name = action.device->GetObjectName(object < 0 ? 0 : object);
      }
    }
    // A stored byte other than 0 or 1 still means paired.
    uint8 paired = action.paired ? 1 : 0;
    whole = whole && _saver.ExchangeData("conn", &paired, sizeof(paired));
    action.paired = paired != 0;
    whole = whole && _saver.ExchangeData("cent", &action.centre_time, sizeof(action.centre_time));
    whole = whole && _saver.ExchangeData("mmxt", &action.ramp_time, sizeof(action.ramp_time));
    if (!whole)
      break;
    // A time that is not a number would make the value NaN for good.
    action.centre_time = FiniteOrZero(action.centre_time);
    action.ramp_time = FiniteOrZero(action.ramp_time);
  }
  _saver.EndChunk();
  if (!whole)
    return false;

  if (loading) {
    if (std::isfinite(divisor) && divisor != 0.0f)
      mouse_divisor = divisor;
    for (controller_action_t& action : list)
      action.value = 0.0f;
    actions = std::move(list);
    captured_action = -1;
  }
  return true;
}

bool controllers_c::LoadFromRegistry(const char* _company, const char* _product, const char* _name,
                                     int _minimum_version, std::string* _problem)
{
  std::string problem;
  const bool loaded = ReadRegistryBlob(_company, _product, _name, _minimum_version, problem);
  if (_problem)
    *_problem = problem;
  return loaded;
}

bool controllers_c::ReadRegistryBlob(const char* _company, const char* _product, const char* _name,
                                     int _minimum_version, std::string& _problem)
{
  registry_store_c& store = registry_store_c::CurrentUser();
  // Whatever holds the reading, a watch names the store.
  const reading_place_c::scope_c reading(store.GetFile().c_str());
  registry_key_c key;
  if (!key.Open(store, GetProductKeyPath(_company, _product).c_str()))
    return false;
  const std::string name = _name;
  int size = 0, version = 0;
  // No size or version: no bindings were stored. Those of another version
  // are not these: neither is damage.
  if (!key.ReadDword((name + "_size").c_str(), size) || !key.ReadDword((name + "_version").c_str(), version) ||
      version < _minimum_version)
    return false;
  if (size <= 0 || size > largest_registry_blob) {
    _problem = "declares a size of " + std::to_string(size) + " bytes";
    return false;
  }
  std::vector<uint8> blob(static_cast<size_t>(size));
  if (!key.ReadBinary(_name, blob.data(), uint(size))) {
    _problem = "is missing or not of its declared size (" + std::to_string(size) + " bytes)";
    return false;
  }
  CChunkSaver saver;
  if (!saver.OpenBuffer(CChunkSaver::mode_load, blob.data(), size) || !Serialize(saver)) {
    _problem = WhatIsWrong(blob.data(), uint(size));
    return false;
  }
  return true;
}

bool controllers_c::SaveToRegistry(const char* _company, const char* _product, const char* _name, int _version)
{
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  Serialize(saver);
  const ofs_file_c* output = saver.GetOutput();
  if (output == nullptr || output->GetSize() == 0)
    return false;
  registry_store_c& store = registry_store_c::CurrentUser();
  // The three values go in one write, the blob first: a size and a version
  // never announce a blob the store refused.
  registry_batch_c batch(store);
  registry_key_c key;
  const std::string name = _name;
  const bool written = key.Create(store, GetProductKeyPath(_company, _product).c_str()) &&
                       key.WriteBinary(_name, output->GetData(), output->GetSize()) &&
                       key.WriteDword((name + "_size").c_str(), int(output->GetSize())) &&
                       key.WriteDword((name + "_version").c_str(), _version);
  return batch.Commit() && written;
}

bool controllers_c::LoadFromFile(const char* _path, std::string* _problem)
{
  std::string problem;
  // Whatever holds the reading, a watch names the file.
  const reading_place_c::scope_c reading(_path);
  // The bindings lie beside the program, not among the data.
  game_own_file_c own_file(_path);
  std::optional<ifs_file_c> file;
  try {
    file.emplace(_path);
  } catch (const file_error_c& _error) {
    problem = _error.GetCause() == file_error_c::cause_does_not_exist
                  ? "is missing"
                  : std::string("cannot be read (") + TellableText(_error.what()) + ")";
  }
  // A file of no actions is no set of defaults: the bindings held stay.
  std::vector<controller_action_t> held = actions;
  const float held_divisor = mouse_divisor;
  CChunkSaver saver;
  if (file && file->GetSize() == 0) {
    problem = "is empty";
  } else if (file && (!saver.OpenBuffer(CChunkSaver::mode_load, file->GetData(), int(file->GetSize())) ||
                      !Serialize(saver))) {
    problem = WhatIsWrong(file->GetData(), file->GetSize());
  } else if (file && actions.empty()) {
    problem = "binds no action";
    actions = std::move(held);
    mouse_divisor = held_divisor;
  }
  if (_problem)
    *_problem = problem;
  return problem.empty();
}

void controllers_c::SaveToFile(const char* _path)
{
  CChunkSaver saver;
  saver.Open(CChunkSaver::mode_save, _path);
  Serialize(saver);
  saver.Close();
}
