/*
 * Lets controllers drive the float members of an object through its numbered channel table. An
 * animation owns its controllers in a list, and each controller keeps only the index of its first
 * float. Animate and Reset pair that index with the object in a channel_targets_c, whose Get finds
 * the address anew at every write. Index 0 means unbound, and adding, removing and reading all
 * keep to that.
 */
#include "scene/channel.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "scene/calculator.h"
#include "scene/chunk.h"
#include "scene/envelope.h"

namespace {

constexpr const char* add_controller_signature =
    "channel_controller_c* channel_animation_c::AddController(channel_controller_c* _controller, "
    "float& _function)";

} // namespace

// --- channel_targets_c

float* channel_targets_c::Get(uint _offset) const
{
  // Without an owner the targets are a plain block of count floats, and the channel table plays no
  // part.
  if (owner == nullptr) return _offset < count ? memory + _offset : nullptr;
  const uint channel_count = owner->GetChannelCount();
  // Testing index first keeps the unsigned subtraction from wrapping, and comparing against the
  // difference avoids an overflow of index + _offset. With 111 channels and index 76, offsets up
  // to 34 pass and 35 gives null.
  if (index == 0 || index >= channel_count || _offset >= channel_count - index) return nullptr;
  // The run stops at the first index that names no float.
  for (uint i = 1; i <= _offset; ++i)
    if (owner->GetChannel(index + i) == nullptr) return nullptr;
  return owner->GetChannel(index + _offset);
}

// --- channel_controller_c

void channel_controller_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

void channel_controller_c::WriteControllerPart(ofs_file_c& _file) const
{
  // Name and index go out as one nested block, which ReadControllerPart takes back whole; both
  // must keep the same order of fields.
  ofs_file_c part;
  part << name;
  part << channel_index;
  _file << part;
}

void channel_controller_c::ReadControllerPart(ifs_file_c& _file)
{
  ifs_file_c part;
  ReadBlock(_file, part);
  part >> name;
  part >> channel_index;
}

channel_controller_c* channel_controller_c::Read(ifs_file_c& _file)
{
  // The kinds of controller a file can hold are listed here; a new class needs its reader added to
  // be loaded.
  return ReadFirstAccepted<channel_controller_c>(
      _file, [](ifs_file_c& _data) -> channel_controller_c* { return envelope_c::Read(_data); },
      [](ifs_file_c& _data) -> channel_controller_c* { return calculator_c::Read(_data); });
}

channel_controller_c* channel_controller_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}

// --- channel_animation_c

channel_animation_c::channel_animation_c(const channel_animation_c& _other) : time_offset(_other.time_offset)
{
  CloneControllers(_other);
}

channel_animation_c& channel_animation_c::operator=(const channel_animation_c& _other)
{
  if (&_other == this) return *this;
  // The self-assignment test must come first, since the source's controllers would be deleted
  // here. A clone that throws leaves this object with an empty list and its old time offset.
  DeleteControllers();
  CloneControllers(_other);
  time_offset = _other.time_offset;
  return *this;
}

channel_animation_c::~channel_animation_c()
{
  DeleteControllers();
}

void channel_animation_c::DeleteControllers()
{
  for (channel_controller_c* controller : controllers) delete controller;
  controllers.clear();
}

void channel_animation_c::CloneControllers(const channel_animation_c& _other)
{
  // A clone can throw (a calculator compiles anew); the clones made before
  // it must not leak from a constructor that never completes.
  std::vector<std::unique_ptr<channel_controller_c>> clones;
  clones.reserve(_other.controllers.size());
  for (const channel_controller_c* controller : _other.controllers) clones.emplace_back(controller->Clone());
  // With the room reserved beforehand, push_back cannot throw between a clone's release and its
  // place in the list, where nothing else would own it.
  controllers.reserve(controllers.size() + clones.size());
  for (std::unique_ptr<channel_controller_c>& clone : clones) controllers.push_back(clone.release());
}

void channel_animation_c::Reset()
{
  for (channel_controller_c* controller : controllers)
    controller->Reset(channel_targets_c(*this, controller->channel_index));
}

float channel_animation_c::Animate(float _time)
{
  // Taken once before the loop, so a controller that drives time_offset itself affects the next
  // call, not this one. With an offset of 2, time 5 plays as 3. Controllers run in list order:
  // where two write the same float, the later one wins.
  const float local_time = _time - time_offset;
  for (channel_controller_c* controller : controllers)
    controller->Play(channel_targets_c(*this, controller->channel_index), local_time);
  return local_time;
}

