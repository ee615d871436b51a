/*
 * Lends the mission's footprint to the game-object manager for the length of one command, and
 * weighs a scene document so that a command can charge it.
 */
#include "app/mission_footprint.h"

#include "app/mission.h"
#include "scene/forest.h"
#include "scene/node_bytes.h"
#include "scene/water.h"
#include "scenefiles/scene_document.h"
#include "world/gom.h"

command_footprint_c::command_footprint_c(lua_State* _state, mission_c& _mission)
    : footprint(_mission.GetFootprint()), charger(footprint, mission_c::GetCommandName(_state)),
      gom(_mission.GetGameObjectManager()), gom_footprint(gom != nullptr ? gom->GetFootprint() : nullptr)
{
  // The initializer list has already read the manager's previous footprint; the destructor puts
  // that one back, so nested holds must end in reverse order.
  if (gom != nullptr)
    gom->SetFootprint(&footprint);
}

command_footprint_c::~command_footprint_c()
{
  if (gom != nullptr)
    gom->SetFootprint(gom_footprint);
}

size_t EstimateDocumentBytes(const scene_document_c& _document)
{
  size_t bytes = kept_record_bytes;
  for (const auto& document : _document.templates)
    bytes += kept_record_bytes + EstimateNodeBytes(document->GetVisual());
  for (const auto& instance : _document.instances)
    bytes += kept_record_bytes + EstimateNodeBytes(instance->visual);
  for (const auto& forest : _document.forests)
    bytes += kept_record_bytes + EstimateNodeBytes(forest->visual);
  for (const auto& water : _document.waters)
    bytes += kept_record_bytes + EstimateNodeBytes(water->visual);
  for (const auto& map : _document.gridtown_maps)
    bytes += kept_record_bytes + EstimateNodeBytes(map->visual);
  // Parameter objects count as bare records: a document holding only three of them weighs 128 + 3
  // * 128 = 512 bytes.
  bytes += _document.parameter_objects.size() * kept_record_bytes;
  return bytes;
}
