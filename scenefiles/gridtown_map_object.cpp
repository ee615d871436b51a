/*
 * Moves a placed map, its area grid and its user parameters through one chunk, the same calls
 * serving both directions. ExchangeArea handles the grid apart, because its size depends on the
 * two numbers before it: saving fits the list to them, loading checks them against the chunk
 * before allocating.
 */
#include "scenefiles/gridtown_map_object.h"

#include <algorithm>

#include "foundation/file_error.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"

void gridtown_map_object_c::Serialize(CChunkSaver& _saver, renderer_c*)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  if (!loading && visual != nullptr) {
    position = visual->position;
    rotation = visual->rotation;
    scale = visual->scale;
  }
  _saver.BeginChunk("prms");
  _saver.ExchangeString("name", name);
  ExchangeVector3(_saver, "posi", position);
  ExchangeEuler(_saver, "rota", rotation);
  ExchangeVector3(_saver, "scal", scale);
  _saver.ExchangeFileName("gtma", map_file);
  ExchangeArea(_saver);
  _saver.BeginChunk("prms");
  SerializeParameterList(parameters, _saver);
  _saver.EndChunk();
  _saver.EndChunk();
}

void gridtown_map_object_c::ExchangeArea(CChunkSaver& _saver)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  _saver.ExchangeData("areW", &area_width, 4);
  _saver.ExchangeData("areH", &area_height, 4);
  if (!loading) {
    // A negative side counts as 0, so no record is written for it; 3 × 5 gives 15 values, 60
    // bytes. Both sides are widened first, so the product is not formed in int.
    const uint64 count = static_cast<uint64>(std::max(area_width, 0)) * static_cast<uint64>(std::max(area_height, 0));
    if (count != 0) {
      // The record always holds the whole grid, zeros where the list is short.
      area.resize(static_cast<size_t>(count));
      _saver.ExchangeData("area", area.data(), static_cast<int>(count * 4));
    }
    return;
  }
  // The size comes from the file: it must be a grid, and the grid must be
  // stored, before anything is allocated for it.
  if (area_width < 0 || area_height < 0)
    throw file_error_c(_saver.GetPath(), file_error_c::cause_invalid_data);
  const uint64 bytes = static_cast<uint64>(area_width) * static_cast<uint64>(area_height) * 4;
  area.clear();
  if (bytes == 0)
    return;
  // A 60000 × 60000 grid would ask for 14.4 billion bytes; a smaller chunk refuses it here, before
  // the allocation.
  if (bytes > _saver.GetChunkSize())
    throw file_error_c(_saver.GetPath(), file_error_c::cause_invalid_data);
  area.assign(static_cast<size_t>(bytes / 4), 0);
  // A short record is refused like an absent one: a 10 × 10 grid needs 400 bytes found.
  if (!_saver.ExchangeData("area", area.data(), static_cast<int>(bytes)) ||
      static_cast<uint64>(_saver.GetFoundSize()) < bytes)
    throw file_error_c(_saver.GetPath(), file_error_c::cause_invalid_data);
}
