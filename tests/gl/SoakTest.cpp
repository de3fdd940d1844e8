// Lifetime of the renderer's GL objects: a renderer's whole life leaves the
// handle registries as it found them, thousands of frames that take and free
// lights grow neither GL objects nor memory, and the statics that hold GL
// objects are gone by the time GLFW is terminated.

#include "Buffers.h"
#include "DemoContent.h"
#include "Lights.h"
#include "Renderer.h"
#include "Sampler.h"
#include "Shader.h"
#include "Texture.h"

#include "FreshProcess.h"
#include "GLTest.h"
#include "ProcessState.h"

#include <GLFW/glfw3.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header that declares it. Under
// AddressSanitizer mallinfo2 reports nothing.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct Registries {
    std::map<unsigned int, unsigned int> arrays, buffers;
    std::map<int, int> programs, textures;
    std::map<std::string, int> files;
    std::map<unsigned int, unsigned int> samplers;

    static Registries now() {
        return {VAO::handler_count, BO::handler_count, ShaderProgram::handler_count, Texture::handler_count,
                Texture::filename_handler, Sampler::handler_count};
    }
    std::size_t size() const {
        return arrays.size() + buffers.size() + programs.size() + textures.size() + files.size() + samplers.size();
    }
    bool operator==(const Registries& o) const {
        return arrays == o.arrays && buffers == o.buffers && programs == o.programs && textures == o.textures &&
               files == o.files && samplers == o.samplers;
    }
};

std::ostream& operator<<(std::ostream& os, const Registries& r) {
    return os << r.arrays.size() << " vertex arrays, " << r.buffers.size() << " buffers, " << r.programs.size()
              << " programs, " << r.textures.size() << " textures, " << r.files.size() << " file names, "
              << r.samplers.size() << " samplers";
}

// GL objects alive among the first names, whoever made them: a wrapper that
// lost track of an object would not show in the registries. Mesa does not
// always hand a freed name out again at once, so the probe reaches well past
// the names this suite uses.
struct LiveNames {
    int buffers = 0, textures = 0, arrays = 0, programs = 0, framebuffers = 0, renderbuffers = 0;

    static LiveNames probe(GLuint upTo) {
        LiveNames n;
        for (GLuint name = 1; name <= upTo; ++name) {
            n.buffers += glIsBuffer(name);
            n.textures += glIsTexture(name);
            n.arrays += glIsVertexArray(name);
            n.programs += glIsProgram(name);
            n.framebuffers += glIsFramebuffer(name);
            n.renderbuffers += glIsRenderbuffer(name);
        }
        return n;
    }
    bool operator==(const LiveNames& o) const {
        return buffers == o.buffers && textures == o.textures && arrays == o.arrays && programs == o.programs &&
               framebuffers == o.framebuffers && renderbuffers == o.renderbuffers;
    }
};

std::ostream& operator<<(std::ostream& os, const LiveNames& n) {
    return os << n.buffers << " buffers, " << n.textures << " textures, " << n.arrays << " vertex arrays, "
              << n.programs << " programs, " << n.framebuffers << " framebuffers, " << n.renderbuffers
              << " renderbuffers";
}

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped on their own
#endif
}

class RendererLifetimeTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        freeAllLights();
    }
    void TearDown() override {
        freeAllLights();
        glUseProgram(0);
        GLTest::TearDown();
    }
};

TEST_F(RendererLifetimeTest, ASecondRenderersWholeLifeLeavesTheRegistriesAsItFoundThem) {
    {
        // The first frame builds the function-local statics (the bulb scene
        // and its sphere), which then live to the end of the process.
        Renderer first(64, 48, demoContent());
        first.frame();
    }
    freeAllLights();
    const Registries before = Registries::now();
    const LiveNames namesBefore = LiveNames::probe(16384);
    {
        Renderer second(64, 48, demoContent());
        for (int i = 0; i < 5; ++i) second.frame();
        second.setFramebufferSize(80, 60); // a new G-buffer
        second.frame();
        EXPECT_GT(Registries::now().size(), before.size()) << "the renderer's own objects are registered";
    }
    EXPECT_EQ(Registries::now(), before) << "now " << Registries::now() << "; before " << before;
    EXPECT_EQ(LiveNames::probe(16384), namesBefore) << "before: " << namesBefore;
}

// Thousands of small frames, each with a light taken, edited and freed and
// every tenth with a handful more: the registries, the GL names and the heap
// end where they were after a warm-up.
TEST_F(RendererLifetimeTest, ThousandsOfFramesWithLightsComingAndGoingGrowNothing) {
    Renderer renderer(64, 48, demoContent());
    auto frameWithLights = [&](int i) {
        Light& light = Light::getNew();
        light.e_color() = glm::vec3(0.5f, 0.25f, float(i % 7) / 7.0f);
        light.e_position() = glm::vec3(float(i % 5) * 0.1f, 0.0f, 0.5f);
        light.e_radius() = 1.0f + float(i % 3);
        if (i % 10 == 0)
            for (int k = 0; k < 5; ++k) Light::getNew().e_angle() = 40.0f + float(k);
        renderer.frame();
        glfwSwapBuffers(testWindow());
        // Freed out of order: the first light first, so the last moves down.
        light.destroy();
        while (Light::count > 2) Light::findByIndex(Light::count - 1).destroy();
    };
    for (int i = 0; i < 50; ++i) frameWithLights(i);
    glFinish();
    const Registries registries = Registries::now();
    const LiveNames names = LiveNames::probe(16384);
    const std::size_t heap = heapInUse();

    for (int i = 50; i < 2000; ++i) frameWithLights(i);
    glFinish();

    EXPECT_EQ(Registries::now(), registries) << "now " << Registries::now() << "; after warm-up " << registries;
    EXPECT_EQ(LiveNames::probe(16384), names) << "after warm-up: " << names;
    const long grown = static_cast<long>(heapInUse()) - static_cast<long>(heap);
    EXPECT_LT(grown, 4L << 20) << "the heap grew by " << grown << " bytes over 1950 frames";
}

// As main does it: glfwTerminate is registered before the first frame builds
// the statics, so exit destroys them first. A check registered in the same
// place runs just before glfwTerminate and finds every registry empty, with
// the context still current. Run in a fresh process of its own.
void checkNothingIsLeftForTerminate() {
    const Registries left = Registries::now();
    const bool empty = left.size() == 0;
    if (!empty) {
        std::ostringstream what;
        what << left;
        std::fprintf(stderr, "left for glfwTerminate: %s\n", what.str().c_str());
    }
    if (glfwGetCurrentContext() == nullptr)
        std::fprintf(stderr, "the context was gone before the statics were checked\n");
    std::fflush(stderr);
    _exit(empty && glfwGetCurrentContext() != nullptr ? 0 : 3);
}

int runLikeMain() {
    std::atexit(checkNothingIsLeftForTerminate);
    {
        Renderer renderer(64, 48, demoContent());
        for (int i = 0; i < 3; ++i) renderer.frame();
    }
    return 0;
}

TEST(StaticsAtExitTest, EveryStaticHoldingGLObjectsIsReleasedBeforeGlfwTerminate) {
    expectSucceedsInFreshProcess(runLikeMain);
}

} // namespace
