// The environment light: its prefiltered maps read back, environmentLight
// in a white furnace, and the files it refuses.

#include "Environment.h"

#include "GLTest.h"
#include "OffscreenTarget.h"
#include "PipelinePrograms.h"
#include "RadianceFiles.h"
#include "Shader.h"
#include "TestPaths.h"

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/packing.hpp>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using EnvironmentTest = GLTest;

// One level of a map, RGBA floats, rows from t = 0.
struct Level {
    // Row-major: the texel at (column, row) sits at row * width + column, and `texels` holds width
    // * height of them.
    int width = 0, height = 0;
    std::vector<glm::vec4> texels;
};

// Reads through the binding that map.use() leaves on GL_TEXTURE_2D, so the bind comes first.
// Channels the map does not have come back as 0, and alpha as 1, which lets the two-channel table
// be read the same way.
Level readLevel(Texture& map, int level) {
    Level read;
    map.use();
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &read.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &read.height);
    // glGetTexImage writes the whole level through the bare pointer, 16 bytes a texel, so the
    // vector needs its full size beforehand.
    read.texels.resize(static_cast<std::size_t>(read.width) * read.height);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_FLOAT, read.texels.data());
    return read;
}

// Looks at red alone, which is enough for the grey sources these tests feed in. The search starts
// from 0, so an empty level gives 0.
float peak(const Level& level) {
    float most = 0;
    for (const glm::vec4& texel : level.texels)
        most = std::max(most, texel.r);
    return most;
}

// The mean over the sphere: each row weighs by the solid angle of its texels.
float sphereMean(const Level& level) {
    double sum = 0, weight = 0;
    for (int row = 0; row < level.height; ++row) {
        // An equirectangular row shrinks towards the poles by the sine of its polar angle, taken
        // at the row's centre. With 128 rows, row 0 weighs about 0.012 and row 64 nearly 1; a
        // plain average would count the poles far too heavily.
        const double w = std::sin(glm::pi<double>() * (row + 0.5) / level.height);
        for (int column = 0; column < level.width; ++column) {
            sum += w * level.texels[static_cast<std::size_t>(row) * level.width + column].r;
            weight += w;
        }
    }
    return static_cast<float>(sum / weight);
}

// Black but for a bright disc of about 4 degrees on the horizon, at -Z.
std::vector<float> spotOnBlack(int width, int height) {
    std::vector<float> rgb(static_cast<std::size_t>(width) * height * 3, 0.0f);
    const glm::vec3 spot(0, 0, -1);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // Polar angle from straight up at row 0 and azimuth from the middle column, both at
            // texel centres: phi = 0 and theta = pi / 2 give d = (0, 0, -1). On the 256 x 128 map
            // a texel spans 1.4 degrees, so the disc covers about 24 texels.
            const float theta = glm::pi<float>() * (row + 0.5f) / height;
            const float phi = glm::two_pi<float>() * ((column + 0.5f) / width - 0.5f);
            const glm::vec3 d(std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
            if (glm::dot(d, spot) > std::cos(glm::radians(4.0f)))
                for (int c = 0; c < 3; ++c)
                    rgb[(static_cast<std::size_t>(row) * width + column) * 3 + c] = 100.0f;
        }
    return rgb;
}

TEST_F(EnvironmentTest, SpecularLevelsBlurMonotonicallyAndKeepTheLight) {
    const int width = 256, height = 128;
    const std::vector<float> source = spotOnBlack(width, height);
    Environment environment(width, height, source.data());
    // The source wrapped as a Level, its red value spread over all four channels, so that
    // sphereMean measures it just as it measures the maps read back.
    Level original{width, height, std::vector<glm::vec4>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < original.texels.size(); ++i)
        original.texels[i] = glm::vec4(source[i * 3]);
    // The disc covers about 0.12 percent of the sphere at radiance 100, so this mean is near 0.12,
    // and the tolerances of a fifth below come to about 0.024.
    const float sourceMean = sphereMean(original);

    // Starts at the source's own brightness, which level 0 may equal but not exceed. Each later
    // level must fall below 80 percent of the one before: after a peak of 100, level 1 has to stay
    // under 80.
    float previousPeak = 100.0f;
    for (int level = 0; level < Environment::specularLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Level read = readLevel(environment.specular, level);
        ASSERT_EQ(read.width, width >> level);
        ASSERT_EQ(read.height, height >> level);
        const float levelPeak = peak(read);
        if (level == 0)
            EXPECT_LE(levelPeak, previousPeak);
        else
            EXPECT_LT(levelPeak, 0.8f * previousPeak) << "each rougher level spreads the spot further";
        EXPECT_NEAR(sphereMean(read), sourceMean, 0.2f * sourceMean) << "blurred, not darkened or brightened";
        previousPeak = levelPeak;
    }
    const Level irradiance = readLevel(environment.irradiance, 0);
    EXPECT_EQ(irradiance.width, 64);
    EXPECT_EQ(irradiance.height, 32);
    EXPECT_NEAR(sphereMean(irradiance), sourceMean, 0.2f * sourceMean);
    // A cosine-weighted average divided by pi, the scaling that keeps the mean, gives about 0.49
    // where the normal points straight at the spot, comfortably under this bound of 1.
    EXPECT_LT(peak(irradiance), 0.01f * 100.0f) << "spread over the hemisphere";
}

