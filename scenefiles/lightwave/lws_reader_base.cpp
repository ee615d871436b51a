/*
 * Holds what scene readers share whatever the text version: word helpers that refuse malformed
 * data, a guard against scenes that load themselves, and keyword handlers. A handler reads its
 * words and writes to the scene or to the current object, bone, light or camera, and changes
 * nothing if the one it needs is missing. Values that may be animated go through the virtual
 * ReadValue, supplied by the derived reader. A flare lives in its light's record, where later
 * flare keywords find it. File order counts, since some handlers use values read earlier, such as
 * the frame step or the background colour.
 */
#include "scenefiles/lightwave/lws_reader_base.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_error.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scenefiles/content_path.h"
#include "scenefiles/lightwave/lws_assembly.h"

namespace {

// The scene files being read, outermost first.
std::vector<string_c>& FilesInProgress()
{
  // One list for the whole process, because a nested scene is read by another reader object that
  // must see the outer files. It has no lock, so scenes must be read on one thread at a time.
  static std::vector<string_c> files;
  return files;
}

bool IsWord(const string_c& _word, const char* _expected)
{
  // Exact, including case, unlike the string_c comparison used in SkipPastIgnoringCase.
  return std::strcmp(_word.GetData(), _expected) == 0;
}

} // namespace

// --- nesting_guard_c

lws_reader_base_c::nesting_guard_c::nesting_guard_c(const string_c& _path)
{
  std::vector<string_c>& files = FilesInProgress();
  // The whole list is searched, so a loop through other files (A loads B, B loads A) is caught as
  // well. Both tests come before the push: when a constructor throws, its destructor does not run,
  // and an entry already added would stay behind.
  if (std::find(files.begin(), files.end(), _path) != files.end())
    throw file_error_c(_path, file_error_c::cause_invalid_data, "Scene file includes itself");
  if (files.size() >= static_cast<size_t>(max_nesting))
    throw file_error_c(_path, file_error_c::cause_invalid_data, "Scene files nest too deeply");
  files.push_back(_path);
}

lws_reader_base_c::nesting_guard_c::~nesting_guard_c()
{
  // Guards end in the reverse order of their creation, so the last entry is this guard's own path.
  FilesInProgress().pop_back();
}

// --- lws_reader_base_c

lws_reader_base_c::lws_reader_base_c(const ifs_file_c& _file)
    : tokens(_file), directory(path_c(_file.GetPath())), path(_file.GetPath()), text_size(_file.GetRemaining())
{
}

void lws_reader_base_c::Refuse() const
{
  // Does not return, so callers carry on below it only with valid data.
  throw file_error_c(path, file_error_c::cause_invalid_data);
}

void lws_reader_base_c::Expect(const char* _word)
{
  // The word is consumed whether it matches or not; a mismatch ends the read.
  if (!IsWord(tokens.ReadWord(), _word)) Refuse();
}

// Rejects a count the text could not hold before a caller loops or allocates by it. With 100 bytes
// of text and 5 words per entry, 10 entries need 100 and pass, while 11 need 110, over the limit
// of 101, and are refused. The extra 1 is for the last word, which needs no separator. The product
// is formed in 64 bits so that a huge count cannot wrap. Zero and negative counts are returned as
// they are, for the caller to handle.
int lws_reader_base_c::ReadCount(int _words_per_entry)
{
  const int count = tokens.ReadInt();
  // Every word takes at least one character and one separator.
  if (count > 0 && static_cast<uint64>(count) * static_cast<uint64>(_words_per_entry) * 2 > uint64{text_size} + 1)
    Refuse();
  return count;
}

void lws_reader_base_c::SkipPast(const char* _word)
{
  // Consumes the word itself too. If it does not occur, the loop ends through the error raised at
  // the end of the text.
  while (!IsWord(tokens.ReadWord(), _word)) {
  }
}

void lws_reader_base_c::SkipPastIgnoringCase(const char* _word)
{
  // Relies on string_c's own comparison to ignore case, so it must not be changed to IsWord.
  while (tokens.ReadWord() != _word) {
  }
}

