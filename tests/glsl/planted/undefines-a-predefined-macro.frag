#version 460 core
// Planted for the test of the shader check. Undefining a predefined macro is
// not allowed (and names with two underscores are reserved): the reference
// compiler warns, Mesa compiles it all the same.

#undef __LINE__

layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(1.0);
}
