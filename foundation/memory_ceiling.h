#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/bad_allocation.h"
#include "foundation/types.h"

// The memory the process holds, counted where it is taken: memory_ceiling.cpp
// replaces the global operator new and delete (for the program and the
// shared libraries it loads alike), counting each block at the size the C
// allocator hands out for it (malloc_usable_size), and every Lua state
// counts its blocks here (lua_sandbox_c). Plain malloc calls of C libraries
// and driver memory are not counted here: the resident size (read from the
// system) shows them, and a library that works for a file of anyone's (a
// movie's FFmpeg) is held block by block under a bound of the C allocator
// (platform/c_heap.h, FitsBlockUnder).
//
// While a ceiling is set (the game sets one while a mission runs and while
// the front end runs), the thread that set it is held under it:
//   - what is sized by a file (a file read whole, an image decoded, a
//     texture for the driver, a sound for the sound library) asks first
//     (Ask), against the counted bytes and the resident size, so that no
//     file takes gigabytes inside one call;
//   - the C libraries that take an allocator (libpng, zlib) allocate
//     through AllocateForLibrary, which counts their blocks and refuses a
//     large one past the ceiling as they expect: with no memory;
//   - a Lua state whose memory is limited gets no more blocks past it;
//   - operator new never throws for the ceiling (the libraries the driver
//     and the sound library load allocate through it): a large block past
//     it is taken and noted as a refusal;
//   - the game's own readers call CheckBuilding as they build what a file
//     describes (nodes, records, keys, vertices), so that one command's
//     structures end where they pass it, not after the command;
//   - Check, after each mission command and once a frame, throws once the
//     counted bytes have passed it (what many small blocks added up to) or
//     something was refused, CheckResident once the resident size has.
// Without a ceiling (a level without a mission) only Ask and AskFor refuse:
// what one file sizes may not take the counted bytes past the game's own
// ceiling.
class memory_ceiling_c {
public:
  // Blocks this large are looked at as they are made; smaller ones are
  // counted and seen by the next Check.
  static constexpr size_t large_allocation = size_t(256) << 10;

  // Bytes held now by the C++ allocations and the Lua states.
  static size_t GetHeld();
  // The most bytes held at once since the last ResetPeak.
  static size_t GetPeak();
  static void ResetPeak();
  // C++ allocations made since the start of the process.
  static size_t GetAllocationCount();
  // The process's resident bytes as the system counts them; 0 where the
  // system does not say.
  static size_t ReadResident();

  // What is held under a ceiling; 0 sets no bound.
  struct limits_t {
    // The counted bytes.
    size_t held = 0;
    // The resident size of the process.
    size_t resident = 0;
  };
  // The game's ceiling while a mission runs. Tests lower it (SetGameLimits)
  // to play its routes quickly; AboveNow gives a ceiling that many bytes
  // above what the process holds now.
  static limits_t GetGameLimits();
  static void SetGameLimits(const limits_t& _limits);
  static limits_t AboveNow(size_t _bytes);
  // _limits with the counted bytes held under the resident ceiling less
  // what the process holds uncounted now (the driver, the C libraries), so
  // that the counted check, which names what took the memory, trips before
  // the resident one.
  static limits_t LessUncounted(const limits_t& _limits);
  // Lowers the counted ceiling in force, where a resident one is set too,
  // to the resident ceiling less what the process holds uncounted now; it
  // never raises it. The driver and the libraries take much of theirs as a
  // level draws its first frames, after the mission started.
  static void HoldUnderUncounted();
  // What the process holds uncounted (the driver's, the C libraries'): the
  // resident size less the counted bytes, once the C allocator gave back
  // what it keeps free (GiveBackFreeMemory), and less the free chunks it
  // could not give back. Freed blocks stay resident until it does; they
  // are nobody's.
  static size_t GetUncounted();
  // Gives what the C allocator keeps free back to the system, as a level
  // ends: what a heavy level freed would stay resident otherwise.
  static void GiveBackFreeMemory();

  // Holds the calling thread under the limits while it lives; the ceiling
  // before comes back after it. _while tells a refusal when the ceiling
  // held ("while a mission runs", "in the menus"); it must outlive the
  // scope.
  class scope_c {
  public:
    explicit scope_c(const limits_t& _limits, const char* _while = "while a mission runs");
    ~scope_c();
    scope_c(const scope_c&) = delete;
    scope_c& operator=(const scope_c&) = delete;

  private:
    limits_t previous;
    size_t previous_named;
    const char* previous_while;
    bool previous_enforced;
  };
  static bool IsSet();
  static limits_t GetLimits();

