// Planted for the test of the shader check: a library that converts uint
// to int, which GLSL never does implicitly.
int one() {
    int count = 1u;
    return count;
}
