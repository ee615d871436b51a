#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/graphics/fake_device.h"
#include "renderer/d3d_renderer.h"

namespace velmora_test {

// Every renderer made while it lives draws through one recording fake
// adapter, whose capabilities and formats a test may change before it
// creates the device. A fixture of another folder's tests holds it beside
// its own base.
class fake_renderer_maker_c {
public:
  fake_renderer_maker_c() : adapter(std::make_shared<fake_adapter_c>())
  {
    d3d_renderer_c::SetAdapterFactory([adapter = adapter] { return adapter; });
  }
  ~fake_renderer_maker_c() { d3d_renderer_c::SetAdapterFactory({}); }
  fake_renderer_maker_c(const fake_renderer_maker_c&) = delete;
  fake_renderer_maker_c& operator=(const fake_renderer_maker_c&) = delete;

  // A full-screen device on the fake desktop, the whole display as viewport.
  std::unique_ptr<d3d_renderer_c> MakeRenderer(uint32 _flags = render_config_stencil_buffer)
  {
    d3d_render_config_c config;
    config.SetFlags(_flags);
    auto renderer = std::make_unique<d3d_renderer_c>(config);
    if (renderer->CreateDevice(nullptr, false))
      renderer->SetViewport(0, 0, renderer->GetDisplayWidth(), renderer->GetDisplayHeight(), 1.0f);
    return renderer;
  }

  fake_device_c* Device() const { return adapter->GetLastDevice(); }
  fake_recorder_c& Recorder() { return adapter->GetRecorder(); }

  std::shared_ptr<fake_adapter_c> adapter;
};

class fake_renderer_test_c : public ::testing::Test, protected fake_renderer_maker_c {};

} // namespace velmora_test
