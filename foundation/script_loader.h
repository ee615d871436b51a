#pragma once

#include <memory>
#include <utility>

#include "foundation/command.h"
#include "foundation/command_file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/string.h"

// Reads a command file command by command. The whole file is loaded through
// the reader stack; each call of GetNextCommand assembles the next logical
// line (comments dropped, "\" continuations joined) and tokenises it into
// this object, so the getters of command_c read the current command.
// "#include <path>" reads every command of the named file in its place.
class script_loader_c : public command_c {
public:
  // How deeply "#include" may nest before the reader refuses the file.
  static constexpr int max_include_depth = 32;
  // What the "#include"s of one file may read in all, through every file
  // they include: a few files of a few KiB each in the game's data. Depth
  // alone does not bound it: files that each include the next twice read
  // 2^31 files at a depth of 31.
  static constexpr int max_included_files = 1024;
  static constexpr uint max_included_bytes = 16u << 20;

  explicit script_loader_c(const char* _path);
  ~script_loader_c() override;

  script_loader_c(const script_loader_c&) = delete;
  script_loader_c& operator=(const script_loader_c&) = delete;

  // The name of the next command, or null once this file and every file it
  // includes are exhausted. The text stays valid until the next call. What
  // the reading refuses (an "#include" without a path or over the bounds, a
  // NUL in a word) names the file and the line (RethrowAtPlace).
  const char* GetNextCommand();
  // Runs _run, which carries out the command GetNextCommand returned last:
  // an error it raises leaves naming that command's file and line
  // ("<file>:<line>: <text>", RethrowAtPlace). Every reader of a command
  // file runs its commands through it, so that whatever a command is
  // refused for, the player or the modder learns where it stands.
  template <typename run_t>
  decltype(auto) RunCommand(run_t&& _run) const {
    try {
      return std::forward<run_t>(_run)();
    } catch (...) {
      RethrowAtPlace(GetCommandPath(), GetCommandLine());
    }
  }
  // Back to the first byte; an open included file is closed.
  void Rewind();
  // Fraction of this file's bytes consumed: 1 only once the file is read to
  // its end and no included file is still open; an empty file reads as 1.
  float GetProgress() const;
  const char* GetPath() const;
  // Where the last command returned by GetNextCommand stands: the path of
  // its file (an included one when it came from there) and the number of
  // its first line, from 1; 0 before the first command.
  const char* GetCommandPath() const;
  int GetCommandLine() const;

private:
  // What the includes of the outermost file have read so far.
  struct included_t {
    int files = 0;
    uint64 bytes = 0;
  };

  script_loader_c(const char* _path, int _depth, included_t* _included);
  // The reader of the file that the "#include" just read names; refused
  // with a file error naming this file past the bounds above.
  std::unique_ptr<script_loader_c> OpenInclude(const char* _path);

  const char* ReadCommand(command_c& _target);
  // The logical line from the cursor on. Each of its words may name a
  // file: a NUL byte in one refuses it (CheckFileName), with the file and
  // the line, rather than join its halves.
  void AssembleLine();
  // The line, from 1, of the byte at _at.
  int GetLineAt(const char* _at) const;

  ifs_file_c file;
  const char* first = nullptr;
  const char* cursor = nullptr;
  const char* end = nullptr;
  const char* command_start = nullptr;
  string_c line;
  std::unique_ptr<script_loader_c> include;
  int depth = 0;
  included_t own_included;
  // The outermost reader's count, shared by every nested one.
  included_t* included = &own_included;
};
