#version 460 core
// Planted for the test of the shader check: GLSL converts int to uint
// implicitly, never uint to int.

layout(location = 0) out vec4 colour;

void main() {
    int count = 1u;
    colour = vec4(float(count));
}
