#pragma once

// Force-feedback effect files (".ffe"): a RIFF form of type "FORC" holding
// one "LIST" of type "efct" per effect, each with the chunks "name" (the
// effect's name, zero-terminated), "kind" (32-bit input_effect_kind_e) and
// "parm" (six 32-bit values: duration in ms, gain, magnitude, end
// magnitude, period in ms, direction). Little-endian; chunks are padded to
// an even size. Unknown chunks are skipped.

#include "platform/input/input_types.h"

#include <string>
#include <vector>

// fail for a file that cannot be read or is not such a form (nothing is
// appended then); effects of an unknown kind are passed over.
input_result_e ReadEffectFile(const char* _path, std::vector<input_effect_desc_t>& _effects);
std::vector<uint8> WriteEffectFile(const std::vector<input_effect_desc_t>& _effects);

// The names (with extension) of the regular files in a program folder
// whose extension is _extension (".ffe"), letter case ignored, sorted.
// Empty when the folder does not exist.
std::vector<std::string> FindFilesWithExtension(const char* _folder, const char* _extension);
