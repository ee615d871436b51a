/*
 * Builds, loads and saves controller settings as in-memory chunk data, and drives controllers over
 * a fake input system without real devices. Bindings become tagged records, MakeBlob turns these
 * into bytes, and LoadBlob feeds the bytes to Serialize. The rig must be started, directly or
 * through Bind, before frames are run.
 */
#include "input_fixture.h"

#include "scenefiles/chunk_saver.h"

#include <cstring>

namespace velmora_test {

std::vector<record_t> BindingRecords(float _divisor, const std::vector<binding_t>& _bindings)
{
  std::vector<record_t> records = {{"musS", Payload(_divisor)}, {"nuac", Payload(int32(_bindings.size()))}};
  for (const binding_t& binding : _bindings) {
    // The terminating zero is added as a one-character string, since appending the literal "\0"
    // would add nothing.
    records.push_back({"name", binding.name + std::string(1, '\0')});
    records.push_back({"devg", Payload(binding.device)});
    records.push_back({"objn", Payload(int32(binding.offset))});
    records.push_back({"conn", std::string(1, binding.paired ? '\1' : '\0')});
    records.push_back({"cent", Payload(binding.centre)});
    records.push_back({"mmxt", Payload(binding.ramp)});
  }
  return records;
}

std::vector<uint8> MakeBlob(const std::vector<record_t>& _records, const char* _chunk)
{
  CChunkSaver saver;
  EXPECT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  // With a null or empty chunk name the records stand at the top level, with no enclosing chunk.
  const bool chunk = _chunk != nullptr && *_chunk != 0;
  if (chunk)
    saver.BeginChunk(_chunk);
  for (const record_t& record : _records) {
    // ExchangeData gets a writable pointer, so it works on a copy of the const record.
    std::string payload = record.payload;
    saver.ExchangeData(record.tag.c_str(), payload.data(), int(payload.size()));
  }
  if (chunk)
    saver.EndChunk();
  const ofs_file_c* output = saver.GetOutput();
  return std::vector<uint8>(output->GetData(), output->GetData() + output->GetSize());
}

std::vector<uint8> ZeroedBlob(int32 _count, size_t _size)
{
  std::vector<uint8> blob = MakeBlob({{"musS", Payload(10.0f)}, {"nuac", Payload(_count)}});
  blob.resize(_size, 0);
  // The length at byte 4 excludes the 8-byte header: a _size of 100 stores 92. _size must be at
  // least 8.
  const int32 chunk_size = int32(_size - 8);
  std::memcpy(blob.data() + 4, &chunk_size, 4);
  return blob;
}

bool LoadBlob(controllers_c& _controllers, const std::vector<uint8>& _blob)
{
  CChunkSaver saver;
  EXPECT_TRUE(saver.OpenBuffer(CChunkSaver::mode_load, _blob.data(), int(_blob.size())));
  // The result goes back unchecked, so a test can also expect a load to fail.
  return _controllers.Serialize(saver);
}

std::vector<uint8> SaveBlob(controllers_c& _controllers)
{
  CChunkSaver saver;
  EXPECT_TRUE(saver.OpenBuffer(CChunkSaver::mode_save, nullptr, 0));
  EXPECT_TRUE(_controllers.Serialize(saver));
  const ofs_file_c* output = saver.GetOutput();
  return std::vector<uint8>(output->GetData(), output->GetData() + output->GetSize());
}

input_rig_c::input_rig_c() : pending(std::make_unique<fake_input_system_c>())
{
  system = pending.get();
  mouse = &system->AddMouse();
  keyboard = &system->AddKeyboard();
  stick = &system->AddJoystick("Flight Stick", stick_guid, 3, 4);
}

controllers_c& input_rig_c::Start()
{
  // The move leaves pending empty, so Start can hand over the system only once.
  controllers = std::make_unique<controllers_c>(nullptr, std::move(pending));
  return *controllers;
}

void input_rig_c::Bind(const std::vector<binding_t>& _bindings, float _divisor)
{
  if (controllers == nullptr)
    Start();
  // A failed assertion leaves only Bind; the calling test runs on.
  ASSERT_TRUE(LoadBlob(*controllers, MakeBlob(BindingRecords(_divisor, _bindings))));
}

void input_rig_c::RunFrames(float _seconds, float _dt)
{
  // Rounds to the nearest whole frame: 1 second at 0.3 gives int(3.83), 3 frames.
  const int frames = int(_seconds / _dt + 0.5f);
  for (int frame = 0; frame < frames; ++frame)
    controllers->Update(_dt);
}

} // namespace velmora_test
