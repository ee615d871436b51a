#include "foundation/memory_ceiling.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/bound_text.h"
#include "platform/c_heap.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

constexpr size_t mib = size_t(1) << 20;

// CheckBuilding reads the resident size once in this many calls: a read
// costs about what a thousand counted checks do.
constexpr unsigned building_resident_interval = 4096;

// The game with its level and mission: the demo missions hold a small part
// of it. Under AddressSanitizer every block carries red zones, freed blocks
// wait in a quarantine of 256 MiB and the shadow adds an eighth of all that:
// the same game is resident at about three times its size there, while the
// bytes it counts stay what they are.
constexpr size_t game_held_ceiling = size_t(1024) * mib;
constexpr size_t game_resident_ceiling = address_sanitizer ? 3 * game_held_ceiling : game_held_ceiling;

memory_ceiling_c::limits_t game_limits{game_held_ceiling, game_resident_ceiling};

// Counted with relaxed order: the numbers are read as they are, a block or
// two late on another thread changes nothing that is decided on them.
std::atomic<size_t> held_by_new{0};
std::atomic<size_t> held_by_lua{0};
std::atomic<size_t> peak{0};
std::atomic<size_t> allocations{0};
std::atomic<size_t> refusals{0};
std::atomic<size_t> held_limit{0};
std::atomic<size_t> resident_limit{0};
// The counted ceiling as its scope set it, before HoldUnderUncounted lowered
// it: the ceiling a refusal names.
std::atomic<size_t> named_limit{0};
// When the ceiling in force holds, as its scope tells it.
std::atomic<const char*> named_while{"while a mission runs"};
// Only the thread that set the ceiling is held under it: the sound and
// stream threads allocate what the game asked for earlier, and could not
// report a refusal to anyone.
thread_local bool enforced = false;

size_t Held()
{
  return held_by_new.load(std::memory_order_relaxed) + held_by_lua.load(std::memory_order_relaxed);
}

void NotePeak()
{
  const size_t now = Held();
  if (now > peak.load(std::memory_order_relaxed))
    peak.store(now, std::memory_order_relaxed);
}

// Whether _bytes more fit under _limit with _now held: nothing fits once
// _now is past it, not even nothing (a check of what is held asks for 0).
bool HasRoom(size_t _limit, size_t _now, size_t _bytes)
{
  return _now <= _limit && _bytes <= _limit - _now;
}

// Whether _bytes more would pass the counted ceiling the calling thread is
// under.
bool WouldPass(size_t _bytes)
{
  if (!enforced)
    return false;
  const size_t limit = held_limit.load(std::memory_order_relaxed);
  return limit != 0 && !HasRoom(limit, Held(), _bytes);
}

// The same, or the resident size passed: what a file sizes for a library or
// a driver is not counted once it is taken, and would pass the ceiling
// before anything counted did.
bool WouldPassEither(size_t _bytes)
{
  return enforced && !memory_ceiling_c::FitsUnder(memory_ceiling_c::GetLimits(), _bytes);
}

// What the C allocator keeps free and still resident once it gave back what
// it could: each free chunk at most the two pages its ends fall in, a
// smaller one whole. (Its count of free bytes says nothing of that: the
// pages of the large chunks went back, the chunks stay free.) The
// allocator tells its free chunks by size, in its report.
size_t KeptFreeResident()
{
  char* report = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&report, &length);
  if (stream == nullptr)
    return 0;
  const bool told = malloc_info(0, stream) == 0;
  std::fclose(stream);
  static const long page_bytes = ::sysconf(_SC_PAGESIZE);
  const size_t ends = 2 * size_t(page_bytes > 0 ? page_bytes : 4096);
  size_t kept = 0;
  // Each line "<size from=.. to=.. total=.. count=../>" or "<unsorted ...":
  // the free chunks of a range of sizes in one arena.
  for (const char* line = told ? report : nullptr; line != nullptr && *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    const char* start = line + std::strspn(line, " \t");
    if (std::strncmp(start, "<size ", 6) == 0 || std::strncmp(start, "<unsorted ", 10) == 0) {
      const char* total = std::strstr(start, "total=\"");
      const char* count = std::strstr(start, "count=\"");
      if (total != nullptr && count != nullptr && (end == nullptr || (total < end && count < end)))
        kept += std::min<size_t>(std::strtoull(total + 7, nullptr, 10), std::strtoull(count + 7, nullptr, 10) * ends);
    }
    line = end != nullptr ? end + 1 : nullptr;
  }
  std::free(report);
  return kept;
}