// Where the single-scattering lobe keeps all the light and where it loses
// some, which the furnace's multiple scattering gives back.
TEST_F(EnvironmentTest, TheSplitSumTableKeepsTheLightOfASmoothLobeAndLosesSomeOfARoughOne) {
    // The split-sum table depends on n.v and roughness and not on the radiance, so any sky will do
    // to build it.
    const std::vector<float> sky = neutralSky(64, 32);
    Environment environment(64, 32, sky.data());
    const Level table = readLevel(environment.brdf, 0);
    ASSERT_EQ(table.width, 128);
    // Columns run over n.v and rows over roughness, 128 to a row, which is why the width is
    // asserted first. Red scales the reflectance at normal incidence and green is added to it, so
    // red + green is what a surface with a reflectance of 1 returns.
    const auto at = [&](int nDotV, int roughness) { return table.texels[std::size_t(roughness) * 128 + nDotV]; };
    for (int nDotV : {16, 64, 127}) {
        SCOPED_TRACE("n.v column " + std::to_string(nDotV));
        EXPECT_NEAR(at(nDotV, 0).r + at(nDotV, 0).g, 1.0f, 0.02f) << "a mirror reflects everything";
        EXPECT_LT(at(nDotV, 127).r + at(nDotV, 127).g, 0.9f);
    }
    EXPECT_LT(at(127, 64).g, 0.05f) << "head on, Schlick's term adds little";
}

// What Environment::bind leaves behind, undone for the tests after.
void unbindEnvironment() {
    // Each unit is cleared in turn, then unit 0 is made active again, as a fresh context has it,
    // so that later binds by other tests land where they expect.
    for (unsigned int unit : {Environment::irradianceUnit, Environment::specularUnit, Environment::brdfUnit})
        Texture::disable(unit);
    glActiveTexture(GL_TEXTURE0);
}

// One of the probes of tests/glsl/probes/, which call the environment's
// functions, drawn into one floating-point texel.
class EnvironmentProbe {
public:
    // The probe decides which method may be called: light() needs the default one, background()
    // needs environment_background.frag. The temporary path string lives until makeProgram
    // returns, so passing its c_str() is sound.
    explicit EnvironmentProbe(const char* probe = "environment_light.frag")
        : program(makeProgram("shaders/quad.vert", sourcePath(std::string("tests/glsl/probes/") + probe).c_str())),
          quad(makeFullScreenQuad()) {}

    // environmentLight for a white surface.
    glm::vec3 light(glm::vec3 normal, glm::vec3 toEye, float metallic, float roughness, float occlusion = 1,
                    float strength = 1) {
        // glUniform calls act on the program in use, so this must precede them. The caller has
        // bound an environment already and passes unit vectors for `normal` and `toEye`.
        program.use();
        glUniform3fv(static_cast<GLint>(program.getUniformLoc("normal")), 1, &normal.x);
        glUniform3fv(static_cast<GLint>(program.getUniformLoc("toEye")), 1, &toEye.x);
        glUniform3f(static_cast<GLint>(program.getUniformLoc("baseColor")), 1, 1, 1);
        glUniform1f(static_cast<GLint>(program.getUniformLoc("metallic")), metallic);
        glUniform1f(static_cast<GLint>(program.getUniformLoc("roughness")), roughness);
        glUniform1f(static_cast<GLint>(program.getUniformLoc("occlusion")), occlusion);
        return drawn(strength);
    }