string_c lws_reader_base_c::ReadPath()
{
  std::string line = tokens.ReadFileNameLine().GetStdString();
  // GetFileName looks for backslashes and colons only, so forward slashes have to be turned first.
  std::replace(line.begin(), line.end(), '/', '\\');
  return string_c(line);
}

string_c lws_reader_base_c::GetFileName(const string_c& _path)
{
  const std::string text = _path.GetStdString();
  // The colon covers a drive without a folder: "C:ship.lwo" gives "ship.lwo". Text without a
  // separator is returned whole, and text that ends in one gives an empty name.
  const size_t separator = text.find_last_of("\\:");
  return string_c(separator == std::string::npos ? text : text.substr(separator + 1));
}

path_c lws_reader_base_c::ResolveImagePath(const string_c& _name) const
{
  // Image names are resolved against the scene's own folder, obtained by cutting the scene's path
  // down.
  path_c folder(path);
  folder.Split(true, true, false, false);
  return ResolveContentPath(_name, folder);
}

void lws_reader_base_c::SetSceneMap(void (scene_c::*_set)(const char*), const string_c& _name)
{
  // Resolved first, so that the directory_cache_c object below is in force for the setter call
  // alone.
  const path_c image = ResolveImagePath(_name);
  // The path is whole: the map takes it as it stands.
  directory_cache_c as_named;
  (scene->*_set)(image.GetData());
}

void lws_reader_base_c::ApplyTimeRange()
{
  // Turns frames into seconds: with a rate of 30, frames 0 to 60 become 0 to 2. The scene's time
  // offset and looping flag are passed back as they are, so only the range changes.
  scene->SetTimeRange(scene->time_offset, first_frame / frame_rate, last_frame / frame_rate,
                      (scene->GetFlags() & scene_looping) != 0);
}

void lws_reader_base_c::LogCommentError(const char* _item, const string_c& _comment, const std::string& _error) const
{
  // Without a renderer there is no log, and the message is dropped.
  if (renderer == nullptr) return;
  renderer->Log(Format("[%s] [%s] [%s] %s", scene->name.GetData(), _item, _comment.GetData(), _error.c_str()).GetData());
}

