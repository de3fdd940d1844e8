// The environment's maps, prefiltered on the GPU from its picture, and the
// neutral sky.

#include "Environment.h"

#include "Buffers.h"
#include "ImageFile.h"
#include "MipLevels.h"
#include "PipelinePrograms.h"

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace {

constexpr int irradianceWidth = 64;
constexpr int brdfSide = 128;
constexpr int smallestSpecularWidth = 64;
constexpr int largestSpecularWidth = 512;
constexpr int neutralSkyWidth = 128;

// Half floats of RGBA (the irradiance and specular maps) and RG (the table).
constexpr std::size_t rgbaTexelBytes = 8;
constexpr std::size_t rgTexelBytes = 4;

// Where the source is sampled while the maps are drawn.
constexpr unsigned int sourceUnit = 0;

// The source's width rounded down to a power of two, within the bounds:
// a sharper level 0 than the source has would only cost time.
int specularWidth(int sourceWidth) {
    int width = smallestSpecularWidth;
    while (width * 2 <= std::min(sourceWidth, largestSpecularWidth))
        width *= 2;
    return width;
}

// Calls `level(i, width, height)` for levels 0 to levels - 1 of a chain
// width x height at level 0.
template <typename Level> void forEachLevel(int levels, int width, int height, Level level) {
    for (int i = 0; i < levels; ++i) {
        level(i, width, height);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// For the texture bound on the active unit: linear within and between
// levels, wrapping around the vertical axis, clamped at the poles.
void sampleAsEquirect(bool mipmapped) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The picture with all its mip levels, for filtered importance sampling.
Texture uploadSource(int width, int height, const float* rgb) {
    Texture source(sourceUnit, TextureStorage{width, height, mipLevelCount(width, height), GL_RGBA16F});
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_FLOAT, rgb);
    MipLevels().fill(source.handler, sourceUnit, width, height, TexelEncoding::Linear);
    sampleAsEquirect(true);
    return source;
}

Texture irradianceMap() {
    Texture map(Environment::irradianceUnit, TextureStorage{irradianceWidth, irradianceWidth / 2, 1, GL_RGBA16F});
    sampleAsEquirect(false);
    return map;
}

Texture specularMap(int sourceWidth) {
    const int width = specularWidth(sourceWidth);
    Texture map(Environment::specularUnit,
                TextureStorage{width, width / 2, Environment::specularLevels, GL_RGBA16F});
    sampleAsEquirect(true);
    return map;
}

Texture brdfTable() {
    Texture table(Environment::brdfUnit, TextureStorage{brdfSide, brdfSide, 1, GL_RG16F});
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return table;
}

// Fills `level` of `target` (width x height texels) with the program in
// use, through the framebuffer bound to GL_FRAMEBUFFER. No depth buffer is
// attached, so the depth test, on or off, passes every fragment.
void drawLevel(Model& quad, const Texture& target, int level, int width, int height) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.handler, level);
    glViewport(0, 0, width, height);
    quad.render();
}

// Every level of `specular`, `width` texels wide at level 0, each rougher
// than the one before.
void prefilterSpecular(Model& quad, const Texture& specular, int width) {
    ShaderProgram program = makeProgram("shaders/quad.vert", "shaders/env_specular.frag");
    forEachLevel(Environment::specularLevels, width, width / 2, [&](int level, int w, int h) {
        const float roughness = float(level) / float(Environment::specularLevels - 1);
        const float texelSolidAngle = (glm::two_pi<float>() / float(w)) * (glm::pi<float>() / float(h));
        glUniform1f(static_cast<GLint>(program.getUniformLoc("roughness")), roughness);
        glUniform1f(static_cast<GLint>(program.getUniformLoc("texelSolidAngle")), texelSolidAngle);
        drawLevel(quad, specular, level, w, h);
    });
}

// One level of a target filled by a program of its own.
void prefilter(Model& quad, const char* fragmentPath, const Texture& target, int width, int height) {
    ShaderProgram program = makeProgram("shaders/quad.vert", fragmentPath);
    drawLevel(quad, target, 0, width, height);
}

std::size_t chainBytes(int levels, int width, int height, std::size_t texelBytes) {
    std::size_t bytes = 0;
    forEachLevel(levels, width, height,
                 [&](int, int w, int h) { bytes += std::size_t(w) * std::size_t(h) * texelBytes; });
    return bytes;
}

