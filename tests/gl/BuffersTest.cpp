// What buffer objects do beyond sharing their name: released and zero handles, data seen by
// every holder, uniform binding points, and the bindings their constructors leave.

#include "Buffers.h"

#include "GLDebugLog.h"
#include "GLRecorder.h"
#include "GLTest.h"

#include <array>
#include <cstring>

namespace {

using BuffersTest = GLTest;

TEST_F(BuffersTest, ReleasedBufferReadsZeroAndHandleZeroReleasesNothing) {
    alignas(BO) unsigned char storage[sizeof(BO)];
    // Placement new lets the destructor be called by hand below; nothing destroys the object a
    // second time when the test ends.
    BO* bo = new (storage) BO(VERTEX);
    const unsigned int name = bo->handler;
    bo->~BO();
    // The storage outlives the destructor, so the field it left can be read.
    unsigned int after;
    std::memcpy(&after, storage + offsetof(BO, handler), sizeof after);
    EXPECT_EQ(after, 0u);
    EXPECT_EQ(BO::handler_count.count(name), 0u);
    EXPECT_FALSE(glIsBuffer(name));

    // Taken before the next buffer exists, so the final comparison shows any entry its destructor
    // adds or removes, one for key 0 included.
    const auto counts = BO::handler_count;
    GLRecorder rec;
    {
        BO zero(VERTEX);
        // The real name is released by hand while the handler still holds it: both the count's key
        // and the delete need it. Only then is the handler set to zero.
        BO::handler_count.erase(zero.handler);
        glDeleteBuffers(1, &zero.handler);
        zero.handler = 0;
        // Drops the calls made by the setup, so whatever is recorded afterwards comes from the
        // destructor at the closing brace.
        rec.clear();
    }
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(BO::handler_count, counts);
}

TEST_F(BuffersTest, WritesThroughOneHolderAreSeenByAll) {
    const std::array<float, 4> data{1, 2, 3, 4};
    BO a(VERTEX, data.data(), sizeof data);
    UBO u(16, 5);
    UBO copy(u);
    const float word = 9.0f;
    // Four bytes at offset 8 are the third float of the 16-byte store; it is written through the
    // copy and read back through the original's name.
    copy.loadSub(&word, 4, 8);
    EXPECT_EQ(readBufferAs<float>(u.handler, 8, 1)[0], 9.0f);
    BO b(a);
    const std::array<float, 2> two{7, 8};
    // A whole load with a new size: 16 bytes become 8, and the other holder must see the new store
    // under the same name.
    b.load(two.data(), sizeof two, GL_STATIC_DRAW);
    EXPECT_EQ(readBufferAs<float>(a.handler, 0, 2), (std::vector<float>{7, 8}));
}

TEST_F(BuffersTest, UniformBufferIsAttachedToItsBindingPoint) {
    UBO u(140, 3);
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), u.handler);
    EXPECT_EQ(bufferSize(u.handler), 140);
    EXPECT_EQ(u.type, UNIFORM);
}

TEST_F(BuffersTest, AUniformBufferForEveryFrameHasADynamicStore) {
    UBO perFrame(144, 6, GL_DYNAMIC_DRAW);
    EXPECT_EQ(bufferSize(perFrame.handler), 144);
    GLint usage = 0, bound = 0;
    glGetNamedBufferParameteriv(perFrame.handler, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 6, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), perFrame.handler);
}

// A store is made anew only from bytes it was not last made from, whoever
// of its holders asks; any other write in between makes the next one load.
TEST_F(BuffersTest, LoadWhenChangedSkipsBytesTheStoreWasLastMadeFrom) {
    const std::array<float, 4> first{1, 2, 3, 4}, second{1, 2, 3, 5};
    UBO u(16, 7);
    UBO copy(u);
    // The order matters, as each expectation depends on the bytes the step before left. The last
    // step returns to bytes loaded earlier, which must load again because only the latest ones
    // count.
    const struct {
        const char* label;
        UBO& through;
        const std::array<float, 4>& data;
        bool loads;
    } steps[] = {
        {"first bytes", u, first, true},
        {"the same again", u, first, false},
        {"the same through a copy", copy, first, false},
        {"one word changed", copy, second, true},
        {"the same again", u, second, false},
        {"back to the first", u, first, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        // A fresh recorder for each step, so the count is that step's uploads alone.
        GLRecorder rec;
        EXPECT_EQ(step.through.loadWhenChanged(step.data.data(), sizeof step.data, GL_STATIC_DRAW), step.loads);
        EXPECT_EQ(rec.count("glBufferData"), step.loads ? 1u : 0u);
        EXPECT_EQ(readBufferAs<float>(u.handler, 0, 4), std::vector<float>(step.data.begin(), step.data.end()));
    }
    const float word = 9.0f;
    // The store was last made from `first`, so without this write the next call would skip. Its
    // first word is now 9, and a skip would leave it there.
    u.loadSub(&word, 4, 0);
    EXPECT_TRUE(copy.loadWhenChanged(first.data(), sizeof first, GL_STATIC_DRAW)) << "after a partial write";
    u.load(second.data(), sizeof second, GL_STATIC_DRAW);
    // Loads although the store already holds these very bytes: a plain load does not count as one
    // to compare with.
    EXPECT_TRUE(copy.loadWhenChanged(second.data(), sizeof second, GL_STATIC_DRAW)) << "after a whole load";
}

TEST_F(BuffersTest, SubUploadBeyondTheStoreIsRejectedAndChangesNothing) {
    const std::array<float, 4> zeros{};
    UBO u(zeros.data(), sizeof zeros, 4);
    const std::array<float, 2> two{5, 6};
    {
        ExpectedGLErrors refused;
        // Eight bytes from offset 12 would end at 20, past the 16-byte store.
        u.loadSub(two.data(), sizeof two, 12);
        EXPECT_EQ(refused.messages().size(), 1u) << "the debug output reports the refusal";
    }
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(readBufferAs<float>(u.handler, 0, 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(BuffersTest, ConstructorsLeaveTheirObjectsBound) {
    VAO v;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), v.handler);
    // The element binding belongs to the vertex array bound at the time, so `v` has to be made
    // first.
    BO e(ELEMENT);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), e.handler) << "recorded in the bound vertex array";
    BO a(VERTEX);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), a.handler);
}

} // namespace
