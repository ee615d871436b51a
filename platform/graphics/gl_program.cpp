/*
 * Compiles a vertex and a fragment shader from GLSL text and links them into a program; the first
 * failure ends the build with its messages in the log, and a program that links is reported with
 * both sources to the frame recorder if one is set.
 */
#include "platform/graphics/gl_program.h"

#include "platform/graphics/gl_frame_recorder.h"

GLuint GlCompileShader(GLenum _type, const char* _source, std::string& _log)
{
  GLuint shader = glCreateShader(_type);
  glShaderSource(shader, 1, &_source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[4096] = {};
    glGetShaderInfoLog(shader, sizeof(text) - 1, nullptr, text);
    _log += text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint GlBuildProgram(const char* _vertex_source, const char* _fragment_source, std::string& _log)
{
  GLuint vertex = GlCompileShader(GL_VERTEX_SHADER, _vertex_source, _log);
  GLuint fragment = vertex ? GlCompileShader(GL_FRAGMENT_SHADER, _fragment_source, _log) : 0;
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[4096] = {};
      glGetProgramInfoLog(program, sizeof(text) - 1, nullptr, text);
      _log += text;
      glDeleteProgram(program);
      program = 0;
    } else if (gl_frame_recorder_c* recorder = GlFrameRecorder()) {
      recorder->ProgramBuilt(program, _vertex_source, _fragment_source);
    }
  }
  // Runs on success and failure alike: glDeleteShader ignores 0, and a shader still attached to
  // the program is only marked and goes away with it.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return program;
}
