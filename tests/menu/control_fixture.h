#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_source.h"
#include "audio/sound_system.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "menu/any_menu_control.h"
#include "menu/control_scene.h"
#include "menu/menu_message.h"
#include "support/recording_renderer.h"
#include "support/memory_access.h"

namespace menu_test {

// A scene that draws nothing and keeps what the control asked of it.
class recording_scene_c : public control_scene_c {
public:
  recording_scene_c(std::string _path, std::vector<std::string>* _log) : path(std::move(_path)), log(_log) {}

  void SetPlayRange(float _origin, float _start, float _end, bool _loop) override;
  float Advance(float _time, bool _children) override;
  void Prepare() override;
  void Render() override;
  void SetViewport(float _x, float _y, float _width, float _height) override;
  void SetClipPlanes(float _near, float _far) override;
  void SetAspect(float _aspect) override;
  void SetDissolve(float _dissolve) override;
  void SetDepthTest(bool _on) override;
  const char* Pick(float _x, float _y) override;

  std::string path;
  std::vector<std::string>* log;
  float origin = -1, start = -1, end = -1;
  bool loop = false;
  float advanced_to = -1;
  int prepares = 0;
  int renders = 0;
  float viewport[4] = {-1, -1, -1, -1};
  float near_plane = 0, far_plane = 0;
  float aspect = -1;
  float dissolve = -1;
  bool depth_test = true;
  // What Pick answers: the object under the pointer by region.
  struct pick_region_t {
    float x1, y1, x2, y2;
    std::string name;
  };
  std::vector<pick_region_t> objects;
  int picks = 0;
};

// A source that plays nothing and counts what it is asked.
class recording_source_c : public sound_source_c {
public:
  recording_source_c(sound_system_c* _system, std::string _path, std::vector<std::string>* _log)
      : sound_source_c(_system, 0), path(std::move(_path)), log(_log) {}
  sound_source_c* Clone() const override { return nullptr; }
  unsigned Read(void*, unsigned) override { return 0; }
  bool SetVolume(float _decibels) override;
  bool Play() override;
  int GetChannels() override { return 1; }
  int GetSampleRate() override { return 22050; }
  int GetBitsPerSample() override { return 16; }
  float GetDuration() override { return 0.0f; }

  std::string path;
  std::vector<std::string>* log;
};

class recording_sound_system_c : public sound_system_c {
public:
  recording_sound_system_c() : sound_system_c(0) {}
  ~recording_sound_system_c() override;
  sound_source_c* CreateStaticSource(const char* _path, int _flags) override;

  // "play <path>", "volume <path> <dB>"; "create <path> <flags>".
  std::vector<std::string> log;
};

// Renderer keeping every text drawn with its place, colour and dissolve.
class text_renderer_c : public velmora_test::recording_renderer_c {
public:
  struct text_t {
    std::string text;
    int x, y;
    vector3_c color;
    float dissolve;
  };
  void DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                const vector3_c* _color, float _dissolve) override;
  std::vector<text_t> texts;
};

// Control files and scene files in memory, a 800 × 1600 display on which
// the recording renderer's 8 × 16 pixel glyphs measure 0.01 × 0.01, the
// menu messages caught, and a scene loader handing out recording scenes.
class control_test_c : public ::testing::Test {
protected:
  control_test_c();
  ~control_test_c() override;

  void AddFile(const std::string& _path, const std::string& _text) { reader->AddFile(_path, _text); }
  // Any path: a scene the loader will hand out.
  void AddScene(const std::string& _path) { scene_paths.push_back(_path); }
  // One frame as the menu runs it: the frame time, then Process.
  static void Frame(any_menu_control_c& _control, float _time);
  // The scene loaded from the path last.
  recording_scene_c* Scene(const std::string& _path);

  // Held by pointer: the reader stack entry may raise from its destructor.
  std::unique_ptr<velmora_test::memory_reader_c> reader = std::make_unique<velmora_test::memory_reader_c>();
  text_renderer_c renderer;
  recording_sound_system_c sound;
  std::vector<std::string> messages;
  std::vector<std::string> scene_log;
  std::vector<std::string> scene_paths;
  std::map<std::string, recording_scene_c*> scenes;
  std::vector<string_c> string_table;

private:
  menu_message_handler_t old_handler;
  control_scene_loader_t old_loader;
};

} // namespace menu_test