// The ceiling a refusal names: the counted one as its scope set it, or the
// resident one where no counted one is set.
size_t NamedCeiling()
{
  const size_t named = named_limit.load(std::memory_order_relaxed);
  return named != 0 ? named : resident_limit.load(std::memory_order_relaxed);
}

// "more than 1024 MiB while a mission runs" for the ceiling in force, or
// "more than 1024 MiB" for the game's own where none is; allocates nothing.
void WriteCeiling(char* _text, size_t _size)
{
  if (enforced)
    std::snprintf(_text, _size, "more than %zu MiB %s", NamedCeiling() / mib,
                  named_while.load(std::memory_order_relaxed));
  else
    std::snprintf(_text, _size, "more than %zu MiB", game_limits.held / mib);
}

[[noreturn]] void Refuse()
{
  refusals.fetch_add(1, std::memory_order_relaxed);
  char ceiling[96];
  WriteCeiling(ceiling, sizeof(ceiling));
  char reason[160];
  std::snprintf(reason, sizeof(reason), "the game holds too much memory (%s)", ceiling);
  throw memory_ceiling_error_c(nullptr, reason);
}

void* Counted(void* _block)
{
  held_by_new.fetch_add(malloc_usable_size(_block), std::memory_order_relaxed);
  allocations.fetch_add(1, std::memory_order_relaxed);
  NotePeak();
  return _block;
}

// operator new as the standard has it (the new-handler is called until it
// frees memory or throws). The ceiling never makes it throw: the libraries
// the driver and the sound library load allocate through it, and are not
// built for a refusal. A large block that passes the ceiling is taken and
// noted as a refusal, so that the next Check ends what took it.
template <typename allocate_t>
void* Take(size_t _size, allocate_t&& _allocate)
{
  if (_size >= memory_ceiling_c::large_allocation && WouldPass(_size))
    refusals.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    if (void* block = _allocate())
      return Counted(block);
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr)
      throw std::bad_alloc();
    handler();
  }
}

void* TakePlain(size_t _size)
{
  return Take(_size, [_size] { return CHeapTakeUncounted(_size == 0 ? 1 : _size); });
}

void* TakeAligned(size_t _size, std::align_val_t _alignment)
{
  const size_t alignment = static_cast<size_t>(_alignment);
  const size_t bytes = std::max<size_t>(_size, 1);
  return Take(_size, [alignment, bytes] { return CHeapTakeAlignedUncounted(alignment, bytes); });
}

void Give(void* _block) noexcept
{
  if (_block == nullptr)
    return;
  held_by_new.fetch_sub(malloc_usable_size(_block), std::memory_order_relaxed);
  CHeapGiveUncounted(_block);
}

} // namespace

size_t memory_ceiling_c::GetHeld()
{
  return Held();
}

size_t memory_ceiling_c::GetPeak()
{
  return peak.load(std::memory_order_relaxed);
}

void memory_ceiling_c::ResetPeak()
{
  peak.store(Held(), std::memory_order_relaxed);
}

size_t memory_ceiling_c::GetAllocationCount()
{
  return allocations.load(std::memory_order_relaxed);
}

size_t memory_ceiling_c::ReadResident()
{
  // Read with the system's calls (the buffered ones would allocate), from a
  // file kept open: it is read after every mission command and frame part,
  // and opening it costs several times the read. (A forked child that did
  // not exec would read its parent's: only tests fork, and their children
  // do not ask.)
  static const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return 0;
  char text[128];
  const ssize_t length = ::pread(file, text, sizeof(text) - 1, 0);
  if (length <= 0)
    return 0;
  text[length] = '\0';
  // "size resident shared ...", in pages.
  char* end = nullptr;
  std::strtoull(text, &end, 10);
  const unsigned long long pages = std::strtoull(end, nullptr, 10);
  static const long page_bytes = ::sysconf(_SC_PAGESIZE);
  return size_t(pages) * size_t(page_bytes > 0 ? page_bytes : 4096);
}

