#pragma once

// What a system library (SDL, OpenGL) said when a step of ours failed, kept
// so that the error the program reports for that step can carry the
// library's own reason ("OpenGL 4.5 is not available: ..."). The program's
// errors keep their own texts; this is shown beside them.

#include <string>

// Replaces the reason kept.
void SetFailureReason(const std::string& _reason);
// The reason kept, emptied; empty when none was kept.
std::string TakeFailureReason();
