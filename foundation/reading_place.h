#pragma once

#include <string>

// The file the game's main thread reads now, as its readers tell it: a
// watching thread names it when the main thread's work does not end (the
// frame watchdog, app/frame_watch.h). A reader tells it for as long as a
// scope of its own lives: a menu file while its commands run, a string
// table, a text, the file an #include brings in, any file while it is
// loaded from the disk. Scopes nest; the innermost is named, and the one
// around it again once it ends. Only the process's main thread tells: a
// scope on another thread changes nothing. Names are kept in buffers of
// their own: telling allocates nothing, and a name of megabytes shows its
// start.
class reading_place_c {
public:
  class scope_c {
  public:
    explicit scope_c(const char* _file);
    ~scope_c();
    scope_c(const scope_c&) = delete;
    scope_c& operator=(const scope_c&) = delete;

    // The scope reads another file now (the next command of a menu comes
    // from a file the menu includes).
    void Name(const char* _file);

  private:
    // Its place among the scopes open; -1 on another thread.
    int depth = -1;
  };

  // The innermost file read now; empty when none is.
  static std::string GetFile();
};