  // Room for bytes about to be taken for what a file or a script says:
  // throws memory_ceiling_error_c when they would pass the ceiling, or it
  // is passed already (whatever the bytes, 0 too).
  static void Ask(size_t _bytes);
  // The same for _count elements of _element_bytes each (a count read from
  // a file), whatever their product.
  static void AskFor(size_t _count, size_t _element_bytes);
  // Ask without the throw, for code called from C: false when the bytes
  // would pass the ceiling (a refusal, counted).
  static bool Admit(size_t _bytes);
  // Whether Ask would let the bytes through, counting no refusal: for a
  // reader that refuses the file with its own error (the mission's checks
  // would otherwise end it with the ceiling's).
  static bool Fits(size_t _bytes);
  // Whether _bytes more fit under _limits, the counted bytes and the
  // resident size alike, whatever the calling thread is held under and
  // counting no refusal: for a thread that works for one held under them
  // (a movie's decoder) and refuses with its own error. Nothing fits once
  // either is past its ceiling: 0 bytes asks whether they still are under.
  static bool FitsUnder(const limits_t& _limits, size_t _bytes);
  // Whether a block of _bytes a C library takes from the C allocator fits
  // under _limits, the process's C blocks having grown by _grown since it
  // began to work (platform/c_heap.h): the counted bytes with that growth
  // beside them, and the resident size too for a large block and once in
  // every large_allocation bytes the growth comes to. Counts no refusal
  // and allocates nothing: it is asked inside the allocator.
  static bool FitsBlockUnder(const limits_t& _limits, int64 _grown, size_t _bytes);
  // The ceiling a refusal names now, for a reader that refuses with its
  // own error: "more than 1024 MiB while a mission runs" (or "in the
  // menus"), or the game's own, "more than 1024 MiB", where none holds the
  // calling thread.
  static std::string DescribeCeiling();
  // The bytes under the ceiling now; the game's own ceiling without one
  // (for a library's limit of its own).
  static size_t GetRoom();
  // malloc and free for the C libraries' allocator hooks: the blocks are
  // counted, and a large one past the ceiling is refused (nullptr).
  static void* AllocateForLibrary(size_t _bytes);
  static void FreeForLibrary(void* _block);
  // Whether a Lua block of _bytes more fits under the ceiling; a refusal
  // is counted.
  static bool AdmitLua(size_t _bytes);
  // Counts Lua's blocks: _old_size bytes given back, _new_size taken.
  static void CountLua(size_t _old_size, size_t _new_size);
  // Refusals so far (the Lua ones, the thrown ones, the library blocks
  // refused and the large C++ blocks taken past the ceiling): a caller that
  // remembers the number tells whether the ceiling was passed in between.
  static size_t GetRefusals();
  // Throws memory_ceiling_error_c when the counted bytes are past the
  // ceiling, or something was refused since _refusals (a Lua block, or an
  // allocation whose refusal the code that asked for it handled).
  static void Check(size_t _refusals);
  // For the game's own readers, in the loops that build what a file
  // describes: throws memory_ceiling_error_c once the counted bytes have
  // passed the ceiling, and, every few thousand calls, once the resident
  // size has. An atomic read and a compare otherwise, cheap enough for each
  // node, record, key or vertex.
  static void CheckBuilding();
  // Throws memory_ceiling_error_c when the resident size is past the
  // ceiling, naming what grew ("running the mission script").
  static void CheckResident(size_t _resident, const char* _grown);
  // The same for the resident size now, naming nothing (the caller that
  // catches the error knows what ran), a 64th of the ceiling under it:
  // after a command, or as a texture or a sound is handed over, the rest is
  // left to the frame. Reads it only under a ceiling.
  static void CheckResident();
};

// The game holds more than its ceiling: "the game holds too much memory
// (more than 1024 MiB while a mission runs)", after what was taking it
// where that is known. A bad_alloc, as any allocation that fails.
class memory_ceiling_error_c : public bad_allocation_c {
public:
  // _where goes before the reason (nullptr or "" for nothing).
  memory_ceiling_error_c(const char* _where, const char* _reason);
  const char* what() const noexcept override { return text; }
  // The reason alone, without where.
  const char* GetReason() const noexcept { return reason; }
  // The same error told of the file at _path, read when the ceiling was
  // passed; itself where it names a place already (a file read inside the
  // file names itself).
  memory_ceiling_error_c NamingFile(const char* _path) const;
  // The same error told at _where (a command's "<file>:<line>"); itself
  // where it names a place already.
  memory_ceiling_error_c NamingPlace(const std::string& _where) const;

private:
  // Room for a script's place and a command's name before the reason.
  char reason[512];
  char text[640];
  bool placed = false;
};

// Runs _read, which reads the file at _path (and builds what it describes):
// the memory ceiling's error names the file, unless it names one already.
template <typename read_t>
decltype(auto) ReadNamingFile(const char* _path, read_t&& _read)
{
  try {
    return std::forward<read_t>(_read)();
  } catch (const memory_ceiling_error_c& _error) {
    throw _error.NamingFile(_path);
  }
}

// ReadNamingFile, and what the read left counts at once under a ceiling:
// memory_ceiling_error_c, naming the file, when the counted bytes have
// passed it or something was refused meanwhile (a block a library asked
// for, an atlas for text), or the resident size has. For the files whose
// readers build what many small lines declare (a menu page, its controls,
// a string table): the file that took the memory is named, not whatever
// reads a file next.
template <typename read_t>
decltype(auto) ReadHoldingFile(const char* _path, read_t&& _read)
{
  return ReadNamingFile(_path, [&]() -> decltype(auto) {
    const size_t refusals = memory_ceiling_c::GetRefusals();
    const auto check = [refusals] {
      memory_ceiling_c::Check(refusals);
      memory_ceiling_c::CheckResident();
    };
    if constexpr (std::is_void_v<decltype(std::forward<read_t>(_read)())>) {
      std::forward<read_t>(_read)();
      check();
    } else {
      decltype(auto) result = std::forward<read_t>(_read)();
      check();
      return result;
    }
  });
}