memory_ceiling_c::limits_t memory_ceiling_c::GetGameLimits()
{
  return game_limits;
}

void memory_ceiling_c::SetGameLimits(const limits_t& _limits)
{
  game_limits = _limits;
}

memory_ceiling_c::limits_t memory_ceiling_c::AboveNow(size_t _bytes)
{
  return {Held() + _bytes, ReadResident() + _bytes};
}

size_t memory_ceiling_c::GetUncounted()
{
  // What the allocator keeps free is given back first, as much as it can:
  // the resident size then holds, past what is counted, only the free
  // chunks too small to give a page back, and their ends.
  GiveBackFreeMemory();
  const size_t resident = ReadResident();
  return resident - std::min(Held() + KeptFreeResident(), resident);
}

void memory_ceiling_c::GiveBackFreeMemory()
{
  // (The sanitizer's allocator is not glibc's: its quarantine keeps what was
  // freed, and its resident ceiling allows for that.)
  malloc_trim(0);
}

memory_ceiling_c::limits_t memory_ceiling_c::LessUncounted(const limits_t& _limits)
{
  if (_limits.resident == 0 || _limits.held == 0)
    return _limits;
  const size_t uncounted = GetUncounted();
  // A process that holds more uncounted than its whole ceiling still keeps
  // a counted ceiling: none (0) would lift it.
  const size_t room = _limits.resident - std::min(uncounted, _limits.resident);
  return {std::max<size_t>(std::min(_limits.held, room), 1), _limits.resident};
}

void memory_ceiling_c::HoldUnderUncounted()
{
  if (enforced)
    held_limit.store(LessUncounted(GetLimits()).held, std::memory_order_relaxed);
}

memory_ceiling_c::scope_c::scope_c(const limits_t& _limits, const char* _while)
    : previous(GetLimits()), previous_named(named_limit.load(std::memory_order_relaxed)),
      previous_while(named_while.load(std::memory_order_relaxed)), previous_enforced(enforced)
{
  held_limit.store(_limits.held, std::memory_order_relaxed);
  named_limit.store(_limits.held, std::memory_order_relaxed);
  named_while.store(_while, std::memory_order_relaxed);
  resident_limit.store(_limits.resident, std::memory_order_relaxed);
  enforced = _limits.held != 0 || _limits.resident != 0;
}

memory_ceiling_c::scope_c::~scope_c()
{
  held_limit.store(previous.held, std::memory_order_relaxed);
  resident_limit.store(previous.resident, std::memory_order_relaxed);
  named_limit.store(previous_named, std::memory_order_relaxed);
  named_while.store(previous_while, std::memory_order_relaxed);
  enforced = previous_enforced;
}

bool memory_ceiling_c::IsSet()
{
  return enforced;
}

memory_ceiling_c::limits_t memory_ceiling_c::GetLimits()
{
  return {held_limit.load(std::memory_order_relaxed), resident_limit.load(std::memory_order_relaxed)};
}

namespace {

// Without a ceiling set the game's counted one still holds what one file
// sizes: a few bytes of a file in the menus must not take gigabytes either.
// (While one is set, the other threads stay free of it.)
bool WouldPassGameCeiling(size_t _bytes)
{
  const size_t limit = game_limits.held;
  return !enforced && held_limit.load(std::memory_order_relaxed) == 0 &&
         resident_limit.load(std::memory_order_relaxed) == 0 && limit != 0 && !HasRoom(limit, Held(), _bytes);
}

} // namespace

void memory_ceiling_c::Ask(size_t _bytes)
{
  if (WouldPassGameCeiling(_bytes) || WouldPassEither(_bytes))
    Refuse();
}

std::string memory_ceiling_c::DescribeCeiling()
{
  char ceiling[96];
  WriteCeiling(ceiling, sizeof(ceiling));
  return ceiling;
}

bool memory_ceiling_c::Fits(size_t _bytes)
{
  return !WouldPassGameCeiling(_bytes) && !WouldPassEither(_bytes);
}

bool memory_ceiling_c::FitsUnder(const limits_t& _limits, size_t _bytes)
{
  return (_limits.held == 0 || HasRoom(_limits.held, Held(), _bytes)) &&
         (_limits.resident == 0 || HasRoom(_limits.resident, ReadResident(), _bytes));
}

