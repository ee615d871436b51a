/*
 * Carries a forest's settings and its embedded visual through one chunk, in the same record order
 * for saving and loading. On loading, the visual is replaced by the embedded forest, and the
 * settings just read are not pushed into it. When no forest could be read, a new one is built and
 * ApplyToVisual fills it from the settings.
 */
#include "scenefiles/forest_object.h"

#include "image/image.h"
#include "scene/forest.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/map_record_loading.h"

forest_object_c::~forest_object_c()
{
  if (owns_visual)
    delete visual;
}

void forest_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  // The position alone is taken back from the visual; the other records are written from the
  // fields as they stand.
  if (!loading && visual != nullptr)
    position = visual->position;
  _saver.BeginChunk("prms");
  _saver.ExchangeString("name", name);
  ExchangeVector3(_saver, "posi", position);
  _saver.ExchangeData("exte", &extent, 4);
  _saver.ExchangeData("visr", &visibility_range, 4);
  _saver.ExchangeData("tden", &tree_density, 4);
  _saver.ExchangeFileName("denm", density_map);
  _saver.ExchangeData("wimi", &tree_width_min, 4);
  _saver.ExchangeData("wima", &tree_width_max, 4);
  _saver.ExchangeData("hemi", &tree_height_min, 4);
  _saver.ExchangeData("hema", &tree_height_max, 4);
  ExchangeVector3(_saver, "coli", tree_color_min);
  ExchangeVector3(_saver, "colx", tree_color_max);
  _saver.ExchangeFileName("colm", color_map);
  _saver.ExchangeData("spCo", &species_count, 4);
  ExchangeBool(_saver, "stFo", is_static);
  if (!loading) {
    WriteEmbeddedRecordObject(_saver, visual);
    _saver.EndChunk();
    return;
  }
  forest_c* read = ReadEmbeddedRecordObject<forest_c>(
      _saver, _renderer, [](ifs_file_c& _block, renderer_c* _r) { return forest_c::Read(_block, _r); },
      "Engine nie potrafił wczytać lasu.\n");
  _saver.EndChunk();
  if (owns_visual)
    delete visual;
  visual = read;
  owns_visual = true;
  if (visual == nullptr) {
    // owns_visual is already set, so if ApplyToVisual throws on a bad density map the destructor
    // still frees this forest.
    visual = new forest_c(name.GetData(), _renderer);
    ApplyToVisual();
  }
}

void forest_object_c::ApplyToVisual()
{
  if (visual == nullptr)
    return;
  visual->position = position;
  visual->SetExtent(extent);
  // An empty path skips the call, so a map the visual was given earlier is not cleared here.
  if (color_map.GetLength() > 0)
    visual->SetColorMap(color_map.GetData());
  visual->SetFlag(forest_fixed, is_static);
  visual->SetVisibilityRange(visibility_range);
  visual->SetTreeDensity(tree_density);
  // A forest without a density map has none to load, as for the colour map.
  if (density_map.GetLength() > 0)
    visual->SetTreeDensityMap(image_c(density_map.GetData()));
  visual->SetTreeWidth(tree_width_min, tree_width_max);
  visual->SetTreeHeight(tree_height_min, tree_height_max);
  visual->SetTreeColor(tree_color_min, tree_color_max);
  visual->SetTreeSpeciesCount(static_cast<uint32>(species_count));
}
