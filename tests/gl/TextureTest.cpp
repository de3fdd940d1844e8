// Textures: sharing by file name, the white fallback and which failing paths
// it is cached under, render targets, and decoded pixels as stored and as sampled.

#include "Texture.h"

#include "Buffers.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "OffscreenTarget.h"
#include "Shader.h"
#include "TestPaths.h"

#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bytes that differ from texel to texel, row to row and channel to channel.
std::vector<std::uint8_t> pattern(int w, int h, int channels) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * channels);
    // Rows go in top first with no padding between them, the layout png() hands on with a stride
    // of w * channels. The cast keeps the sum modulo 256: texel (4, 2) in channel 2 is 148 + 202 +
    // 106 + 11 = 467, stored as 211. A step of one in x, y or c shifts the byte by 37, 101 or 53,
    // so a shifted row or swapped channel shows up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                out[(static_cast<std::size_t>(y) * w + x) * channels + c] =
                    static_cast<std::uint8_t>(x * 37 + y * 101 + c * 53 + 11);
    return out;
}

// GL_TEXTURE_BINDING_2D answers for the active unit only, so this switches to the unit asked about
// and then back. Without the switch back, a later activeUnit() check would see this helper's unit
// and not the one the tested code left.
GLint boundOnUnit(unsigned int unit) {
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(static_cast<GLenum>(active));
    return bound;
}

// GL reports the active unit as an enum, so GL_TEXTURE2 comes back as 2 once GL_TEXTURE0 is
// subtracted.
GLint activeUnit() {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    return active - GL_TEXTURE0;
}

// Asks by texture name, so the bindings under test are left alone. The -1 start value stays in
// place if the query fails, and no size or format expected here equals it.
GLint levelInt(GLuint texture, GLint level, GLenum what) {
    GLint value = -1;
    glGetTextureLevelParameteriv(texture, level, what, &value);
    return value;
}

