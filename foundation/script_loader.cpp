#include "foundation/script_loader.h"

#include <cmath>
#include <string>
#include <string_view>

#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/file_name.h"
#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"

namespace {

bool IsBlank(char _c) { return _c == ' ' || _c == '\t'; }
bool IsLineEnd(char _c) { return _c == '\r' || _c == '\n'; }
bool IsWhiteSpace(char _c) { return IsBlank(_c) || IsLineEnd(_c); }

// The position of the line end that ends a comment, or the end of the file.
const char* SkipToLineEnd(const char* _p, const char* _end) {
  while (_p < _end && !IsLineEnd(*_p)) ++_p;
  return _p;
}

// The word, blank to blank as the file spells it, that holds the byte at _at.
std::string_view WordAround(const char* _at, const char* _first, const char* _end) {
  const char* start = _at;
  while (start > _first && !IsWhiteSpace(start[-1])) --start;
  const char* stop = _at;
  while (stop < _end && !IsWhiteSpace(*stop)) ++stop;
  return std::string_view(start, size_t(stop - start));
}

enum class look_ahead_e { line_end, other, file_end };

// What follows a backslash once blanks, lone slashes and comments are passed.
look_ahead_e LookAhead(const char*& _p, const char* _end) {
  while (_p < _end) {
    const char c = *_p;
    if (IsBlank(c)) {
      ++_p;
    } else if (c == '/') {
      if (_p + 1 < _end && _p[1] == '/') _p = SkipToLineEnd(_p, _end);
      else ++_p;
    } else if (c == ';') {
      _p = SkipToLineEnd(_p, _end);
    } else {
      return IsLineEnd(c) ? look_ahead_e::line_end : look_ahead_e::other;
    }
  }
  return look_ahead_e::file_end;
}

} // namespace

script_loader_c::script_loader_c(const char* _path) : script_loader_c(_path, 0, nullptr) {}

script_loader_c::script_loader_c(const char* _path, int _depth, included_t* _included) : file(_path), depth(_depth) {
  if (_included != nullptr) included = _included;
  first = reinterpret_cast<const char*>(file.GetData());
  if (!first) first = "";
  cursor = first;
  end = first + file.GetSize();
}

script_loader_c::~script_loader_c() = default;

const char* script_loader_c::GetNextCommand() {
  // Each command builds what it names: a file of millions of them ends at
  // the memory ceiling as they are built, told at the last one read.
  try {
    memory_ceiling_c::CheckBuilding();
  } catch (...) {
    if (GetCommandLine() > 0) RethrowAtPlace(GetCommandPath(), GetCommandLine());
    throw;
  }
  return ReadCommand(*this);
}

// Nested readers tokenise into the outermost reader's command, so that the
// caller's getters always see the current command whatever file it came from.
const char* script_loader_c::ReadCommand(command_c& _target) {
  // However deep the files include each other, the one read now is named.
  reading_place_c::scope_c reading(GetPath());
  for (;;) {
    if (include) {
      if (const char* name = include->ReadCommand(_target)) return name;
      include.reset();
    }
    if (cursor >= end) return nullptr;
    while (cursor < end && IsWhiteSpace(*cursor)) ++cursor;
    command_start = cursor;
    AssembleLine();
    const char* name = _target.Tokenize(line.GetData());
    if (!name) continue;
    static const string_c include_command("#include");
    if (include_command != name) return name;
    // Each reader tells its own lines: a refusal inside an included file
    // has named that file and line already.
    try {
      include = OpenInclude(_target.GetParameter(1u));
    } catch (...) {
      RethrowAtPlace(GetPath(), GetLineAt(command_start));
    }
  }
}

std::unique_ptr<script_loader_c> script_loader_c::OpenInclude(const char* _path) {
  // Each refusal names this file, whose "#include" line passed the bound.
  if (depth + 1 > max_include_depth)
    throw file_error_c(GetPath(), file_error_c::cause_invalid_data, "#include nested too deeply");
  const auto refuse = [this](const std::string& _what) {
    const std::string message = "#include reads more than " + _what + " in all";
    throw file_error_c(GetPath(), file_error_c::cause_invalid_data, message.c_str());
  };
  if (included->files + 1 > max_included_files) refuse(std::to_string(max_included_files) + " files");
  // Measured before it is read: a file of hundreds of megabytes is refused
  // without being loaded.
  if (included->bytes + QueryFileSize(_path) > max_included_bytes) {
    refuse(std::to_string(max_included_bytes >> 20) + " MiB");
  }
  auto nested = std::unique_ptr<script_loader_c>(new script_loader_c(_path, depth + 1, included));
  ++included->files;
  included->bytes += nested->file.GetSize();
  return nested;
}

void script_loader_c::AssembleLine() {
  line.Clear();
  const char* p = cursor;
  const char* nul = nullptr;
  while (p < end && !IsLineEnd(*p)) {
    const char c = *p;
    if (c == '/') {
      // A lone slash is dropped; two start a comment.
      p = (p + 1 < end && p[1] == '/') ? SkipToLineEnd(p, end) : p + 1;
    } else if (c == ';') {
      p = SkipToLineEnd(p, end);
    } else if (c == '\\') {
      const char* q = p + 1;
      switch (LookAhead(q, end)) {
      case look_ahead_e::line_end:
        // CR, LF or CR LF ends the physical line; the logical one goes on.
        if (*q == '\r' && q + 1 < end && q[1] == '\n') q += 2;
        else ++q;
        while (q < end && IsBlank(*q)) ++q;
        line += ' ';
        p = q;
        break;
      case look_ahead_e::other:
        line += '\\';
        ++p;
        break;
      case look_ahead_e::file_end:
        ++p;
        break;
      }
    } else {
      if (c != '\0') line += c;
      else if (nul == nullptr) nul = p;
      ++p;
    }
  }
  cursor = p;
  // Any word of a command may name a file, and the line has lost the NUL:
  // the word is refused as it stands in the file.
  if (nul != nullptr) {
    try {
      CheckFileName(WordAround(nul, first, end));
    } catch (...) {
      RethrowAtPlace(GetPath(), GetLineAt(nul));
    }
  }
  const char* text = line.GetData();
  const int length = int(line.GetLength());
  int kept = length;
  while (kept > 0 && IsBlank(text[kept - 1])) --kept;
  if (kept < length) line.Truncate(kept);
}

void script_loader_c::Rewind() {
  Clear();
  own_included = {};
  cursor = first;
  command_start = nullptr;
  line.Clear();
  include.reset();
}

float script_loader_c::GetProgress() const {
  if (end == first) return 1.0f;
  const float below_one = std::nextafter(1.0f, 0.0f);
  float progress = float(cursor - first) / float(end - first);
  // The menu library stops at exactly 1: a file is not finished while an
  // included file is open or bytes remain (large files round up in float).
  if (progress >= 1.0f && (include || cursor < end)) progress = below_one;
  return progress;
}

const char* script_loader_c::GetPath() const { return file.GetPath(); }

const char* script_loader_c::GetCommandPath() const { return include ? include->GetCommandPath() : GetPath(); }

int script_loader_c::GetCommandLine() const {
  if (include) return include->GetCommandLine();
  if (command_start == nullptr) return 0;
  return GetLineAt(command_start);
}

int script_loader_c::GetLineAt(const char* _at) const {
  // Counted when asked (for messages), so reading pays nothing for it. CR LF,
  // LF and a lone CR each end one line.
  int line_number = 1;
  for (const char* p = first; p < _at; ++p)
    if (*p == '\n' || (*p == '\r' && (p + 1 >= _at || p[1] != '\n'))) ++line_number;
  return line_number;
}
