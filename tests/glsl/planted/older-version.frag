#version 450 core
// Planted for the test of the shader check: valid GLSL, but not the 4.60
// every shader of the program declares.

layout(location = 0) out vec4 colour;

void main() {
    colour = vec4(1.0);
}
