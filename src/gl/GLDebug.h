#pragma once
// The driver's debug messages (KHR_debug, core since GL 4.3): one line of
// text per message, and --gl-debug's printing of them on standard error.

#include <epoxy/gl.h>

#include <string>

// "GL <source> <type> <severity> <id>: <message>", without a newline.
std::string debugMessageText(GLenum source, GLenum type, GLuint id, GLenum severity, const char* message);

// Turns on synchronous debug output in the current context (a debug
// context, for the driver to say much) with a callback that writes each
// message as one line on standard error.
void printDebugMessages();
