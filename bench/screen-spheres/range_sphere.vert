#version 460 core
// Range spheres traced over the tile lists: one triangle that covers the
// window, from the vertex index alone; the fragment stage finds each
// pixel's ray and walks its tile's list.

void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
}
