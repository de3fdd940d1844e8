#pragma once
// Small shader programs that tests draw with when the real ones would hide
// what is being checked.

#include "Shader.h"

#include <string>

// Writes GLSL text to a file among the test artefacts and returns its path,
// since ShaderProgram::load reads its sources from files.
std::string writeShaderSource(const std::string& fileName, const char* text);

// Places attribute 0 by the uniform "model" (no camera) and fills every
// fragment with the material block's kd. Left in use.
ShaderProgram flatKdProgram();
