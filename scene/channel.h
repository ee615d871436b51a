#pragma once

#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/name.h"

class channel_animation_c;

// The floats a controller writes: the bound member first, then the members
// that follow it in its owner's channel table, as long as the owner has a
// float at each next index. Over plain memory it spans the given count.
class channel_targets_c {
public:
  // No float at all.
  channel_targets_c() = default;
  channel_targets_c(float* _first, uint _count) : memory(_first), count(_first != nullptr ? _count : 0) {}
  channel_targets_c(channel_animation_c& _owner, uint _index) : owner(&_owner), index(_index) {}

  // The float _offset places after the first, or null where the run ends.
  float* Get(uint _offset) const;

private:
  channel_animation_c* owner = nullptr;
  uint index = 0;
  float* memory = nullptr;
  uint count = 0;
};

// A source of values bound to one float member of an animatable object by
// its channel index: the member's position in 4-byte words from the start of
// its owner in the reference layout (the owners' headers give their tables).
// 0 means unbound.
class channel_controller_c : public name_c {
public:
  explicit channel_controller_c(const char* _name) : name_c(_name) {}
  channel_controller_c(const channel_controller_c& _other) = default;
  channel_controller_c& operator=(const channel_controller_c& _other) = default;
  virtual ~channel_controller_c() = default;

  // A new copy of the same kind, owned by the caller.
  virtual channel_controller_c* Clone() const = 0;
  // Writes the Write output into a new file at the path.
  virtual void Save(const char* _path) const;
  // Appends the controller's chunk.
  virtual void Write(ofs_file_c& _file) const = 0;
  // Puts the members into their starting state.
  virtual void Reset(const channel_targets_c& _targets) = 0;
  // Writes the values at the time (the owner's local time).
  virtual void Evaluate(const channel_targets_c& _targets, float _time) = 0;
  // Evaluate as a frame of the game does it (the owner's Animate): a
  // controller whose values can fail with the data it came from deals with
  // that itself instead of raising into the game.
  virtual void Play(const channel_targets_c& _targets, float _time) { Evaluate(_targets, _time); }

  uint GetChannelIndex() const { return channel_index; }

  // The next controller of any known kind ("ENVL", then "CALC"); null when
  // none accepts the data.
  static channel_controller_c* Read(ifs_file_c& _file);
  // Read over a whole file; data that no reader accepts raise file_error_c
  // cause 11 "Unknown file format".
  static channel_controller_c* Load(const char* _path);

protected:
  // The part every controller chunk begins with: a block holding the name
  // and the channel index.
  void WriteControllerPart(ofs_file_c& _file) const;
  void ReadControllerPart(ifs_file_c& _file);

private:
  friend class channel_animation_c;
  uint channel_index = 0;
};

// The base of everything animatable (entities, meshes, materials): owns the
// controllers, each bound to one float member of the object, and drives them
// when the scene resets or advances.
//
// Channel indices are mapped to members by GetChannel, so the object's own
// layout is free; every class with animated floats extends the table.
class channel_animation_c {
public:
  channel_animation_c() = default;
  // Clones every controller and copies the time offset.
  channel_animation_c(const channel_animation_c& _other);
  channel_animation_c& operator=(const channel_animation_c& _other);

  // Every controller's Reset on its bound member.
  virtual void Reset();
  // Local time := _time - time offset; every controller's Play on its
  // bound member with it, in list order. Returns the local time.
  virtual float Animate(float _time);
  virtual ~channel_animation_c();

  // The float member at a channel index, or null when the index names none
  // (the object's first word, pointers, anything past the object).
  virtual float* GetChannel(uint _index);
  // The words of the object in the reference layout: indices run below it.
  virtual uint GetChannelCount() const { return channel_animation_channel_count; }

  // Binds the controller to _function, which must be a float member of this
  // object, appends it and takes ownership. Anything else throws
  // std::invalid_argument and the controller is not taken.
  channel_controller_c* AddController(channel_controller_c* _controller, float& _function);
  // Reads one controller (null when none is there) and binds it; a bad
  // member deletes it and throws as above.
  channel_controller_c* AddController(ifs_file_c& _file, float& _function);
  // Loads one controller (file_error_c on failure) and binds it.
  channel_controller_c* AddController(const char* _path, float& _function);
  // Takes the controller out of the list without deleting it and unbinds it
  // (index 0); the caller owns it. One that is not in the list is still
  // returned unbound.
  channel_controller_c* RemoveController(channel_controller_c* _controller);
  void DeleteController(channel_controller_c* _controller);

  const std::vector<channel_controller_c*>& GetControllers() const { return controllers; }

  // Words of the reference layout: the table pointer and these members.
  static constexpr uint channel_animation_channel_count = 5;
  static constexpr uint time_offset_channel = 4;

  // Subtracted from the scene time before the controllers run.
  float time_offset = 0.0f;

protected:
  // The block every animatable owner writes where its chunk says: the time
  // offset, then the chunk of every controller in list order.
  void WriteChannelPart(ofs_file_c& _file) const;
  // Reads that block. Controllers whose channel index names no float member
  // of this object are dropped; a chunk no controller reader takes is
  // stepped over when its framing allows, else the rest of the block is
  // left unread.
  void ReadChannelPart(ifs_file_c& _file);

private:
  void DeleteControllers();
  void CloneControllers(const channel_animation_c& _other);
  uint FindChannelIndex(const float& _member);

  std::vector<channel_controller_c*> controllers;
};