bool memory_ceiling_c::FitsBlockUnder(const limits_t& _limits, int64 _grown, size_t _bytes)
{
  if (_limits.held != 0) {
    // C blocks given back since the library began (other threads', or
    // blocks taken before) leave the process that much more room.
    const int64 held = int64(Held()) + _grown;
    if (!HasRoom(_limits.held, size_t(std::max<int64>(held, 0)), _bytes))
      return false;
  }
  // The resident size costs a read of the system's: it is read for a large
  // block, and for the block that takes the C blocks' growth past another
  // step of large_allocation bytes, so that many small blocks are held by
  // it too (the counted ceiling does not see what the process held
  // uncounted before).
  const auto step = [](int64 _bytes) {
    constexpr int64 large = int64(large_allocation);
    return _bytes >= 0 ? _bytes / large : -((-_bytes + large - 1) / large);
  };
  const bool look = _bytes >= large_allocation || step(_grown + int64(_bytes)) != step(_grown);
  return !look || _limits.resident == 0 || HasRoom(_limits.resident, ReadResident(), _bytes);
}

bool memory_ceiling_c::Admit(size_t _bytes)
{
  if (!WouldPassEither(_bytes))
    return true;
  refusals.fetch_add(1, std::memory_order_relaxed);
  return false;
}

size_t memory_ceiling_c::GetRoom()
{
  if (!enforced)
    return game_limits.held;
  size_t room = SIZE_MAX;
  if (const size_t limit = held_limit.load(std::memory_order_relaxed); limit != 0)
    room = limit - std::min(Held(), limit);
  if (const size_t limit = resident_limit.load(std::memory_order_relaxed); limit != 0)
    room = std::min(room, limit - std::min(ReadResident(), limit));
  return room;
}

void* memory_ceiling_c::AllocateForLibrary(size_t _bytes)
{
  if (_bytes >= large_allocation && !Admit(_bytes))
    return nullptr;
  void* block = CHeapTakeUncounted(_bytes == 0 ? 1 : _bytes);
  return block != nullptr ? Counted(block) : nullptr;
}

void memory_ceiling_c::FreeForLibrary(void* _block)
{
  Give(_block);
}

void memory_ceiling_c::AskFor(size_t _count, size_t _element_bytes)
{
  if (_element_bytes != 0 && _count > SIZE_MAX / _element_bytes) {
    if (enforced && held_limit.load(std::memory_order_relaxed) != 0)
      Refuse();
    throw bad_allocation_c();
  }
  Ask(_count * _element_bytes);
}

bool memory_ceiling_c::AdmitLua(size_t _bytes)
{
  if (!WouldPass(_bytes))
    return true;
  refusals.fetch_add(1, std::memory_order_relaxed);
  return false;
}

void memory_ceiling_c::CountLua(size_t _old_size, size_t _new_size)
{
  if (_new_size >= _old_size)
    held_by_lua.fetch_add(_new_size - _old_size, std::memory_order_relaxed);
  else
    held_by_lua.fetch_sub(_old_size - _new_size, std::memory_order_relaxed);
  NotePeak();
}

size_t memory_ceiling_c::GetRefusals()
{
  return refusals.load(std::memory_order_relaxed);
}

void memory_ceiling_c::CheckBuilding()
{
  if (!enforced)
    return;
  const size_t limit = held_limit.load(std::memory_order_relaxed);
  if (limit != 0 && Held() > limit)
    Refuse();
  thread_local unsigned calls = 0;
  if (++calls % building_resident_interval == 0)
    CheckResident();
}

void memory_ceiling_c::Check(size_t _refusals)
{
  if (!enforced)
    return;
  const size_t limit = held_limit.load(std::memory_order_relaxed);
  if (refusals.load(std::memory_order_relaxed) != _refusals || (limit != 0 && Held() > limit))
    Refuse();
}