const lws_reader_base_c::keywords_t<lws_reader_base_c>& lws_reader_base_c::GetSharedKeywords()
{
  // The Preview keywords share handlers with the plain ones, so whichever comes later in the file
  // decides the range and the step.
  static const keywords_t<lws_reader_base_c> keywords = {
      {"FirstFrame", &lws_reader_base_c::ReadFirstFrame},
      {"LastFrame", &lws_reader_base_c::ReadLastFrame},
      {"FrameStep", &lws_reader_base_c::ReadFrameStep},
      {"PreviewFirstFrame", &lws_reader_base_c::ReadFirstFrame},
      {"PreviewLastFrame", &lws_reader_base_c::ReadLastFrame},
      {"PreviewFrameStep", &lws_reader_base_c::ReadFrameStep},
      {"FramesPerSecond", &lws_reader_base_c::ReadFramesPerSecond},
      {"PivotRotation", &lws_reader_base_c::ReadPivotRotation},
      {"DistanceDissolve", &lws_reader_base_c::ReadDistanceDissolve},
      {"MaxDissolveDistance", &lws_reader_base_c::ReadMaxDissolveDistance},
      {"UnaffectedByFog", &lws_reader_base_c::ReadUnaffectedByFog},
      {"UnseenByRays", &lws_reader_base_c::ReadUnseenByRays},
      {"UnseenByCamera", &lws_reader_base_c::ReadUnseenByCamera},
      {"ShadowOptions", &lws_reader_base_c::ReadShadowOptions},
      {"BoneRestPosition", &lws_reader_base_c::ReadBoneRestPosition},
      {"BoneRestDirection", &lws_reader_base_c::ReadBoneRestDirection},
      {"BoneRestLength", &lws_reader_base_c::ReadBoneRestLength},
      {"AddLight", &lws_reader_base_c::ReadAddLight},
      {"LightName", &lws_reader_base_c::ReadLightName},
      {"LightType", &lws_reader_base_c::ReadLightType},
      {"ShadowType", &lws_reader_base_c::ReadShadowType},
      {"FlareIntensity", &lws_reader_base_c::ReadFlareIntensity},
      {"FlareNominalDistance", &lws_reader_base_c::ReadFlareNominalDistance},
      {"FlareDissolve", &lws_reader_base_c::ReadFlareDissolve},
      {"LensFlareFade", &lws_reader_base_c::ReadLensFlareFade},
      {"LensFlareOptions", &lws_reader_base_c::ReadLensFlareOptions},
      {"FlareRingSize", &lws_reader_base_c::ReadFlareRingSize},
      {"FlareDistortFactor", &lws_reader_base_c::ReadFlareDistortFactor},
      {"FlareStarFilter", &lws_reader_base_c::ReadFlareStarFilter},
      {"FlareRandStreakInt", &lws_reader_base_c::ReadFlareRandStreakInt},
      {"FlareRandStreakDens", &lws_reader_base_c::ReadFlareRandStreakDens},
      {"FlareRandStreakSharp", &lws_reader_base_c::ReadFlareRandStreakSharp},
      {"ZoomFactor", &lws_reader_base_c::ReadZoomFactor},
      {"FogType", &lws_reader_base_c::ReadFogType},
      {"BackdropFog", &lws_reader_base_c::ReadBackdropFog},
      {"FGDissolve", &lws_reader_base_c::ReadFGDissolve},
      {"GlowEffect", &lws_reader_base_c::ReadGlowEffect},
      {"GlowIntensity", &lws_reader_base_c::ReadGlowIntensity},
      {"RayTraceEffects", &lws_reader_base_c::ReadRayTraceEffects},
  };
  return keywords;
}

// --- Frames.

void lws_reader_base_c::ReadFirstFrame()
{
  // Stored as a float so that the division in ApplyTimeRange keeps fractions: frame 10 at a rate
  // of 25 is 0.4 seconds, not 0.
  first_frame = static_cast<float>(tokens.ReadInt());
}

void lws_reader_base_c::ReadLastFrame()
{
  last_frame = static_cast<float>(tokens.ReadInt());
}

void lws_reader_base_c::ReadFrameStep()
{
  // Has an effect only on a FramesPerSecond that follows it.
  frame_step = static_cast<float>(tokens.ReadInt());
}

// A step of 2 and 30 frames per second give a rate of 60, so frame 60 falls at 1 second. A
// FrameStep read afterwards does not correct the rate.
void lws_reader_base_c::ReadFramesPerSecond()
{
  // The step read so far scales the rate, although keys are in seconds:
  // stored scenes are timed by this rule.
  frame_rate = tokens.ReadFloat() * frame_step;
}

// --- Objects and entities.

void lws_reader_base_c::ReadPivotRotation()
{
  if (current_entity == nullptr) return;
  current_entity->SetPivotRotation(tokens.ReadAngles());
}

void lws_reader_base_c::ReadObjectDissolve()
{
  if (current_object == nullptr) return;
  // The field is passed by reference together with its owner, because an envelope with several
  // keys is bound to the field instead of being stored as one number.
  ReadValue(current_object->dissolve, current_object, 1.0f);
}

void lws_reader_base_c::ReadDistanceDissolve()
{
  if (current_object == nullptr) return;
  if (tokens.ReadInt() != 0) current_object->SetFlags(object_distance_dissolve);
}

void lws_reader_base_c::ReadMaxDissolveDistance()
{
  if (current_object == nullptr) return;
  // The file gives just the far distance, so the near one is fixed at 0.
  current_object->SetDistanceDissolve(0.0f, tokens.ReadFloat());
}

