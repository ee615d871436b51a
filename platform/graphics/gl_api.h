#pragma once

// OpenGL 4.5 entry points, linked directly from the system's GL dispatch
// library (which forwards to the context made current through EGL or GLX).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