namespace {

// After a command, and as a texture or a sound is handed over, the
// resident size is held this share of the ceiling under it; the rest is
// the frame's: the command that brings the process to the ceiling is the
// one named, not the part of the next frame that passes it by a little.
constexpr size_t command_margin_share = 64;

// Refuses a resident size past _under; the message names the ceiling
// itself, not the margin under it.
void CheckResidentUnder(size_t _resident, size_t _under, size_t _ceiling, const char* _grown)
{
  if (_resident <= _under)
    return;
  refusals.fetch_add(1, std::memory_order_relaxed);
  char reason[160];
  std::snprintf(reason, sizeof(reason),
                "the game holds too much memory (%zu MiB resident, more than %zu MiB %s)", _resident / mib,
                _ceiling / mib, named_while.load(std::memory_order_relaxed));
  throw memory_ceiling_error_c(_grown, reason);
}

} // namespace

void memory_ceiling_c::CheckResident()
{
  const size_t limit = resident_limit.load(std::memory_order_relaxed);
  if (enforced && limit != 0)
    CheckResidentUnder(ReadResident(), limit - limit / command_margin_share, limit, nullptr);
}

void memory_ceiling_c::CheckResident(size_t _resident, const char* _grown)
{
  const size_t limit = resident_limit.load(std::memory_order_relaxed);
  if (enforced && limit != 0)
    CheckResidentUnder(_resident, limit, limit, _grown);
}

memory_ceiling_error_c::memory_ceiling_error_c(const char* _where, const char* _reason)
{
  std::snprintf(reason, sizeof(reason), "%s", _reason);
  placed = _where != nullptr && _where[0] != '\0';
  if (placed)
    std::snprintf(text, sizeof(text), "%s: %s", _where, reason);
  else
    std::snprintf(text, sizeof(text), "%s", reason);
}

memory_ceiling_error_c memory_ceiling_error_c::NamingFile(const char* _path) const
{
  if (_path == nullptr || _path[0] == '\0')
    return *this;
  // A name far longer than any the game's data has leaves the reason room.
  return NamingPlace("file \"" + BoundText(_path, 256) + "\"");
}

memory_ceiling_error_c memory_ceiling_error_c::NamingPlace(const std::string& _where) const
{
  if (placed || _where.empty())
    return *this;
  return memory_ceiling_error_c(_where.c_str(), reason);
}

// --- The C++ allocation functions, counted. One definition in the
// program: the benchmarks read these counts too.

void* operator new(size_t _size)
{
  return TakePlain(_size);
}

void* operator new[](size_t _size)
{
  return TakePlain(_size);
}

void* operator new(size_t _size, const std::nothrow_t&) noexcept
{
  try {
    return TakePlain(_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](size_t _size, const std::nothrow_t&) noexcept
{
  try {
    return TakePlain(_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new(size_t _size, std::align_val_t _alignment)
{
  return TakeAligned(_size, _alignment);
}

void* operator new[](size_t _size, std::align_val_t _alignment)
{
  return TakeAligned(_size, _alignment);
}

void* operator new(size_t _size, std::align_val_t _alignment, const std::nothrow_t&) noexcept
{
  try {
    return TakeAligned(_size, _alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](size_t _size, std::align_val_t _alignment, const std::nothrow_t&) noexcept
{
  try {
    return TakeAligned(_size, _alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* _block) noexcept
{
  Give(_block);
}

void operator delete[](void* _block) noexcept
{
  Give(_block);
}

void operator delete(void* _block, size_t) noexcept
{
  Give(_block);
}

void operator delete[](void* _block, size_t) noexcept
{
  Give(_block);
}

void operator delete(void* _block, std::align_val_t) noexcept
{
  Give(_block);
}

void operator delete[](void* _block, std::align_val_t) noexcept
{
  Give(_block);
}

void operator delete(void* _block, size_t, std::align_val_t) noexcept
{
  Give(_block);
}

void operator delete[](void* _block, size_t, std::align_val_t) noexcept
{
  Give(_block);
}

void operator delete(void* _block, const std::nothrow_t&) noexcept
{
  Give(_block);
}

void operator delete[](void* _block, const std::nothrow_t&) noexcept
{
  Give(_block);
}

void operator delete(void* _block, std::align_val_t, const std::nothrow_t&) noexcept
{
  Give(_block);
}

void operator delete[](void* _block, std::align_val_t, const std::nothrow_t&) noexcept
{
  Give(_block);
}