void lws_reader_base_c::ReadUnaffectedByFog()
{
  // The keyword states the opposite of the flag: a nonzero value clears it, and 0 leaves it alone.
  // The word is read before the object is tested, so it is consumed even with no object current.
  // The two handlers below work the same way.
  const int value = tokens.ReadInt();
  if (current_object != nullptr && value != 0) current_object->ClearFlags(object_affected_by_fog);
}

void lws_reader_base_c::ReadUnseenByRays()
{
  const int value = tokens.ReadInt();
  if (current_object != nullptr && value != 0) current_object->ClearFlags(object_ray_testable);
}

void lws_reader_base_c::ReadUnseenByCamera()
{
  const int value = tokens.ReadInt();
  if (current_object != nullptr && value != 0) current_object->ClearFlags(object_visible);
}

void lws_reader_base_c::ReadShadowOptions()
{
  if (current_object == nullptr) return;
  // Only the bit of value 2 counts: 2 and 3 turn casting on, 1 does not. The flag is not cleared
  // here.
  if ((tokens.ReadInt() & 2) != 0) current_object->SetFlags(object_shadow_casting);
}

// --- Bones.

void lws_reader_base_c::ReadBoneRestPosition()
{
  if (current_bone == nullptr) return;
  current_bone->rest_position = tokens.ReadVector();
}

void lws_reader_base_c::ReadBoneRestDirection()
{
  if (current_bone == nullptr) return;
  const vector3_c angles = tokens.ReadAngles();
  current_bone->rest_rotation = euler_c(angles.x, angles.y, angles.z);
}

void lws_reader_base_c::ReadBoneRestLength()
{
  if (current_bone == nullptr) return;
  const float length = tokens.ReadFloat();
  // Zero, negative and NaN lengths all become 0, so the stored length is not below zero.
  current_bone->rest_length = length > 0.0f ? length : 0.0f;
}

// --- Lights.

void lws_reader_base_c::ReadAddLight()
{
  // Ends the previous light's turn before the next is named. Clearing the record also stops flare
  // keywords from reaching the old light's flare, and ClearItem lets the derived reader drop its
  // own item pointer.
  current_light = nullptr;
  current_light_record = nullptr;
  current_entity = nullptr;
  ClearItem();
}

void lws_reader_base_c::ReadLightName()
{
  const string_c name = tokens.ReadLine();
  // The record owns the light; current_light and current_entity only point to it. Flare keywords
  // go through the record, so it is made current along with the light.
  lws_light_t& record = lights.emplace_back();
  record.light = lws_owned_c<light_c>(new light_c(name.GetData()));
  current_light = record.light.Get();
  current_light_record = &record;
  current_entity = current_light;
  AddItem(current_light);
}

void lws_reader_base_c::ReadLightIntensity()
{
  if (current_light == nullptr) return;
  ReadValue(*current_light->GetChannel(light_c::intensity_channel), current_light, 1.0f);
}

void lws_reader_base_c::ReadConeAngle()
{
  if (current_light == nullptr) return;
  // The file gives degrees; the factor converts them to the unit the channel holds.
  ReadValue(*current_light->GetChannel(light_c::cone_angle_channel), current_light, degrees_factor);
}

void lws_reader_base_c::ReadEdgeAngle()
{
  if (current_light == nullptr) return;
  ReadValue(*current_light->GetChannel(light_c::cone_edge_angle_channel), current_light, degrees_factor);
}

void lws_reader_base_c::ReadLightType()
{
  if (current_light == nullptr) return;
  switch (tokens.ReadInt()) {
  case 1: current_light->SetType(light_point); break;
  case 2: current_light->SetType(light_spot); break;
  // Takes in every number other than 1 and 2, so an unknown type becomes a distant light.
  default: current_light->SetType(light_distant); break;
  }
}

void lws_reader_base_c::ReadShadowType()
{
  const int type = tokens.ReadInt();
  // Types other than 1 leave the shadow flag untouched.
  if (current_light != nullptr && type == 1) current_light->SetFlags(light_produce_shadows);
}

// --- Lens flares.