    // environmentBackground along `direction`.
    glm::vec3 background(glm::vec3 direction) {
        program.use();
        glUniform3fv(static_cast<GLint>(program.getUniformLoc("direction")), 1, &direction.x);
        return drawn(1);
    }

private:
    // Expects the caller to have put the program in use and set its other uniforms. The target
    // holds 32-bit floats so that results above 1, such as those at strength 3, are read back
    // unclamped; the colour is copied out before the target goes away.
    glm::vec3 drawn(float strength) {
        OffscreenTarget target(1, 1, GL_RGBA32F);
        glUniform1f(static_cast<GLint>(program.getUniformLoc("environmentStrength")), strength);
        quad.render();
        glUseProgram(0);
        return glm::vec3(target.colours().at(0));
    }

    ShaderProgram program;
    Model quad;
};

class WhiteFurnace : public EnvironmentTest {
protected:
    // The base set-up runs first because loading and binding make GL calls. If the file cannot be
    // written, the fatal assertion ends the set-up and googletest skips the test's body, so
    // `environment` is not used while empty.
    void SetUp() override {
        EnvironmentTest::SetUp();
        const std::string path = dir.file("white.hdr");
        ASSERT_TRUE(writeRadianceFile(path, 64, 32, uniformRadiance(64, 32, 1, 1, 1)));
        environment.emplace(loadEnvironment(path));
        environment->bind();
    }
    // Reverse order of SetUp: the units are cleared before the base class tears down.
    void TearDown() override {
        unbindEnvironment();
        EnvironmentTest::TearDown();
    }

    ScratchDir dir{"white-furnace"};
    // Optional because the fixture is constructed before SetUp runs; it is filled there by
    // emplace.
    std::optional<Environment> environment;
};

// With radiance 1 from everywhere, a white surface that neither loses nor adds energy must return
// exactly 1. The dielectric case checks that diffuse and specular add up, the metallic case that
// specular does so alone.
TEST_F(WhiteFurnace, AWhiteSurfaceReflectsTheEnvironmentsValueAtAnyRoughness) {
    EnvironmentProbe probe;
    const glm::vec3 normals[] = {{0, 1, 0}, glm::normalize(glm::vec3(1, -0.3f, 0.5f))};
    for (const glm::vec3& n : normals)
        for (float nDotV : {1.0f, 0.5f, 0.1f}) {
            // The eye in the plane of n and a direction across it.
            const glm::vec3 across = glm::normalize(glm::cross(n, glm::vec3(0, 0, 1)));
            // A unit vector by construction, since the squares of the two weights sum to 1: n.v =
            // 0.5 gives 0.5 n + 0.866 across. Neither normal is parallel to z, so the cross
            // product above does not vanish.
            const glm::vec3 v = nDotV * n + std::sqrt(1 - nDotV * nDotV) * across;
            for (float metallic : {0.0f, 1.0f})
                for (float roughness : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
                    const glm::vec3 light = probe.light(n, v, metallic, roughness);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(light[c], 1.0f, 0.02f) << "n.v " << nDotV << ", metallic " << metallic
                                                          << ", roughness " << roughness << ", channel " << c;
                }
        }
}

TEST_F(WhiteFurnace, OcclusionAndStrengthScaleTheWholeTerm) {
    EnvironmentProbe probe;
    const glm::vec3 up(0, 1, 0);
    // The furnace gives 1 at full occlusion value and strength, so the factors can be read off
    // directly: 0.25 here and 3 below, where the tolerance is again 2 percent. Strength 0 has to
    // give exact zeros, hence the equality.
    EXPECT_NEAR(probe.light(up, up, 0, 0.5f, 0.25f).g, 0.25f, 0.01f);
    EXPECT_NEAR(probe.light(up, up, 1, 0.5f, 1, 3).g, 3.0f, 0.06f);
    EXPECT_EQ(probe.light(up, up, 1, 0.5f, 1, 0), glm::vec3(0)) << "strength 0 turns it off";
}

