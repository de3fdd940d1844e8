#pragma once
// The light of the scene's surroundings: an equirectangular picture of
// them (a Radiance .hdr file, or a neutral sky), prefiltered on the GPU at
// start-up into the maps shaders/environment.glsl reads in the lighting pass.
//
// Every map is equirectangular (shaders/equirect.glsl), wrapping in s and
// clamped in t, with linear filtering:
//   irradiance  64 x 32 RGBA16F, the cosine-weighted mean radiance about
//               each direction (E / pi), on unit irradianceUnit;
//   specular    specularLevels levels of RGBA16F, level i the radiance a
//               GGX lobe of roughness i / (specularLevels - 1) reflects, from
//               up to 512 x 256 down, on unit specularUnit;
//   brdf        128 x 128 RG16F, the split sum's scale and bias by n.v (s) and
//               roughness (t), clamped in both, on unit brdfUnit.
//
// Copies share the maps (Texture's counts); the last holder deletes them.
//
// The neutral sky's maps are the same in every run, so they are stored,
// prefiltered, in neutralSkyMapsPath and uploaded as they are; the program
// prefilters them itself only where that file is missing or not whole. The
// file holds every map's texels as half floats, little-endian, rows from
// the bottom as GL reads them back: the irradiance map, the specular levels
// from the largest, then the table. A test holds it to what the prefilter
// draws and writes the file afresh where they part.

#include "Texture.h"

#include <cstddef>
#include <string>
#include <vector>

class Environment {
public:
    static constexpr unsigned int irradianceUnit = 11;
    static constexpr unsigned int specularUnit = 12;
    static constexpr unsigned int brdfUnit = 13;
    static constexpr int specularLevels = 6;

    // Prefilters `rgb`, width x height linear RGB texels, rows from the top
    // (t = 0 straight up). Needs a current GL 4.6 context and shaders/ in the
    // working directory. Draws with programs of its own into framebuffers of
    // its own; leaves the window's framebuffer bound, the viewport as it
    // found it, no program in use and unit 0 active with no texture bound.
    Environment(int width, int height, const float* rgb);

    // The neutral sky's maps from their stored texels (storedMapsSize()
    // bytes; std::invalid_argument for any other size). Leaves the maps off
    // their units and unit 0 active with no texture bound, as the
    // prefiltering above does.
    explicit Environment(const std::vector<unsigned char>& storedMaps);

    // The maps on their units; leaves brdfUnit active.
    void bind();

    Texture irradiance;
    Texture specular;
    Texture brdf;
};

// Where the neutral sky's prefiltered maps are kept, from the working
// directory, and how many bytes they take.
extern const char* const neutralSkyMapsPath;
std::size_t storedMapsSize();

// A soft sky over a darker ground, brightest overhead, as width x height
// linear RGB texels, rows from the top: the light of a scene given no
// environment, so that metals have something to reflect.
std::vector<float> neutralSky(int width, int height);

// The neutral sky's environment: from the maps stored at `storedMapsPath`
// where that file is whole, else prefiltered.
Environment neutralEnvironment(const char* storedMapsPath = neutralSkyMapsPath);

// The environment of the Radiance .hdr file at `path`, or of the neutral
// sky when `path` is empty. Throws std::runtime_error, its message one line
// naming the file and why, when the file cannot be read.
Environment loadEnvironment(const std::string& path);
