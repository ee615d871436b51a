#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/path.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/lightwave/lws_records.h"
#include "scenefiles/token_reader.h"

class channel_animation_c;
class renderer_c;
class scene_c;

// What the two LightWave scene readers (text versions 3 and 1) share: the
// word scanner over the file, the file's folder made current while the
// reader lives, the frame settings, the current items, and the keywords whose
// meaning is the same in both versions. Each version adds its own keywords
// and its own form of animated values (ReadValue).
//
// Keywords are compared byte for byte; a keyword whose current item is
// missing acts as an unknown word, so its arguments are skipped word by word
// by the reading loop, except where a handler reads its value first.
class lws_reader_base_c {
public:
  lws_reader_base_c(const lws_reader_base_c&) = delete;
  lws_reader_base_c& operator=(const lws_reader_base_c&) = delete;

  // Scene files that name other scene files ("<file>" objects) nest at most
  // this deep.
  static constexpr int max_nesting = 16;
  // Degrees to radians, as the files' angle values are scaled.
  static constexpr float degrees_factor = 0.017453292f;

protected:
  // Opens the scanner on the file and makes the file's folder current.
  explicit lws_reader_base_c(const ifs_file_c& _file);
  // Restores the previous folder.
  ~lws_reader_base_c() noexcept(false) = default;

  // Marks the file as being read for the life of the guard. A file that is
  // already being read further up (a scene that names itself, or a circle of
  // scenes) or a nesting deeper than max_nesting raises file_error_c cause
  // 12 with the file's path, instead of recursing without end.
  class nesting_guard_c {
  public:
    explicit nesting_guard_c(const string_c& _path);
    ~nesting_guard_c();
    nesting_guard_c(const nesting_guard_c&) = delete;
    nesting_guard_c& operator=(const nesting_guard_c&) = delete;
  };

  // Keyword tables: the handler of each word.
  template <typename reader_t>
  using keywords_t = std::unordered_map<std::string_view, void (reader_t::*)()>;

  // The reader's own keywords joined with those both versions read alike.
  template <typename reader_t>
  static keywords_t<reader_t> MakeKeywords(
      std::initializer_list<std::pair<const std::string_view, void (reader_t::*)()>> _own)
  {
    keywords_t<reader_t> keywords(_own);
    for (const auto& [word, read] : GetSharedKeywords()) keywords.emplace(word, read);
    return keywords;
  }

  // Runs the handler of every keyword up to the end of the text.
  template <typename reader_t>
  void ReadKeywords(const keywords_t<reader_t>& _keywords)
  {
    string_c word;
    while (tokens.TryReadWord(word)) {
      const auto found = _keywords.find(word.GetData());
      if (found != _keywords.end()) (static_cast<reader_t*>(this)->*found->second)();
    }
  }

  // The pass over the words into the scene, with the file marked as being
  // read, then the time range.
  template <typename reader_t>
  void ReadScene(scene_c* _scene, renderer_c* _renderer, const keywords_t<reader_t>& _keywords)
  {
    const nesting_guard_c guard(path);
    scene = _scene;
    renderer = _renderer;
    ReadKeywords(_keywords);
    ApplyTimeRange();
  }

  // A value, or an envelope bound to _target on _owner, in the version's
  // form; the result is the number of controllers bound.
  virtual int ReadValue(float& _target, channel_animation_c* _owner, float _factor) = 0;
  // Appends an item record for a new light and makes it current.
  virtual void AddItem(entity_c* _entity) = 0;
  // No item record is current any more.
  virtual void ClearItem() = 0;

  // file_error_c cause 12 "Invalid file data" with the scene's path.
  [[noreturn]] void Refuse() const;
  // The next word must be _word, else cause 12.
  void Expect(const char* _word);
  // A count of entries of at least _words_per_entry words each; a count
  // that more than the text could hold raises cause 12 before anything is
  // made for it. Counts below 0 are returned for the caller's own rule.
  int ReadCount(int _words_per_entry);
  // Reads words up to and including _word.
  void SkipPast(const char* _word);
  void SkipPastIgnoringCase(const char* _word);
  // The rest of the line, a file name (refused with a NUL in it), with
  // slashes made backslashes.
  string_c ReadPath();
  // Only the file name of a path: the text after the last backslash or
  // colon.
  static string_c GetFileName(const string_c& _path);
  // The full path of an image the scene names (ResolveContentPath from the
  // scene's folder): LightWave names files from its content folder.
  path_c ResolveImagePath(const string_c& _name) const;
  // Gives the scene the map of the image the scene names (background or
  // foreground setter).
  void SetSceneMap(void (scene_c::*_set)(const char*), const string_c& _name);

  // Time range of the scene from the frame settings read.
  void ApplyTimeRange();
  // The keywords whose words and meaning are the same in both versions.
  static const keywords_t<lws_reader_base_c>& GetSharedKeywords();
  // Appends the line "[scene] [item] [comment] error" to the renderer's log.
  void LogCommentError(const char* _item, const string_c& _comment, const std::string& _error) const;

  // --- Keywords of both versions.
  void ReadFirstFrame();
  void ReadLastFrame();
  void ReadFrameStep();
  void ReadFramesPerSecond();

  void ReadPivotRotation();
  void ReadObjectDissolve();
  void ReadDistanceDissolve();
  void ReadMaxDissolveDistance();
  void ReadUnaffectedByFog();
  void ReadUnseenByRays();
  void ReadUnseenByCamera();
  void ReadShadowOptions();

  void ReadBoneRestPosition();
  void ReadBoneRestDirection();
  void ReadBoneRestLength();

  void ReadAddLight();
  void ReadLightName();
  void ReadLightIntensity();
  void ReadConeAngle();
  void ReadEdgeAngle();
  // 1 point, 2 spot, anything else distant.
  void ReadLightType();
  void ReadShadowType();
  // A non-zero value makes the current light's flare with the ring colour
  // given as 0xRRGGBB.
  void ReadLensFlare(uint _ring_rgb);
  void ReadFlareIntensity();
  void ReadFlareNominalDistance();
  void ReadFlareDissolve();
  void ReadLensFlareFade();
  void ReadLensFlareOptions();
  void ReadFlareRingSize();
  void ReadFlareDistortFactor();
  void ReadFlareStarFilter();
  // The flare's bank := value × _factor.
  void ReadFlareRotationAngle(float _factor);
  void ReadFlareRandStreakInt();
  void ReadFlareRandStreakDens();
  void ReadFlareRandStreakSharp();

  void ReadZoomFactor();

  void ReadEnableLensFlares();
  void ReadAmbientIntensity();
  void ReadFogType();
  void ReadFogMinDistance();
  void ReadFogMaxDistance();
  void ReadBackdropFog();
  void ReadFGDissolve();
  void ReadGlowEffect();
  void ReadGlowIntensity();
  void ReadRayTraceEffects();

  token_reader_c tokens;
  directory_cache_c directory;
  string_c path;
  // Bytes of text, the bound of every count read.
  uint text_size;

  // During Read.
  scene_c* scene = nullptr;
  renderer_c* renderer = nullptr;
  float first_frame = 0.0f;
  float last_frame = 0.0f;
  float frame_step = 1.0f;
  float frame_rate = 30.0f;
  bool lens_flares_enabled = true;
  null_object_c* current_object = nullptr;
  entity_c* current_entity = nullptr;
  bone_c* current_bone = nullptr;
  light_c* current_light = nullptr;
  lws_light_t* current_light_record = nullptr;
  camera_c* current_camera = nullptr;
  lws_lights_t lights;
  lws_cameras_t cameras;
};