// A file whose texels hold their own (s, t): the background along a
// direction shows where the direction lies in the file, which pins the
// mapping, the file's first row straight up and -Z in its middle.
TEST_F(EnvironmentTest, TheBackgroundAlongADirectionIsTheFilesTexelThere) {
    const int width = 64, height = 32;
    std::vector<float> rgb;
    // Blue stays at 1 so that every texel shares one exponent in the Radiance encoding. Red and
    // green then step by about 1/128, well inside the tolerance of 0.02.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            rgb.insert(rgb.end(), {(column + 0.5f) / width, (row + 0.5f) / height, 1.0f});
    ScratchDir dir("environment-mapping");
    ASSERT_TRUE(writeRadianceFile(dir.file("st.hdr"), width, height, rgb));
    Environment environment = loadEnvironment(dir.file("st.hdr"));
    environment.bind();
    EnvironmentProbe probe("environment_background.frag");
    // s is 0.5 + atan2(x, -z) / 2 pi and t is acos(y) / pi. So +X lands at 0.75, (0.6, 0, -0.8) at
    // s = 0.602, and y = 0.9 at t = 0.144. Straight back along +Z, where s jumps between 1 and 0,
    // is not among the cases.
    const struct {
        glm::vec3 direction;
        glm::vec2 st;
    } cases[] = {
        {{0, 0, -1}, {0.5f, 0.5f}},         {{1, 0, 0}, {0.75f, 0.5f}},
        {{-1, 0, 0}, {0.25f, 0.5f}},        {{0.6f, 0, -0.8f}, {0.5f + std::atan2(0.6f, 0.8f) / glm::two_pi<float>(), 0.5f}},
        {{0, 0.9f, -0.43589f}, {0.5f, std::acos(0.9f) / glm::pi<float>()}},
        {{0, -0.6f, -0.8f}, {0.5f, std::acos(-0.6f) / glm::pi<float>()}},
    };
    for (const auto& c : cases) {
        const glm::vec3 seen = probe.background(c.direction);
        EXPECT_NEAR(seen.r, c.st.x, 0.02f) << "s along " << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_NEAR(seen.g, c.st.y, 0.02f) << "t along " << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    }
    // Unlike WhiteFurnace, this fixture does not clear the units in TearDown, so the test does it
    // itself.
    unbindEnvironment();
}

TEST_F(EnvironmentTest, AFileThatCannotBeReadIsNamedWithTheReason) {
    ScratchDir dir("environment-file");
    const std::string text = dir.file("notes.hdr");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadEnvironment opens it.
    std::ofstream(text) << "not a picture\n";
    const struct {
        std::string path;
        const char* why;
    } cases[] = {{dir.file("none.hdr"), "cannot be opened"}, {text, "is not a Radiance .hdr image"}};
    // Reaching ADD_FAILURE means nothing was thrown. The whole message is compared, so both the
    // path and the reason have to match word for word.
    for (const auto& c : cases) {
        try {
            loadEnvironment(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "the environment '" + c.path + "' " + c.why);
        }
    }
}

TEST_F(EnvironmentTest, TheNeutralSkyIsASkyOverADarkerGround) {
    const int width = 8, height = 16;
    const std::vector<float> sky = neutralSky(width, height);
    ASSERT_EQ(sky.size(), std::size_t{width} * height * 3);
    const auto green = [&](int row, int column) { return sky[(std::size_t(row) * width + column) * 3 + 1]; };
    // Each row is held against its mirror image under the horizon: with 16 rows, row 0 against 15
    // down to row 6 against 9. Rows 7 and 8, which touch the horizon, are left out.
    for (int row = 0; row < height / 2 - 1; ++row)
        for (int column = 0; column < width; ++column) {
            EXPECT_EQ(green(row, column), green(row, 0)) << "the same all around";
            EXPECT_GT(green(row, column), 2 * green(height - 1 - row, column)) << "row " << row;
        }
    EXPECT_GT(green(height - 1, 0), 0.0f) << "metals facing down still reflect something";
}