void lws_reader_base_c::ReadLensFlare(uint _ring_rgb)
{
  // Read before the tests, so the word is consumed even if no flare is made. EnableLensFlares
  // works only forward: switching it off later does not remove flares already created.
  const int enabled = tokens.ReadInt();
  if (enabled == 0 || current_light == nullptr || current_light_record == nullptr || !lens_flares_enabled) return;
  auto definition = std::make_unique<flare_def_c>();
  // The light's colour is copied as it is now, so a LightColor that follows LensFlare does not
  // reach the flare.
  definition->color = current_light->GetColor();
  definition->glow_color = current_light->GetColor();
  definition->ring_color = ColorFromRgb(_ring_rgb);
  // A light called "Key" gets the flare "Key:Flare". Flare and definition are stored together in
  // the record, and a second LensFlare for the same light replaces both.
  current_light_record->flare =
      lws_owned_c<flare_c>(new flare_c((current_light->name + ":Flare").GetData(), renderer));
  current_light_record->flare_def = std::move(definition);
}

namespace {

// Folds "no light" and "light without a flare" into one null, so handlers need a single test.
flare_c* FlareOf(lws_light_t* _record)
{
  return _record != nullptr ? _record->flare.Get() : nullptr;
}

flare_def_c* FlareDefinitionOf(lws_light_t* _record)
{
  return _record != nullptr ? _record->flare_def.get() : nullptr;
}

} // namespace

void lws_reader_base_c::ReadFlareIntensity()
{
  flare_c* flare = FlareOf(current_light_record);
  if (flare == nullptr) return;
  // The flare, not its light, is the owner, so an envelope here animates the flare.
  ReadValue(flare->intensity, flare, 1.0f);
}

void lws_reader_base_c::ReadFlareNominalDistance()
{
  flare_c* flare = FlareOf(current_light_record);
  if (flare == nullptr) return;
  flare->SetNominalDistance(tokens.ReadFloat());
}

void lws_reader_base_c::ReadFlareDissolve()
{
  flare_c* flare = FlareOf(current_light_record);
  if (flare == nullptr) return;
  ReadValue(flare->dissolve, flare, 1.0f);
}

void lws_reader_base_c::ReadLensFlareFade()
{
  flare_c* flare = FlareOf(current_light_record);
  if (flare == nullptr) return;
  // The bits are independent: 6 is 2 + 4 and sets fading with distance and off screen. Bits
  // outside these four are ignored.
  const int bits = tokens.ReadInt();
  if ((bits & 0x02) != 0) flare->SetFlags(flare_fade_with_distance);
  if ((bits & 0x04) != 0) flare->SetFlags(flare_fade_off_screen);
  if ((bits & 0x08) != 0) flare->SetFlags(flare_fade_behind_objects);
  if ((bits & 0x10) != 0) flare->SetFlags(flare_fade_in_fog);
}

void lws_reader_base_c::ReadLensFlareOptions()
{
  // The options are applied to the whole record, so both the flare and its definition must exist
  // first.
  if (FlareOf(current_light_record) == nullptr || FlareDefinitionOf(current_light_record) == nullptr) return;
  ApplyFlareOptions(*current_light_record, tokens.ReadInt());
}

void lws_reader_base_c::ReadFlareRingSize()
{
  flare_def_c* definition = FlareDefinitionOf(current_light_record);
  if (definition == nullptr) return;
  definition->ring_size = tokens.ReadFloat();
}

void lws_reader_base_c::ReadFlareDistortFactor()
{
  flare_c* flare = FlareOf(current_light_record);
  // The factor counts only if the record already has its distortion set when this keyword is read.
  if (flare == nullptr || !current_light_record->distortion) return;
  flare->SetDistortionFactor(tokens.ReadFloat());
}

