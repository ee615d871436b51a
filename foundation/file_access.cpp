#include "foundation/file_access.h"

#include <stdexcept>
#include <string>

#include "foundation/disk_file.h"
#include "foundation/file_error.h"
#include "foundation/path.h"

namespace {

input_access_c* top_reader = nullptr;
output_access_c* top_writer = nullptr;

// Takes an object off a singly linked stack wherever it sits.
template <typename access_t>
void Unlink(access_t*& _top, access_t* _object, access_t* _below, access_t* (*_get_below)(access_t*),
            void (*_set_below)(access_t*, access_t*)) {
  if (_top == _object) {
    _top = _below;
    return;
  }
  for (access_t* entry = _top; entry != nullptr; entry = _get_below(entry)) {
    if (_get_below(entry) == _object) {
      _set_below(entry, _below);
      return;
    }
  }
}

} // namespace

input_access_c::input_access_c() : below(top_reader), linked(true) {
  top_reader = this;
}

input_access_c::input_access_c(const input_access_c&) {}

input_access_c::~input_access_c() noexcept(false) {
  if (!linked)
    return;
  Unlink<input_access_c>(
      top_reader, this, below, [](input_access_c* _entry) { return _entry->below; },
      [](input_access_c* _entry, input_access_c* _below) { _entry->below = _below; });
}

input_access_c* input_access_c::GetTop() {
  return top_reader;
}

output_access_c::output_access_c() : below(top_writer), linked(true) {
  top_writer = this;
}

output_access_c::output_access_c(const output_access_c&) {}

output_access_c::~output_access_c() noexcept(false) {
  if (!linked)
    return;
  Unlink<output_access_c>(
      top_writer, this, below, [](output_access_c* _entry) { return _entry->below; },
      [](output_access_c* _entry, output_access_c* _below) { _entry->below = _below; });
}

output_access_c* output_access_c::GetTop() {
  return top_writer;
}

namespace {

int confined_scopes = 0;

game_own_file_c* top_own_file = nullptr;

bool IsNameAllowedAsGiven(const path_c& _full_path) {
  if (top_own_file == nullptr)
    return false;
  path_c canonical(_full_path);
  canonical.MakeCanonical();
  for (const game_own_file_c* own = top_own_file; own != nullptr; own = own->GetBelow())
    if (own->GetName() == canonical)
      return true;
  return false;
}

// True when names are confined and this full path is held to the data tree
// (not a name the game itself reads outside it): the disk reader then opens
// it only where it really lies inside the data folder.
bool IsHeldToDataTree(const path_c& _full_path) {
  return confined_scopes > 0 && !IsNameAllowedAsGiven(_full_path);
}

// A name held to the data tree opens only where it really lies inside the
// data folder; any other name opens as given.
void OpenForReading(disk_file_c& _file, const char* _path) {
  if (IsHeldToDataTree(path_c(_path)))
    _file.OpenWithin(data_folder_name, _path);
  else
    _file.Open(_path);
}

} // namespace

namespace {

// A loose file held open from its measure to its last byte.
class disk_input_file_c : public input_file_c {
public:
  explicit disk_input_file_c(const char* _path) {
    OpenForReading(file, _path);
    facts = file.Measure();
    if (facts.size > 0xFFFFFFFFll)
      throw file_error_c(_path, file_error_c::cause_invalid_data, "File too large");
  }

  file_identity_t GetIdentity() const override { return {facts.device, facts.inode, {}}; }
  uint GetSize() const override { return static_cast<uint>(facts.size); }
  // Reads what was measured and no more, whatever the file has grown to.
  uint Load(void* _buffer, uint _buffer_size) override {
    if (GetSize() > _buffer_size)
      throw std::length_error("uint ill_access_c::Load(void* _buffer, uint _buffer_size)");
    file.Seek(0, 0);
    return static_cast<uint>(file.Read(_buffer, GetSize()));
  }

private:
  disk_file_c file;
  disk_facts_t facts;
};

} // namespace

std::unique_ptr<input_file_c> ill_access_c::Open(const char* _path) {
  return std::make_unique<disk_input_file_c>(_path);
}

uint oll_access_c::Write(const char* _path, const void* _data, uint _size) {
  disk_file_c file;
  file.Create(_path);
  uint written = static_cast<uint>(file.Write(_data, _size));
  file.Close();
  return written;
}

confined_file_names_c::confined_file_names_c() {
  ++confined_scopes;
}

confined_file_names_c::~confined_file_names_c() {
  --confined_scopes;
}

bool IsInsideTree(const path_c& _path) {
  path_c normalized(_path);
  normalized.Normalize();
  const std::string text = normalized.GetStdString();
  if (!text.empty() && text[0] == '\\')
    return false;
  if (text.find(':') != std::string::npos)
    return false;
  size_t depth = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos)
      end = text.size();
    const size_t length = end - start;
    const bool dots_only = length > 0 && text.find_first_not_of('.', start) >= end;
    if (dots_only) {
      const size_t climbs = length - 1;
      if (climbs > depth)
        return false;
      depth -= climbs;
    } else if (length > 0) {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

bool IsInsideDataTree(const path_c& _path) {
  if (!IsInsideTree(_path))
    return false;
  path_c canonical(_path);
  canonical.MakeCanonical();
  const std::string text = canonical.GetStdString();
  const std::string folder = data_folder_name;
  return text.size() > folder.size() + 1 && text.compare(0, folder.size(), folder) == 0 &&
         text[folder.size()] == '\\';
}

void CheckGameFilePath(const path_c& _full_path) {
  if (!IsHeldToDataTree(_full_path) || IsInsideDataTree(_full_path))
    return;
  throw file_error_c(_full_path, file_error_c::cause_does_not_exist);
}

game_own_file_c::game_own_file_c(const char* _name) : below(top_own_file), name(MakeCanonicalPath(_name)) {
  top_own_file = this;
}

game_own_file_c::~game_own_file_c() {
  top_own_file = below;
}

std::string file_identity_t::GetText() const {
  return std::to_string(device) + ":" + std::to_string(inode) + ":" + member;
}

std::unique_ptr<input_file_c> OpenInputFile(const char* _name) {
  const path_c path = MakeFullPath(_name);
  CheckGameFilePath(path);
  input_access_c* reader = input_access_c::GetTop();
  if (reader == nullptr)
    throw file_error_c(path, file_error_c::cause_unspecified, "No file reader");
  return reader->Open(path.GetData());
}

uint QueryFileSize(const char* _name) {
  return OpenInputFile(_name)->GetSize();
}

file_identity_t IdentifyFile(const char* _name) {
  return OpenInputFile(_name)->GetIdentity();
}

std::string FileKey(const char* _name) {
  const char* name = _name != nullptr ? _name : "";
  try {
    return "file " + IdentifyFile(name).GetText();
  } catch (const file_error_c&) {
    return "name " + MakeCanonicalPath(name).GetStdString();
  }
}

// The disk reader and the disk writer live at the bottom of the stacks from
// static initialisation to process exit. They are defined in the file that
// defines the stacks, so linking anything that reads or writes a file links
// them in too.
namespace {
ill_access_c disk_reader;
oll_access_c disk_writer;
} // namespace
