#version 460 core
// Depth copy where a blit cannot do it: each pixel takes the G-buffer's depth
// at the same pixel. It writes no colour; the pass masks colour writes.

layout(binding = 5) uniform sampler2D gDepth;

void main() {
    gl_FragDepth = texelFetch(gDepth, ivec2(gl_FragCoord.xy), 0).r;
}
