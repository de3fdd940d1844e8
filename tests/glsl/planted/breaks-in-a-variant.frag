#version 460 core
// Planted for the test of the shader check: sound as it stands, refused
// with PLANTED_VARIANT defined, as a program built with that definition
// compiles it.

layout(location = 0) out vec4 colour;

void main() {
#ifdef PLANTED_VARIANT
    int count = 1u;
    colour = vec4(float(count));
#else
    colour = vec4(1.0);
#endif
}