// Each map's texels from `at` in `stored`, level by level; moves `at` past
// them. Every row is a multiple of 8 bytes, so any unpack alignment reads
// it as stored.
void uploadStored(const Texture& map, int levels, int width, int height, GLenum format, std::size_t texelBytes,
                  const std::vector<unsigned char>& stored, std::size_t& at) {
    forEachLevel(levels, width, height, [&](int level, int w, int h) {
        glTextureSubImage2D(map.handler, level, 0, 0, w, h, format, GL_HALF_FLOAT, &stored[at]);
        at += std::size_t(w) * std::size_t(h) * texelBytes;
    });
}

} // namespace

const char* const neutralSkyMapsPath = "../resources/environment/neutral-sky.maps";

std::size_t storedMapsSize() {
    const int specular = specularWidth(neutralSkyWidth);
    return chainBytes(1, irradianceWidth, irradianceWidth / 2, rgbaTexelBytes) +
           chainBytes(Environment::specularLevels, specular, specular / 2, rgbaTexelBytes) +
           chainBytes(1, brdfSide, brdfSide, rgTexelBytes);
}

Environment::Environment(const std::vector<unsigned char>& storedMaps)
    : irradiance(irradianceMap()), specular(specularMap(neutralSkyWidth)), brdf(brdfTable()) {
    if (storedMaps.size() != storedMapsSize())
        throw std::invalid_argument("the neutral sky's stored maps are not whole");
    std::size_t at = 0;
    uploadStored(irradiance, 1, irradianceWidth, irradianceWidth / 2, GL_RGBA, rgbaTexelBytes, storedMaps, at);
    const int width = specularWidth(neutralSkyWidth);
    uploadStored(specular, specularLevels, width, width / 2, GL_RGBA, rgbaTexelBytes, storedMaps, at);
    uploadStored(brdf, 1, brdfSide, brdfSide, GL_RG, rgTexelBytes, storedMaps, at);
    for (unsigned int unit : {irradianceUnit, specularUnit, brdfUnit})
        Texture::disable(unit);
    Texture::disable(sourceUnit);
}

Environment::Environment(int width, int height, const float* rgb)
    : irradiance(irradianceMap()), specular(specularMap(width)), brdf(brdfTable()) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The maps are drawn into while nothing samples them: off their units.
    for (unsigned int unit : {irradianceUnit, specularUnit, brdfUnit})
        Texture::disable(unit);
    Texture source = uploadSource(width, height, rgb);
    Model quad = makeFullScreenQuad();
    const unsigned int colour = GL_COLOR_ATTACHMENT0;
    FBO framebuffer(&colour, 1);

    prefilter(quad, "shaders/env_irradiance.frag", irradiance, irradianceWidth, irradianceWidth / 2);
    prefilterSpecular(quad, specular, specularWidth(width));
    prefilter(quad, "shaders/env_brdf.frag", brdf, brdfSide, brdfSide);

    FBO::useDefault(GL_FRAMEBUFFER);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(0);
    Texture::disable(sourceUnit);
}

void Environment::bind() {
    irradiance.use();
    specular.use();
    brdf.use();
}

std::vector<float> neutralSky(int width, int height) {
    const glm::vec3 zenith(0.70f, 0.78f, 0.90f);
    const glm::vec3 horizon(0.85f, 0.85f, 0.85f);
    const glm::vec3 ground(0.28f, 0.26f, 0.24f);
    std::vector<float> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int row = 0; row < height; ++row) {
        const float up = std::cos(glm::pi<float>() * (float(row) + 0.5f) / float(height)); // d.y
        const glm::vec3 sky = glm::mix(horizon, zenith, std::sqrt(std::max(up, 0.0f)));
        // Ground and sky meet over a band of about ten degrees either side.
        const glm::vec3 texel = glm::mix(ground, sky, glm::smoothstep(-0.17f, 0.17f, up));
        for (int column = 0; column < width; ++column)
            rgb.insert(rgb.end(), {texel.r, texel.g, texel.b});
    }
    return rgb;
}

Environment neutralEnvironment(const char* storedMapsPath) {
    std::ifstream file(storedMapsPath, std::ios::binary);
    std::vector<unsigned char> stored(storedMapsSize());
    // Whole and no longer: anything else is prefiltered afresh.
    if (file.read(reinterpret_cast<char*>(stored.data()), std::streamsize(stored.size())) &&
        file.peek() == std::ifstream::traits_type::eof())
        return Environment(stored);
    const std::vector<float> sky = neutralSky(neutralSkyWidth, neutralSkyWidth / 2);
    return Environment(neutralSkyWidth, neutralSkyWidth / 2, sky.data());
}

Environment loadEnvironment(const std::string& path) {
    if (path.empty())
        return neutralEnvironment();
    const DecodedRadiance image = decodeRadianceFile(path, Texture::maxSide());
    if (!image)
        throw std::runtime_error("the environment '" + path + "' " + image.refusal);
    return Environment(image.width, image.height, image.pixels.get());
}
