#pragma once

// Building GL programs from GLSL text, shared by every program of the
// device (the present pass and the programs of gl_program_cache_c).

#include "platform/graphics/gl_api.h"

#include <string>

// Compiles one shader; 0 with the compiler's messages added to _log when it
// fails.
GLuint GlCompileShader(GLenum _type, const char* _source, std::string& _log);
// Compiles and links a program of a vertex and a fragment shader; 0 with
// the compiler's messages added to _log when either fails.
GLuint GlBuildProgram(const char* _vertex_source, const char* _fragment_source, std::string& _log);