float* channel_animation_c::GetChannel(uint _index)
{
  return _index == time_offset_channel ? &time_offset : nullptr;
}

uint channel_animation_c::FindChannelIndex(const float& _member)
{
  // The match is by address, not value, so _function must be a reference to the member itself; a
  // copy of it gives 0.
  const uint count = GetChannelCount();
  for (uint index = 1; index < count; ++index)
    if (GetChannel(index) == &_member) return index;
  return 0;
}

channel_controller_c* channel_animation_c::AddController(channel_controller_c* _controller, float& _function)
{
  const uint index = FindChannelIndex(_function);
  // Both checks come before any change, so a refused controller is neither rebound nor listed and
  // still belongs to the caller. Once listed, it is deleted with the animation.
  if (_controller == nullptr || index == 0) throw std::invalid_argument(add_controller_signature);
  // Adding a controller twice would delete it twice. Every controller of
  // a list is bound (a channel index above 0), so an unbound one, as every
  // new one is, needs no search: a reader binding many stays linear.
  const bool bound = _controller->channel_index != 0;
  _controller->channel_index = index;
  if (!bound || std::find(controllers.begin(), controllers.end(), _controller) == controllers.end())
    controllers.push_back(_controller);
  return _controller;
}

channel_controller_c* channel_animation_c::AddController(ifs_file_c& _file, float& _function)
{
  std::unique_ptr<channel_controller_c> controller(channel_controller_c::Read(_file));
  if (controller == nullptr) return nullptr;
  // The unique_ptr lets go only after the controller is in the list; if the binding throws, the
  // controller is freed here.
  AddController(controller.get(), _function);
  return controller.release();
}

channel_controller_c* channel_animation_c::AddController(const char* _path, float& _function)
{
  std::unique_ptr<channel_controller_c> controller(channel_controller_c::Load(_path));
  AddController(controller.get(), _function);
  return controller.release();
}

channel_controller_c* channel_animation_c::RemoveController(channel_controller_c* _controller)
{
  if (_controller == nullptr) return nullptr;
  // From the end, where the controller removed is usually found: emptying
  // a list from its back takes time in proportion to its length.
  auto found = std::find(controllers.rbegin(), controllers.rend(), _controller);
  // A reverse iterator's base() lies one element further on, so the step by next is needed: in {a,
  // b, c} with b found, found.base() is c and next(found).base() is b.
  if (found != controllers.rend()) controllers.erase(std::next(found).base());
  // Back to unbound, so that a later AddController may skip its search. The caller owns the
  // controller from here on.
  _controller->channel_index = 0;
  return _controller;
}

void channel_animation_c::DeleteController(channel_controller_c* _controller)
{
  delete RemoveController(_controller);
}

void channel_animation_c::WriteChannelPart(ofs_file_c& _file) const
{
  ofs_file_c part;
  part << time_offset;
  // No count is written: ReadChannelPart reads controllers until the block runs out.
  for (const channel_controller_c* controller : controllers) controller->Write(part);
  _file << part;
}

void channel_animation_c::ReadChannelPart(ifs_file_c& _file)
{
  ifs_file_c part;
  ReadBlock(_file, part);
  part >> time_offset;
  // A chunk starts with a four-byte tag, so a shorter remainder cannot hold one and is ignored.
  while (part.GetRemaining() >= 4) {
    // When Read gives null, the position tells a refused version, which has moved it, from data no
    // reader took, which has not. In the second case a chunk with a class tag is skipped whole,
    // and anything else ends the loop.
    const uint start = part.GetPosition();
    std::unique_ptr<channel_controller_c> controller(channel_controller_c::Read(part));
    if (controller == nullptr) {
      if (part.GetPosition() != start) continue;  // a refused version, already stepped over
      uint32 tag;
      ifs_file_c skipped;
      if (!PeekChunkTag(part, tag) || !IsClassChunkTag(tag)) break;
      ReadSubChunk(part, tag, skipped);
      continue;
    }
    // An index from the file that names no float member must never be
    // written through.
    const uint index = controller->channel_index;
    // A controller dropped here is freed by its unique_ptr, and reading goes on with the next
    // chunk.
    if (index == 0 || index >= GetChannelCount() || GetChannel(index) == nullptr) continue;
    controllers.push_back(controller.release());
  }
}
