/*
 * Keeps the list of geometry records and hands them out as handles. Static definitions without a
 * vertex shader are shared by key and counted, while the others get a record of their own that
 * dies on release. Around a device reset the buffers are dropped and refilled, but the records
 * stay where they are, so handles held by meshes remain valid.
 */
#include "renderer/d3d_renderer.h"

#include <algorithm>

#include "renderer/d3d_error.h"
#include "renderer/d3d_geometry.h"
#include "renderer/resource_list.h"

geometry_handle_c* d3d_renderer_c::AcquireGeometry(const geometry_def_c& _definition)
{
  string_c key = _definition.GetKey();
  bool shared = !_definition.dynamic && !_definition.vertex_shader;
  if (shared)
    if (d3d_geometry_c* record = FindSharedRecord(geometries, key))
      return record;
  if (!device)
    throw d3d_error_c(d3d_error_c::create_geometry);
  _definition.Weld();
  bool software = NeedsSoftwareProcessing(_definition.vertex_shader, _definition.morph, _definition.weight_map_count != 0,
                                          _definition.weight_map_count);
  auto* record = new d3d_geometry_c(device.get(), key, _definition, software);
  record->count = 1;
  geometries.push_back(record);
  return record;
}

void d3d_renderer_c::ReleaseGeometry(geometry_handle_c* _geometry)
{
  auto* record = static_cast<d3d_geometry_c*>(_geometry);
  auto it = std::find(geometries.begin(), geometries.end(), record);
  // A handle the list does not hold (released at once, or from another
  // renderer) is left alone.
  if (!record || it == geometries.end())
    return;
  // A shared record only loses a count and stays in the list, even at 0, until PurgeGeometries
  // runs.
  if (record->definition.dynamic || record->definition.vertex_shader) {
    geometries.erase(it);
    delete record;
  } else
    --record->count;
}

void d3d_renderer_c::UpdateGeometry(geometry_handle_c* _geometry)
{
  auto* record = static_cast<d3d_geometry_c*>(_geometry);
  // Records that are not dynamic ignore the call.
  if (record && record->definition.dynamic)
    record->Refill();
}

void d3d_renderer_c::RebuildGeometry(geometry_handle_c* _geometry)
{
  auto* record = static_cast<d3d_geometry_c*>(_geometry);
  if (!record)
    return;
  // The fresh contents are assigned into the old record rather than replacing it, so its address,
  // which is the handle, does not change.
  d3d_geometry_c fresh(record->device, record->key, record->definition, record->software_processing);
  // The assignment overwrites the count along with the rest, so the number of holders is saved and
  // put back.
  int count = record->count;
  *record = fresh;
  record->count = count;
}

void d3d_renderer_c::PurgeGeometries() { PurgeUnreferencedRecords(geometries); }

void d3d_renderer_c::CreateBuiltinGeometries()
{
  // These two live outside the list, so releasing, refilling and deleting each handle them
  // separately.
  sprite_geometry = new d3d_geometry_c(device.get(), "Sprite Geometry", MakeSpriteGeometryDef(), false);
  sky_box_geometry = new d3d_geometry_c(device.get(), "Sky Box Geometry", MakeSkyBoxGeometryDef(), false);
}

void d3d_renderer_c::ReleaseGeometryBuffers()
{
  for (d3d_geometry_c* geometry : geometries)
    geometry->ReleaseBuffers();
  for (d3d_geometry_c* geometry : {sprite_geometry, sky_box_geometry})
    if (geometry)
      geometry->ReleaseBuffers();
}

void d3d_renderer_c::RefillGeometries()
{
  for (d3d_geometry_c* geometry : geometries)
    geometry->Refill();
  for (d3d_geometry_c* geometry : {sprite_geometry, sky_box_geometry})
    if (geometry)
      geometry->Refill();
}

void d3d_renderer_c::DeleteGeometries()
{
  for (d3d_geometry_c* geometry : geometries)
    delete geometry;
  geometries.clear();
  delete sprite_geometry;
  delete sky_box_geometry;
  // Null pointers make a later release or refill pass over the built-in geometries.
  sprite_geometry = sky_box_geometry = nullptr;
}
