// Feeds arbitrary bytes to the editor-document readers as the whole file:
// the object document, the scene document and the scene's object list, by
// the input's first byte. Every file the document names is missing, so
// templates, models and maps fail as they would on a damaged data tree.
// What loads is saved and loaded again: the second load must hold as many
// layers, groups, models, instances and records as the first.
// Seeds: tests/fuzz/seeds/scene_documents (documents of every kind, saved).
#include "foundation/file_access.h"
#include "fuzz/fuzz_files.h"
#include "foundation/file_error.h"
#include "platform/message_box.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* document_path = "levels\\fuzz.doc";


class silent_sink_c : public message_box_sink_c {
public:
  void Show(const char*, const char*, message_box_kind_e) override {}
};

template <typename document_t, typename routine_t>
std::string Save(document_t& _document, routine_t _routine)
{
  CChunkSaver saver;
  saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0);
  _routine(_document, saver);
  const ofs_file_c& output = *saver.GetOutput();
  return std::string(reinterpret_cast<const char*>(output.GetData()), output.GetSize());
}

template <typename document_t, typename routine_t>
bool Load(document_t& _document, const std::string& _bytes, routine_t _routine)
{
  CChunkSaver saver;
  if (!saver.OpenBuffer(CChunkSaver::mode_load, _bytes.data(), static_cast<int>(_bytes.size())))
    return false;
  try {
    _routine(_document, saver);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void FuzzObjectDocument(const std::string& _bytes)
{
  const auto read = [](object_document_c& _document, CChunkSaver& _saver) { _document.Read(_saver, nullptr); };
  object_document_c document;
  if (!Load(document, _bytes, read))
    return;
  object_document_c again;
  if (!Load(again, Save(document, read), read) || again.layers.size() != document.layers.size() ||
      again.groups.size() != document.groups.size() || again.models.size() != document.models.size())
    std::abort();
}

void FuzzSceneDocument(const std::string& _bytes)
{
  const auto serialize = [](scene_document_c& _document, CChunkSaver& _saver) {
    _document.Serialize(_saver, nullptr);
  };
  scene_document_c document;
  if (!Load(document, _bytes, serialize))
    return;
  // Without template files no instance loads, so what loaded saves whole.
  scene_document_c again;
  if (!Load(again, Save(document, serialize), serialize) || again.instances.size() != document.instances.size() ||
      again.forests.size() != document.forests.size() || again.waters.size() != document.waters.size() ||
      again.gridtown_maps.size() != document.gridtown_maps.size() ||
      again.parameter_objects.size() != document.parameter_objects.size())
    std::abort();
}

void FuzzObjectList()
{
  scene_object_list_c list;
  try {
    list.Load(document_path);
  } catch (const file_error_c&) {
    return;
  }
  for (const scene_object_t& object : list.objects)
    if (object.template_index < 0 || static_cast<size_t>(object.template_index) >= list.templates.size())
      std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  if (_size == 0)
    return 0;
  static silent_sink_c sink;
  SetMessageBoxSink(&sink);
  fuzz_files_c reader;
  std::string& bytes = reader.files[document_path];
  bytes.assign(reinterpret_cast<const char*>(_data + 1), _size - 1);
  switch (_data[0] % 3) {
  case 0: FuzzObjectDocument(bytes); break;
  case 1: FuzzSceneDocument(bytes); break;
  default: FuzzObjectList(); break;
  }
  return 0;
}
