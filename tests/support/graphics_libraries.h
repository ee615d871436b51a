#pragma once

namespace velmora_test {

// Mesa keeps allocations for the life of the process, and the leak check
// suppresses them by library name (tests/lsan.supp). SDL unloads the GL
// libraries when its video subsystem quits, which would leave those
// allocations without a library to be named by; call this once a GL
// context exists to keep the loaded graphics libraries for the process.
void KeepGraphicsLibrariesLoaded();

} // namespace velmora_test