void lws_reader_base_c::ReadFlareStarFilter()
{
  flare_def_c* definition = FlareDefinitionOf(current_light_record);
  if (definition == nullptr) return;
  // An even count gives as many secondary rays as primary ones: 4 becomes 4 and 4. An odd count is
  // rounded up and gets no secondary rays: 5 becomes 6 and 0. The 64-bit type keeps the addition
  // of 1 from overflowing at the largest int.
  const int64 count = tokens.ReadInt();
  const bool even = (count & 1) == 0;
  definition->primary_rays = static_cast<uint>(count + (even ? 0 : 1));
  definition->secondary_rays = even ? static_cast<uint>(count) : 0u;
}

void lws_reader_base_c::ReadFlareRotationAngle(float _factor)
{
  flare_c* flare = FlareOf(current_light_record);
  if (flare == nullptr) return;
  // The caller supplies the factor, as sign or unit can differ between versions of the format.
  ReadValue(flare->rotation.bank, flare, _factor);
}

void lws_reader_base_c::ReadFlareRandStreakInt()
{
  flare_def_c* definition = FlareDefinitionOf(current_light_record);
  if (definition == nullptr) return;
  definition->streak_brightness = tokens.ReadFloat();
}

void lws_reader_base_c::ReadFlareRandStreakDens()
{
  flare_def_c* definition = FlareDefinitionOf(current_light_record);
  if (definition == nullptr) return;
  // Fractions are cut off, so 12.9 gives 12 streaks.
  const float density = tokens.ReadFloat();
  // A count below 1 (or not a number) paints no streak; the cast of a value
  // beyond the integer range would be undefined.
  if (!(density >= 1.0f))
    definition->streaks = 0;
  else
    definition->streaks = density >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<uint>(density);
}

void lws_reader_base_c::ReadFlareRandStreakSharp()
{
  flare_def_c* definition = FlareDefinitionOf(current_light_record);
  if (definition == nullptr) return;
  // Thickness is the inverse of sharpness: a value of 2 gives 0.05, and a larger one gives thinner
  // streaks.
  definition->streak_thickness = 0.1f / tokens.ReadFloat();
}

// --- Cameras.

void lws_reader_base_c::ReadZoomFactor()
{
  if (current_camera == nullptr) return;
  ReadValue(current_camera->zoom, current_camera, 1.0f);
}

// --- The scene.

void lws_reader_base_c::ReadEnableLensFlares()
{
  // Consulted when a LensFlare keyword is read, so it governs only the lights that come after it.
  lens_flares_enabled = tokens.ReadInt() != 0;
}

void lws_reader_base_c::ReadAmbientIntensity()
{
  // The scene itself is the owner, so scene values can be animated like those of an item.
  ReadValue(scene->ambient_intensity, scene, 1.0f);
}

void lws_reader_base_c::ReadFogType()
{
  // Any nonzero type turns fog on; the kinds are not told apart here, and 0 does not turn it off.
  if (tokens.ReadInt() != 0) scene->SetFlags(scene_fog);
}

void lws_reader_base_c::ReadFogMinDistance()
{
  ReadValue(scene->fog.start, scene, 1.0f);
}

void lws_reader_base_c::ReadFogMaxDistance()
{
  ReadValue(scene->fog.end, scene, 1.0f);
}

void lws_reader_base_c::ReadBackdropFog()
{
  // Copies the background colour as it stands at this moment, so the backdrop must have been read
  // already. A fog colour read afterwards replaces the copy.
  if (tokens.ReadInt() != 0) scene->fog.color = scene->background_color;
}

void lws_reader_base_c::ReadFGDissolve()
{
  ReadValue(scene->foreground_dissolve, scene, 1.0f);
}

void lws_reader_base_c::ReadGlowEffect()
{
  if (tokens.ReadInt() != 0) scene->SetFlags(scene_glow);
}

void lws_reader_base_c::ReadGlowIntensity()
{
  ReadValue(scene->glow_intensity, scene, 1.0f);
}

void lws_reader_base_c::ReadRayTraceEffects()
{
  // Only the lowest bit is used: 1 and 3 turn shadows on, 2 does not.
  if ((tokens.ReadInt() & 1) != 0) scene->SetFlags(scene_shadows);
}