// The cache rules are about the first failing path, so every case starts
// with no fallback in the map. One that outlives its test (a static model
// holds it) is hidden for the duration and put back afterwards.
class TextureTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        auto fallback = Texture::filename_handler.find("");
        if (fallback != Texture::filename_handler.end()) {
            // Copied out because the loop erases the entry `fallback` points to, after which that
            // iterator may not be used.
            const int name = fallback->second;
            // The fallback can sit in the map under two names, "" and the first path that failed,
            // so the search goes by texture name and not by key. Only the map entries are moved
            // aside: handler_count keeps counting whoever holds the texture.
            for (auto it = Texture::filename_handler.begin(); it != Texture::filename_handler.end();) {
                if (it->second == name) {
                    hidden.insert(*it);
                    // erase() returns the next entry, so the iterator advances here or in the else
                    // branch, never in both.
                    it = Texture::filename_handler.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    void TearDown() override {
        // Has to run before the hidden entries go back, since they include a "" of their own. The
        // case's local textures are already destroyed at this point, so a remaining "" means a
        // count did not reach zero.
        EXPECT_EQ(Texture::filename_handler.count(""), 0u) << "a case left its fallback alive";
        Texture::filename_handler.insert(hidden.begin(), hidden.end());
        glActiveTexture(GL_TEXTURE0);
        GLTest::TearDown();
    }

    // Writes pattern() as a PNG in this case's directory and returns the path, which is also the
    // key the cache uses. A failed write is only recorded, as a fatal assertion cannot be used in
    // a function that returns a value.
    std::string png(const std::string& name, int w, int h, int channels) {
        const std::string path = (dir / name).string();
        const auto pixels = pattern(w, h, channels);
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, channels, pixels.data(), w * channels), 0);
        return path;
    }
    // Only composes the path and creates nothing. The result equals what png() returns for the
    // same name, so a case can let a path fail first and supply the file later.
    std::string missing(const std::string& name) const { return (dir / name).string(); }

    // One directory per case: the cache is keyed by path, so no case may
    // name another's file.
    const ScratchDir scratch{std::string("deferred-texture-") +
                             testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Refers into `scratch`, so it must stay declared after it: members are initialised in
    // declaration order.
    const fs::path& dir = scratch.path;
    // Map entries SetUp() took out, kept until TearDown() inserts them again; empty when no
    // fallback was alive.
    std::map<std::string, int> hidden;
};

TEST_F(TextureTest, OneFileRequestedTwiceIsDecodedOnceAndBindsOnEachUnit) {
    const std::string path = png("rgb.png", 5, 3, 3);
    Texture diffuse(0, path);
    fs::remove(path); // a second decode would now fail and yield the fallback

    // Starts after the first load, so the zero counts below speak for the second request alone.
    GLRecorder rec;
    Texture specular(2, path);
    EXPECT_EQ(rec.count("glGenTextures"), 0u);
    EXPECT_EQ(rec.count("glTexSubImage2D"), 0u);
    EXPECT_EQ(specular.handler, diffuse.handler);
    EXPECT_EQ(Texture::handler_count.at(static_cast<int>(diffuse.handler)), 2);
    EXPECT_EQ(specular.getType(), 2u);

    // The first constructor argument is the unit use() binds to, so one GL texture ends up on
    // units 0 and 2 at once.
    diffuse.use();
    specular.use();
    EXPECT_EQ(boundOnUnit(0), static_cast<GLint>(diffuse.handler));
    EXPECT_EQ(boundOnUnit(2), static_cast<GLint>(diffuse.handler));
    EXPECT_EQ(activeUnit(), 2) << "use() leaves its unit active";

    // Unbinding is per unit: unit 0 must keep the same texture that unit 2 loses.
    Texture::disable(2);
    EXPECT_EQ(boundOnUnit(2), 0);
    EXPECT_EQ(boundOnUnit(0), static_cast<GLint>(diffuse.handler));
}

TEST_F(TextureTest, AFreshFileTextureLeavesItsUnitActiveAndNothingBound) {
    const std::string path = png("rgba.png", 2, 2, 4);
    // Starting from unit 0 makes the unit 1 seen below the constructor's doing.
    glActiveTexture(GL_TEXTURE0);
    Texture ambient(1, path);
    EXPECT_EQ(activeUnit(), 1);
    EXPECT_EQ(boundOnUnit(1), 0);
    // GL's default sampling applies: a complete mip chain is needed and made.
    EXPECT_EQ(levelInt(ambient.handler, 1, GL_TEXTURE_WIDTH), 1);
}

TEST_F(TextureTest, TheLastHolderDeletesTheTextureAndTheFileIsDecodedAgain) {
    const std::string path = png("again.png", 3, 3, 3);
    // Declared outside the block because the name is still needed once both holders are gone.
    unsigned int first = 0;
    {
        Texture a(1, path);
        // Copying shares the GL texture and raises its count to 2, so the first destructor to run
        // must not delete it.
        Texture copy(a);
        first = a.handler;
        EXPECT_EQ(Texture::handler_count.at(static_cast<int>(first)), 2);
    }
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(Texture::filename_handler.count(path), 0u);
    EXPECT_EQ(Texture::handler_count.count(static_cast<int>(first)), 0u);

    // GL may hand out the deleted name again, so comparing names would prove nothing; one upload
    // shows that the file was read again.
    GLRecorder rec;
    Texture again(1, path);
    EXPECT_EQ(rec.count("glTexSubImage2D"), 1u) << "decoded anew";
    EXPECT_EQ(Texture::filename_handler.at(path), static_cast<int>(again.handler));
    EXPECT_EQ(Texture::handler_count.at(static_cast<int>(again.handler)), 1);
}

TEST_F(TextureTest, OnlyTheFirstFailingPathIsCachedWithTheFallback) {
    const std::string first = missing("first.png");
    const std::string second = missing("second.png");

    // Held by pointer so that the holders can be released one at a time, in a chosen order,
    // further down.
    auto made = std::make_unique<Texture>(1, first);
    const unsigned int fallback = made->handler;
    EXPECT_EQ(Texture::filename_handler.at(""), static_cast<int>(fallback));
    EXPECT_EQ(Texture::filename_handler.at(first), static_cast<int>(fallback));
    EXPECT_EQ(activeUnit(), 1);
    EXPECT_EQ(boundOnUnit(1), static_cast<GLint>(fallback)) << "the fallback stays bound";
    std::uint8_t texel[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(fallback, 0, GL_RGB, GL_UNSIGNED_BYTE, sizeof texel, texel);
    EXPECT_EQ(std::vector<std::uint8_t>(texel, texel + 3), (std::vector<std::uint8_t>{255, 255, 255}));
    EXPECT_EQ(levelInt(fallback, 0, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelInt(fallback, 0, GL_TEXTURE_HEIGHT), 1);

    // The first path is answered from the map even once the file exists.
    png("first.png", 2, 2, 3);
    // The file now holds a valid 2 x 2 image, so getting the fallback's name here can only come
    // from the map entry made by the first failure.
    auto cached = std::make_unique<Texture>(0, first);
    EXPECT_EQ(cached->handler, fallback);

    // A later failing path shares the fallback but is tried again each time.
    GLRecorder rec;
    auto shared = std::make_unique<Texture>(2, second);
    EXPECT_EQ(shared->handler, fallback);
    EXPECT_EQ(Texture::filename_handler.count(second), 0u);
    EXPECT_EQ(rec.count("glGenTextures"), 0u);
    // The three holders are `made`, `cached` and `shared`. The last one counts although its path
    // has no entry in the map.
    EXPECT_EQ(Texture::handler_count.at(static_cast<int>(fallback)), 3);

    // Because the second path was never cached, the next request for it looks at the file again
    // and now succeeds.
    png("second.png", 2, 2, 3);
    Texture decoded(2, second);
    EXPECT_NE(decoded.handler, fallback);
    EXPECT_EQ(Texture::filename_handler.at(second), static_cast<int>(decoded.handler));

    // With these two gone, `shared` alone keeps the fallback and its "" entry alive, even though
    // it asked for a different path.
    made.reset();
    cached.reset();
    EXPECT_EQ(Texture::filename_handler.count(""), 1u);
    shared.reset();
    EXPECT_FALSE(glIsTexture(fallback));
    EXPECT_EQ(Texture::filename_handler.count(""), 0u);
    EXPECT_EQ(Texture::filename_handler.count(first), 0u) << "both names of the fallback go";
    // This entry belongs to `decoded`, which is still in scope, so releasing the fallback must
    // leave it in place.
    EXPECT_EQ(Texture::filename_handler.count(second), 1u);
}

TEST_F(TextureTest, TheEmptyNameMakesTheFallbackOrFindsIt) {
    // The size is compared, not just the key, because a failing path normally adds two entries, ""
    // and itself. Here both are the same key, so the map grows by one.
    const auto before = Texture::filename_handler.size();
    auto made = std::make_unique<Texture>(3, "");
    EXPECT_EQ(Texture::filename_handler.size(), before + 1) << "one entry: \"\"";
    EXPECT_EQ(Texture::filename_handler.at(""), static_cast<int>(made->handler));

    GLRecorder rec;
    Texture hit(3, "");
    EXPECT_EQ(hit.handler, made->handler);
    EXPECT_EQ(rec.count("glGenTextures"), 0u);
    EXPECT_EQ(Texture::handler_count.at(static_cast<int>(hit.handler)), 2);

    // The texture's creator goes first: what keeps it alive is the count, not which object made
    // it.
    made.reset();
    EXPECT_TRUE(glIsTexture(hit.handler));
    EXPECT_EQ(Texture::filename_handler.count(""), 1u);
}

TEST_F(TextureTest, ARenderTargetAttachesToTheBoundFramebuffer) {
    unsigned int attachments[] = {GL_COLOR_ATTACHMENT0};
    // Nothing below binds this framebuffer, so the case relies on it being bound once constructed.
    FBO fbo(attachments, 1);
    // A full copy of the map, so that the later comparisons notice an added, removed or changed
    // entry.
    const auto names = Texture::filename_handler;
    // Unit 5 differs from the target's type, 2, so a constructor that switched to its own type's
    // unit would be noticed.
    glActiveTexture(GL_TEXTURE5);

    unsigned int handle = 0;
    {
        Texture target(4, 2, GL_COLOR_ATTACHMENT2, 2, GL_RGBA16F, GL_RGBA, GL_FLOAT);
        handle = target.handler;
        GLint type = 0, object = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &object);
        EXPECT_EQ(type, GL_TEXTURE);
        EXPECT_EQ(object, static_cast<GLint>(handle));
        EXPECT_EQ(activeUnit(), 5) << "the unit is not changed";
        EXPECT_EQ(boundOnUnit(5), static_cast<GLint>(handle)) << "left bound";
        EXPECT_EQ(target.getType(), 2u);
        EXPECT_EQ(levelInt(handle, 0, GL_TEXTURE_WIDTH), 4);
        EXPECT_EQ(levelInt(handle, 0, GL_TEXTURE_HEIGHT), 2);
        EXPECT_EQ(levelInt(handle, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
        GLint minFilter = 0, magFilter = 0;
        glGetTextureParameteriv(handle, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTextureParameteriv(handle, GL_TEXTURE_MAG_FILTER, &magFilter);
        // GL's default minifying filter reads mip levels, and a texture with only level 0 would be
        // incomplete under it.
        EXPECT_EQ(minFilter, GL_NEAREST);
        EXPECT_EQ(magFilter, GL_NEAREST);
        EXPECT_EQ(Texture::handler_count.at(static_cast<int>(handle)), 1);
        EXPECT_EQ(Texture::filename_handler, names) << "render targets have no name";
    }
    EXPECT_FALSE(glIsTexture(handle));
    EXPECT_EQ(Texture::handler_count.count(static_cast<int>(handle)), 0u);
    EXPECT_EQ(Texture::filename_handler, names);
    // Goes back to the default framebuffer so that later drawing does not land in this case's one.
    FBO::useDefault(GL_FRAMEBUFFER);
}

TEST_F(TextureTest, AssigningOverTheOnlyHolderOfAFileTextureForgetsTheFile) {
    const std::string pathA = png("a.png", 2, 2, 3);
    const std::string pathB = png("b.png", 2, 2, 3);
    Texture a(0, pathA);
    Texture b(1, pathB);
    // Saved first, since the assignment replaces b.handler and the old name could no longer be
    // checked.
    const unsigned int nameB = b.handler;
    // Assignment does two things to the counts: it releases b's old texture, whose count drops
    // from 1 to 0, and adds a holder to a's, which goes from 1 to 2. The type is copied as well,
    // so b changes from 1 to 0.
    b = a;
    EXPECT_FALSE(glIsTexture(nameB)) << "its only holder let it go";
    EXPECT_EQ(Texture::filename_handler.count(pathB), 0u);
    EXPECT_EQ(b.handler, a.handler);
    EXPECT_EQ(b.getType(), 0u);
    EXPECT_EQ(Texture::handler_count.at(static_cast<int>(a.handler)), 2);
}

// ---------------------------------------------------------------------------
// Pixels of decoded images, as stored and as sampled.

struct ImageCase {
    const char* label;
    int width, height, channels;
    // Has as many components as the file has channels, so the bytes read back line up one to one
    // with pattern().
    GLenum readFormat;
    GLint internalFormat; // 0: not checked (unsized request)
};

// Most of these rows are not a multiple of 4 bytes: 15, 21, 3, 3 and 6, against 12 for RGBA. Under
// GL's default unpack alignment a 15-byte row is taken to occupy 16, which would skew each row
// after the first.
const ImageCase imageCases[] = {
    {"RGB, 5 wide (15-byte rows)", 5, 3, 3, GL_RGB, 0},
    {"RGB, 7 wide", 7, 2, 3, GL_RGB, 0},
    {"RGB, 1 wide", 1, 4, 3, GL_RGB, 0},
    {"RGBA, 3 wide", 3, 2, 4, GL_RGBA, 0},
    {"grey, 3 wide", 3, 2, 1, GL_RED, GL_R8},
    {"grey-alpha, 3 wide", 3, 3, 2, GL_RG, GL_RG8},
};

TEST_F(TextureTest, DecodedImagesAreStoredExactlyWhateverTheirRowLength) {
    for (const ImageCase& c : imageCases) {
        SCOPED_TRACE(c.label);
        const std::string path = png(std::to_string(c.channels) + "-" + std::to_string(c.width) + ".png", c.width,
                                     c.height, c.channels);
        Texture texture(0, path);
        GLint unpack = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
        EXPECT_EQ(unpack, 4) << "the default alignment is put back";

        EXPECT_EQ(levelInt(texture.handler, 0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelInt(texture.handler, 0, GL_TEXTURE_HEIGHT), c.height);
        if (c.internalFormat != 0) {
            EXPECT_EQ(levelInt(texture.handler, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        }

        std::vector<std::uint8_t> stored(static_cast<std::size_t>(c.width) * c.height * c.channels);
        // Reading back has the same row padding as uploading. At alignment 4 the 5 x 3 RGB image
        // would need 16 + 16 + 15 = 47 bytes, more than the 45 in `stored`.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(texture.handler, 0, c.readFormat, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stored.size()),
                          stored.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(stored, pattern(c.width, c.height, c.channels)) << "the image's top row is row 0";
    }
}

// Makes one triangle from the vertex number alone: vertices 0, 1 and 2 land at (-1, -1), (3, -1)
// and (-1, 3), which covers the whole target without a vertex buffer.
const char* fetchVert = R"(#version 460 core
void main() {
    vec2 corner = vec2((gl_VertexID & 1) * 4 - 1, (gl_VertexID & 2) * 2 - 1);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";
// texelFetch takes whole texel coordinates and level 0, so no filtering blends neighbours and
// pixel (x, y) shows texel (x, y). The texture's swizzle still applies, and that is what the case
// examines.
const char* fetchFrag = R"(#version 460 core
uniform sampler2D image;
layout(location = 0) out vec4 colour;
void main() { colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0); }
)";

TEST_F(TextureTest, GreyImagesSampleAsGreyAndGreyWithAlpha) {
    const std::string vert = (dir / "fetch.vert").string();
    const std::string frag = (dir / "fetch.frag").string();
    // Each stream is a temporary, closed and flushed at the end of its statement, so the files are
    // complete before load() reads them.
    std::ofstream(vert) << fetchVert;
    std::ofstream(frag) << fetchFrag;
    ShaderProgram program;
    // Anything printed to stdout while loading and linking ends up in the capture, and the
    // assertion below turns it into a failure.
    testing::internal::CaptureStdout();
    program.load(GL_VERTEX_SHADER, vert.c_str());
    program.load(GL_FRAGMENT_SHADER, frag.c_str());
    program.link();
    ASSERT_EQ(testing::internal::GetCapturedStdout(), "");
    const char* sampler[] = {"image"};
    program.bindTextures(sampler, 1);

    // A core profile draw needs a vertex array bound even when the vertex shader reads no
    // attributes.
    VAO vao;
    for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(channels);
        const int w = 3, h = 2;
        Texture texture(0, png("sample" + std::to_string(channels) + ".png", w, h, channels));
        // Needed because a texture fresh from a file is left unbound by its constructor.
        texture.use();

        // The target matches the image's size, giving one pixel per texel, and its 8-bit channels
        // return each stored byte unchanged.
        OffscreenTarget target(w, h, GL_RGBA8);
        program.use();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        const Image got = target.picture();

        const auto source = pattern(w, h, channels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* s = &source[(static_cast<std::size_t>(y) * w + x) * channels];
                std::vector<std::uint8_t> want;
                // One channel is expected as grey with full alpha, two as grey plus alpha, three
                // as RGB with full alpha. For two channels, texel (1, 0) holds 48 and 101 and must
                // come out as 48, 48, 48, 101.
                if (channels == 1)
                    want = {s[0], s[0], s[0], 255};
                else if (channels == 2)
                    want = {s[0], s[0], s[0], s[1]};
                else
                    want = {s[0], s[1], s[2], 255};
                EXPECT_EQ(std::vector<std::uint8_t>(got.at(x, y), got.at(x, y) + 4), want) << x << "," << y;
            }
    }
    glUseProgram(0);
}

// The levels below the first hold the image's own channels: a grey-alpha
// image's alpha is averaged as alpha, not as the grey its swizzle repeats.
// Every 2 x 2 block is one value, so each level's texels are exact.
TEST_F(TextureTest, EveryLevelOfAGreyAlphaImageKeepsItsAlpha) {
    const int side = 8;
    std::vector<std::uint8_t> texels(side * side * 2);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            texels[(y * side + x) * 2] = 40;
            texels[(y * side + x) * 2 + 1] = 200;
        }
    const std::string path = (dir / "grey-alpha.png").string();
    // Fatal on failure, since without the file the texture would be the fallback and the levels
    // below would say nothing about alpha.
    ASSERT_NE(stbi_write_png(path.c_str(), side, side, 2, texels.data(), side * 2), 0);
    Texture texture(0, path);
    // Walks level 1 at 4 x 4, level 2 at 2 x 2 and level 3 at 1 x 1; halving 1 gives 0 and ends
    // the loop.
    for (int level = 1, s = side / 2; s >= 1; ++level, s /= 2) {
        std::vector<std::uint8_t> stored(std::size_t(s) * s * 2);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(texture.handler, level, GL_RG, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stored.size()),
                          stored.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(stored[0], 40) << "level " << level;
        // Alpha averaged from the repeated grey would read 40 here in place of 200, which is why
        // the two values are far apart.
        EXPECT_EQ(stored[1], 200) << "level " << level;
    }
}

} // namespace