// The maps' texels as the stored file holds them: half floats, the
// irradiance map, the specular levels from the largest, the table.
std::vector<unsigned char> storedForm(const Environment& environment) {
    std::vector<unsigned char> bytes;
    // Appends one level at the end of `bytes`, which grows first; `at` marks where the level
    // starts and bounds what GL may write. The texture is named directly, so no binding changes.
    // Pack alignment 1 leaves no padding between rows, and 4 is GL's default put back.
    auto append = [&bytes](const Texture& map, int level, GLenum format, std::size_t texelBytes) {
        GLint width = 0, height = 0;
        glGetTextureLevelParameteriv(map.handler, level, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(map.handler, level, GL_TEXTURE_HEIGHT, &height);
        const std::size_t at = bytes.size();
        bytes.resize(at + std::size_t(width) * std::size_t(height) * texelBytes);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(map.handler, level, format, GL_HALF_FLOAT, GLsizei(bytes.size() - at), &bytes[at]);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    };
    // This order is the file's layout, so changing it here breaks the comparison with the stored
    // bytes. RGBA halves take 8 bytes and RG halves 4.
    append(environment.irradiance, 0, GL_RGBA, 8);
    for (int level = 0; level < Environment::specularLevels; ++level)
        append(environment.specular, level, GL_RGBA, 8);
    append(environment.brdf, 0, GL_RG, 4);
    return bytes;
}

// The stored file's bytes, as storedForm gives the maps'.
std::vector<unsigned char> storedFile(const char* path) {
    const std::string bytes = fileBytes(path);
    // Unsigned bytes matter to the caller that joins pairs into 16-bit values: a negative char
    // would spread its sign over the high byte.
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The stored maps are the prefilter's: to the bit on the llvmpipe they were
// made on, within a thousandth where another processor's code rounds a
// last bit otherwise. Where they part, the test writes the prefilter's maps
// as the file to store.
TEST_F(EnvironmentTest, TheStoredNeutralSkyIsWhatThePrefilterDraws) {
    const std::vector<float> sky = neutralSky(128, 64);
    const std::vector<unsigned char> drawn = storedForm(Environment(128, 64, sky.data()));
    ASSERT_EQ(drawn.size(), storedMapsSize());
    const std::vector<unsigned char> stored = storedFile(neutralSkyMapsPath);
    // Files of different sizes cannot be paired up, so every half counts as apart and the loop,
    // which repeats the size check, does not run or read past the shorter one.
    std::size_t apart = stored.size() == drawn.size() ? 0 : drawn.size() / 2, differ = apart;
    for (std::size_t i = 0; stored.size() == drawn.size() && i < drawn.size(); i += 2) {
        // The shift binds tighter than the or, so the low byte comes first: 0x00, 0x3C becomes
        // 0x3C00, which is 1.0.
        const float a = glm::unpackHalf1x16(std::uint16_t(drawn[i] | drawn[i + 1] << 8));
        const float b = glm::unpackHalf1x16(std::uint16_t(stored[i] | stored[i + 1] << 8));
        differ += a != b;
        // Absolute up to 1 and relative above it: 0.001 at 0.2, 0.01 at 10. Neighbouring halves
        // differ by at most 1/1024 of their value there, so one last bit passes. `differ` counts
        // such bits too, but is only reported.
        apart += std::abs(a - b) > 1e-3f * std::max(1.0f, std::abs(a));
    }
    if (apart > 0) {
        std::ofstream(artefactPath("neutral-sky.maps"), std::ios::binary)
            .write(reinterpret_cast<const char*>(drawn.data()), std::streamsize(drawn.size()));
        ADD_FAILURE() << apart << " halves apart; the prefilter's maps are in "
                      << artefactPath("neutral-sky.maps") << ", to be copied to resources/environment/";
    }
    RecordProperty("halvesThatDiffer", int(differ));
    unbindEnvironment();
}

// The program's neutral sky comes from the file as it is stored; a file cut
// short, grown or missing is prefiltered afresh, to the same maps.
TEST_F(EnvironmentTest, TheNeutralSkyIsTheStoredFileOrPrefilteredWhereItIsNotWhole) {
    const std::vector<unsigned char> stored = storedFile(neutralSkyMapsPath);
    // Checked first, because a stored file of the wrong size would be passed over and the next
    // line would then compare prefiltered maps instead.
    ASSERT_EQ(stored.size(), storedMapsSize());
    EXPECT_EQ(storedForm(loadEnvironment("")), stored);

    const std::vector<float> sky = neutralSky(128, 64);
    // The fallbacks are compared with maps drawn in this same run, not with the stored ones, which
    // may part from them in a last bit on another processor. That allows exact equality.
    const std::vector<unsigned char> drawn = storedForm(Environment(128, 64, sky.data()));
    const ScratchDir dir("deferred-neutral-sky");
    std::vector<unsigned char> longer = stored;
    longer.push_back(0);
    // One byte less, as `longer` is one byte more: the smallest damage in each direction must
    // already cause the file to be turned down.
    const std::vector<unsigned char> shorter(stored.begin(), stored.end() - 1);
    for (const auto& [name, bytes] : {std::pair{"short.maps", shorter}, std::pair{"long.maps", longer}}) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(storedForm(neutralEnvironment(dir.file(name).c_str())), drawn) << name;
    }
    // Nothing was written under this name in the scratch directory, so this is the case of a file
    // that does not exist.
    EXPECT_EQ(storedForm(neutralEnvironment(dir.file("missing.maps").c_str())), drawn);
    unbindEnvironment();
}

} // namespace

