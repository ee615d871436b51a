/*
 * Turns device result codes into exceptions and notes on a stream which files were refused the
 * device. The notes keep a list of what was told, so repeats stay quiet.
 */
#include "audio/waveout/waveout_error.h"

#include "foundation/bad_allocation.h"
#include "platform/wave_out.h"

#include <new>
#include <ostream>

waveout_error_c::waveout_error_c(const char* _message) : std::runtime_error(_message != nullptr ? _message : "") {}

std::ostream& operator<<(std::ostream& _stream, const waveout_error_c& _error) {
  if (*_error.what() == '\0') return _stream << "waveout_error_c\n";
  return _stream << "waveout_error_c: message=\"" << _error.what() << "\"\n";
}

void CheckWaveOutResult(wave_out_c& _device, uint32 _result) {
  if (_result == wave_out_ok) return;
  char text[256] = {};
  // The lookup has its own result, separate from _result: it decides which exception is thrown,
  // while _result only selects the text.
  const uint32 asked = _device.GetErrorText(_result, text, sizeof(text));
  if (asked == wave_out_ok) throw waveout_error_c(text);
  if (asked == wave_out_no_memory) throw bad_allocation_c();
  throw waveout_error_c();
}

namespace {

// Files told before the notes fall silent, and how much of a name a note
// quotes.
constexpr size_t most_refused_files_told = 16;
// An int because the precision argument of "%.*s" must be one.
constexpr int most_quoted_name_bytes = 200;

} // namespace

void refused_stream_notes_c::Tell(std::FILE* _stream, const char* _kind, const char* _file)
{
  if (silent) return;
  // The kind is part of the key, so one file refused as "talk" and as "music" takes two entries.
  const std::string key = std::string(_kind) + '\n' + _file;
  for (const std::string& seen : told) {
    if (seen == key) return;
  }
  // Tested after the search for repeats: with 16 entries a known one still returns quietly, and
  // the 17th prints the closing line instead of its own.
  if (told.size() >= most_refused_files_told) {
    silent = true;
    std::fprintf(_stream, "Velmora: more streams are not played: the sound device holds another stream\n");
    return;
  }
  told.push_back(key);
  std::fprintf(_stream, "Velmora: %s \"%.*s\" is not played: the sound device holds another stream\n", _kind,
               most_quoted_name_bytes, _file);
}

void refused_stream_notes_c::TellRefused(const char* _kind, const char* _file)
{
  static refused_stream_notes_c notes;
  notes.Tell(stderr, _kind, _file);
}
