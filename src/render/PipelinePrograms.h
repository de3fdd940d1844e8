#pragma once
// The deferred pipeline's three kinds of program and the full-screen quad of
// its lighting pass, each built the one way the renderer builds it.
//
// The programs read their sources from shaders/ relative to the working
// directory, print the compiler's and linker's logs as makeProgram does, and
// are left in use with every sampler pointed at the unit its pass binds.

#include "Model.h"
#include "Shader.h"

// gshader.vert and gshader.frag; the material maps tex_diffuse, tex_ambient
// and tex_specular on units 0, 1 and 2, where Model::render binds them.
ShaderProgram makeGeometryProgram();
// gshader.vert and gshader_pbr.frag, whose samplers name their units
// (6 to 10, where PbrMaterialBuffer binds the material's textures).
ShaderProgram makePbrGeometryProgram();
// gshader.vert and blend.frag: the metallic-roughness material of
// gshader_pbr.frag lit forward, reading the tile lists and the environment
// on their units.
ShaderProgram makeBlendProgram();
// quad.vert and lighting.frag, reading the G-buffer (bindGBufferSamplers).
// The caller sets "toneMapsHere": true, the program writes the window's
// colour as the tone-mapping program would, by the same "exposure" and
// "toneMap"; false, the light as it sums it.
ShaderProgram makeLightingProgram();
// The same with MANY_LIGHTS defined: lights 300 and up read from the buffer
// texture of their records on unit binding::moreLights.
ShaderProgram makeManyLightsProgram();
// blend.frag's program with MANY_LIGHTS defined, as makeManyLightsProgram;
// the caller also sets "framebufferHeight" to the tiled target's height.
ShaderProgram makeManyLightsBlendProgram();
// quad.vert and tonemap.frag, which reads the radiance target on
// radianceUnit; the caller sets "exposure" and "toneMap" (a ToneMap).
ShaderProgram makeToneMapProgram();
// quad.vert and gbuffer_view.frag, reading the G-buffer as the lighting
// program does; the caller sets "target", "boundsMin" and "boundsSize".
ShaderProgram makeGBufferViewProgram();
// quad.vert and depth_copy.frag, which writes the depth it reads from
// "gDepth" on unit binding::gDepth as each pixel's depth.
ShaderProgram makeDepthCopyProgram();
// bulb.vert and bulb.frag, which sample nothing.
ShaderProgram makeBulbProgram();
// range_sphere.vert and range_sphere.frag, which sample nothing.
ShaderProgram makeRangeSphereProgram();

// Point a pass's samplers at their units in the CURRENT program, as
// ShaderProgram::bindTextures does: for a program of one's own that reads
// what the geometry pass or the lighting pass reads.
void bindMaterialSamplers(ShaderProgram& program);
// gPosition, gNormal, gDiffuseP and gAmbientSpecular on units 0 to 3, the
// units of the G-buffer's textures.
void bindGBufferSamplers(ShaderProgram& program);

// Two counter-clockwise triangles over the whole of clip space, positions
// only (attribute 0). Leaves its vertex array bound.
Model makeFullScreenQuad();
