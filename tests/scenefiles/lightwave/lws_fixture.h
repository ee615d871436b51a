#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/file_error.h"
#include "scene/camera.h"
#include "scene/envelope.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scenefiles/lightwave_readers.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

// Loads LightWave scenes written in the test through scene_c::Load, with the
// readers installed as the program installs them and a renderer that keeps
// the log.
class lws_fixture_c : public ::testing::Test {
protected:
  // The reader stack's entries may raise on destruction; a test fixture may not.
  ~lws_fixture_c() noexcept override {}

  static constexpr const char* path = "scenes\\test.lws";

  void SetUp() override { RegisterLightWaveReaders(); }

  std::unique_ptr<scene_c> Load(const std::string& _text, const char* _path = path)
  {
    files.AddFile(_path, _text);
    return std::unique_ptr<scene_c>(scene_c::Load(_path, &renderer));
  }

  // The cause the text raises, -1 when it loads; the error's path goes to
  // error_path.
  int LoadCause(const std::string& _text, const char* _path = path)
  {
    try {
      Load(_text, _path);
    } catch (const file_error_c& error) {
      error_path = error.path.GetStdString();
      return error.GetCause();
    }
    return -1;
  }

  std::string LogText() const { return renderer.GetLog().GetStdString(); }

  // Header lines and the body.
  static std::string V3(const std::string& _body) { return "LWSC\n3\n\n" + _body; }
  static std::string V1(const std::string& _body) { return "LWSC\n1\n\n" + _body; }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
  std::string error_path;
};

// A version-3 envelope block of the keys ("value time span p1 ... p6" each)
// and an optional behaviours line.
inline std::string EnvelopeBlock(std::initializer_list<std::string> _keys, const std::string& _behaviours = "")
{
  std::string text = "{ Envelope\n  " + std::to_string(_keys.size()) + "\n";
  for (const std::string& key : _keys) text += "  Key " + key + "\n";
  if (!_behaviours.empty()) text += "  Behaviors " + _behaviours + "\n";
  return text + "}\n";
}

// The envelope the object holds for the member, or null.
inline const envelope_c* EnvelopeOf(const channel_animation_c& _owner, const float& _member)
{
  channel_animation_c& owner = const_cast<channel_animation_c&>(_owner);
  for (channel_controller_c* controller : owner.GetControllers())
    if (owner.GetChannel(controller->GetChannelIndex()) == &_member) return dynamic_cast<envelope_c*>(controller);
  return nullptr;
}
