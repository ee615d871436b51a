/*
 * Exchanges a water's settings together with the scene library's water object, and sees to it that
 * loading ends with a visual. Serialize handles the settings first and the embedded water after
 * them; if none could be read, it creates one and fills it through ApplyToVisual. An embedded
 * water that was read is used as it is, without the settings being pushed into it. The visual
 * pointer and owns_visual belong together: both the destructor and a repeated load delete by that
 * flag.
 */
#include "scenefiles/water_object.h"

#include <vector>

#include "image/image.h"
#include "scene/water.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/map_record_loading.h"

water_object_c::~water_object_c()
{
  // Whoever takes over the water has to have owns_visual cleared, or it would be deleted twice.
  if (owns_visual)
    delete visual;
}

void water_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  // Only the position is taken back from the visual; the other settings are saved from the fields.
  if (!loading && visual != nullptr)
    position = visual->position;
  _saver.BeginChunk("prms");
  _saver.ExchangeString("name", name);
  ExchangeVector3(_saver, "posi", position);
  _saver.ExchangeData("exte", &extent, 4);
  static const char* const amplitude_tags[3] = {"wam1", "wam2", "wam3"};
  static const char* const length_tags[3] = {"wal1", "wal2", "wal3"};
  static const char* const velocity_tags[3] = {"wa1V", "wa2V", "wa3V"};
  // The waves are stored by kind, not by wave: three amplitudes, then three lengths, then three
  // velocities.
  for (int i = 0; i < 3; ++i)
    _saver.ExchangeData(amplitude_tags[i], &wave_amplitudes[i], 4);
  for (int i = 0; i < 3; ++i)
    _saver.ExchangeData(length_tags[i], &wave_lengths[i], 4);
  for (int i = 0; i < 3; ++i)
    ExchangeVector3(_saver, velocity_tags[i], wave_velocities[i]);
  _saver.ExchangeFileName("geoM", geography_map);
  _saver.ExchangeFileName("refM", reflection_map);
  _saver.ExchangeFileName("cauM", caustic_maps);
  ExchangeBool(_saver, "hiQU", caustic_high_quality);
  ExchangeBool(_saver, "biDI", caustic_bidirectional);
  _saver.ExchangeData("mfps", &caustic_fps, 4);
  _saver.ExchangeData("bord", &border, 4);
  _saver.ExchangeData("intE", &caustic_intensity, 4);
  _saver.ExchangeData("caMS", &caustic_scale, 4);
  ExchangeBool(_saver, "fixe", fixed);
  _saver.ExchangeData("viRa", &visibility_range, 4);
  _saver.ExchangeData("grid", &grid, 4);
  water_c* read = nullptr;
  if (loading)
    read = ReadEmbeddedRecordObject<water_c>(
        _saver, _renderer, [](ifs_file_c& _block, renderer_c* _r) { return water_c::Read(_block, _r); },
        "Engine nie potrafił wczytać wody.\n.");
  else
    WriteEmbeddedRecordObject(_saver, visual);
  _saver.BeginChunk("prms");
  SerializeParameterList(parameters, _saver);
  _saver.EndChunk();
  _saver.EndChunk();
  if (!loading)
    return;
  // A second load into the same record replaces the water, so an owned old one is freed first.
  if (owns_visual)
    delete visual;
  visual = read;
  // Set before the null check, so it also covers the water created below.
  owns_visual = true;
  if (visual == nullptr) {
    visual = new water_c(name.GetData(), _renderer);
    ApplyToVisual();
  }
}

void water_object_c::ApplyToVisual()
{
  if (visual == nullptr)
    return;
  visual->position = position;
  try {
    visual->SetExtent(extent);
    for (uint32 i = 0; i < 3; ++i)
      visual->SetWaveAmplitude(i, wave_amplitudes[i]);
    for (uint32 i = 0; i < 3; ++i)
      visual->SetWaveLength(i, wave_lengths[i]);
    for (uint32 i = 0; i < 3; ++i)
      visual->SetWaveVelocity(i, wave_velocities[i]);
    visual->SetBorder(border);
    visual->SetCausticIntensity(caustic_intensity);
    visual->SetCausticScale(caustic_scale);
    visual->SetVisibilityRange(visibility_range);
    visual->SetGrid(grid);
    if (fixed)
      visual->Fix();
    else
      visual->Unfix();
    // The maps come last, so a file that fails leaves the plain settings above applied. An empty
    // name skips its map and leaves the visual's current one.
    if (geography_map.GetLength() > 0)
      visual->SetGeographyMap(image_c(geography_map.GetData()));
    if (reflection_map.GetLength() > 0)
      visual->SetReflectionMap(reflection_map.GetData());
    if (caustic_maps.GetLength() > 0) {
      const std::vector<string_c> paths = SplitFileSequence(caustic_maps);
      // These pointers refer into the strings of paths, which must stay alive and unchanged until
      // SetCausticMap returns.
      std::vector<const char*> texts;
      for (const string_c& path : paths)
        texts.push_back(path.GetData());
      // The scene library's caustic sequence always loops forward; the
      // bidirectional flag stays in the record.
      visual->SetCausticMap(texts, caustic_fps);
    }
  } catch (const file_error_c& error) {
    ShowMissingFileMessage(error, false);
  }
}
