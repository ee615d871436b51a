#include "foundation/reading_place.h"

#include "foundation/bound_text.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

// Readers nest a few deep (a menu, a file it includes, a text one of its
// commands loads); deeper scopes are counted, not kept.
constexpr int most_kept_files = 8;

struct board_t {
  std::mutex mutex;
  char files[most_kept_files][256] = {};
  // Scopes open, the ones deeper than the buffers included.
  int depth = 0;
};

board_t& Board()
{
  static board_t board;
  return board;
}

// The thread the process began with, which runs the game.
bool IsMainThread()
{
  return gettid() == getpid();
}

} // namespace

reading_place_c::scope_c::scope_c(const char* _file)
{
  if (!IsMainThread())
    return;
  board_t& board = Board();
  std::lock_guard<std::mutex> hold(board.mutex);
  depth = board.depth++;
  if (depth < most_kept_files)
    CopyBoundedText(board.files[depth], _file);
}

reading_place_c::scope_c::~scope_c()
{
  if (depth < 0)
    return;
  board_t& board = Board();
  std::lock_guard<std::mutex> hold(board.mutex);
  // Scopes end last in, first out; one that ends before a scope inside it
  // ends that one too.
  board.depth = std::min(board.depth, depth);
}

void reading_place_c::scope_c::Name(const char* _file)
{
  if (depth < 0 || depth >= most_kept_files)
    return;
  board_t& board = Board();
  std::lock_guard<std::mutex> hold(board.mutex);
  CopyBoundedText(board.files[depth], _file);
}

std::string reading_place_c::GetFile()
{
  board_t& board = Board();
  std::lock_guard<std::mutex> hold(board.mutex);
  if (board.depth <= 0)
    return std::string();
  return board.files[std::min(board.depth, most_kept_files) - 1];
}
