#version 460 core
// Planted for the test of the shader check: its own text is sound, the
// library it names is not.
#pragma library "broken-library.glsl"

layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(float(one()));
}
